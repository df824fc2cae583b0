// The shell's folder browser behind the folder-dialog port: it opens at the
// pre-selected folder (through its callback and an item-id list), shows the
// prompt, and gives back the chosen folder's path or nothing when cancelled.
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>
#include <shlobj.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "gui_support.h"
#include "platform/win32/ui/win32_ui_services.h"
#include "platform/win32/wtf8.h"

namespace tandrel::testing {
namespace {

struct Found {
  HWND dialog = nullptr;
  bool prompt_shown = false;
};

// Waits in another thread for the browser owned by `owner`, checks that it
// shows `prompt`, and presses `button` once it has settled.
std::thread Answer(HWND owner, std::wstring prompt, int button, Found& found) {
  return std::thread([=, &found] {
    for (int i = 0; i < 200 && !found.dialog; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (HWND h = FindWindowW(L"#32770", nullptr); h;
           h = FindWindowExW(nullptr, h, L"#32770", nullptr))
        if (GetWindow(h, GW_OWNER) == owner) found.dialog = h;
    }
    if (!found.dialog) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (HWND c = GetWindow(found.dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
      if (WindowText(c) == prompt) found.prompt_shown = true;
    PostMessageW(found.dialog, WM_COMMAND, button, 0);
  });
}

std::wstring Lower(std::wstring s) {
  CharLowerBuffW(s.data(), static_cast<DWORD>(s.size()));
  return s;
}

TEST(FolderDialog, OpensAtThePreselectedFolderAndReturnsIt) {
  Gui g;
  platform::win32::Win32FolderDialog dialog;
  dialog.SetOwnerWindow(g.window->hwnd());
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  const std::wstring prompt = L"オリジナルのファイルがあるフォルダを指定してください。";

  Found found;
  std::thread answer = Answer(g.window->hwnd(), prompt, IDOK, found);
  const std::string chosen = dialog.BrowseForFolderFrom(Utf8(windows), Utf8(prompt));
  answer.join();
  ASSERT_TRUE(found.dialog);
  EXPECT_TRUE(found.prompt_shown);
  EXPECT_EQ(Lower(platform::win32::WideFromWtf8Lossy(chosen)), Lower(windows));
}

TEST(FolderDialog, CancelGivesNothing) {
  Gui g;
  platform::win32::Win32FolderDialog dialog;
  dialog.SetOwnerWindow(g.window->hwnd());
  Found found;
  std::thread answer = Answer(g.window->hwnd(), L"", IDCANCEL, found);
  const std::string chosen = dialog.BrowseForFolderFrom("", "");
  answer.join();
  ASSERT_TRUE(found.dialog);
  EXPECT_EQ(chosen, "");
}

TEST(FolderDialog, ItemIdListsForPaths) {
  Gui g;  // COM is initialised with the window's thread
  EXPECT_EQ(platform::win32::ItemIdListFromPath(L""), nullptr);
  void* missing = platform::win32::ItemIdListFromPath(L"C:\\no such folder here\\x");
  EXPECT_EQ(missing, nullptr);
  CoTaskMemFree(missing);
  wchar_t windows[MAX_PATH];
  GetWindowsDirectoryW(windows, MAX_PATH);
  void* pidl = platform::win32::ItemIdListFromPath(windows);
  ASSERT_NE(pidl, nullptr);
  wchar_t back[MAX_PATH] = {};
  EXPECT_TRUE(SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(pidl), back));
  EXPECT_EQ(Lower(back), Lower(windows));
  CoTaskMemFree(pidl);
}

}  // namespace
}  // namespace tandrel::testing
