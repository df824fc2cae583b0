// The main window without its windowing system: every control's caption,
// enabled state, visibility and value, the select, options and run handlers,
// and the display the engine writes into. A view (the Win32 window, or a test)
// listens for changes and forwards the controls' events here. Its parts are
// defined in main_window_model.cpp, folder_selection.cpp, option_rules.cpp and
// run_display.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/services.h"
#include "platform/ui_services.h"
#include "run/engine.h"
#include "run/session.h"
#include "text/catalogue.h"
#include "ui/layout.h"
#include "ui/results.h"
#include "ui/run_presenter.h"

namespace tandrel::ui {

// The options confirmation's buttons and icon.
inline constexpr int kSetStyle = platform::kMbYesNo | platform::kMbIconInformation;  // 68

class MainWindowView {
 public:
  virtual ~MainWindowView() = default;
  // A control's caption, enabled state, visibility, value or (for the
  // progress bar) range changed. `repaint_now` asks for the control to show
  // the change before the run goes on.
  virtual void ControlChanged(Control c, bool repaint_now) = 0;
  virtual void WindowVisibilityChanged(bool visible) = 0;
  // A modal box or the folder dialog is about to show: bring the screen up
  // to date first.
  virtual void BeforeModal() {}
  // Results was pressed: show the results window.
  virtual void ShowResults() {}
  // A run's first pass began: the findings of the last run are gone.
  virtual void ResultsRestarted() {}
};

struct UiPorts {
  platform::FileSystem& fs;
  platform::Clipboard& clipboard;
  platform::MessageBoxes& boxes;
  platform::EventPump& events;
  platform::Clock& clock;
  platform::TextFitter& fitter;
  platform::WindowManager& window;
  platform::FolderDialog& folders;
};

class MainWindowModel : public RunDisplay {
 public:
  explicit MainWindowModel(UiPorts ports, run::EngineTexts texts = {});
  MainWindowModel(const MainWindowModel&) = delete;
  MainWindowModel& operator=(const MainWindowModel&) = delete;
  ~MainWindowModel() override;

  void SetView(MainWindowView* view) { view_ = view; }
  // The words of the window, its boxes and its report.
  const text::Catalogue& texts() const { return t_; }

  // Load of the window: runs once, before the window is first shown.
  void Load();

  // Events as the window delivers them. A click counts only when the control
  // can be clicked at that moment (window and panel showing, control enabled,
  // and during a run only a STOP button); otherwise it is ignored.
  void Click(Control c);
  // Files dropped onto OriginalRootLabel or BackupRootLabel (full paths, in the drop's order). A
  // drop without file names is refused and changes nothing.
  void Drop(Control c, const std::vector<std::string>& files);
  bool Clickable(Control c) const;

  // The handlers (Click already checked that the control can be clicked).
  void RunButtonClicked();         // RUN
  void ExitButtonClicked();        // Exit
  void ChooseOriginalClicked();    // from
  void ChooseBackupClicked();      // to
  void ApplyOptionsClicked();      // Set
  void SetOptionsClicked();        // Set Options
  void StopButtonClicked();        // STOP (compare panel)
  void FolderStopButtonClicked();  // STOP (folder panel)
  void TopButtonClicked();         // TOP
  void SwapButtonClicked();        // Swap Folders
  void DoNotDeleteClicked();
  void DeleteOriginalClicked();
  void DeleteBackupClicked();
  void UseRecycleClicked();
  void ExistenceOnlyClicked();
  void RemoveFoldersClicked();
  void ResultsButtonClicked();

  // Operations of the window.
  void DisableCloseCommand();
  void StayOnTop();
  void StopStayingOnTop();
  std::string AskForFolder(std::string_view prompt);
  std::string WithoutTrailingSeparator(std::string_view path) const;
  std::int16_t ConfirmDeleteOption();

  void ShowOriginalRoot(std::string_view text);
  void ShowBackupRoot(std::string_view text);
  void ShowDeleteOriginalRoot(std::string_view text);
  void ShowDeleteBackupRoot(std::string_view text);

  // RunDisplay: what the run's presenter writes.
  void SetPanelVisible(Panel panel, bool visible) override;
  void SetCaption(Label label, std::string_view text, bool repaint_now) override;
  std::string Caption(Label label) const override;
  void ShowCurrentFolder(std::string_view text) override;
  void ShowCurrentFile(std::string_view text) override;
  void ShowFolderPath(std::string_view text) override;
  void SetProgressMax(std::int64_t max) override;
  void SetProgressValue(std::int64_t value) override;
  void HideMainWindow() override;
  void ShowMainWindow() override;

