#include <windows.h>

#include <string>

#include "cli/atomic_file.h"
#include "platform/win32/long_path.h"

namespace tandrel::cli::console {

namespace {

std::string Message(DWORD error) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string out;
  if (n != 0 && buf != nullptr) {
    const int len =
        WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(len));
    WideCharToMultiByte(CP_UTF8, 0, buf, static_cast<int>(n), out.data(), len, nullptr, nullptr);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
      out.pop_back();
  }
  if (buf != nullptr) LocalFree(buf);
  if (out.empty()) out = "error " + std::to_string(error);
  return out;
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error) {
  const auto target = platform::win32::SystemPath(path);
  const auto temp =
      platform::win32::SystemPath(path + ".tmp-" + std::to_string(GetCurrentProcessId()));
  if (!target || !temp) {
    error = Message(ERROR_INVALID_NAME);
    return false;
  }
  HANDLE h = CreateFileW(temp->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = Message(GetLastError());
    return false;
  }
  bool ok = true;
  DWORD err = 0;
  for (std::string_view left = bytes; ok && !left.empty();) {
    const DWORD part = left.size() > 0x10000000u ? 0x10000000u : static_cast<DWORD>(left.size());
    DWORD done = 0;
    ok = WriteFile(h, left.data(), part, &done, nullptr) && done == part;
    left.remove_prefix(part);
  }
  if (ok) ok = FlushFileBuffers(h) != 0;
  if (!ok) err = GetLastError();
  CloseHandle(h);
  if (ok && !MoveFileExW(temp->c_str(), target->c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    err = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temp->c_str());
    error = Message(err);
  }
  return ok;
}

}  // namespace tandrel::cli::console
