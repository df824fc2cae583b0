#include "ui/main_window_model.h"

#include <utility>

#include "ui/path_fitting.h"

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

int MainWindowModel::ModalBoxes::ShowMessage(std::string_view prompt, int style,
                                             const std::optional<std::string>& title) {
  m_.BeforeModal();
  return inner_.ShowMessage(prompt, style, title);
}

MainWindowModel::MainWindowModel(UiPorts ports, run::EngineTexts texts)
    : p_(ports),
      boxes_(*this, ports.boxes),
      engine_(session_,
              run::Ports{ports.fs, ports.clipboard, boxes_, ports.events, ports.clock, *this},
              std::move(texts)) {
  // The designer's values.
  for (const auto& d : Designs()) {
    auto& s = state(d.id);
    s.caption = std::string(d.caption);
    s.enabled = d.enabled;
    s.visible = d.kind != Kind::Picture;
  }
}

MainWindowModel::~MainWindowModel() = default;

void MainWindowModel::Load() {
  session_.compare_contents = true;
  stays_on_top_ = false;
  DisableCloseCommand();
  session_.original_root.clear();
  session_.backup_root.clear();
  last_chosen_folder_.clear();
  SetEnabled(C::RunButton, false);
  SetEnabled(C::SetOptionsButton, false);
  SetVisible(C::OptionsPanel, false);
  SetVisible(C::SelectPanel, true);
  SetVisible(C::ProgressPanel, false);
  SetVisible(C::FolderPanel, false);
}

// ---------------------------------------------------------------------------
// State and notification.

void MainWindowModel::Changed(Control c, bool repaint_now) {
  if (view_) view_->ControlChanged(c, repaint_now);
}

void MainWindowModel::BeforeModal() {
  if (view_) view_->BeforeModal();
}

void MainWindowModel::SetCaptionOf(Control c, std::string_view text, bool repaint_now) {
  auto& s = state(c);
  s.unfitted.reset();
  s.caption = std::string(text);
  Changed(c, repaint_now);
}

void MainWindowModel::SetFitted(Control c, std::string_view text) {
  // Fitting waits until the text is read: a run writes these labels for every
  // file, and only what the screen gets to show needs to be fitted.
  state(c).unfitted = std::string(text);
  Changed(c);
}

int MainWindowModel::BoxWidth(Control c) const {
  return FittingBoxWidth(Design(c).width, p_.window.TwipsPerPixelX());
}

std::string MainWindowModel::Fit(Control c, std::string_view text) const {
  p_.fitter.SetFontSize(Design(c).points);
  const int w = BoxWidth(c);
  const int h = RoundHalfEven(p_.fitter.TextHeight("|"));
  std::string fitted = p_.fitter.FitToWidth(text, w, h);
  // The platform's path ellipsis keeps the last component whole even when
  // that alone is too wide; such a text is cut in its middle instead, so the
  // label never shows a clipped path.
  auto measure = [this](std::string_view t) { return p_.fitter.TextWidth(t); };
  if (measure(fitted) > w) fitted = FitPathByRule(text, w, measure);
  return fitted;
}

std::string MainWindowModel::Text(Control c) const {
  auto& s = states_[static_cast<std::size_t>(c)];
  if (s.unfitted) {
    s.caption = Fit(c, *s.unfitted);
    s.unfitted.reset();
  }
  return s.caption;
}

void MainWindowModel::SetEnabled(Control c, bool enabled) {
  auto& s = state(c);
  if (s.enabled == enabled) return;
  s.enabled = enabled;
  Changed(c);
}

void MainWindowModel::SetVisible(Control c, bool visible) {
  auto& s = state(c);
  if (s.visible == visible) return;
  s.visible = visible;
  Changed(c);
}

void MainWindowModel::ShowOnly(Control panel, std::initializer_list<Control> hide) {
  for (Control h : hide) SetVisible(h, false);
  SetVisible(panel, true);
}

std::optional<Control> MainWindowModel::VisiblePanel() const {
  std::optional<Control> found;
  for (Control f : {C::SelectPanel, C::ProgressPanel, C::FolderPanel, C::OptionsPanel}) {
    if (!Visible(f)) continue;
    if (found) return std::nullopt;
    found = f;
  }
  return found;
}

const bool* MainWindowModel::OptionField(Control c) const {
  const auto& o = session_.options;
  switch (c) {
    case C::DoNotDeleteOption:
      return &o.do_not_delete;
    case C::DeleteOriginalOption:
      return &o.delete_original;
    case C::DeleteBackupOption:
      return &o.delete_backup;
    case C::UseRecycleBox:
      return &o.use_recycle_bin;
    case C::RemoveFoldersBox:
      return &o.remove_folders;
    case C::ExistenceOnlyBox:
      return &o.existence_only;
    default:
      return nullptr;
  }
}

bool MainWindowModel::Value(Control c) const {
  const bool* f = OptionField(c);
  return f && *f;
}

void MainWindowModel::SetValue(Control c, bool value) {
  // The field of the session's option state that this control shows.
  bool* f = const_cast<bool*>(std::as_const(*this).OptionField(c));
  if (!f || *f == value) return;
  *f = value;
  Changed(c);
}

// ---------------------------------------------------------------------------
// Events.

bool MainWindowModel::Clickable(Control c) const {
  const auto& d = Design(c);
  if (!window_visible_ || ended_ || !d.panel || !Visible(*d.panel) || !Enabled(c)) return false;
  if (Running()) return c == C::StopButton || c == C::FolderStopButton;
  return true;
}

