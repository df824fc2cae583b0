/*
 * Drives the real main window on the test's own thread and builds the files it works on. A Gui
 * hands its scripted fakes to the window as ports, creates it and handles the first messages.
 * After that a test sends messages straight to a control, or posts keys and clicks and lets
 * RunLoopUntilIdle run the window's own loop until they are handled. PanelWatch hooks the four
 * panels' window procedures and asks the Gui which panel is left showing; it works through one
 * static pointer, so one watch at a time can exist.
 */
#include "gui_support.h"

#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/win32/wtf8.h"

namespace tandrel::testing {

namespace {

// `folder` must end in a backslash, because the names are appended to it as they are.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((folder + L"*").c_str(), &data);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Following these two would walk the same folders again without end. The continue still goes
      // on to FindNextFileW in the loop's condition.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        RemoveTree(path + L"\\");
      else
        DeleteFileW(path.c_str());
    } while (FindNextFileW(h, &data));
    FindClose(h);
  }
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

TempTree::TempTree() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  static int serial = 0;
  root_ = std::wstring(temp) + L"tandrel-ui-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
          std::to_wstring(++serial) + L"\\";
  CreateDirectoryW(root_.c_str(), nullptr);
}

TempTree::~TempTree() { RemoveTree(root_); }

void TempTree::Folder(const std::wstring& relative) {
  std::wstring path = root_;
  // Runs one step past the end so that the last part is created too: O\sub makes O at the
  // backslash and O\sub at the end. For a folder already there the call just fails, which does no
  // harm.
  for (std::size_t i = 0; i <= relative.size(); ++i) {
    if (i == relative.size() || relative[i] == L'\\') {
      CreateDirectoryW(path.c_str(), nullptr);
      if (i < relative.size()) path += L'\\';
    } else {
      path += relative[i];
    }
  }
}

void TempTree::File(const std::wstring& relative, const std::string& data) {
  const auto slash = relative.rfind(L'\\');
  if (slash != std::wstring::npos) Folder(relative.substr(0, slash));
  HANDLE h = CreateFileW(Path(relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
  CloseHandle(h);
}

bool TempTree::Exists(const std::wstring& relative) const {
  return GetFileAttributesW(Path(relative).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The block is a DROPFILES header, then each path with its NUL, then one more NUL; C:\Other alone
// takes 8 + 1 + 1 = 10 characters. It is not freed here: by the shell's convention the receiver
// ends it with DragFinish.
HDROP MakeDrop(const std::vector<std::wstring>& files) {
  std::size_t chars = 1;  // the list's final NUL
  for (const auto& f : files) chars += f.size() + 1;
  HGLOBAL memory = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  auto* p = reinterpret_cast<wchar_t*>(reinterpret_cast<char*>(drop) + sizeof(DROPFILES));
  for (const auto& f : files) {
    std::memcpy(p, f.c_str(), (f.size() + 1) * sizeof(wchar_t));
    p += f.size() + 1;
  }
  *p = L'\0';
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

std::string Utf8(const std::wstring& w) { return platform::win32::Wtf8FromWide(w); }

std::wstring WindowText(HWND h) {
  const int n = GetWindowTextLengthW(h);
  std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
  GetWindowTextW(h, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(n));
  return s;
}

Gui::Gui(int show, text::Language language) {
  static bool initialised = false;
  if (!initialised) {
    ui::win32::InitialiseUiThread();
    initialised = true;
  }
  ui::win32::WindowPorts ports;
  ports.boxes = &boxes;
  ports.folders = &dialog;
  ports.clipboard = &clipboard;
  ports.results_shell = &shell;
  ports.language = language;
  window = std::make_unique<ui::win32::MainWindow>(GetModuleHandleW(nullptr), ports);
  // Windows come and go on one thread here, so a WM_QUIT left by one would end the message loop of
  // the next.
  window->SetQuitOnDestroy(false);
  if (!window->Create(show)) throw std::runtime_error("no window");
  Pump();
}

Gui::~Gui() {
  // The window goes while the fakes it points to still exist, and what it leaves in the queue is
  // handled before the next test.
  window.reset();
  Pump();
}

std::optional<ui::Control> Gui::ShownPanel() const {
  std::optional<ui::Control> found;
  for (auto c : {ui::Control::SelectPanel, ui::Control::ProgressPanel, ui::Control::FolderPanel,
                 ui::Control::OptionsPanel}) {
    if (!Shown(c)) continue;
    if (found) return std::nullopt;
    found = c;
  }
  return found;
}

PanelWatch::PanelWatch(const Gui& g) : g_(g) {
  self_ = this;
  for (auto c : {ui::Control::SelectPanel, ui::Control::ProgressPanel, ui::Control::FolderPanel,
                 ui::Control::OptionsPanel}) {
    HWND h = g.H(c);
    old_.emplace_back(h, reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                             h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PanelWatch::Proc))));
  }
}

PanelWatch::~PanelWatch() {
  for (auto& [h, proc] : old_) SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  self_ = nullptr;
}

void PanelWatch::Changed() {
  const auto p = g_.ShownPanel();
  if (p && (panels.empty() || panels.back() != *p)) panels.push_back(*p);
}

LRESULT CALLBACK PanelWatch::Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
  WNDPROC old = nullptr;
  for (auto& [hwnd, proc] : self_->old_)
    if (hwnd == h) old = proc;
  const LRESULT r = CallWindowProcW(old, h, m, w, l);
  if (m == WM_WINDOWPOSCHANGED &&
      (reinterpret_cast<WINDOWPOS*>(l)->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW)))
    self_->Changed();
  return r;
}

