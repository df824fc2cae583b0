#include "platform/win32/win32_file_handle.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

// How coarse the file system's time stamps are, by its name.
std::int64_t TickForFileSystem(std::wstring_view name) {
  auto is = [&](std::wstring_view n) {
    return CompareStringOrdinal(name.data(), static_cast<int>(name.size()), n.data(),
                                static_cast<int>(n.size()), TRUE) == CSTR_EQUAL;
  };
  // NTFS and ReFS keep 100 ns, but a write takes the system's coarse clock
  // (about 15.6 ms a tick), and the write time is updated lazily.
  if (is(L"NTFS") || is(L"ReFS")) return 16'000'000;
  if (is(L"exFAT")) return 10'000'000;
  return 2'000'000'000;  // FAT, FAT32, and whatever is not known
}

bool LocalFileSystemName(std::wstring_view name) {
  for (std::wstring_view local : {L"NTFS", L"ReFS", L"FAT", L"FAT32", L"exFAT", L"CDFS", L"UDF"}) {
    if (CompareStringOrdinal(name.data(), static_cast<int>(name.size()), local.data(),
                             static_cast<int>(local.size()), TRUE) == CSTR_EQUAL) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool HandleOnView(void* handle) {
  HANDLE h = static_cast<HANDLE>(handle);
  // Answered only for a file reached through a network redirector (SMB,
  // WebDAV, NFS): the redirector keeps listings and file facts of its own.
  FILE_REMOTE_PROTOCOL_INFO remote{};
  if (GetFileInformationByHandleEx(h, FileRemoteProtocolInfo, &remote, sizeof(remote))) {
    return true;
  }
  wchar_t name[MAX_PATH + 1] = {};
  if (!GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, nullptr, name,
                                     MAX_PATH + 1)) {
    return true;
  }
  return !LocalFileSystemName(name);
}

Win32Handle::~Win32Handle() { CloseHandle(h_); }

std::uint64_t Win32Handle::Length() {
  if (length_) return *length_;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h_, &size)) throw Failure(GetLastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

void Win32Handle::Rewind() {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(h_, zero, nullptr, FILE_BEGIN)) throw Failure(GetLastError());
}

std::optional<FileStamp> Win32Handle::Stamp() { return StampOf(h_); }

std::int64_t Win32Handle::StampTickNs() {
  if (!tick_ns_) {
    wchar_t name[MAX_PATH + 1] = {};
    tick_ns_ =
        GetVolumeInformationByHandleW(h_, nullptr, 0, nullptr, nullptr, nullptr, name, MAX_PATH + 1)
            ? TickForFileSystem(name)
            : TickForFileSystem(L"");
  }
  return *tick_ns_;
}

bool Win32Handle::OnView() {
  if (!view_) view_ = HandleOnView(h_);
  return *view_;
}

void Win32Handle::ReleaseGuard() {
  if (guard_ != WriteGuard::ShareLock || released_) return;
  released_ = true;
  LARGE_INTEGER zero{};
  LARGE_INTEGER pos{};
  if (!SetFilePointerEx(h_, zero, &pos, FILE_CURRENT)) return;
  HANDLE open =
      ReOpenFile(h_, GENERIC_READ | FILE_READ_ATTRIBUTES, kShareAll, FILE_FLAG_SEQUENTIAL_SCAN);
  if (open == INVALID_HANDLE_VALUE) return;
  if (!SetFilePointerEx(open, pos, nullptr, FILE_BEGIN)) {
    CloseHandle(open);
    return;
  }
  CloseHandle(h_);
  h_ = open;
  may_delete_ = false;
}

std::size_t Win32Handle::Read(void* buffer, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - total, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h_, p + total, want, &got, nullptr)) {
      throw Failure(GetLastError());
    }
    if (got == 0) break;  // end of the file
    total += got;
  }
  return total;
}

std::size_t Win32Handle::ReadAt(std::uint64_t offset, void* buffer, std::size_t n) {
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - total, 1u << 30));
    const std::uint64_t at = offset + total;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD got = 0;
    if (!ReadFile(h_, p + total, want, &got, &where)) {
      const DWORD error = GetLastError();
      if (error == ERROR_HANDLE_EOF) break;
      throw FileError{ErrorNumberFor(error)};
    }
    if (got == 0) break;  // end of the file
    total += got;
  }
  return total;
}

