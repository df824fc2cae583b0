/*
 * Turns the engine's paths into the form the file calls get and back, and judges paths by their
 * text. SystemPath decodes and checks, then hands on to ExtendedPath, which prefixes a clean
 * absolute path as it stands and has GetFullPathNameW complete another. IsCleanAbsolute is the
 * gate: behind the prefix the system takes a path literally, so a "/" or ".." left in it would no
 * longer be resolved. No state is kept here, though completing a relative path depends on the
 * process's current directory.
 */
#include "platform/win32/long_path.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

bool StartsWith(std::wstring_view s, std::wstring_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// The parts of `rest` between backslashes are neither empty (except a last one
// after a trailing backslash) nor "." or "..".
bool CleanParts(std::wstring_view rest) {
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find(L'\\', start);
    if (end == std::wstring_view::npos) end = rest.size();
    const std::wstring_view part = rest.substr(start, end - start);
    if (part.empty() || part == L"." || part == L"..") return false;
    start = end + 1;
  }
  return true;
}

std::wstring FullPathName(std::wstring_view path) {
  const std::wstring in(path);
  std::vector<wchar_t> buf(MAX_PATH + 1);
  for (;;) {
    // Success gives the length without the NUL, a buffer too small the size needed with it. The
    // current directory may change between calls, hence a loop and not one retry.
    const DWORD n =
        GetFullPathNameW(in.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
    if (n == 0) return in;
    if (n < buf.size()) return std::wstring(buf.data(), n);
    buf.resize(n + 1);
  }
}

std::wstring Prefixed(std::wstring_view clean) {
  if (clean.size() >= 2 && clean[0] == L'\\' && clean[1] == L'\\') {
    return std::wstring(kExtendedUncPrefix) + std::wstring(clean.substr(2));
  }
  return std::wstring(kExtendedPrefix) + std::wstring(clean);
}

}  // namespace

bool IsCleanAbsolute(std::wstring_view p) {
  if (p.find(L'/') != std::wstring_view::npos) return false;
  if (p.size() >= 3 && IsDriveLetter(p[0]) && p[1] == L':' && p[2] == L'\\') {
    return CleanParts(p.substr(3));
  }
  if (p.size() >= 2 && p[0] == L'\\' && p[1] == L'\\') {
    // \\server\share[\rest]; \\?\ and \\.\ are not plain UNC paths.
    const std::wstring_view rest = p.substr(2);
    // For \\s\share\x, `rest` is s\share\x, s1 is 1, s2 is 7 and the share is the 5 characters
    // between.
    const std::size_t s1 = rest.find(L'\\');
    if (s1 == std::wstring_view::npos || s1 == 0) return false;
    const std::wstring_view server = rest.substr(0, s1);
    if (server == L"?" || server == L".") return false;
    const std::size_t s2 = rest.find(L'\\', s1 + 1);
    const std::wstring_view share =
        rest.substr(s1 + 1, s2 == std::wstring_view::npos ? std::wstring_view::npos : s2 - s1 - 1);
    if (share.empty() || share == L"." || share == L"..") return false;
    if (!CleanParts(server)) return false;
    return s2 == std::wstring_view::npos || CleanParts(rest.substr(s2 + 1));
  }
  return false;
}

std::wstring ExtendedPath(std::wstring_view path) {
  if (StartsWith(path, kExtendedPrefix) || StartsWith(path, L"\\\\.\\")) {
    return std::wstring(path);
  }
  if (IsCleanAbsolute(path)) return Prefixed(path);
  const std::wstring full = FullPathName(path);
  // The system may answer with a device, as \\.\NUL for NUL, and that must not be prefixed.
  if (StartsWith(full, kExtendedPrefix) || StartsWith(full, L"\\\\.\\")) return full;
  if (IsCleanAbsolute(full)) return Prefixed(full);
  return full;
}

std::optional<std::wstring> SystemPath(std::string_view engine_path) {
  if (engine_path.empty()) return std::nullopt;
  std::optional<std::wstring> wide = WideFromWtf8(engine_path);
  // File calls read up to the first NUL, so an embedded one would make them reach a different,
  // shorter name.
  if (!wide || wide->find(L'\0') != std::wstring::npos) return std::nullopt;
  return ExtendedPath(*wide);
}

std::wstring PlainPath(std::wstring_view extended) {
  // Tested first, because this prefix also begins with the shorter one, whose removal would leave
  // UNC\s\share.
  if (StartsWith(extended, kExtendedUncPrefix)) {
    return L"\\\\" + std::wstring(extended.substr(kExtendedUncPrefix.size()));
  }
  if (StartsWith(extended, kExtendedPrefix)) {
    return std::wstring(extended.substr(kExtendedPrefix.size()));
  }
  return std::wstring(extended);
}

bool IsVolumeRoot(std::wstring_view extended) {
  if (StartsWith(extended, kExtendedUncPrefix)) {
    const std::wstring_view rest = extended.substr(kExtendedUncPrefix.size());
    const std::size_t s1 = rest.find(L'\\');
    if (s1 == std::wstring_view::npos || s1 == 0) return false;
    const std::size_t s2 = rest.find(L'\\', s1 + 1);
    return s2 == std::wstring_view::npos || s2 + 1 == rest.size();
  }
  if (StartsWith(extended, kExtendedPrefix)) {
    const std::wstring_view rest = extended.substr(kExtendedPrefix.size());
    return rest.size() == 3 && IsDriveLetter(rest[0]) && rest[1] == L':' && rest[2] == L'\\';
  }
  return false;
}

std::wstring WithoutTrailingSeparator(std::wstring_view extended) {
  // A drive root keeps its backslash because \\?\C: names the volume and not its top folder.
  if (extended.size() > 1 && extended.back() == L'\\' && !IsVolumeRoot(extended)) {
    extended.remove_suffix(1);
  }
  return std::wstring(extended);
}

bool HasWildcard(std::wstring_view path) {
  return path.find_first_of(L"*?<>\"") != std::wstring_view::npos;
}

bool ShellCanAddress(std::wstring_view extended) {
  const std::wstring plain = PlainPath(extended);
  // MAX_PATH counts the terminating NUL, so 259 characters is the longest path let through.
  if (plain.size() >= MAX_PATH) return false;
  if (!IsCleanAbsolute(plain) || HasWildcard(plain)) return false;
  return FullPathName(plain) == plain;
}

}  // namespace tandrel::platform::win32
