// Tandrel.exe itself, started as a user starts it and driven from this
// process: TOP makes its window topmost and back, and the tooltips still
// show over it.
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "gui_support.h"

namespace tandrel::testing {
namespace {

// The program's path as this process can open it: a build made on the host
// names it by its host path, which Wine serves as drive Z:.
std::wstring ProgramPath() {
  std::string path = TANDREL_EXE_PATH;
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return std::wstring(path.begin(), path.end());
}

struct Found {
  DWORD pid;
  const wchar_t* cls;
  HWND hwnd = nullptr;
};

BOOL CALLBACK FindTopLevel(HWND h, LPARAM data) {
  auto* f = reinterpret_cast<Found*>(data);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  wchar_t cls[64] = {};
  GetClassNameW(h, cls, 64);
  if (pid != f->pid || _wcsicmp(cls, f->cls) != 0) return TRUE;
  f->hwnd = h;
  return FALSE;
}

struct FindText {
  const wchar_t* text;
  HWND hwnd = nullptr;
};

BOOL CALLBACK FindChild(HWND h, LPARAM data) {
  auto* f = reinterpret_cast<FindText*>(data);
  if (WindowText(h) != f->text) return TRUE;
  f->hwnd = h;
  return FALSE;
}

// The program, started with no arguments and no show command of its own.
class Program {
 public:
  explicit Program(const std::wstring& arguments = L"") {
    std::wstring command = L"\"" + ProgramPath() + L"\"" + arguments;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi_))
      return;
    // Idle means its window is up and its message loop waits for input.
    WaitForInputIdle(pi_.hProcess, 60000);
    Found main{pi_.dwProcessId, L"TandrelMainWindow"};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&main));
    window = main.hwnd;
    Found tip{pi_.dwProcessId, TOOLTIPS_CLASSW};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&tip));
    tooltip = tip.hwnd;
  }
  ~Program() {
    if (!pi_.hProcess) return;
    if (WaitForSingleObject(pi_.hProcess, 0) != WAIT_OBJECT_0) TerminateProcess(pi_.hProcess, 1);
    CloseHandle(pi_.hThread);
    CloseHandle(pi_.hProcess);
  }
  HWND Child(const wchar_t* text) const {
    FindText f{text};
    EnumChildWindows(window, FindChild, reinterpret_cast<LPARAM>(&f));
    return f.hwnd;
  }
  // A click the way the program's own button takes it; false when the
  // program does not answer.
  bool Click(HWND button) const {
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(button, BM_CLICK, 0, 0, SMTO_NORMAL, 20000, &result) != 0;
  }
  bool Ended(DWORD ms) const { return WaitForSingleObject(pi_.hProcess, ms) == WAIT_OBJECT_0; }
  bool Topmost() const { return (GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

  HWND window = nullptr;
  HWND tooltip = nullptr;

 private:
  PROCESS_INFORMATION pi_{};
};

// /lang chooses the window's language over the user's UI language.
TEST(Program, LangSwitchChoosesTheWindowsLanguage) {
  const struct {
    const wchar_t* arguments;
    const wchar_t* notice;
  } cases[] = {
      {L" /lang en", L"Choose two folders and press RUN to compare."},
      {L" /lang ja", L"二つのフォルダを選び、RUNで比較します。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.arguments));
    Program p(c.arguments);
    ASSERT_TRUE(p.window) << "no window of " << Utf8(ProgramPath());
    EXPECT_TRUE(p.Child(c.notice));
    HWND exit = p.Child(L"Exit");
    ASSERT_TRUE(exit);
    ASSERT_TRUE(p.Click(exit));
    EXPECT_TRUE(p.Ended(20000));
  }
}

// Whether `upper` lies above `lower` in the z-order of top-level windows.
bool Above(HWND upper, HWND lower) {
  for (HWND h = GetWindow(upper, GW_HWNDNEXT); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h == lower) return true;
  return false;
}

TEST(Program, TopMakesTheWindowTopmostAndBackWithTheTooltipsOverIt) {
  Program p;
  ASSERT_TRUE(p.window) << "no window of " << Utf8(ProgramPath());
  ASSERT_TRUE(IsWindowVisible(p.window));
  HWND top = p.Child(L"TOP");
  ASSERT_TRUE(top);
  EXPECT_FALSE(p.Topmost());

  const struct {
    const wchar_t* caption;
    bool topmost;
  } presses[] = {
      {L"noTop", true}, {L"Top", false}, {L"noTop", true}, {L"Top", false}, {L"noTop", true}};
  for (const auto& press : presses) {
    SCOPED_TRACE(Utf8(press.caption));
    ASSERT_TRUE(p.Click(top));
    EXPECT_EQ(WindowText(top), press.caption);
    EXPECT_EQ(p.Topmost(), press.topmost);
  }

  // Topmost now. The pointer rests on TOP: its tip shows over the window.
  ASSERT_TRUE(p.tooltip);
  RECT r;
  GetWindowRect(top, &r);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  for (int i = 0; i < 1000 && !IsWindowVisible(p.tooltip); ++i) {
    Sleep(10);  // waiting for the tip, which shows after its delay
    if (i % 50 == 0) SetCursorPos((r.left + r.right) / 2 + i % 2, (r.top + r.bottom) / 2);
  }
  ASSERT_TRUE(IsWindowVisible(p.tooltip));
  EXPECT_TRUE(Above(p.tooltip, p.window));
  EXPECT_TRUE(p.Topmost());

  ASSERT_TRUE(p.Click(p.Child(L"Exit")));
  EXPECT_TRUE(p.Ended(20000));
}

}  // namespace
}  // namespace tandrel::testing
