// What the command line does with what a run tells: a failed deletion is
// told on standard error, and with --format=json every finding becomes one
// line of the output; the progress goes to the progress line's state, the
// question, the refusals and the summaries to the run's messages.
#pragma once

#include <functional>
#include <string>

#include "cli/console.h"
#include "cli/display.h"
#include "cli/json.h"
#include "cli/progress.h"
#include "run/engine.h"
#include "run/observer.h"
#include "run/session.h"

namespace tandrel::cli {

class CliEvents : public run::RunObserver {
 public:
  // `roots` are the original and backup roots as the user chose them;
  // `json_line` takes each JSON line (with its line end), or is empty when
  // the format is the report; `messages` tells the question, the refusals
  // and the summaries (nullptr: a check that asks nothing and sums nothing
  // up).
  CliEvents(Console& console, ProgressLine& progress, ProgressState& state, const run::Session& s,
            const std::string (&roots)[2], std::function<void(std::string)> json_line,
            RunMessages* messages)
      : console_(console),
        progress_(progress),
        state_(state),
        s_(s),
        roots_(roots),
        json_line_(std::move(json_line)),
        messages_(messages) {}

  void DeleteFailed(std::string_view path, platform::DeleteReason reason,
                    std::string_view detail) override;
  void Missing(std::string_view counterpart) override;
  void SizeDiffers(std::string_view from, std::uint64_t from_size, std::string_view to,
                   std::uint64_t to_size) override;
  void ContentDiffers(std::string_view from, std::string_view to) override;
  void ReadError(std::string_view from, std::string_view to, bool backup,
                 std::string_view error) override;
  void Unchecked(std::string_view path) override;
  void CouldNotLook(std::string_view from, std::string_view failed, bool backup,
                    std::string_view error) override;
  void Deleted(std::string_view path, bool recycled) override;
  void WouldDelete(std::string_view path) override;
  void FolderRemoved(std::string_view path) override;
  void SetAside(std::string_view path, std::string_view aside, bool restored) override;
  void BytesCompared(std::uint64_t bytes) override { progress_.AddBytes(bytes); }
  // --record: each identical file's line goes to `record` as the run goes,
  // a block at a time, so that the record of millions of files is never
  // held whole (nullptr: none is kept).
  void Identical(std::string_view original, const platform::Sha256Digest& digest) override;
  OutputFile* record = nullptr;
  // Writes the lines not yet written; false once any write of the record
  // has failed (nothing more is written then).
  bool FlushRecord();
  // --verify: a file the record does not list.
  void Unrecorded(std::string_view path) override;
  // --verify: every finding is of the one folder checked, given as this side.
  std::string_view only_side;

  // The progress.
  void EnteringFolder(std::string_view folder) override { state_.folder_path.assign(folder); }
  void CheckingFile(std::string_view folder, std::string_view name, const run::Counters&) override {
    state_.Checking(folder, name);
  }
  void PairBytesTotal(std::int64_t total) override { state_.progress_max = total; }
  void PairBytesDone(std::int64_t done) override { state_.progress_value = done; }
  void FolderRemovalStarted() override;
  void RemovingFolder(std::string_view path) override { state_.folder_path.assign(path); }
  void FolderRemovalFinished() override;

  // The run's course.
  run::Answer AskAfterError(const run::ErrorQuestion& question) override;
  void Refused(run::Refusal why) override;
  void PassFinished(const run::PassEnd& end) override;

 private:
  std::string record_pending_;
  bool record_failed_ = false;
  enum class Under { Walked, Other, DeleteSide, EitherRoot };
  // One finding's line: its kind, and `path` (under the root `under` stands
  // for in this pass) as the relative path and side.
  void Emit(std::string_view kind, std::string_view path, Under under,
            const std::function<void(json::Object&)>& more = nullptr);

  Console& console_;
  ProgressLine& progress_;
  ProgressState& state_;
  const run::Session& s_;
  const std::string (&roots_)[2];
  std::function<void(std::string)> json_line_;
  RunMessages* messages_;
};

}  // namespace tandrel::cli