void MainWindowModel::Click(Control c) {
  if (!Clickable(c)) return;
  switch (c) {
    case C::RunButton:
      return RunButtonClicked();
    case C::ExitButton:
      return ExitButtonClicked();
    case C::ChooseOriginalButton:
      return ChooseOriginalClicked();
    case C::ChooseBackupButton:
      return ChooseBackupClicked();
    case C::ApplyOptionsButton:
      return ApplyOptionsClicked();
    case C::SetOptionsButton:
      return SetOptionsClicked();
    case C::StopButton:
      return StopButtonClicked();
    case C::FolderStopButton:
      return FolderStopButtonClicked();
    case C::TopButton:
      return TopButtonClicked();
    case C::SwapButton:
      return SwapButtonClicked();
    case C::DoNotDeleteOption:
      return DoNotDeleteClicked();
    case C::DeleteOriginalOption:
      return DeleteOriginalClicked();
    case C::DeleteBackupOption:
      return DeleteBackupClicked();
    case C::UseRecycleBox:
      return UseRecycleClicked();
    case C::ExistenceOnlyBox:
      return ExistenceOnlyClicked();
    case C::RemoveFoldersBox:
      return RemoveFoldersClicked();
    default:
      return;
  }
}

void MainWindowModel::Drop(Control c, const std::vector<std::string>& files) {
  if (c != C::OriginalRootLabel && c != C::BackupRootLabel) return;
  if (!window_visible_ || ended_ || Running() || !Visible(C::SelectPanel)) return;
  DropRoot(c == C::OriginalRootLabel, files);
}

// ---------------------------------------------------------------------------
// Run, stop, exit, always on top.

void MainWindowModel::RunButtonClicked() {
  // The engine refuses a nested run as well; the select panel is hidden for
  // the whole of a run.
  if (engine_.Running()) return;
  engine_.RunClicked();
}

void MainWindowModel::StopButtonClicked() { engine_.StopClicked(); }
void MainWindowModel::FolderStopButtonClicked() { engine_.StopClicked(); }

void MainWindowModel::ExitButtonClicked() {
  ended_ = true;
  p_.window.EndProgram();
}

void MainWindowModel::DisableCloseCommand() { p_.window.DisableCloseCommand(); }
void MainWindowModel::StayOnTop() { p_.window.SetTopmost(true); }
void MainWindowModel::StopStayingOnTop() { p_.window.SetTopmost(false); }

void MainWindowModel::TopButtonClicked() {
  // The caption names what the next press will do.
  if (stays_on_top_) {
    StopStayingOnTop();
    stays_on_top_ = false;
    SetCaptionOf(C::TopButton, "Top", false);
  } else {
    StayOnTop();
    stays_on_top_ = true;
    SetCaptionOf(C::TopButton, "noTop", false);
  }
}

// ---------------------------------------------------------------------------
// Folder selection.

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
  root = AskForFolder(original ? kFromPrompt : kToPrompt);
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

// ---------------------------------------------------------------------------
// Options panel.

void MainWindowModel::SetOptionsClicked() {
  ShowOnly(C::OptionsPanel, {C::SelectPanel, C::ProgressPanel, C::FolderPanel});
}

void MainWindowModel::ApplyOptionsClicked() {
  if (!session_.options.do_not_delete && ConfirmDeleteOption() != platform::kAnswerYes) return;
  ShowOnly(C::SelectPanel, {C::OptionsPanel, C::ProgressPanel, C::FolderPanel});
}

std::int16_t MainWindowModel::ConfirmDeleteOption() {
  const auto& o = session_.options;
  std::string root;
  if (o.delete_original) root = session_.original_root;
  if (o.delete_backup) root = session_.backup_root;
  std::string text(kSetLead);
  text += "\r\n";
  text += root;
  text += "\r\n";
  if (o.use_recycle_bin) {
    text += kSetRecycle;
    text += "\r\n";
  } else {
    text += kSetDelete;
    text += "\r\n";
    text += kSetNoUndo;
    text += "\r\n";
  }
  return static_cast<std::int16_t>(boxes_.ShowMessage(text, kSetStyle, std::string(kSetTitle)));
}

void MainWindowModel::SelectDeleteSide(Control c) {
  SetValue(C::DoNotDeleteOption, c == C::DoNotDeleteOption);
  SetValue(C::DeleteOriginalOption, c == C::DeleteOriginalOption);
  SetValue(C::DeleteBackupOption, c == C::DeleteBackupOption);
}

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
  SetValue(C::UseRecycleBox, true);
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
  if (!session_.options.existence_only) return RuleExistenceOnlyOff();
  session_.compare_contents = false;
  SetValue(C::UseRecycleBox, false);
  SetValue(C::DeleteOriginalOption, false);
  SetValue(C::DeleteBackupOption, false);
  SetValue(C::DoNotDeleteOption, true);
  RuleDoNotDelete();
}

void MainWindowModel::RemoveFoldersClicked() {
  SetValue(C::RemoveFoldersBox, !session_.options.remove_folders);
  // Folders are removed only on a delete side.
  if (session_.options.do_not_delete) SetValue(C::RemoveFoldersBox, false);
}

// ---------------------------------------------------------------------------
// Path labels.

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
void MainWindowModel::ShowCurrentFolder(std::string_view text) {
  SetFitted(C::CurrentFolderLabel, text);
}
void MainWindowModel::ShowCurrentFile(std::string_view text) {
  SetFitted(C::CurrentFileLabel, text);
}
void MainWindowModel::ShowFolderPath(std::string_view text) { SetFitted(C::FolderPathLabel, text); }

// ---------------------------------------------------------------------------
// What the engine writes.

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
