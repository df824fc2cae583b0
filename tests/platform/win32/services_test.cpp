// Clock, clipboard and message boxes on the real window system (under Wine
// with Xvfb).
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/system.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

std::wstring UserLocaleText(LCTYPE what) {
  wchar_t buf[80];
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, buf, 80);
  return n > 1 ? std::wstring(buf, n - 1) : std::wstring();
}

// Sets a user locale value for the test's lifetime.
class LocaleOverride {
 public:
  LocaleOverride(LCTYPE what, const wchar_t* value) : what_(what), old_(UserLocaleText(what)) {
    ok_ = SetLocaleInfoW(LOCALE_USER_DEFAULT, what, value) && UserLocaleText(what) == value;
  }
  ~LocaleOverride() { SetLocaleInfoW(LOCALE_USER_DEFAULT, what_, old_.c_str()); }
  bool ok() const { return ok_; }

 private:
  LCTYPE what_;
  std::wstring old_;
  bool ok_ = false;
};

std::string Today(const char* sep) {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04u%s%02u%s%02u ", t.wYear, sep, t.wMonth, sep, t.wDay);
  return buf;
}

TEST(Win32Clock, DateUsesTheUsersDateSeparator) {
  auto clock = MakeClock();
  const std::string sep = Wtf8FromWide(UserLocaleText(LOCALE_SDATE));
  ASSERT_FALSE(sep.empty());
  std::string before = Today(sep.c_str());
  std::string text = clock->DateText();
  if (text != before) before = Today(sep.c_str());  // midnight passed
  EXPECT_EQ(text, before);

  LocaleOverride dash(LOCALE_SDATE, L"-");
  if (!dash.ok()) GTEST_SKIP() << "the user's date separator cannot be changed here";
  EXPECT_EQ(clock->DateText(), Today("-"));
}

TEST(Win32Clock, TimeUsesTheUsersTimeFormat) {
  auto clock = MakeClock();
  EXPECT_FALSE(clock->TimeText().empty());
  LocaleOverride format(LOCALE_STIMEFORMAT, L"HH'h'mm'm'ss's'");
  if (!format.ok()) GTEST_SKIP() << "the user's time format cannot be changed here";
  const std::string t = clock->TimeText();
  ASSERT_EQ(t.size(), 9u) << t;
  EXPECT_EQ(t[2], 'h');
  EXPECT_EQ(t[5], 'm');
  EXPECT_EQ(t[8], 's');
}

std::wstring ClipboardText() {
  std::wstring out;
  if (!OpenClipboard(nullptr)) return L"<cannot open>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const wchar_t*>(GlobalLock(h))) {
      out = p;
      GlobalUnlock(h);
    }
  } else {
    out = L"<empty>";
  }
  CloseClipboard();
  return out;
}

// Another program holding the clipboard open, for a while.
class ClipboardHolder {
 public:
  explicit ClipboardHolder(int ms) {
    thread_ = std::thread([this, ms] {
      HWND w = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                               nullptr);
      opened_ = OpenClipboard(w) != 0;
      held_ = true;
      Sleep(ms);
      if (opened_) CloseClipboard();
      DestroyWindow(w);
    });
    while (!held_) Sleep(1);
  }
  ~ClipboardHolder() { thread_.join(); }
  bool opened() const { return opened_; }

 private:
  std::thread thread_;
  std::atomic<bool> held_{false};
  std::atomic<bool> opened_{false};
};

