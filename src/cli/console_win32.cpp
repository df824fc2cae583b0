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

#include "cli/cli.h"
#include "cli/console.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wtf8.h"

namespace tandrel::cli {

namespace {

namespace w32 = platform::win32;

std::atomic<int> g_interrupts{0};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  // The first interrupt asks the run to stop; a second one ends the program
  // the ordinary way.
  return g_interrupts.fetch_add(1) == 0 ? TRUE : FALSE;
}

HANDLE HandleOf(Stream s) {
  return GetStdHandle(s == Stream::Out ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE h) {
  DWORD mode;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

bool WriteBytes(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD done = 0;
    if (!WriteFile(h, bytes.data(), want, &done, nullptr) || done == 0) return false;
    bytes.remove_prefix(done);
  }
  return true;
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

std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  std::string out = w32::Wtf8FromWide(message);
  if (!out.empty()) out += " ";
  return out + "(" + std::to_string(error) + ")";
}

class Win32OutputFile : public OutputFile {
 public:
  explicit Win32OutputFile(HANDLE h) : h_(h) {}
  ~Win32OutputFile() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  bool Write(std::string_view bytes) override {
    return h_ != INVALID_HANDLE_VALUE && WriteBytes(h_, bytes);
  }
  bool Close() override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

}  // namespace

namespace console {

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnControl, TRUE); }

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
  return WriteBytes(h, utf8);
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

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, std::string& error) {
  const std::optional<std::wstring> sys = w32::SystemPath(path);
  if (!sys) {
    error = SystemMessage(ERROR_INVALID_NAME);
    return nullptr;
  }
  // Opened without emptying it and without following a link at its name: a
  // file that has another name (a hard link into a compared tree, say) or
  // is a link must not be emptied before it is known to be ours to empty.
  HANDLE h = CreateFileW(sys->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = SystemMessage(GetLastError());
    return nullptr;
  }
  auto file = std::make_unique<Win32OutputFile>(h);
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info)) {
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      error = "リンクです";
      return nullptr;
    }
    if (info.nNumberOfLinks > 1) {
      error = "ほかの名前も持つファイルです";
      return nullptr;
    }
    if (!SetEndOfFile(h)) {
      error = SystemMessage(GetLastError());
      return nullptr;
    }
  }
  return file;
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
