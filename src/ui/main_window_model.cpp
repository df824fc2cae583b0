#include "ui/main_window_model.h"

#include <utility>

#include "ui/path_fitting.h"

namespace tandrel::ui {

using C = Control;

Control ControlOf(run::Label label) {
  switch (label) {
    case run::Label::Label9:
      return C::Label9;
    case run::Label::Label8:
      return C::Label8;
    case run::Label::Label14:
      return C::Label14;
    case run::Label::Label13:
      return C::Label13;
    case run::Label::Label7:
      return C::Label7;
    case run::Label::Label3:
      return C::Label3;
    case run::Label::Label17:
      return C::Label17;
    case run::Label::Label15:
      return C::Label15;
    case run::Label::Label22:
      return C::Label22;
    case run::Label::Label4:
      return C::Label4;
  }
  return C::Label4;
}

Control ControlOf(run::Panel panel) {
  switch (panel) {
    case run::Panel::Frame2:
      return C::Frame2;
    case run::Panel::Frame3:
      return C::Frame3;
    case run::Panel::Frame4:
      return C::Frame4;
    case run::Panel::Frame5:
      return C::Frame5;
  }
  return C::Frame2;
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
  session_.CompareContents = true;
  top_flag_ = false;
  DisableCloseMenu();
  session_.OrgFolder.clear();
  session_.BackFolder.clear();
  last_browse_folder_.clear();
  SetEnabled(C::Command1, false);
  SetEnabled(C::Command6, false);
  SetVisible(C::Frame5, false);
  SetVisible(C::Frame2, true);
  SetVisible(C::Frame3, false);
  SetVisible(C::Frame4, false);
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
  std::string fitted = p_.fitter.FitPath(text, w, h);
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
  for (Control f : {C::Frame2, C::Frame3, C::Frame4, C::Frame5}) {
    if (!Visible(f)) continue;
    if (found) return std::nullopt;
    found = f;
  }
  return found;
}

const bool* MainWindowModel::OptionField(Control c) const {
  const auto& o = session_.Options;
  switch (c) {
    case C::OptDoNotDelete:
      return &o.OptDoNotDelete;
    case C::OptionDelOrg:
      return &o.OptionDelOrg;
    case C::OptionDelBack:
      return &o.OptionDelBack;
    case C::ChkUseRecycle:
      return &o.ChkUseRecycle;
    case C::ChkRemoveFolder:
      return &o.ChkRemoveFolder;
    case C::ChkDoNotCompare:
      return &o.ChkDoNotCompare;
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
  if (Running()) return c == C::Command7 || c == C::Command8;
  return true;
}

void MainWindowModel::Click(Control c) {
  if (!Clickable(c)) return;
  switch (c) {
    case C::Command1:
      return Command1_Click();
    case C::Command2:
      return Command2_Click();
    case C::Command3:
      return Command3_Click();
    case C::Command4:
      return Command4_Click();
    case C::Command5:
      return Command5_Click();
    case C::Command6:
      return Command6_Click();
    case C::Command7:
      return Command7_Click();
    case C::Command8:
      return Command8_Click();
    case C::Command9:
      return Command9_Click();
    case C::Command10:
      return Command10_Click();
    case C::OptDoNotDelete:
      return OptDoNotDelete_Click();
    case C::OptionDelOrg:
      return OptionDelOrg_Click();
    case C::OptionDelBack:
      return OptionDelBack_Click();
    case C::ChkUseRecycle:
      return ChkUseRecycle_Click();
    case C::ChkDoNotCompare:
      return ChkDoNotCompare_Click();
    case C::ChkRemoveFolder:
      return ChkRemoveFolder_Click();
    default:
      return;
  }
}

void MainWindowModel::Drop(Control c, const std::vector<std::string>& files) {
  if (c != C::Label9 && c != C::Label8) return;
  if (!window_visible_ || ended_ || Running() || !Visible(C::Frame2)) return;
  DropRoot(c == C::Label9, files);
}

// ---------------------------------------------------------------------------
// Run, stop, exit, always on top.

void MainWindowModel::Command1_Click() {
  // The engine refuses a nested run as well; the select panel is hidden for
  // the whole of a run.
  if (engine_.Running()) return;
  engine_.RunClicked();
}

void MainWindowModel::Command7_Click() { engine_.StopClicked(); }
void MainWindowModel::Command8_Click() { engine_.StopClicked(); }

void MainWindowModel::Command2_Click() {
  ended_ = true;
  p_.window.EndProgram();
}

void MainWindowModel::DisableCloseMenu() { p_.window.DisableCloseMenu(); }
void MainWindowModel::FormAlwaysShowTop() { p_.window.SetTopmost(true); }
void MainWindowModel::CanFormAlwaysShowTop() { p_.window.SetTopmost(false); }

void MainWindowModel::Command9_Click() {
  // The caption names what the next press will do.
  if (top_flag_) {
    CanFormAlwaysShowTop();
    top_flag_ = false;
    SetCaptionOf(C::Command9, "Top", false);
  } else {
    FormAlwaysShowTop();
    top_flag_ = true;
    SetCaptionOf(C::Command9, "noTop", false);
  }
}

// ---------------------------------------------------------------------------
// Folder selection.

bool MainWindowModel::EndsWithSeparator(std::string_view path) const {
  return !path.empty() && path.back() == p_.fs.Separator();
}

std::string MainWindowModel::UnqualifyPath(std::string_view path) const {
  if (EndsWithSeparator(path)) path.remove_suffix(1);
  return std::string(path);
}

std::string MainWindowModel::SelectFolder(std::string_view prompt) {
  const std::string preselect = UnqualifyPath(last_browse_folder_);
  BeforeModal();
  std::string chosen = p_.folders.BrowseForFolderByPIDL(preselect, prompt);
  if (!chosen.empty()) last_browse_folder_ = chosen;
  return chosen;
}

void MainWindowModel::ChooseRoot(bool original) {
  std::string& root = original ? session_.OrgFolder : session_.BackFolder;
  const std::string kept = root;
  root = SelectFolder(original ? kFromPrompt : kToPrompt);
  if (root.empty()) root = kept;
  if (original)
    DispLabel9(root);
  else
    DispLabel8(root);
  if (!root.empty() && !EndsWithSeparator(root)) root += p_.fs.Separator();
  if (original)
    DispOptLabelOrg(root);
  else
    DispOptLabelBack(root);
  ApplyRunEnableRule();
}

void MainWindowModel::Command3_Click() { ChooseRoot(true); }
void MainWindowModel::Command4_Click() { ChooseRoot(false); }

void MainWindowModel::DropRoot(bool original, const std::vector<std::string>& files) {
  if (files.empty() || files.front().empty()) return;  // nothing to take: refused
  std::string& root = original ? session_.OrgFolder : session_.BackFolder;
  root = files.front();
  if (original)
    DispLabel9(root);
  else
    DispLabel8(root);
  if (!EndsWithSeparator(root)) root += p_.fs.Separator();
  if (original)
    DispOptLabelOrg(root);
  else
    DispOptLabelBack(root);
  ApplyRunEnableRule();
}

void MainWindowModel::ApplyRunEnableRule() {
  const auto& s = session_;
  const bool ok = !s.OrgFolder.empty() && !s.BackFolder.empty() && s.OrgFolder != s.BackFolder;
  SetEnabled(C::Command1, ok);
  SetEnabled(C::Command6, ok);
}

void MainWindowModel::Command10_Click() {
  std::swap(session_.OrgFolder, session_.BackFolder);
  DispLabel9(session_.OrgFolder);
  DispLabel8(session_.BackFolder);
  DispOptLabelOrg(session_.OrgFolder);
  DispOptLabelBack(session_.BackFolder);
}

// ---------------------------------------------------------------------------
// Options panel.

void MainWindowModel::Command6_Click() { ShowOnly(C::Frame5, {C::Frame2, C::Frame3, C::Frame4}); }

void MainWindowModel::Command5_Click() {
  if (!session_.Options.OptDoNotDelete && OptionSetMessage() != platform::kAnswerYes) return;
  ShowOnly(C::Frame2, {C::Frame5, C::Frame3, C::Frame4});
}

std::int16_t MainWindowModel::OptionSetMessage() {
  const auto& o = session_.Options;
  std::string root;
  if (o.OptionDelOrg) root = session_.OrgFolder;
  if (o.OptionDelBack) root = session_.BackFolder;
  std::string text(kSetLead);
  text += "\r\n";
  text += root;
  text += "\r\n";
  if (o.ChkUseRecycle) {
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
  SetValue(C::OptDoNotDelete, c == C::OptDoNotDelete);
  SetValue(C::OptionDelOrg, c == C::OptionDelOrg);
  SetValue(C::OptionDelBack, c == C::OptionDelBack);
}

void MainWindowModel::RuleDoNotDelete() {
  SetValue(C::ChkRemoveFolder, false);
  SetValue(C::ChkUseRecycle, false);
}

void MainWindowModel::RuleExistenceOnlyOff() { session_.CompareContents = true; }

void MainWindowModel::OptDoNotDelete_Click() {
  SelectDeleteSide(C::OptDoNotDelete);
  RuleDoNotDelete();
}

void MainWindowModel::OptionDelOrg_Click() {
  SelectDeleteSide(C::OptionDelOrg);
  SetValue(C::ChkUseRecycle, true);
  if (session_.Options.ChkDoNotCompare) {
    SetValue(C::ChkDoNotCompare, false);
    RuleExistenceOnlyOff();
  }
  session_.CompareContents = true;
}

void MainWindowModel::OptionDelBack_Click() {
  SelectDeleteSide(C::OptionDelBack);
  SetValue(C::ChkUseRecycle, true);
  if (session_.Options.ChkDoNotCompare) {
    SetValue(C::ChkDoNotCompare, false);
    RuleExistenceOnlyOff();
  }
  session_.CompareContents = true;
}

void MainWindowModel::ChkUseRecycle_Click() {
  SetValue(C::ChkUseRecycle, !session_.Options.ChkUseRecycle);
}

void MainWindowModel::ChkDoNotCompare_Click() {
  SetValue(C::ChkDoNotCompare, !session_.Options.ChkDoNotCompare);
  if (!session_.Options.ChkDoNotCompare) return RuleExistenceOnlyOff();
  session_.CompareContents = false;
  SetValue(C::ChkUseRecycle, false);
  SetValue(C::OptionDelOrg, false);
  SetValue(C::OptionDelBack, false);
  SetValue(C::OptDoNotDelete, true);
  RuleDoNotDelete();
}

void MainWindowModel::ChkRemoveFolder_Click() {
  SetValue(C::ChkRemoveFolder, !session_.Options.ChkRemoveFolder);
  // Folders are removed only on a delete side.
  if (session_.Options.OptDoNotDelete) SetValue(C::ChkRemoveFolder, false);
}

// ---------------------------------------------------------------------------
// Path labels.

void MainWindowModel::DispLabel9(std::string_view strTempText) {
  SetFitted(C::Label9, strTempText);
}
void MainWindowModel::DispLabel8(std::string_view strTempText) {
  SetFitted(C::Label8, strTempText);
}
void MainWindowModel::DispOptLabelOrg(std::string_view strTempText) {
  SetFitted(C::OptLabelOrg, strTempText);
}
void MainWindowModel::DispOptLabelBack(std::string_view strTempText) {
  SetFitted(C::OptLabelBack, strTempText);
}
void MainWindowModel::DispLabel17(std::string_view strTempText) {
  SetFitted(C::Label17, strTempText);
}
void MainWindowModel::DispLabel15(std::string_view strTempText) {
  SetFitted(C::Label15, strTempText);
}
void MainWindowModel::DispLabel4(std::string_view strTempText) {
  SetFitted(C::Label4, strTempText);
}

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
  Changed(C::CompProgressBar);
}

void MainWindowModel::SetProgressValue(std::int64_t value) {
  progress_value_ = value;
  Changed(C::CompProgressBar);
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