// One test for everything on the clipboard: it is shared by the whole desktop.
TEST(Win32Clipboard, SetsClearsAndWaitsBrieflyForOtherHolders) {
  auto clipboard = MakeClipboard();
  const std::string report = "\xE6\xAF\x94\xE8\xBC\x83\xE5\x85\x83\r\nC:\\a\\\xED\x95\x9C.txt\r\n";
  ASSERT_TRUE(clipboard->SetText(report));
  EXPECT_EQ(ClipboardText(), L"\x6BD4\x8F03\x5143\r\nC:\\a\\\xD55C.txt\r\n");

  ASSERT_TRUE(clipboard->Clear());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));

  {
    ClipboardHolder briefly(60);  // let go within the retries
    ASSERT_TRUE(briefly.opened());
    EXPECT_TRUE(clipboard->SetText("after a wait"));
  }
  EXPECT_EQ(ClipboardText(), L"after a wait");

  {
    ClipboardHolder long_hold(800);
    ASSERT_TRUE(long_hold.opened());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(clipboard->SetText("never set"));
    EXPECT_FALSE(clipboard->Clear());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(750));
  }
  EXPECT_EQ(ClipboardText(), L"after a wait");  // left as it was
}

struct SeenBox {
  std::wstring text;
  bool found = false;
};

// Waits for a message box with `title`, reads its text and answers `button`,
// again until the box is gone (a message posted while the box is still being
// set up can be lost).
std::thread Dismiss(const std::wstring& title, int button, SeenBox& seen) {
  return std::thread([title, button, &seen] {
    for (int i = 0; i < 500; ++i) {
      // Only a box of this process: the tests run side by side, and a box of
      // another one (or one whose title is not set yet) must not be answered.
      HWND box = nullptr;
      for (HWND h = FindWindowExW(nullptr, nullptr, L"#32770", title.c_str()); h != nullptr;
           h = FindWindowExW(nullptr, h, L"#32770", title.c_str())) {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid == GetCurrentProcessId()) {
          box = h;
          break;
        }
      }
      if (box != nullptr && IsWindowVisible(box)) {
        if (!seen.found) {
          wchar_t text[512] = {};
          GetDlgItemTextW(box, 0xFFFF, text, 512);  // the prompt's static control
          seen.text = text;
          seen.found = true;
        }
        PostMessageW(box, WM_COMMAND, button, 0);
      } else if (seen.found && box == nullptr) {
        return;
      }
      Sleep(10);
    }
  });
}

TEST(Win32MessageBoxes, ShowsThePromptAndReturnsTheAnswer) {
  Win32MessageBoxes boxes;
  const std::wstring title = L"\x30A8\x30E9\x30FC-" + std::to_wstring(GetCurrentProcessId());
  const std::string prompt = "\xEF\xBC\x9E\xE3\x83\x91\xE3\x82\xB9\r\nC:\\x\r\n";
  SeenBox seen;
  std::thread t = Dismiss(title, IDIGNORE, seen);
  const int answer = boxes.ShowMessage(prompt, kMbAbortRetryIgnore, Wtf8FromWide(title));
  t.join();
  ASSERT_TRUE(seen.found) << "no box appeared";
  EXPECT_EQ(answer, kAnswerIgnore);
  EXPECT_EQ(seen.text, L"\xFF1E\x30D1\x30B9\r\nC:\\x\r\n");

  // A title of its own, so that the first box, perhaps not quite gone yet,
  // cannot take the second answer.
  SeenBox retry;
  const std::wstring second = title + L"-2";
  t = Dismiss(second, IDRETRY, retry);
  EXPECT_EQ(boxes.ShowMessage("again", kMbAbortRetryIgnore, Wtf8FromWide(second)), kAnswerRetry);
  t.join();
  EXPECT_TRUE(retry.found);
}

TEST(Win32MessageBoxes, DefaultAndEmptyTitles) {
  Win32MessageBoxes boxes;
  SeenBox seen;
  std::thread t = Dismiss(L"Tandrel", IDOK, seen);
  EXPECT_EQ(boxes.ShowMessage("no title of its own", kMbOk, std::nullopt), kAnswerOk);
  t.join();
  EXPECT_TRUE(seen.found);
  EXPECT_EQ(seen.text, L"no title of its own");

  SeenBox empty;
  t = Dismiss(L"", IDNO, empty);
  EXPECT_EQ(boxes.ShowMessage("empty title", kMbYesNo | kMbIconInformation, std::string()),
            kAnswerNo);
  t.join();
  EXPECT_TRUE(empty.found);
}

}  // namespace
}  // namespace tandrel::platform::win32
