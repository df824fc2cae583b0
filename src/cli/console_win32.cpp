// The console on Windows, and the program's entry point there. Arguments come
// from the wide command line; text goes to a console as characters (so that
// Japanese shows whatever the console's code page) and to pipes and files as
// the UTF-8 bytes themselves.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/write_all.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wtf8.h"

namespace tandrel::cli {

namespace {

namespace w32 = platform::win32;

std::atomic<int> g_interrupts{0};
// What a second interrupt says and removes; set before the handler may run.
std::string g_hard_message;
struct ToRemove {
  std::wstring path;
  std::atomic<bool> set{false};
};
ToRemove g_remove[4];

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first interrupt asks the run to stop; a second one ends the program
  // at once, without the unfinished report.
  if (g_interrupts.fetch_add(1) == 0) return TRUE;
  for (ToRemove& r : g_remove) {
    if (r.set.load()) DeleteFileW(r.path.c_str());
  }
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  DWORD done = 0;
  if (err != nullptr && err != INVALID_HANDLE_VALUE && !g_hard_message.empty())
    WriteFile(err, g_hard_message.data(), static_cast<DWORD>(g_hard_message.size()), &done,
              nullptr);
  ExitProcess(130);
}

HANDLE HandleOf(Stream s) {
  return GetStdHandle(s == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool WriteChars(HANDLE h, std::wstring_view text) {
  // Old consoles take only so much in one call; never split a surrogate pair.
  constexpr std::size_t kChunk = 8192;
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), kChunk);
    if (n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    DWORD done = 0;
    if (!WriteConsoleW(h, text.data(), static_cast<DWORD>(n), &done, nullptr) || done == 0) {
      return false;
    }
    text.remove_prefix(done);
  }
  return true;
}

}  // namespace

namespace console {

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnControl, TRUE); }

void SetHardInterruptMessage(std::string_view text) { g_hard_message.assign(text); }

void RemoveOnHardInterrupt(const std::string& path) {
  if (path.empty()) return;
  const std::optional<std::wstring> sys = w32::SystemPath(path);
  if (!sys) return;
  for (ToRemove& r : g_remove) {
    if (r.set.load()) continue;
    r.path = *sys;
    r.set.store(true);
    return;
  }
}

void KeepOnHardInterrupt(const std::string& path) {
  const std::optional<std::wstring> sys = w32::SystemPath(path);
  if (!sys) return;
  for (ToRemove& r : g_remove) {
    if (r.set.load() && r.path == *sys) r.set.store(false);
  }
}

bool InterruptRequested() { return g_interrupts.load(std::memory_order_relaxed) != 0; }

bool IsTerminal(Stream s) { return IsConsole(HandleOf(s)); }

int TerminalColumns(Stream s) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(HandleOf(s), &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

bool Write(Stream s, std::string_view utf8) {
  HANDLE h = HandleOf(s);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
  if (IsConsole(h)) return WriteChars(h, w32::WideFromWtf8Lossy(utf8));
  return WriteAll(h, utf8);
}

std::optional<std::string> GetEnv(const char* name) {
  std::wstring wide(name, name + std::char_traits<char>::length(name));
  const DWORD n = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) return std::nullopt;
  std::vector<wchar_t> buf(n);
  const DWORD got = GetEnvironmentVariableW(wide.c_str(), buf.data(), n);
  if (got == 0 || got >= n) return std::nullopt;
  return w32::Wtf8FromWide(std::wstring_view(buf.data(), got));
}

bool UiLanguageJapanese() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE; }

std::string AbsolutePath(std::string_view path) {
  const std::optional<std::wstring> wide = w32::WideFromWtf8(path);
  if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) return {};
  std::vector<wchar_t> buf(MAX_PATH + 1);
  for (;;) {
    const DWORD n =
        GetFullPathNameW(wide->c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return {};
    if (n < buf.size()) {
      // The run works with ordinary paths; the prefix is added for each call.
      return w32::Wtf8FromWide(w32::PlainPath(std::wstring_view(buf.data(), n)));
    }
    buf.resize(n + 1);
  }
}

}  // namespace console
}  // namespace tandrel::cli

int main() {
  // The narrow arguments of main are in the ANSI code page and lose every
  // character outside it; the wide command line has them all.
  std::vector<std::string> args;
  int argc = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc)) {
    for (int i = 1; i < argc; ++i) args.push_back(tandrel::platform::win32::Wtf8FromWide(argv[i]));
    LocalFree(argv);
  }
  return tandrel::cli::CliMain(std::move(args));
}
