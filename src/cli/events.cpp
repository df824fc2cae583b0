/*
 * Turns what a run reports into console messages, JSON lines, record lines and progress state.
 * Findings go through Emit, which gives the side and relative path as the user named the roots,
 * even in a pass where the session's roots are swapped. Lines for identical files gather in
 * record_pending_, so FlushRecord has to be called once more after the last file. Questions,
 * refusals and pass ends are handed to RunMessages.
 */
#include "cli/events.h"

#include <algorithm>

#include "cli/args.h"
#include "cli/record.h"
#include "run/report.h"
#include "text/catalogue.h"

namespace tandrel::cli {

void CliEvents::Emit(std::string_view kind, std::string_view path, Under under,
                     const std::function<void(json::Object&)>& more) {
  if (!json_line_) return;
  // In the second pass of existence-only mode the roots are swapped.
  const bool swapped = s_.original_root != roots_[0];
  const auto& o = s_.options;
  bool walked_side_original = !swapped;
  // For EitherRoot the longer matching root wins: with the roots /a/ and /a/b/, the path /a/b/x
  // belongs to the second. The delete side comes from the options, whatever the swap.
  bool original = under == Under::Walked  ? walked_side_original
                  : under == Under::Other ? !walked_side_original
                  : under == Under::DeleteSide
                      ? o.delete_side == run::Side::Original
                      : path.starts_with(roots_[0]) &&
                            !(path.starts_with(roots_[1]) && roots_[1].size() > roots_[0].size());
  const std::string& root = original ? roots_[0] : roots_[1];
  // Counts on a root that ends in its separator: under /src/, the path /src/a/b gives a/b, and
  // /src/d/ gives d with folder set. The min keeps substr from throwing when the path is shorter
  // than the root.
  std::string_view relative = path.substr(std::min(root.size(), path.size()));
  const bool folder = !relative.empty() && relative.back() == root.back();
  if (folder) relative.remove_suffix(1);
  json::Object j;
  j.Str("kind", kind)
      .Name("path", relative)
      .Str("side", !only_side.empty() ? only_side
                   : original         ? "original"
                                      : "backup");
  if (folder) j.Bool("folder", true);
  if (more) more(j);
  json_line_(j.Done());
}

void CliEvents::DeleteFailed(std::string_view path, platform::DeleteReason reason,
                             std::string_view detail) {
  const bool system = reason == platform::DeleteReason::SystemError;
  std::string m(kProgram);
  m += TextsOf(console_.Japanese()).cli_not_deleted_lead;
  // A system error shows its detail in place of the word, or "error" when it has none. Other
  // reasons show the word first and then the detail, parted by a comma.
  m += system && !detail.empty() ? detail : ReasonWord(reason);
  if (!system && !detail.empty()) {
    m += ", ";
    m += detail;
  }
  m += "): ";
  m += Printable(run::report::VisiblePath(path), false);
  m += '\n';
  console_.Err(m);
  Emit("delete-failed", path, Under::DeleteSide, [&](json::Object& j) {
    j.Str("reason", ReasonWord(reason));
    if (!detail.empty()) j.Str("detail", detail);
  });
}

void CliEvents::Identical(std::string_view original, const platform::Sha256Digest& digest) {
  if (record == nullptr) return;
  // The record's paths are relative to the root, with '/' whatever the
  // platform's separator.
  const std::string_view relative =
      original.substr(std::min(s_.original_root.size(), original.size()));
  // Under a root ending in '/' a backslash can be part of a file name, so it must not be replaced
  // there.
  if (s_.original_root.back() == '/') {
    AppendRecordLine(record_pending_, relative, digest);
  } else {
    std::string slashed(relative);
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    AppendRecordLine(record_pending_, slashed, digest);
  }
  constexpr std::size_t kRecordBlock = 256 * 1024;
  // The result can be ignored here, because record_failed_ keeps a failure for the later calls.
  if (record_pending_.size() >= kRecordBlock) FlushRecord();
}

// The pending lines are dropped even when they were not written, so the buffer does not go on
// growing after a failure.
bool CliEvents::FlushRecord() {
  if (record != nullptr && !record_failed_ && !record_pending_.empty()) {
    record_failed_ = !record->Write(record_pending_);
  }
  record_pending_.clear();
  return !record_failed_;
}

void CliEvents::Unrecorded(std::string_view path) { Emit("unrecorded", path, Under::Walked); }

void CliEvents::Missing(std::string_view counterpart) {
  Emit("missing", counterpart, Under::Other);
}

// The sizes come in walking order and are put back in the user's order: in a swapped pass, a
// from_size of 5 and a to_size of 9 become original_size 9 and backup_size 5.
void CliEvents::SizeDiffers(std::string_view from, std::uint64_t from_size, std::string_view,
                            std::uint64_t to_size) {
  const bool swapped = s_.original_root != roots_[0];
  Emit("size", from, Under::Walked, [&](json::Object& j) {
    j.Int("original_size", static_cast<std::int64_t>(swapped ? to_size : from_size));
    j.Int("backup_size", static_cast<std::int64_t>(swapped ? from_size : to_size));
  });
}

void CliEvents::ContentDiffers(std::string_view from, std::string_view) {
  Emit("content", from, Under::Walked);
}

void CliEvents::ReadError(std::string_view from, std::string_view to, bool backup,
                          std::string_view error) {
  // The side that failed, under its own root.
  Emit("read-error", backup ? to : from, backup ? Under::Other : Under::Walked,
       [&](json::Object& j) {
         if (!error.empty()) j.Str("error", error);
       });
}

void CliEvents::Unchecked(std::string_view path) { Emit("unchecked", path, Under::Walked); }

void CliEvents::CouldNotLook(std::string_view from, std::string_view failed, bool backup,
                             std::string_view error) {
  // In the second pass of existence-only mode the walked side is the backup.
  const bool swapped = s_.original_root != roots_[0];
  // The flag is relative to the walk, so a swapped pass turns it round: backup false then means
  // that the backup side failed. The JSON line still carries the walked path, and error_side tells
  // where the look failed.
  const bool backup_side = backup != swapped;
  std::string m(kProgram);
  const text::Catalogue& t = TextsOf(console_.Japanese());
  m += backup_side ? t.cli_cannot_look_backup_lead : t.cli_cannot_look_original_lead;
  m += error.empty() ? t.cli_no_longer_there : error;
  m += "): ";
  m += Printable(run::report::VisiblePath(failed), false);
  m += '\n';
  console_.Err(m);
  Emit("unchecked", from, Under::Walked, [&](json::Object& j) {
    j.Str("error_side", backup_side ? "backup" : "original");
    if (!error.empty()) j.Str("error", error);
  });
}

void CliEvents::Deleted(std::string_view path, bool recycled) {
  Emit(recycled ? "recycled" : "deleted", path, Under::DeleteSide);
}

void CliEvents::WouldDelete(std::string_view path) {
  Emit("would-delete", path, Under::DeleteSide);
}

void CliEvents::FolderRemoved(std::string_view path) {
  Emit("folder-removed", path, Under::DeleteSide);
}

// A restored file is told by its own path alone, one not restored by the way from its set-aside
// name to that path. The JSON line gives just the last component of aside.
void CliEvents::SetAside(std::string_view path, std::string_view aside, bool restored) {
  const text::Catalogue& t = TextsOf(console_.Japanese());
  std::string m(kProgram);
  if (restored) {
    m += t.cli_restored_lead;
    m += Printable(run::report::VisiblePath(path), false);
  } else {
    m += t.cli_not_restored_lead;
    m += Printable(run::report::VisiblePath(aside), false);
    m += " -> ";
    m += Printable(run::report::VisiblePath(path), false);
  }
  m += '\n';
  console_.Err(m);
  Emit(restored ? "restored" : "not-restored", path, Under::EitherRoot, [&](json::Object& j) {
    const std::size_t cut = aside.find_last_of(s_.original_root.back());
    if (!restored && cut != std::string_view::npos) j.Name("aside", aside.substr(cut + 1));
  });
}

void CliEvents::FolderRemovalStarted() {
  state_.folder_status =
      text::Texts(console_.Japanese() ? text::Language::Japanese : text::Language::English)
          .folders_listing;
  state_.removing = true;
}

void CliEvents::FolderRemovalFinished() {
  state_.folder_status =
      text::Texts(console_.Japanese() ? text::Language::Japanese : text::Language::English)
          .folders_idle;
  state_.removing = false;
}

run::Answer CliEvents::AskAfterError(const run::ErrorQuestion& question) {
  return messages_ != nullptr ? messages_->AskAfterError(question) : run::Answer::Skip;
}

void CliEvents::Refused(run::Refusal why) {
  if (messages_ != nullptr) messages_->Refused(why);
}

void CliEvents::PassFinished(const run::PassEnd& end) {
  // state_.files is the running total over the passes; Text later takes the earlier pass's share
  // off it.
  if (messages_ != nullptr) messages_->PassEnded(end, state_.files);
  // The pass has ended, its last check done.
  state_.checking = false;
}

}  // namespace tandrel::cli
