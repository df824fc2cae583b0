// The display of a run: the presenter's panels and labels mapped onto the
// window's controls, the current folder and file, the progress bar, and the
// main window hidden and shown around the run.
#include "ui/main_window_model.h"

namespace tandrel::ui {

using C = Control;

Control ControlOf(Label label) {
  switch (label) {
    case Label::OriginalRoot:
      return C::OriginalRootLabel;
    case Label::BackupRoot:
      return C::BackupRootLabel;
    case Label::MissingCount:
      return C::MissingCountLabel;
    case Label::DifferentCount:
      return C::DifferentCountLabel;
    case Label::ReadErrorCount:
      return C::ReadErrorCountLabel;
    case Label::DeletedCount:
      return C::DeletedCountLabel;
    case Label::CurrentFolder:
      return C::CurrentFolderLabel;
    case Label::CurrentFile:
      return C::CurrentFileLabel;
    case Label::FolderStatus:
      return C::FolderStatusLabel;
    case Label::FolderPath:
      return C::FolderPathLabel;
  }
  return C::FolderPathLabel;
}

Control ControlOf(Panel panel) {
  switch (panel) {
    case Panel::Select:
      return C::SelectPanel;
    case Panel::Progress:
      return C::ProgressPanel;
    case Panel::Folders:
      return C::FolderPanel;
    case Panel::Options:
      return C::OptionsPanel;
  }
  return C::SelectPanel;
}

// The path labels that a run writes for every folder and file.

void MainWindowModel::ShowCurrentFolder(std::string_view text) {
  SetFitted(C::CurrentFolderLabel, text);
}
void MainWindowModel::ShowCurrentFile(std::string_view text) {
  SetFitted(C::CurrentFileLabel, text);
}
void MainWindowModel::ShowFolderPath(std::string_view text) { SetFitted(C::FolderPathLabel, text); }

// The rest of what the presenter writes.

void MainWindowModel::SetPanelVisible(Panel panel, bool visible) {
  SetVisible(ControlOf(panel), visible);
}

void MainWindowModel::SetCaption(Label label, std::string_view text, bool repaint_now) {
  SetCaptionOf(ControlOf(label), text, repaint_now);
}

std::string MainWindowModel::Caption(Label label) const { return Text(ControlOf(label)); }

void MainWindowModel::SetProgressMax(std::int64_t max) {
  progress_max_ = max;
  Changed(C::PairProgressBar);
}

void MainWindowModel::SetProgressValue(std::int64_t value) {
  progress_value_ = value;
  Changed(C::PairProgressBar);
}

void MainWindowModel::HideMainWindow() {
  window_visible_ = false;
  if (view_) view_->WindowVisibilityChanged(false);
}

void MainWindowModel::ShowMainWindow() {
  window_visible_ = true;
  if (view_) view_->WindowVisibilityChanged(true);
}

}  // namespace tandrel::ui
