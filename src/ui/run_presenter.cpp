/*
 * Turns the events of a run into what the user sees and hears. Findings pass straight through to
 * the optional observer in findings_, while progress, counts and panel changes go to display_,
 * questions and closing messages to boxes_, and the report to clipboard_. A pass shows the
 * Progress panel, may give way to the Folders panel while folders are removed, and ends by
 * bringing the Select panel back. The methods here keep no state of the run: counts, totals and
 * the report arrive as arguments, and the root captions are read back from the display.
 */
#include "ui/run_presenter.h"

#include <array>
#include <charconv>
#include <optional>
#include <utility>

#include "run/report.h"

namespace tandrel::ui {

// findings_ may be null, so each forwarding method tests it first; without an observer the finding
// is dropped here, and the display goes on as before.
void RunPresenter::DeleteFailed(std::string_view path, platform::DeleteReason reason,
                                std::string_view detail) {
  if (findings_) findings_->DeleteFailed(path, reason, detail);
}
void RunPresenter::Missing(std::string_view counterpart) {
  if (findings_) findings_->Missing(counterpart);
}
void RunPresenter::SizeDiffers(std::string_view from, std::uint64_t from_size, std::string_view to,
                               std::uint64_t to_size) {
  if (findings_) findings_->SizeDiffers(from, from_size, to, to_size);
}
void RunPresenter::ContentDiffers(std::string_view from, std::string_view to) {
  if (findings_) findings_->ContentDiffers(from, to);
}
void RunPresenter::ReadError(std::string_view from, std::string_view to, bool backup,
                             std::string_view error) {
  if (findings_) findings_->ReadError(from, to, backup, error);
}
void RunPresenter::Unchecked(std::string_view path) {
  if (findings_) findings_->Unchecked(path);
}
void RunPresenter::CouldNotLook(std::string_view from, std::string_view failed, bool backup,
                                std::string_view error) {
  if (findings_) findings_->CouldNotLook(from, failed, backup, error);
}
void RunPresenter::Deleted(std::string_view path, bool recycled) {
  if (findings_) findings_->Deleted(path, recycled);
}
void RunPresenter::WouldDelete(std::string_view path) {
  if (findings_) findings_->WouldDelete(path);
}
void RunPresenter::FolderRemoved(std::string_view path) {
  if (findings_) findings_->FolderRemoved(path);
}
void RunPresenter::SetAside(std::string_view path, std::string_view aside, bool restored) {
  if (findings_) findings_->SetAside(path, aside, restored);
}
void RunPresenter::Identical(std::string_view original, const platform::Sha256Digest& digest) {
  if (findings_) findings_->Identical(original, digest);
}
void RunPresenter::Unrecorded(std::string_view path) {
  if (findings_) findings_->Unrecorded(path);
}
void RunPresenter::BytesCompared(std::uint64_t bytes) {
  if (findings_) findings_->BytesCompared(bytes);
}

// Writes the same label as RemovingFolder, not the current folder label that CheckingFile sets.
void RunPresenter::EnteringFolder(std::string_view folder) { display_.ShowFolderPath(folder); }

void RunPresenter::CheckingFile(std::string_view folder, std::string_view name,
                                const run::Counters& counters) {
  display_.ShowCurrentFolder(folder);
  display_.ShowCurrentFile(name);
  // The counts come from the engine's counters, not from the findings forwarded above, so they do
  // not depend on findings_ being set.
  const std::pair<Label, std::int32_t> shown[] = {{Label::MissingCount, counters.missing},
                                                  {Label::DifferentCount, counters.different},
                                                  {Label::ReadErrorCount, counters.read_errors},
                                                  {Label::DeletedCount, counters.deleted}};
  for (const auto& [label, value] : shown) {
    // Sixteen characters hold any 32-bit value, the longest being -2147483648 with 11, so the
    // conversion cannot run out of room and its error code is not looked at. No terminator is
    // written: the length comes from r.ptr, for example 3 for a count of 120.
    std::array<char, 16> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    display_.SetCaption(label, std::string_view(buf.data(), r.ptr - buf.data()), true);
  }
}

void RunPresenter::PairBytesTotal(std::int64_t total) { display_.SetProgressMax(total); }
void RunPresenter::PairBytesDone(std::int64_t done) { display_.SetProgressValue(done); }

run::Answer RunPresenter::AskAfterError(const run::ErrorQuestion& question) {
  // The window's box names the fixed text for the error number.
  const int answer =
      boxes_.ShowMessage(run::report::ErrorPrompt(t_, question.error, question.path),
                         platform::kMbAbortRetryIgnore, std::string(t_.error_box_title));
  // Only Ignore and Retry let the run go on; every other value falls through to Abort, so an
  // unexpected answer never skips a file.
  if (answer == platform::kAnswerIgnore) return run::Answer::Skip;
  if (answer == platform::kAnswerRetry) return run::Answer::Retry;
  // Abort, or no usable answer.
  return run::Answer::Abort;
}

void RunPresenter::Refused(run::Refusal why) {
  switch (why) {
    case run::Refusal::NoRoots:
      // The window is hidden only while the box is up. Any new way out of this case must still
      // reach ShowMainWindow, or the window stays hidden.
      display_.HideMainWindow();
      boxes_.ShowMessage(t_.no_path_box, platform::kMbOk, std::nullopt);
      display_.ShowMainWindow();
      return;
    case run::Refusal::NestedRoots:
      boxes_.ShowMessage(t_.nested_roots_box, platform::kMbOk | platform::kMbIconInformation,
                         std::nullopt);
      return;
    case run::Refusal::SameFolderSeenTwice:
      boxes_.ShowMessage(t_.same_folder_twice_box, platform::kMbOk | platform::kMbIconInformation,
                         std::nullopt);
      return;
  }
}

// Drops whatever the clipboard held, so that a report left from an earlier run is not taken for
// this run's.
void RunPresenter::RunStarted() { clipboard_.Clear(); }

// Both passes show the same panels, so the argument is not used.
void RunPresenter::PassStarted(bool) {
  display_.SetPanelVisible(Panel::Select, false);
  display_.SetPanelVisible(Panel::Progress, true);
  display_.SetPanelVisible(Panel::Folders, false);
}

void RunPresenter::RootsSwapped() {
  // The labels change places with the roots, as they read now.
  const std::string original = display_.Caption(Label::OriginalRoot);
  // Both captions are copied before either is written. With A and B on the labels, writing the
  // first before reading the second would leave B on both.
  const std::string backup = display_.Caption(Label::BackupRoot);
  display_.SetCaption(Label::OriginalRoot, backup, false);
  display_.SetCaption(Label::BackupRoot, original, false);
}

void RunPresenter::FolderRemovalStarted() {
  // The status is set before the panel is shown, so the panel does not appear with the text of an
  // earlier removal.
  display_.SetCaption(Label::FolderStatus, t_.folders_listing, false);
  display_.SetPanelVisible(Panel::Options, false);
  display_.SetPanelVisible(Panel::Select, false);
  display_.SetPanelVisible(Panel::Progress, false);
  display_.SetPanelVisible(Panel::Folders, true);
}

void RunPresenter::RemovingFolder(std::string_view path) {
  display_.SetCaption(Label::FolderPath, path, true);
}

// Goes back to the Progress panel rather than to Select, which PassFinished restores.
void RunPresenter::FolderRemovalFinished() {
  display_.SetCaption(Label::FolderStatus, t_.folders_idle, false);
  display_.SetPanelVisible(Panel::Options, false);
  display_.SetPanelVisible(Panel::Select, false);
  display_.SetPanelVisible(Panel::Folders, false);
  display_.SetPanelVisible(Panel::Progress, true);
}

void RunPresenter::PassFinished(const run::PassEnd& end) {
  clipboard_.Clear();
  // The report is put on the clipboard before the message is built, because the summary tells the
  // user whether that worked. A stopped pass leaves its report there too, but its box does not
  // mention the outcome.
  const bool published = clipboard_.SetText(end.report);
  if (!end.stopped) {
    const run::Counters& c = end.counters;
    const std::string message = run::report::FinishedSummary(
        t_, c.missing, c.different, c.deleted, published ? t_.published : t_.not_published,
        end.removes_folders, end.delete_root, c.removed_folders);
    boxes_.ShowMessage(message, platform::kMbIconInformation, std::string(t_.finished_title));
  } else {
    boxes_.ShowMessage(t_.stopped_box, platform::kMbIconInformation, std::string());
  }
  // Reached once the box has been answered, for finished and stopped passes alike, so the Progress
  // panel stays up behind the message.
  display_.SetPanelVisible(Panel::Select, true);
  display_.SetPanelVisible(Panel::Progress, false);
  display_.SetPanelVisible(Panel::Folders, false);
}

}  // namespace tandrel::ui
