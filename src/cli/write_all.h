// Bytes written whole to a file of the operating system, for the console and
// the report's file alike: a write may take only part of them, and on POSIX
// an interrupt (the first Ctrl+C is caught, not fatal) may cut one short.
#pragma once

#include <string_view>

#ifdef _WIN32
#include <windows.h>  // as the includer has it, lean and without min and max

#include <algorithm>
#include <cstddef>
#else
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#endif

namespace tandrel::cli::console {

#ifdef _WIN32
inline bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD done = 0;
    if (!WriteFile(h, bytes.data(), want, &done, nullptr) || done == 0) return false;
    bytes.remove_prefix(done);
  }
  return true;
}
#else
inline bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
#endif

}  // namespace tandrel::cli::console
