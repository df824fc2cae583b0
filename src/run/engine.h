// The run controller: the RUN and STOP handlers, the passes and their closing
// step, the per-file check, the deletion decision and the empty-folder removal
// as the run shows them, working on one Session through the ports. The walk,
// the pair comparison and the folder listing are compare/'s.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/filter.h"
#include "compare/folders.h"
#include "compare/pair.h"
#include "compare/walk.h"
#include "platform/file_system.h"
#include "platform/services.h"
#include "platform/sha256.h"
#include "run/display.h"
#include "run/session.h"
#include "text/catalogue.h"

namespace tandrel::run {

class ComparePool;
struct PairJob;

// What a front end may want to hear of a run beyond the report: an identical
// file that was not deleted, and why; and each finding as its report record
// is written, for a front end that streams them (paths as in the report:
// full paths under the roots as they stand in the pass, not made visible).
class RunEvents {
 public:
  virtual ~RunEvents() = default;
  virtual void DeleteFailed(std::string_view path, platform::DeleteReason reason,
                            std::string_view detail) = 0;
  // `counterpart` (under the pass's backup root) does not exist.
  virtual void Missing(std::string_view /*counterpart*/) {}
  virtual void SizeDiffers(std::string_view /*from*/, std::uint64_t /*from_size*/,
                           std::string_view /*to*/, std::uint64_t /*to_size*/) {}
  virtual void ContentDiffers(std::string_view /*from*/, std::string_view /*to*/) {}
  // Reading the pair failed: on the counterpart's side when `backup`, with
  // the system's message (empty when it gave none).
  virtual void ReadError(std::string_view /*from*/, std::string_view /*to*/, bool /*backup*/,
                         std::string_view /*error*/) {}
  // A file or folder (ending with the separator) under the pass's original
  // root that was not checked.
  virtual void Unchecked(std::string_view /*path*/) {}
  // The original `from` was not checked because looking at `failed` (the
  // counterpart when `backup`, else `from` itself) failed with `error`.
  virtual void CouldNotLook(std::string_view from, std::string_view /*failed*/, bool /*backup*/,
                            std::string_view /*error*/) {
    Unchecked(from);
  }
  virtual void Deleted(std::string_view /*path*/, bool /*recycled*/) {}
  // A dry run: the file would have been deleted.
  virtual void WouldDelete(std::string_view /*path*/) {}
  virtual void FolderRemoved(std::string_view /*path*/) {}
  // A file a deleting run had left moved aside under `aside`: renamed back
  // to `path`, or not (another file stands there).
  virtual void SetAside(std::string_view /*path*/, std::string_view /*aside*/, bool /*restored*/) {}
  // Bytes of the original read and compared with the counterpart's.
  virtual void BytesCompared(std::uint64_t /*bytes*/) {}
  // A recording run: the pair of `original` was found identical, and these
  // are the SHA-256 of the bytes read for it. In walk order.
  virtual void Identical(std::string_view /*original*/, const platform::Sha256Digest& /*digest*/) {}
  // A check against a record: a file under the folder that the record does
  // not list.
  virtual void Unrecorded(std::string_view /*path*/) {}
};

// Makes one hasher for one thread's comparisons.
using HasherFactory = std::function<std::unique_ptr<platform::Sha256>()>;

struct Ports {
  platform::FileSystem& fs;
  platform::Clipboard& clipboard;
  platform::MessageBoxes& boxes;
  platform::EventPump& events;
  platform::Clock& clock;
  Display& display;
};

// The language of the run's texts, and the texts a front end may replace:
// where the report went (line 5 of the finished box).
struct EngineTexts {
  // The language of the report and of every box of the run.
  text::Language language = text::Language::Japanese;
  // Empty: the catalogue's lines on the clipboard.
  std::string published;
  std::string not_published;
  // The error box names the system's own message for the failure, where it
  // gave one, rather than the fixed text for its error number.
  bool system_error_texts = false;
};

class Engine {
 public:
  Engine(Session& session, Ports ports, EngineTexts texts = {});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // Click of RUN: one complete run (one pass, or two in existence-only mode).
  void RunClicked();
  // Click of either STOP button.
  void StopClicked();
  // STOP that does not wait for the pair being compared (the command line's
  // Ctrl+C): its comparison gives up at the next block, and the pair is
  // recorded as not checked. Lasts until the next RUN.
  void StopNow();
  bool Running() const { return running_; }

  // The pieces of a run, public so that tests can drive them one by one.
  void WriteReportHeader();
  void RunWalkPass();
  void SwapRoots();
  void ClosePass();