std::size_t Win32Handle::ReadAhead(void* buffer, std::size_t n) {
  LARGE_INTEGER start{};
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(h_, zero, &start, FILE_CURRENT)) {
    throw Failure(GetLastError());
  }
  try {
    return Read(buffer, n);
  } catch (const FileError&) {
  }
  if (!SetFilePointerEx(h_, start, nullptr, FILE_BEGIN)) {
    throw Failure(GetLastError());
  }
  constexpr std::size_t kPage = 4096;
  auto* p = static_cast<unsigned char*>(buffer);
  std::size_t total = 0;
  while (total < n) {
    const auto want = static_cast<DWORD>(std::min(n - total, kPage));
    DWORD got = 0;
    if (!ReadFile(h_, p + total, want, &got, nullptr)) {
      const DWORD error = GetLastError();
      if (total == 0) throw FileError{ErrorNumberFor(error)};
      LARGE_INTEGER at{};
      at.QuadPart = start.QuadPart + static_cast<LONGLONG>(total);
      if (!SetFilePointerEx(h_, at, nullptr, FILE_BEGIN)) throw FileError{ErrorNumberFor(error)};
      break;
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

// A named stream larger than this is not read into memory: the file's
// metadata then counts as unreadable, which keeps it from being deleted.
constexpr std::uint64_t kMaxStreamBytes = 64u << 20;

std::optional<Metadata> Win32Handle::ReadMetadata() {
  // The streams of the open file itself, by handle.
  std::vector<unsigned char> buf(16 * 1024);
  for (;;) {
    if (GetFileInformationByHandleEx(h_, FileStreamInfo, buf.data(),
                                     static_cast<DWORD>(buf.size()))) {
      break;
    }
    const DWORD e = GetLastError();
    // No stream at all (a folder), or a file system that has no named streams
    // (FAT, exFAT; Wine, which keeps "name:stream" as a name of its own).
    if (e == ERROR_HANDLE_EOF || e == ERROR_INVALID_FUNCTION || e == ERROR_NOT_SUPPORTED ||
        e == ERROR_INVALID_PARAMETER || e == ERROR_CALL_NOT_IMPLEMENTED) {
      return Metadata{};
    }
    if (e != ERROR_MORE_DATA || buf.size() >= (16u << 20)) return std::nullopt;
    buf.resize(buf.size() * 4);
  }
  std::vector<std::wstring> names;
  for (std::size_t at = 0;;) {
    const auto* info = reinterpret_cast<const FILE_STREAM_INFO*>(buf.data() + at);
    const std::wstring name(info->StreamName, info->StreamNameLength / sizeof(wchar_t));
    auto equal = [&](std::wstring_view n) {
      return CompareStringOrdinal(name.data(), static_cast<int>(name.size()), n.data(),
                                  static_cast<int>(n.size()), TRUE) == CSTR_EQUAL;
    };
    // The main data, and the download mark that browsers add.
    if (!equal(L"::$DATA") && !equal(L":Zone.Identifier:$DATA")) {
      if (static_cast<std::uint64_t>(info->StreamSize.QuadPart) > kMaxStreamBytes) {
        return std::nullopt;
      }
      names.push_back(name);
    }
    if (info->NextEntryOffset == 0) break;
    at += info->NextEntryOffset;
  }
  if (names.empty()) return Metadata{};

  // A stream is opened by name; the name is the one this handle has now, and
  // the stream opened must belong to this very file.
  std::vector<wchar_t> path(MAX_PATH + 1);
  for (;;) {
    const DWORD n = GetFinalPathNameByHandleW(h_, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(n + 1);
  }
  const std::wstring file(path.begin(), path.end());
  Metadata out;
  for (const std::wstring& name : names) {
    Handle s(CreateFileW((file + name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!s.valid() || !SameObject(s.get(), h_)) return std::nullopt;
    std::string value;
    char chunk[64 * 1024];
    DWORD got = 0;
    while (ReadFile(s.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) {
      value.append(chunk, got);
      if (value.size() > kMaxStreamBytes) return std::nullopt;
    }
    // ":name:$DATA" is reported as "name".
    std::wstring shown = name.substr(1);
    const std::wstring_view data_type = L":$DATA";
    if (shown.size() > data_type.size() &&
        CompareStringOrdinal(shown.data() + shown.size() - data_type.size(),
                             static_cast<int>(data_type.size()), data_type.data(),
                             static_cast<int>(data_type.size()), TRUE) == CSTR_EQUAL) {
      shown.resize(shown.size() - data_type.size());
    }
    out.emplace_back(Wtf8FromWide(shown), std::move(value));
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tandrel::platform::win32
