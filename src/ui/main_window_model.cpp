// The model's own part: the controls' state and the view's notification, the
// dispatch of clicks and drops, and the RUN, STOP, Exit and TOP buttons. The
// folder selection, the option rules and the display of a run are in files of
// their own beside this one.
#include "ui/main_window_model.h"

#include <utility>

#include "ui/path_fitting.h"

namespace tandrel::ui {

using C = Control;

int MainWindowModel::ModalBoxes::ShowMessage(std::string_view prompt, int style,
                                             const std::optional<std::string>& title) {
  m_.BeforeModal();
  return inner_.ShowMessage(prompt, style, title);
}

MainWindowModel::MainWindowModel(UiPorts ports, run::EngineTexts texts)
    : p_(ports),
      t_(text::Texts(texts.language)),
      boxes_(*this, ports.boxes),
      results_(session_, ports.fs.Separator(), t_),
      presenter_(*this, boxes_, ports.clipboard, t_),
      engine_(session_, run::Ports{ports.fs, ports.events, ports.clock, presenter_},
              std::move(texts)) {
  presenter_.SetFindings(&results_);
  // The designer's values.
  for (const auto& d : Designs()) {
    auto& s = state(d.id);
    s.caption = std::string(ui::Caption(d.id, t_));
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
  if (c == C::ProgressPanel && visible && run_starting_ && !pass_started_) {
    pass_started_ = true;
    results_.Start();
    SetEnabled(C::ResultsButton, false);
    SetNotice(t_.notice_running);
    if (view_) view_->ResultsRestarted();
  }
  // The results button lies outside the panels and shows with this one.
  if (c == C::SelectPanel) SetVisible(C::ResultsButton, visible);
  // The folder removal tells in the notice; the run goes on afterwards.
  if (c == C::FolderPanel && Running() && session_.run_flag)
    SetNotice(visible ? t_.notice_removing : t_.notice_running);
}

void MainWindowModel::SetNotice(std::string_view text) {
  if (state(C::NoticeLabel).caption != text) SetCaptionOf(C::NoticeLabel, text, true);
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

// The option button that stands for a delete side (none: "Do Not Delete").
static Control DeleteSideOption(std::optional<run::Side> side) {
  if (!side) return C::DoNotDeleteOption;
  return *side == run::Side::Original ? C::DeleteOriginalOption : C::DeleteBackupOption;
}

bool MainWindowModel::Value(Control c) const {
  if (c == C::DoNotDeleteOption || c == C::DeleteOriginalOption || c == C::DeleteBackupOption)
    return DeleteSideOption(session_.options.delete_side) == c;
  const bool* f = OptionField(c);
  return f && *f;
}

void MainWindowModel::SelectDeleteSide(Control c) {
  const Control before = DeleteSideOption(session_.options.delete_side);
  if (before == c) return;
  session_.options.delete_side = c == C::DoNotDeleteOption      ? std::nullopt
                                 : c == C::DeleteOriginalOption ? std::optional(run::Side::Original)
                                                                : std::optional(run::Side::Backup);
  Changed(before);
  Changed(c);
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
  const auto panel = ShownWith(c);
  if (!window_visible_ || ended_ || !panel || !Visible(*panel) || !Enabled(c)) return false;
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
    case C::ResultsButton:
      return ResultsButtonClicked();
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
  // The findings of the last run stay until a pass of this one starts: a
  // run refused before it walks keeps them.
  run_starting_ = true;
  pass_started_ = false;
  engine_.Run();
  run_starting_ = false;
  if (pass_started_) SetNotice(session_.run_flag ? t_.notice_finished : t_.notice_stopped);
  SetEnabled(C::ResultsButton, results_.Size() > 0);
}

void MainWindowModel::StopButtonClicked() {
  engine_.Stop();
  SetNotice(t_.notice_stopping);
}
void MainWindowModel::FolderStopButtonClicked() {
  engine_.Stop();
  SetNotice(t_.notice_stopping);
}

void MainWindowModel::ResultsButtonClicked() {
  if (view_) view_->ShowResults();
}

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
    SetCaptionOf(C::TopButton, t_.cap_top_off, false);
  } else {
    StayOnTop();
    stays_on_top_ = true;
    SetCaptionOf(C::TopButton, t_.cap_top_on, false);
  }
}

text::Language WindowLanguage(const std::vector<std::string>& args, bool ui_language_japanese) {
  std::optional<text::Language> asked;
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "/lang") continue;
    if (const auto l = text::LanguageNamed(args[i + 1])) asked = l;
  }
  if (asked) return *asked;
  return ui_language_japanese ? text::Language::Japanese : text::Language::English;
}

}  // namespace tandrel::ui