  void WalkOriginalTree(std::string root);
  // The check of one file of the walk, compared here. `listed`: what the
  // walk's listing said the entry is.
  void CheckFile(std::string_view folder, std::string_view file_name,
                 platform::EntryKind listed = platform::EntryKind::File);
  bool ComparePair(std::string_view original_path, std::string_view counterpart_path);

  void RemoveEmptyFolders(const std::string& root);
  void CollectFolders(const std::string& root);
  void RemoveListedFolders();

  Session& state() { return s_; }
  void SetEvents(RunEvents* events) { events_ = events; }
  // What the walk passes over, by the path relative to the walked root: an
  // excluded folder is not entered, an excluded file not checked, and
  // neither is ever deleted or removed.
  void SetFilter(compare::PathFilter filter) { filter_ = std::move(filter); }
  const compare::PathFilter& Filter() const { return filter_; }
  // How many pairs are compared at once. With more than one, workers compare
  // the pairs ahead of the one shown; everything the run shows, records and
  // decides stays as with one, in the walk's order. A run that only looks
  // for counterparts goes one pair at a time whatever this says. 0 leaves
  // the number to each run: at RUN it is chosen from the storage under the
  // two roots of that run (run/workers.h).
  void SetJobs(int jobs) {
    jobs_setting_ = jobs < 0 ? 1 : jobs;
    if (jobs_setting_ != 0) jobs_ = jobs_setting_;
  }
  // Every identical pair is hashed from the bytes its comparison reads, and
  // told through RunEvents::Identical (an empty factory: none is).
  void SetRecording(HasherFactory make_hasher);
  // How many pairs the current (or last) run compares at once: the number
  // set, or the one chosen at RUN when it was left to the run.
  int Jobs() const { return jobs_; }
  // Links compared by what they lead to, links to folders walked (never in
  // a run that deletes: the front end refuses that). By default a link is
  // compared as a link: the same link at the counterpart's path, or not.
  void SetFollowLinks(bool follow) { follow_links_ = follow; }

 private:
  // The comparison's progress goes to the progress bar; its yields let
  // pending events through.
  class ProgressToDisplay : public compare::PairProgress {
   public:
    ProgressToDisplay(Ports& p, RunEvents*& events, const bool& stop_now, const bool& may_give_up)
        : p_(p), events_(events), stop_now_(stop_now), may_give_up_(may_give_up) {}
    void SetMax(std::int64_t max) override { p_.display.SetProgressMax(max); }
    void SetValue(std::int64_t value) override { p_.display.SetProgressValue(value); }
    void LetEventsThrough() override {
      p_.events.ProcessPendingEvents();
      if (stop_now_ && may_give_up_) throw compare::PairGivenUp{};
    }
    void BytesCompared(std::uint64_t bytes) override {
      if (events_ != nullptr) events_->BytesCompared(bytes);
    }

   private:
    Ports& p_;
    RunEvents*& events_;
    const bool& stop_now_;
    const bool& may_give_up_;
  };

  compare::Pacing FolderPacing();
  bool CompareSizedPair(std::string_view original_path, std::uint64_t from_size,
                        std::string_view counterpart_path, std::uint64_t to_size);
  bool RecordOutcome(const compare::PairOutcome& out, std::string_view original_path,
                     std::string_view counterpart_path);
  void RecordUnchecked(std::string_view path);
  void RecordMissing(std::string_view counterpart);
  // Records what the pair's entries alone decided; false when the bytes of
  // two regular files must decide.
  bool RecordJudgement(const compare::EntryJudgement& j, std::string_view original,
                       std::string_view counterpart);
  void RecordContentDiffers(std::string_view original, std::string_view counterpart);
  // The path under the backup root of the file `name` in the walked
  // `folder` (which begins with the original root), appended to `out`.
  void AppendCounterpart(std::string& out, std::string_view folder, std::string_view name) const;
  // The look-ups of a pair a worker compared still say what they said then;
  // `counterpart` gets the counterpart's look-up made now.
  bool StillAsCompared(const PairJob& job, std::optional<platform::EntryInfo>& counterpart);
  // Whether this run deletes identical files (or, dry, decides to), and the
  // root of either side.
  bool Deleting() const { return s_.options.delete_side.has_value(); }
  const std::string& Root(Side side) const {
    return side == Side::Original ? s_.original_root : s_.backup_root;
  }
  // Where the report went, for line 5 of the finished box.
  std::string_view Published() const;
  std::string_view NotPublished() const;
  // Compares a pair whose counterpart exists (sizes from the entries, the
  // counterpart's given when just looked up), and deletes the identical file
  // on the chosen side. After `failed` (the original could not be opened or
  // measured: its error number), and after any such failure on the way, the
  // error box asks first: Retry compares again on the spot. False when the
  // answer was Ignore: the check of this file ends there.
  bool CompareAndDecide(std::string_view original, std::string_view counterpart,
                        std::optional<std::uint64_t> counterpart_size,
                        std::optional<platform::FileError> failed);
  // The original's size from its entry (followed when links are).
  std::uint64_t OriginalSize(std::string_view original);
  // Whether workers compare the pairs ahead of the one shown.
  bool WithWorkers() const;
  // A pair's slot for the file `name` of the walked `folder` (a spare one's
  // buffers when there is one).
  std::unique_ptr<PairJob> NewPair(std::string_view folder, std::string_view name,
                                   platform::EntryKind listed);
  // The check of one file of the walk, shown, counted, recorded and decided:
  // compared by a worker of `pool`, or here without one (and here again when
  // what a worker compared is no longer what the paths lead to).
  void CheckFile(ComparePool* pool, PairJob& job);
  // Waits for a worker's comparison of the pair shown, its progress shown
  // and the events let through meanwhile.
  void WaitForWorker(ComparePool& pool, PairJob& job);

