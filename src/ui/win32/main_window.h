// The main window drawn with Win32 controls: it creates every control of the
// layout, keeps them in step with the model, forwards their events to it, and
// is the run's event pump.
#pragma once

#include <windows.h>
// After windows.h:
#include <shellapi.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "platform/ui_services.h"
#include "platform/win32/ui/win32_ui_services.h"
#include "platform/win32/win32_services.h"
#include "ui/main_window_model.h"
#include "ui/win32/controls.h"
#include "ui/win32/results_window.h"

namespace tandrel::ui::win32 {

// Ports a caller (a test) supplies instead of the real ones; nullptr means
// the real port.
struct WindowPorts {
  platform::FileSystem* fs = nullptr;
  platform::Clipboard* clipboard = nullptr;
  platform::MessageBoxes* boxes = nullptr;
  platform::FolderDialog* folders = nullptr;
  platform::Clock* clock = nullptr;
  platform::ResultsShell* results_shell = nullptr;
  // The language of the window, its boxes and its report.
  text::Language language = text::Language::Japanese;
};

class MainWindow : public MainWindowView, public platform::EventPump {
 public:
  explicit MainWindow(HINSTANCE instance, WindowPorts ports = {});
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() override;

  // Creates the window and its controls, runs Load, and shows the window
  // centred on the screen. False when the window cannot be created.
  bool Create(int show_command = SW_SHOWNORMAL);

  HWND hwnd() const { return hwnd_; }
  HWND tooltip() const { return tooltip_; }
  HWND Handle(Control c) const { return handles_[static_cast<std::size_t>(c)]; }
  MainWindowModel& model() { return *model_; }
  // The results window, once Results has been pressed.
  ResultsWindow* results_window() { return results_window_.get(); }

  // The program's own window ends the message loop when it is destroyed.
  void SetQuitOnDestroy(bool quit) { quit_on_destroy_ = quit; }
  // Handles messages until the message loop ends; returns its exit code.
  int RunMessageLoop();

  // Shortest time between two rounds of message handling during a run.
  // Pending messages are handled in one round, each round first brings the
  // controls up to date, so what is painted is always current.
  void SetPumpInterval(int milliseconds) { pump_interval_ms_ = milliseconds; }
  // Called at every yield of a run, before the interval is looked at; a true
  // result has pending messages handled at once. For tests.
  std::function<bool()> on_yield;

  // Brings every control up to date with the model now.
  void Flush();

  // Clicks RUN, then Exit after the run (unattended runs for benchmarks).
  void PostAutoRun();
  // Clicks `c` from the message loop, as a press of it would (screenshots).
  void PostClick(Control c);

  // The control that gets the keyboard focus when the panel now showing
  // comes up: RUN when it can be pressed, otherwise "from"; Set on the
  // options panel; the STOP button of a run's panel. Null when none can.
  HWND FocusTarget() const;
  // Whether `h` is one of the window's controls that may hold the focus: a
  // tab stop that is shown (its panel included) and enabled.
  bool CanHoldFocus(HWND h) const;

  // Pixels for twips at the screen's resolution.
  int PixelsX(int twips) const { return MulDiv(twips, dpi_x_, 1440); }
  int PixelsY(int twips) const { return MulDiv(twips, dpi_y_, 1440); }

  // platform::EventPump.
  void ProcessPendingEvents() override;
  // MainWindowView.
  void ControlChanged(Control c, bool repaint_now) override;
  void WindowVisibilityChanged(bool visible) override;
  void BeforeModal() override;
  void ShowResults() override;
  void ResultsRestarted() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PanelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK DropLabelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);

  bool RegisterClasses();
  void CreateControls();
  HFONT Font(double points, bool bold);
  void Apply(Control c, bool repaint_now);
  void SizeToText(Control c);
  void WidenToCaption(Control c);
  int CaptionWidth(Control c);
  void FitOptionsRow();
  void OnCommand(WPARAM wparam, LPARAM lparam);
  void OnDrop(Control c, HDROP drop);
  LRESULT OnControlColour(HDC dc, HWND control);
  void PaintFrame(HWND panel);
  void AfterEvent();
  // Handles one message of either message loop.
  void Handle(MSG& msg);
  // Keys aimed at a control that cannot hold the focus never reach the
  // dialog-key handling, and Enter presses the focused button; true when
  // the message was dealt with here.
  bool PreTranslateKey(const MSG& msg);
  // After the controls changed: a panel switch moves the focus to the new
  // panel's target; a focus lost to a hidden or disabled control is put back.
  void SettleFocus();
  void FocusOnActivation();
  std::int64_t NowMs() const;

  HINSTANCE instance_;
  // Real ports, used where the caller gave none.
  std::unique_ptr<platform::FileSystem> own_fs_;
  std::unique_ptr<platform::Clock> own_clock_;
  platform::win32::Win32Clipboard own_clipboard_;
  platform::win32::Win32MessageBoxes own_boxes_;
  platform::win32::Win32FolderDialog own_folders_;
  platform::win32::Win32TextFitter fitter_;
  platform::win32::Win32WindowManager window_manager_;
  platform::win32::Win32ResultsShell own_shell_;
  platform::ResultsShell* shell_ = nullptr;
  std::unique_ptr<MainWindowModel> model_;
  std::unique_ptr<ResultsWindow> results_window_;

  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  // The control that had or should have the focus while the window is not
  // the active one; given back when it is activated again.
  HWND focus_ = nullptr;
  std::optional<Control> focus_panel_;
  std::array<HWND, kControlCount> handles_{};
  std::array<std::wstring, kControlCount> shown_text_;
  std::array<std::uint8_t, kControlCount> dirty_{};
  bool any_dirty_ = false;
  bool created_ = false;
  bool quit_on_destroy_ = true;
  bool quit_seen_ = false;
  int quit_code_ = 0;
  int dpi_x_ = 96, dpi_y_ = 96;
  Fonts fonts_;
  HBRUSH grey_brush_ = nullptr;
  int pump_interval_ms_ = 15;
  std::int64_t last_pump_ms_ = 0;
  std::int64_t qpc_frequency_ = 1;
};

// Sets up what the window needs in this thread: COM for the folder browser
// and the common controls.
void InitialiseUiThread();

}  // namespace tandrel::ui::win32
