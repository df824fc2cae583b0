// The options panel: the rules that tie the delete side, the recycle bin,
// folder removal and existence-only mode together, and the confirmation that
// Set asks for before a deletion option takes effect.
#include "ui/main_window_model.h"

namespace tandrel::ui {

using C = Control;

void MainWindowModel::SetOptionsClicked() {
  ShowOnly(C::OptionsPanel, {C::SelectPanel, C::ProgressPanel, C::FolderPanel});
}

void MainWindowModel::ApplyOptionsClicked() {
  // Without a delete side the question is skipped. Any answer but yes leaves the options panel
  // open, and the options chosen so far are not put back.
  if (session_.options.delete_side && ConfirmDeleteOption() != platform::kAnswerYes) return;
  ShowOnly(C::SelectPanel, {C::OptionsPanel, C::ProgressPanel, C::FolderPanel});
}

// Names the root folder of the chosen delete side, so it is meant to be called with a side set;
// without one the folder line stays blank.
std::int16_t MainWindowModel::ConfirmDeleteOption() {
  const auto& o = session_.options;
  std::string root;
  if (o.delete_side)
    root = *o.delete_side == run::Side::Original ? session_.original_root : session_.backup_root;
  std::string text(t_.confirm_lead);
  text += "\r\n";
  text += root;
  text += "\r\n";
  // The warning that there is no undo goes only with deletion that bypasses the recycle bin.
  if (o.use_recycle_bin) {
    text += t_.confirm_recycle;
    text += "\r\n";
  } else {
    text += t_.confirm_delete;
    text += "\r\n";
    text += t_.confirm_no_undo;
    text += "\r\n";
  }
  return static_cast<std::int16_t>(
      boxes_.ShowMessage(text, kSetStyle, std::string(t_.confirm_title)));
}

// Clears what depends on a delete side but not the side itself; both callers select
// DoNotDeleteOption first.
void MainWindowModel::RuleDoNotDelete() {
  SetValue(C::RemoveFoldersBox, false);
  SetValue(C::UseRecycleBox, false);
}

void MainWindowModel::RuleExistenceOnlyOff() { session_.compare_contents = true; }

void MainWindowModel::DoNotDeleteClicked() {
  SelectDeleteSide(C::DoNotDeleteOption);
  RuleDoNotDelete();
}

void MainWindowModel::DeleteOriginalClicked() {
  SelectDeleteSide(C::DeleteOriginalOption);
  // Each click on a delete side ticks the recycle bin again, even if the user had cleared it.
  SetValue(C::UseRecycleBox, true);
  // Deleting and existence-only mode exclude each other: the later choice wins, here by unticking
  // the box and comparing contents again.
  if (session_.options.existence_only) {
    SetValue(C::ExistenceOnlyBox, false);
    RuleExistenceOnlyOff();
  }
  session_.compare_contents = true;
}

void MainWindowModel::DeleteBackupClicked() {
  SelectDeleteSide(C::DeleteBackupOption);
  SetValue(C::UseRecycleBox, true);
  if (session_.options.existence_only) {
    SetValue(C::ExistenceOnlyBox, false);
    RuleExistenceOnlyOff();
  }
  session_.compare_contents = true;
}

void MainWindowModel::UseRecycleClicked() {
  SetValue(C::UseRecycleBox, !session_.options.use_recycle_bin);
}

void MainWindowModel::ExistenceOnlyClicked() {
  SetValue(C::ExistenceOnlyBox, !session_.options.existence_only);
  // Reads the option after the toggle, so this relies on SetValue having stored the new value in
  // the session.
  if (!session_.options.existence_only) return RuleExistenceOnlyOff();
  session_.compare_contents = false;
  SetValue(C::UseRecycleBox, false);
  SelectDeleteSide(C::DoNotDeleteOption);
  RuleDoNotDelete();
}

void MainWindowModel::RemoveFoldersClicked() {
  // With no delete side, a click on a clear box sets it here and clears it again below.
  SetValue(C::RemoveFoldersBox, !session_.options.remove_folders);
  // Folders are removed only on a delete side.
  if (!session_.options.delete_side) SetValue(C::RemoveFoldersBox, false);
}

}  // namespace tandrel::ui