  // What the window shows.
  std::string Text(Control c) const;  // the caption, fitted where the label fits paths
  bool Enabled(Control c) const { return state(c).enabled; }
  bool Visible(Control c) const { return state(c).visible; }
  bool Value(Control c) const;  // check box checked, option button selected
  std::int64_t ProgressMax() const { return progress_max_; }
  std::int64_t ProgressValue() const { return progress_value_; }
  bool WindowVisible() const { return window_visible_; }
  // The one visible panel, or nullopt when none or several are.
  std::optional<Control> VisiblePanel() const;

  bool StaysOnTop() const { return stays_on_top_; }
  const std::string& LastChosenFolder() const { return last_chosen_folder_; }
  bool Running() const { return engine_.Running(); }
  bool Ended() const { return ended_; }

  run::Session& session() { return session_; }
  const run::Session& session() const { return session_; }
  run::Engine& engine() { return engine_; }
  // The findings of the last (or current) run.
  Results& results() { return results_; }
  // What the results window does with them (results_actions.cpp): a box
  // says when the shell could not.
  bool ShowResultInFolder(platform::ResultsShell& shell, std::size_t record);
  // The full paths of the records, one a line (CR LF between them).
  std::string ResultPaths(const std::vector<std::size_t>& records) const;
  bool CopyResultPaths(const std::vector<std::size_t>& records);
  // The report of the last run, as it went to the clipboard, saved as UTF-8
  // where the save dialog says, unless that lies inside either root.
  bool CanSaveReport() const { return !Running() && !session_.report_text.empty(); }
  bool SaveReport(platform::ResultsShell& shell);
  // Why the report may not be saved at `path`, if it may not.
  std::optional<std::string> SaveRefusal(std::string_view path);

  // Fitting box of a path label at the screen's current resolution.
  int BoxWidth(Control c) const;

 private:
  struct ControlState {
    std::string caption;
    bool enabled = true;
    bool visible = true;
    std::optional<std::string> unfitted;  // text still to be fitted into caption
  };

  // Message boxes for the engine and the window: the view is brought up to
  // date before each one shows.
  class ModalBoxes : public platform::MessageBoxes {
   public:
    ModalBoxes(MainWindowModel& m, platform::MessageBoxes& inner) : m_(m), inner_(inner) {}
    int ShowMessage(std::string_view prompt, int style,
                    const std::optional<std::string>& title) override;

   private:
    MainWindowModel& m_;
    platform::MessageBoxes& inner_;
  };

  ControlState& state(Control c) { return states_[static_cast<std::size_t>(c)]; }
  const ControlState& state(Control c) const { return states_[static_cast<std::size_t>(c)]; }
  void Changed(Control c, bool repaint_now = false);
  void SetCaptionOf(Control c, std::string_view text, bool repaint_now);
  void SetFitted(Control c, std::string_view text);
  std::string Fit(Control c, std::string_view text) const;
  void SetEnabled(Control c, bool enabled);
  void SetVisible(Control c, bool visible);
  void ShowOnly(Control panel, std::initializer_list<Control> hide);
  const bool* OptionField(Control c) const;
  void SetValue(Control c, bool value);
  void BeforeModal();

  void ChooseRoot(bool original);
  void DropRoot(bool original, const std::vector<std::string>& files);
  void ApplyRunEnableRule();
  void SetNotice(std::string_view text);
  void SelectDeleteSide(Control c);
  void RuleDoNotDelete();
  void RuleExistenceOnlyOff();
  bool EndsWithSeparator(std::string_view path) const;

  UiPorts p_;
  const text::Catalogue& t_;
  ModalBoxes boxes_;
  run::Session session_;
  Results results_;
  RunPresenter presenter_;
  run::Engine engine_;
  MainWindowView* view_ = nullptr;
  mutable std::array<ControlState, kControlCount> states_;
  std::int64_t progress_max_ = 100;
  std::int64_t progress_value_ = 0;
  bool window_visible_ = true;
  bool stays_on_top_ = false;
  bool ended_ = false;
  bool run_starting_ = false;  // within RUN's handler
  bool pass_started_ = false;  // the run's first pass has begun
  std::string last_chosen_folder_;
};

// The window's language: what `/lang ja` or `/lang en` among the program's
// arguments asks for (the last one given counts), else Japanese when the
// user's UI language is Japanese and English otherwise.
text::Language WindowLanguage(const std::vector<std::string>& args, bool ui_language_japanese);

// The control that shows an engine label.
Control ControlOf(Label label);
Control ControlOf(Panel panel);

}  // namespace tandrel::ui
