// Driving the real main window in tests: a window with scripted boxes and
// folder dialog, clicks through BM_CLICK, drops as real HDROPs, and a
// temporary folder tree on the real file system.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "ui/ui_fakes.h"
#include "ui/win32/main_window.h"

namespace tandrel::testing {

// A folder under the temporary folder, removed with everything in it.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  const std::wstring& root() const { return root_; }  // with a trailing backslash
  std::wstring Path(const std::wstring& relative) const { return root_ + relative; }
  void File(const std::wstring& relative, const std::string& data);
  void Folder(const std::wstring& relative);
  bool Exists(const std::wstring& relative) const;

 private:
  std::wstring root_;
};

// A global memory block in the form the shell hands to WM_DROPFILES.
HDROP MakeDrop(const std::vector<std::wstring>& files);

std::string Utf8(const std::wstring& w);
std::wstring WindowText(HWND h);

// Remembers each panel that becomes the one shown, in order, by watching the
// panels' own show and hide messages.
class PanelWatch {
 public:
  explicit PanelWatch(const struct Gui& g);
  ~PanelWatch();
  std::vector<ui::Control> panels;

 private:
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l);
  void Changed();
  const struct Gui& g_;
  std::vector<std::pair<HWND, WNDPROC>> old_;
  static inline PanelWatch* self_ = nullptr;
};

struct Gui {
  // SW_SHOWNOACTIVATE keeps windows of tests run side by side from taking
  // the activation from one another; SW_SHOWNORMAL shows it as the program.
  // Japanese unless a test asks for another language.
  explicit Gui(int show = SW_SHOWNOACTIVATE, text::Language language = text::Language::Japanese);
  ~Gui();

  HWND H(ui::Control c) const { return window->Handle(c); }
  std::wstring Text(ui::Control c) const { return WindowText(H(c)); }
  void Click(ui::Control c) const { SendMessageW(H(c), BM_CLICK, 0, 0); }
  bool Checked(ui::Control c) const { return SendMessageW(H(c), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  bool Shown(ui::Control c) const { return IsWindowVisible(H(c)) != FALSE; }
  bool Enabled(ui::Control c) const { return IsWindowEnabled(H(c)) != FALSE; }
  void Drop(ui::Control c, const std::vector<std::wstring>& files) const {
    SendMessageW(H(c), WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop(files)), 0);
  }
  // The one panel shown, or nullopt.
  std::optional<ui::Control> ShownPanel() const;
  // Handles whatever messages are pending.
  static void Pump();

  // Keyboard and mouse as the system delivers them: posted to the focused
  // control (or the active window) and handled by the window's own message
  // loop, with a watch from another thread that ends the test process, as a
  // failure, when the window stops answering.
  //
  // The control with the keyboard focus while the window is the active one
  // (activated first, as a click on it would, if another window took that).
  HWND Focus() const;
  // A press and release of `vk`, with Shift held if asked. Each half is
  // handled, with what it gives rise to, before the next.
  void Key(UINT vk, bool shift = false) const;
  // A left click in the middle of the control.
  void MouseClick(ui::Control c) const;
  // Runs the window's message loop until every message now queued, and all
  // that they give rise to, has been handled.
  void RunLoopUntilIdle() const;

  ScriptedBoxes boxes;
  ScriptedFolderDialog dialog;
  MemoryClipboard clipboard;
  RecordingShell shell;
  std::unique_ptr<ui::win32::MainWindow> window;
};

}  // namespace tandrel::testing