  // What the deletion decision comes to for an identical pair: delete the
  // victim (of the two files the port is given), stop there in a dry run,
  // or refuse for a reason.
  struct DeletionDecision {
    enum class Verdict { Delete, WouldDelete, Refuse };
    Verdict verdict = Verdict::Refuse;
    platform::DeleteReason reason = platform::DeleteReason::None;  // of a refusal
    std::string detail;                                            // the guard that held
    platform::CheckedFile victim, kept;                            // to delete
  };
  // Deletes the identical file of the pair the comparison holds open on the
  // chosen side, and records what became of it.
  void DeleteIdentical(std::string_view original, std::string_view counterpart);
  DeletionDecision DecideDeletion(Side victim_side, std::string_view original,
                                  std::string_view counterpart);
  void WaitForClockPast(std::int64_t ns);
  bool CheckRootsBeforeDeleting();
  // Whether the storage under a side's root, as asked at RUN, is a view.
  bool RootOnView(Side side) const;
  // Whether a file of a side, open as `h` and first seen as `first`, lies
  // on a view: its root's, or one mounted below the root.
  bool FileOnView(Side side, platform::FileHandle& h, const platform::FileStamp& first) const;
  // Records what the port gave back of earlier runs' files moved aside.
  void RecordSetAside();
  void ChooseJobs();
  int AskAfterError(std::string_view prompt);
  void WriteCounters();
  void Publish();

  Session& s_;
  Ports p_;
  RunEvents* events_ = nullptr;
  compare::PathFilter filter_;
  int jobs_setting_ = 1;  // 0: chosen at RUN
  int jobs_ = 1;          // of the run
  int openers_ = 1;       // of jobs_, those that take pairs of their own
  bool follow_links_ = false;
  ProgressToDisplay progress_;
  compare::PairComparison comparison_;
  HasherFactory make_hasher_;
  std::unique_ptr<platform::Sha256> hasher_;  // of the controller's own comparisons
  // The roots as resolved when the run started (for the deletion's checks).
  std::optional<platform::FolderIdentity> original_root_id_, backup_root_id_;
  // The storage under the roots of a run that deletes, asked at RUN.
  std::optional<platform::StorageInfo> original_storage_, backup_storage_;
  EngineTexts texts_;
  const text::Catalogue& t_;  // the words of texts_.language
  char sep_;
  bool running_ = false;
  bool stop_now_ = false;  // StopNow since RUN
  // A pair's comparison is under way that StopNow may end (not the reading
  // again that a deletion decides on: that one completes).
  bool comparing_ = false;
  bool first_pass_ = false;
  std::size_t count_slot_ = std::string::npos;  // where the header's count goes
  // The slot of the last pair checked here, kept for the next one's paths:
  // no allocation per file.
  std::unique_ptr<PairJob> spare_pair_;
};

// The walk of a run's tree from `root`: it ends once `run_flag` goes down,
// passes over what `filter` excludes (by the path below `root`), walks links
// to folders when `follow_links`, and enters none of the folders `above`.
std::unique_ptr<compare::TreeWalk> WalkOfRun(platform::FileSystem& fs, std::string root,
                                             const bool& run_flag,
                                             const compare::PathFilter& filter, bool follow_links,
                                             const std::vector<platform::FileStamp>& above = {});

// Number forms of the report and the summary box.
std::string SignedDecimal(std::int64_t n);
std::string PlainDecimal(std::int64_t n);

}  // namespace tandrel::run