void Gui::Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

HWND Gui::Focus() const {
  HWND w = window->hwnd();
  if (GetActiveWindow() != w) SetActiveWindow(w);
  return GetFocus();
}

namespace {

LPARAM KeyData(UINT vk, bool up) {
  // The low word is the repeat count and bits 16 to 23 the scan code; a release also sets bits 30
  // and 31. Tab, scan code 0x0F, gives 0x000F0001 down and 0xC00F0001 up.
  LPARAM data = 1 | static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  if (up) data |= static_cast<LPARAM>(3u) << 30;
  return data;
}

}  // namespace

void Gui::Key(UINT vk, bool shift) const {
  BYTE keys[256];
  GetKeyboardState(keys);
  const BYTE shift_was = keys[VK_SHIFT];
  // Posted key messages do not change the thread's key table, so Shift is set there for handlers
  // that ask GetKeyState.
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  for (bool up : {false, true}) {
    Focus();
    // Looked up for each half, since the press may have moved the focus.
    HWND target = GetFocus() ? GetFocus() : GetActiveWindow();
    PostMessageW(target, up ? WM_KEYUP : WM_KEYDOWN, vk, KeyData(vk, up));
    RunLoopUntilIdle();
    if (!window->hwnd()) break;  // Exit pressed
  }
  // Read again, so that only Shift is put back and other changes made meanwhile stay.
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift_was;
  SetKeyboardState(keys);
}

void Gui::MouseClick(ui::Control c) const {
  HWND h = H(c);
  RECT r;
  GetClientRect(h, &r);
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageW(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(h, WM_LBUTTONUP, 0, at);
  RunLoopUntilIdle();
}

void Gui::RunLoopUntilIdle() const {
  // The watch asks a window of this thread that nothing else can end.
  static HWND ping = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                     GetModuleHandleW(nullptr), nullptr);
  HANDLE watch_ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> done{false};
  // A test thread caught in an endless loop cannot report it, so this thread pings it and ends the
  // process after 20 seconds without an answer. A failed ping is ignored once `done` is set, as
  // the loop has then returned.
  std::thread watch([&] {
    while (!done) {
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutW(ping, WM_NULL, 0, 0, SMTO_NORMAL, 20000, &result) && !done) {
        std::fprintf(stderr, "FAILURE: the window stopped answering (endless loop?)\n");
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
      }
    }
    SetEvent(watch_ended);
  });
  // WM_QUIT comes only once no posted message is left: the loop ends when
  // the keys, what TranslateMessage made of them and what their handlers
  // posted are all handled. A run started meanwhile holds it until it ends.
  PostQuitMessage(0);
  window->RunMessageLoop();
  done = true;
  // The watch may be waiting for an answer: give it.
  while (MsgWaitForMultipleObjects(1, &watch_ended, FALSE, INFINITE, QS_SENDMESSAGE) !=
         WAIT_OBJECT_0) {
    // Peeking is what delivers the waiting sent message; a bare join would leave both threads
    // waiting until the ping timed out. Posted messages stay in the queue.
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  watch.join();
  CloseHandle(watch_ended);
}

}  // namespace tandrel::testing
