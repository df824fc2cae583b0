// The folder selection on the select panel: choosing the original and backup
// roots through the folder dialog or by dropping, swapping them, the labels
// that show them, and the rule that enables RUN and Set Options.
#include <utility>

#include "ui/main_window_model.h"

namespace tandrel::ui {

using C = Control;

bool MainWindowModel::EndsWithSeparator(std::string_view path) const {
  return !path.empty() && path.back() == p_.fs.Separator();
}

std::string MainWindowModel::WithoutTrailingSeparator(std::string_view path) const {
  if (EndsWithSeparator(path)) path.remove_suffix(1);
  return std::string(path);
}

std::string MainWindowModel::AskForFolder(std::string_view prompt) {
  const std::string preselect = WithoutTrailingSeparator(last_chosen_folder_);
  BeforeModal();
  std::string chosen = p_.folders.BrowseForFolderFrom(preselect, prompt);
  if (!chosen.empty()) last_chosen_folder_ = chosen;
  return chosen;
}

void MainWindowModel::ChooseRoot(bool original) {
  std::string& root = original ? session_.original_root : session_.backup_root;
  const std::string kept = root;
  root = AskForFolder(original ? t_.from_prompt : t_.to_prompt);
  if (root.empty()) root = kept;
  if (original)
    ShowOriginalRoot(root);
  else
    ShowBackupRoot(root);
  if (!root.empty() && !EndsWithSeparator(root)) root += p_.fs.Separator();
  if (original)
    ShowDeleteOriginalRoot(root);
  else
    ShowDeleteBackupRoot(root);
  ApplyRunEnableRule();
}

void MainWindowModel::ChooseOriginalClicked() { ChooseRoot(true); }
void MainWindowModel::ChooseBackupClicked() { ChooseRoot(false); }

void MainWindowModel::DropRoot(bool original, const std::vector<std::string>& files) {
  if (files.empty() || files.front().empty()) return;  // nothing to take: refused
  std::string& root = original ? session_.original_root : session_.backup_root;
  root = files.front();
  if (original)
    ShowOriginalRoot(root);
  else
    ShowBackupRoot(root);
  if (!EndsWithSeparator(root)) root += p_.fs.Separator();
  if (original)
    ShowDeleteOriginalRoot(root);
  else
    ShowDeleteBackupRoot(root);
  ApplyRunEnableRule();
}

void MainWindowModel::ApplyRunEnableRule() {
  const auto& s = session_;
  const bool ok =
      !s.original_root.empty() && !s.backup_root.empty() && s.original_root != s.backup_root;
  SetEnabled(C::RunButton, ok);
  SetEnabled(C::SetOptionsButton, ok);
}

void MainWindowModel::SwapButtonClicked() {
  std::swap(session_.original_root, session_.backup_root);
  ShowOriginalRoot(session_.original_root);
  ShowBackupRoot(session_.backup_root);
  ShowDeleteOriginalRoot(session_.original_root);
  ShowDeleteBackupRoot(session_.backup_root);
}

// The labels that show the roots: on the select panel as chosen, on the
// options panel with the separator the run uses.

void MainWindowModel::ShowOriginalRoot(std::string_view text) {
  SetFitted(C::OriginalRootLabel, text);
}
void MainWindowModel::ShowBackupRoot(std::string_view text) { SetFitted(C::BackupRootLabel, text); }
void MainWindowModel::ShowDeleteOriginalRoot(std::string_view text) {
  SetFitted(C::DeleteOriginalLabel, text);
}
void MainWindowModel::ShowDeleteBackupRoot(std::string_view text) {
  SetFitted(C::DeleteBackupLabel, text);
}

}  // namespace tandrel::ui
