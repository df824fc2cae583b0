// The display of a run: the engine's panels and labels mapped onto the
// window's controls, the current folder and file, the progress bar, and the
// main window hidden and shown around the run.
#include "ui/main_window_model.h"

namespace tandrel::ui {

using C = Control;

Control ControlOf(run::Label label) {
  switch (label) {
    case run::Label::OriginalRoot:
      return C::OriginalRootLabel;
    case run::Label::BackupRoot:
      return C::BackupRootLabel;
    case run::Label::MissingCount:
      return C::MissingCountLabel;
    case run::Label::DifferentCount:
      return C::DifferentCountLabel;
    case run::Label::ReadErrorCount:
      return C::ReadErrorCountLabel;
    case run::Label::DeletedCount:
      return C::DeletedCountLabel;
    case run::Label::CurrentFolder:
      return C::CurrentFolderLabel;
    case run::Label::CurrentFile:
      return C::CurrentFileLabel;
    case run::Label::FolderStatus:
      return C::FolderStatusLabel;
    case run::Label::FolderPath:
      return C::FolderPathLabel;
  }
  return C::FolderPathLabel;
}

Control ControlOf(run::Panel panel) {
  switch (panel) {
    case run::Panel::Select:
      return C::SelectPanel;
    case run::Panel::Progress:
      return C::ProgressPanel;
    case run::Panel::Folders:
      return C::FolderPanel;
    case run::Panel::Options:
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

// The rest of what the engine writes.

void MainWindowModel::SetPanelVisible(run::Panel panel, bool visible) {
  SetVisible(ControlOf(panel), visible);
}

void MainWindowModel::SetCaption(run::Label label, std::string_view text, bool repaint_now) {
  SetCaptionOf(ControlOf(label), text, repaint_now);
}

std::string MainWindowModel::Caption(run::Label label) const { return Text(ControlOf(label)); }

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
