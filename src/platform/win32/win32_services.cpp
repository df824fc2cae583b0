/*
 * Supplies date and time text, clipboard writes and message boxes through the wide Windows calls,
 * converting between WTF-8 and UTF-16 on the way. Both clipboard changes go through Open, which
 * gets its window from Owner, and end with CloseClipboard. Failures come back as fallback text,
 * false or a default answer.
 */
#include "platform/win32/win32_services.h"

#include <windows.h>

#include <cstring>

#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

std::wstring LocaleText(LCTYPE what, std::wstring_view fallback) {
  wchar_t buf[32];
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, what, buf, 32);
  // The count includes the terminating null, so 0 is a failure and 1 an empty value; both give the
  // fallback.
  if (n <= 1) return std::wstring(fallback);
  return std::wstring(buf, static_cast<std::size_t>(n - 1));
}

constexpr wchar_t kOwnerClass[] = L"TandrelClipboardOwner";

}  // namespace

// For "/" the picture is yyyy'/'MM'/'dd. The quotes keep letters in a separator, such as d or M,
// from being read as date fields.
std::wstring DatePicture(std::wstring_view separator) {
  // The separator goes in as quoted literal text; a quote inside is doubled.
  std::wstring quoted = L"'";
  for (wchar_t c : separator) {
    if (c == L'\'')
      quoted += L"''";
    else
      quoted.push_back(c);
  }
  quoted += L"'";
  return L"yyyy" + quoted + L"MM" + quoted + L"dd";
}

std::string Win32Clock::DateText() {
  const std::wstring picture = DatePicture(LocaleText(LOCALE_SDATE, L"/"));
  wchar_t buf[64];
  const int n =
      GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, picture.c_str(), buf, 64, nullptr);
  if (n <= 1) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t plain[32];
    wsprintfW(plain, L"%04u/%02u/%02u", now.wYear, now.wMonth, now.wDay);
    return Wtf8FromWide(plain) + " ";
  }
  return Wtf8FromWide(std::wstring_view(buf, static_cast<std::size_t>(n - 1))) + " ";
}

std::string Win32Clock::TimeText() {
  wchar_t buf[64];
  const int n = GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, nullptr, nullptr, buf, 64);
  if (n <= 1) return {};
  return Wtf8FromWide(std::wstring_view(buf, static_cast<std::size_t>(n - 1)));
}

Win32Clipboard::~Win32Clipboard() {
  if (own_window_) DestroyWindow(static_cast<HWND>(own_window_));
}

// A window set by the caller wins. Otherwise one is created on first use and kept until the
// destructor; if creation fails the field stays null and the next call tries again.
void* Win32Clipboard::Owner() {
  if (owner_) return owner_;
  if (!own_window_) {
    // EmptyClipboard without an owner window leaves the clipboard without an
    // owner, and the documented result is that setting data then fails.
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = kOwnerClass;
    RegisterClassExW(&wc);  // fails harmlessly when already registered
    own_window_ = CreateWindowExW(0, kOwnerClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  instance, nullptr);
  }
  return own_window_;
}

// On true the clipboard is left open and the caller must close it. Ten failed attempts, each
// followed by a 20 ms sleep, block the thread for about 200 ms before false.
bool Win32Clipboard::Open() {
  HWND owner = static_cast<HWND>(Owner());
  // Another program may hold the clipboard for a moment.
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (OpenClipboard(owner)) return true;
    Sleep(20);
  }
  return false;
}

bool Win32Clipboard::Clear() {
  if (!Open()) return false;
  const bool ok = EmptyClipboard() != 0;
  CloseClipboard();
  return ok;
}

bool Win32Clipboard::SetText(std::string_view text) {
  const std::wstring wide = WideFromWtf8Lossy(text);
  // The terminating null is copied too, as CF_UNICODETEXT needs it: two units take (2 + 1) * 2 = 6
  // bytes.
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (!memory) return false;
  void* p = GlobalLock(memory);
  if (!p) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(p, wide.c_str(), bytes);
  GlobalUnlock(memory);

  if (!Open()) {
    GlobalFree(memory);
    return false;
  }
  // Once SetClipboardData succeeds the system owns the memory, so it is freed only on failure.
  bool ok = EmptyClipboard() != 0 && SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
  if (!ok) GlobalFree(memory);  // the clipboard took nothing
  CloseClipboard();
  return ok;
}

int Win32MessageBoxes::ShowMessage(std::string_view prompt, int style,
                                   const std::optional<std::string>& title) {
  const std::wstring text = WideFromWtf8Lossy(prompt);
  // Only an absent title takes the default; an empty one stays empty.
  const std::wstring caption = WideFromWtf8Lossy(title ? *title : default_title_);
  const int answer = MessageBoxW(static_cast<HWND>(owner_), text.c_str(), caption.c_str(),
                                 static_cast<UINT>(style));
  if (answer > 0) return answer;
  // The mask drops icon and default-button flags: 0x24, a question icon with Yes/No, leaves 4,
  // which is MB_YESNO.
  switch (style & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
      return kAnswerIgnore;
    case MB_YESNO:
      return kAnswerNo;
    default:
      return kAnswerOk;
  }
}

}  // namespace tandrel::platform::win32
