#include "platform/win32/win32_file_system.h"

#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>
#include <winioctl.h>
#include <winternl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kNameSurrogateBit = 0x20000000UL;

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
}

bool IsDir(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsReparse(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// 100-ns units since 1601 (FILETIME, LARGE_INTEGER times) to ns since 1970.
std::int64_t NsSince1970(std::int64_t ticks) { return (ticks - 116444736000000000LL) * 100; }

std::string SystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : L"";
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  if (w.empty()) w = L"system error " + std::to_wstring(error);
  return Wtf8FromWide(w);
}

// A failure of a file operation, with the system's own message.
FileError Failure(DWORD error) { return FileError{ErrorNumberFor(error), SystemErrorText(error)}; }

// The attributes and reparse tag of what `h` has open (tag 0 when it is no
// reparse point); nullopt when the system cannot say.
std::optional<FILE_ATTRIBUTE_TAG_INFO> TagInfo(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof(info))) {
    return std::nullopt;
  }
  if (!IsReparse(info.FileAttributes)) info.ReparseTag = 0;
  return info;
}

// True when the path itself (links not followed) is a reparse point that leads
// to another name, or when that cannot be told (which counts as a link).
bool LeadsElsewhere(const std::wstring& extended) {
  HANDLE h = CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  const auto tag = TagInfo(h);
  CloseHandle(h);
  return !tag || (IsReparse(tag->FileAttributes) && IsNameSurrogate(tag->ReparseTag));
}

// The identity, size and stamps of what `h` has open. The 64-bit file index of
// GetFileInformationByHandle is kept as the identity: the 128-bit ids of ReFS
// do not fold into 64 bits without collisions, so the checks that decide a
// deletion compare those in full (SameObject) as well.
std::optional<FileStamp> StampOf(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) return std::nullopt;
  FileStamp s;
  s.volume = info.dwVolumeSerialNumber;
  s.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
  s.size = IsDir(info.dwFileAttributes) ? 0 : Join(info.nFileSizeHigh, info.nFileSizeLow);
  s.links = info.nNumberOfLinks;
  s.mtime_ns = NsSince1970(static_cast<std::int64_t>(
      Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime)));
  s.ctime_ns = s.mtime_ns;
  // The change time is not in the older call; any change to the file, its
  // attributes or its streams moves it, and no program can set it back.
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof(basic))) {
    s.mtime_ns = NsSince1970(basic.LastWriteTime.QuadPart);
    s.ctime_ns = NsSince1970(basic.ChangeTime.QuadPart);
  }
  return s;
}

// True when the two handles have the same file open: the full 128-bit id
// where the system gives it, else volume serial and 64-bit index.
bool SameObject(HANDLE a, HANDLE b) {
  FILE_ID_INFO ia{};
  FILE_ID_INFO ib{};
  if (GetFileInformationByHandleEx(a, FileIdInfo, &ia, sizeof(ia)) &&
      GetFileInformationByHandleEx(b, FileIdInfo, &ib, sizeof(ib))) {
    return ia.VolumeSerialNumber == ib.VolumeSerialNumber &&
           std::memcmp(ia.FileId.Identifier, ib.FileId.Identifier, sizeof(ia.FileId)) == 0;
  }
  const auto sa = StampOf(a);
  const auto sb = StampOf(b);
  return sa && sb && sa->SameFile(*sb);
}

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

constexpr std::wstring_view kAsidePrefix = L".tandrel-del-";

// The process and the name kept in a private name of a file moved aside; an
// empty name when it was not kept, nullopt when it is no such name.
std::optional<std::pair<DWORD, std::wstring_view>> ParseAside(std::wstring_view n) {
  if (n.substr(0, kAsidePrefix.size()) != kAsidePrefix) return std::nullopt;
  n.remove_prefix(kAsidePrefix.size());
  DWORD pid = 0;
  std::size_t i = 0;
  for (; i < n.size() && i < 10 && n[i] >= L'0' && n[i] <= L'9'; ++i)
    pid = pid * 10 + (n[i] - L'0');
  if (i == 0 || i >= n.size() || n[i] != L'-') return std::nullopt;
  n.remove_prefix(i + 1);
  if (n.size() < 16) return std::nullopt;
  for (std::size_t k = 0; k < 16; ++k) {
    if (std::wstring_view(L"0123456789abcdef").find(n[k]) == std::wstring_view::npos) {
      return std::nullopt;
    }
  }
  n.remove_prefix(16);
  if (n.empty()) return std::pair{pid, std::wstring_view()};
  if (n[0] != L'-' || n.size() < 2) return std::nullopt;
  return std::pair{pid, n.substr(1)};
}

// Whether the process may still be at work on what it moved aside: this one,
// or one the system still knows (a number in use again counts as alive).
bool RunAlive(DWORD pid) {
  if (pid == GetCurrentProcessId()) return true;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool alive = WaitForSingleObject(h, 0) != WAIT_OBJECT_0;
  CloseHandle(h);
  return alive;
}

// A private name with the file's own name in it: a run that is going will
// remove the file or put it back, and one that ended gave it back or told.
// (One without its name is listed as it stands: it must not go unseen.)
bool Hidden(std::wstring_view name) {
  const auto parts = ParseAside(name);
  return parts && !parts->second.empty();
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

// Opens what the path resolves to (links followed) without asking for access
// to its contents; works for folders too.
HANDLE OpenForInformation(const std::wstring& extended) {
  return CreateFileW(extended.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<BY_HANDLE_FILE_INFORMATION> InformationFollowingLinks(const std::wstring& extended) {
  Handle h(OpenForInformation(extended));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  return info;
}

// A reparse point that is not a folder (a file symbolic link, or a file with a
// filter's reparse data): what it resolves to decides its kind and size. A link
// that leads nowhere is Other.
EntryInfo ResolveFileReparse(const std::wstring& extended) {
  EntryInfo out;
  const auto info = InformationFollowingLinks(extended);
  if (!info) {
    out.kind = EntryKind::Link;
  } else if (IsDir(info->dwFileAttributes)) {
    out.kind = EntryKind::FolderLink;
  } else {
    out.size = Join(info->nFileSizeHigh, info->nFileSizeLow);
  }
  return out;
}

EntryInfo InfoFromAttributes(DWORD attrs, DWORD size_high, DWORD size_low,
                             const std::wstring& extended) {
  // A reparse point whose tag cannot be read is taken for a link.
  const DWORD tag = IsReparse(attrs) && LeadsElsewhere(extended) ? kNameSurrogateBit : 0;
  const EntryKind kind = KindFromAttributes(attrs, tag);
  if (kind == EntryKind::Link) return ResolveFileReparse(extended);
  EntryInfo info;
  info.kind = kind;
  if (kind == EntryKind::File) info.size = Join(size_high, size_low);
  return info;
}

class Win32Listing : public DirListing {
 public:
  Win32Listing(HANDLE h, const WIN32_FIND_DATAW& first, std::wstring folder, bool hide_aside)
      : h_(h), data_(first), folder_(std::move(folder)), hide_aside_(hide_aside) {}
  Win32Listing(const Win32Listing&) = delete;
  Win32Listing& operator=(const Win32Listing&) = delete;
  ~Win32Listing() override {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }

  bool Next(DirEntry& out) override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    if (!first_pending_ && !FindNextFileW(h_, &data_)) return false;
    first_pending_ = false;
    std::wstring_view name(data_.cFileName, wcsnlen(data_.cFileName, MAX_PATH));
    // Files moved aside are not listed: those of a run still going are its
    // own, the others were given back or are told of already.
    while (hide_aside_ && Hidden(name)) {
      if (!FindNextFileW(h_, &data_)) return false;
      name = std::wstring_view(data_.cFileName, wcsnlen(data_.cFileName, MAX_PATH));
    }
    out.name = Wtf8FromWide(name);
    // For a reparse point, dwReserved0 holds its tag. A link that is no
    // folder is told apart from one to a folder by what it resolves to.
    EntryKind kind = KindFromAttributes(data_.dwFileAttributes, data_.dwReserved0);
    if (kind == EntryKind::Link &&
        ResolveFileReparse(folder_ + std::wstring(name)).kind == EntryKind::FolderLink) {
      kind = EntryKind::FolderLink;
    }
    out.kind = kind;
    return true;
  }

  // The folder opened once more, for its identity: a folder that Wine shows
  // for a Unix link is the folder the link leads to.
  std::optional<FileStamp> Identity() override {
    Handle h(OpenForInformation(WithoutTrailingSeparator(folder_)));
    if (!h.valid()) return std::nullopt;
    return StampOf(h.get());
  }

 private:
  HANDLE h_;
  WIN32_FIND_DATAW data_;
  std::wstring folder_;  // extended form, ends with a backslash
  bool first_pending_ = true;
  bool hide_aside_ = false;
};

class Win32Handle : public FileHandle {
 public:
  Win32Handle(HANDLE h, WriteGuard guard, bool may_delete, DWORD delete_refusal = 0)
      : h_(h), guard_(guard), may_delete_(may_delete), delete_refusal_(delete_refusal) {}
  Win32Handle(const Win32Handle&) = delete;
  Win32Handle& operator=(const Win32Handle&) = delete;
  ~Win32Handle() override { CloseHandle(h_); }

  HANDLE raw() const { return h_; }
  // Opened with DELETE access, so that it can be renamed and deleted itself.
  bool may_delete() const { return may_delete_; }
  // Why DELETE access could not be had, when it could not.
  DWORD delete_refusal() const { return delete_refusal_; }

  std::uint64_t Length() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h_, &size)) throw Failure(GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void Rewind() override {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h_, zero, nullptr, FILE_BEGIN)) throw Failure(GetLastError());
  }

  std::optional<FileStamp> Stamp() override { return StampOf(h_); }

  std::int64_t StampTickNs() override {
    if (!tick_ns_) {
      wchar_t name[MAX_PATH + 1] = {};
      tick_ns_ = GetVolumeInformationByHandleW(h_, nullptr, 0, nullptr, nullptr, nullptr, name,
                                               MAX_PATH + 1)
                     ? TickForFileSystem(name)
                     : TickForFileSystem(L"");
    }
    return *tick_ns_;
  }

  bool OnView() override {
    if (!view_) view_ = HandleOnView(h_);
    return *view_;
  }

  WriteGuard Guard() const override { return guard_; }
  // No writer can open the file while this handle, which shares no writing,
  // is open: the share lock holds until it is let go.
  bool GuardHeld() override { return guard_ == WriteGuard::ShareLock && !released_; }

  // A share mode cannot be changed on an open handle: the file is opened again
  // through this handle (never through its path) with full sharing, and the
  // locking handle closed. Should that fail, the lock stays until the handle
  // is closed; a writer meanwhile fails with a sharing violation, it does not
  // wait.
  void ReleaseGuard() override {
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

  std::optional<Metadata> ReadMetadata() override;

  std::size_t Read(void* buffer, std::size_t n) override {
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

  // The handle is synchronous: the system serialises calls on it, so
  // threads sharing it read one after another, not side by side. An
  // OVERLAPPED offset also moves the handle's position, which ReadAt's
  // callers never use at the same time.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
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

  // A failed ReadFile says nothing sure about how far it got, so after a
  // failure the same bytes are read again from where the call began, a page
  // at a time, up to the page that fails.
  std::size_t ReadAhead(void* buffer, std::size_t n) override {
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

 private:
  HANDLE h_;
  WriteGuard guard_;
  bool may_delete_;
  DWORD delete_refusal_;
  bool released_ = false;
  std::optional<std::int64_t> tick_ns_;
  std::optional<bool> view_;
};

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

// Opens `name` relative to the folder `parent` has open, as openat() does:
// nothing above `parent` is looked up again.
NTSTATUS OpenRelative(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG share,
                      ULONG options, HANDLE* out) {
  UNICODE_STRING u;
  u.Buffer = const_cast<wchar_t*>(name.data());
  u.Length = u.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &u, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io;
  *out = nullptr;
  return NtCreateFile(out, access | SYNCHRONIZE, &oa, &io, nullptr, 0, share, FILE_OPEN,
                      options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                          FILE_OPEN_FOR_BACKUP_INTENT,
                      nullptr, 0);
}

// A folder or file of a chain, below `parent`. Links are not followed.
NTSTATUS OpenBelow(HANDLE parent, std::wstring_view name, bool folder, HANDLE* out) {
  // A folder of the chain is held without delete sharing: while it is open it
  // can be neither renamed nor replaced, so its path keeps leading to it.
  const ULONG share = folder ? FILE_SHARE_READ | FILE_SHARE_WRITE : kShareAll;
  return OpenRelative(parent, name, FILE_READ_ATTRIBUTES, share,
                      folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE, out);
}

// Opens the folder `name` below `parent` for its removal: with DELETE access,
// sharing everything (removal needs every other handle to share deletion,
// not this one), and not through a reparse point, which is opened itself.
NTSTATUS OpenFolderToRemove(HANDLE parent, std::wstring_view name, HANDLE* out) {
  return OpenRelative(parent, name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_DIRECTORY_FILE,
                      out);
}

bool NotFoundStatus(NTSTATUS st) {
  return st == static_cast<NTSTATUS>(0xC0000034L) ||  // STATUS_OBJECT_NAME_NOT_FOUND
         st == static_cast<NTSTATUS>(0xC000003AL);    // STATUS_OBJECT_PATH_NOT_FOUND
}

// Renames the file `h` has open to `name` in the folder `folder` has open.
NTSTATUS RenameBelow(HANDLE h, HANDLE folder, std::wstring_view name) {
  std::vector<unsigned char> buf(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buf.data());
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK io;
  return NtSetInformationFile(h, &io, info, static_cast<ULONG>(buf.size()), FileRenameInformation);
}

std::string StatusText(NTSTATUS st) { return SystemErrorText(RtlNtStatusToDosError(st)); }

// The folders from a tree's root down to the folder that holds one file of
// it, each open and held; or why they could not be had.
struct Chain {
  std::vector<std::unique_ptr<Handle>> folders;  // root first
  std::wstring name;                             // of the file in the last folder
  DeleteReason reason = DeleteReason::None;
  std::string detail;
  HANDLE parent() const { return folders.back()->get(); }
};

Chain Fail(DeleteReason reason, std::string detail = {}) {
  Chain c;
  c.reason = reason;
  c.detail = std::move(detail);
  return c;
}

// Opens `root` (following links: the folder the user chose) and, below it,
// each folder of `path` without following links: a name-surrogate reparse
// point on the way (folder link, junction, mount point) is LinkInPath.
Chain OpenChain(std::string_view root, std::string_view path, const FileStamp* root_identity) {
  const auto wide_root = WideFromWtf8(root);
  const auto wide_path = WideFromWtf8(path);
  if (!wide_root || !wide_path || wide_root->empty() || wide_root->back() != L'\\' ||
      wide_path->size() <= wide_root->size() ||
      wide_path->compare(0, wide_root->size(), *wide_root) != 0 ||
      wide_path->find(L'\0') != std::wstring::npos || HasWildcard(*wide_path) ||
      !IsCleanAbsolute(*wide_path) || wide_path->back() == L'\\') {
    return Fail(DeleteReason::SystemError, "not a clean path of a file below its root");
  }
  Chain c;
  const std::wstring root_sys = WithoutTrailingSeparator(ExtendedPath(*wide_root));
  c.folders.push_back(std::make_unique<Handle>(CreateFileW(
      root_sys.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  if (!c.folders.back()->valid()) {
    const DWORD e = GetLastError();
    if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return Fail(DeleteReason::Changed);
    return Fail(DeleteReason::SystemError, SystemErrorText(e));
  }
  const auto root_now = StampOf(c.parent());
  const auto tag = TagInfo(c.parent());
  if (!root_now || !tag || !IsDir(tag->FileAttributes)) return Fail(DeleteReason::Changed);
  if (root_identity && !root_now->SameFile(*root_identity)) return Fail(DeleteReason::Changed);

  std::wstring_view rest = std::wstring_view(*wide_path).substr(wide_root->size());
  for (;;) {
    const std::size_t sep = rest.find(L'\\');
    if (sep == std::wstring_view::npos) break;
    HANDLE h = nullptr;
    const NTSTATUS st = OpenBelow(c.parent(), rest.substr(0, sep), true, &h);
    if (st != 0) {
      if (NotFoundStatus(st)) return Fail(DeleteReason::Changed);
      if (st == static_cast<NTSTATUS>(0xC0000103L)) {  // STATUS_NOT_A_DIRECTORY
        return Fail(DeleteReason::Changed);
      }
      return Fail(DeleteReason::SystemError, StatusText(st));
    }
    c.folders.push_back(std::make_unique<Handle>(h));
    const auto t = TagInfo(h);
    if (!t || (IsReparse(t->FileAttributes) && IsNameSurrogate(t->ReparseTag))) {
      return Fail(DeleteReason::LinkInPath);
    }
    rest.remove_prefix(sep + 1);
  }
  c.name = std::wstring(rest);
  return c;
}

enum class Standing : std::uint8_t { Same, Gone, Link, Other, Error };

// Whether the entry `name` in the folder `folder` has open is, not through a
// link, the file `expected` has open, with the size `size`.
Standing EntryIs(HANDLE folder, const std::wstring& name, HANDLE expected, std::uint64_t size) {
  HANDLE h = nullptr;
  const NTSTATUS st = OpenBelow(folder, name, false, &h);
  if (st != 0) {
    if (NotFoundStatus(st)) return Standing::Gone;
    if (st == static_cast<NTSTATUS>(0xC00000BAL)) return Standing::Other;  // a folder
    return Standing::Error;
  }
  Handle entry(h);
  const auto tag = TagInfo(h);
  if (!tag || (IsReparse(tag->FileAttributes) && IsNameSurrogate(tag->ReparseTag))) {
    return Standing::Link;
  }
  const auto now = StampOf(h);
  if (!now || now->size != size || !SameObject(h, expected)) return Standing::Other;
  return Standing::Same;
}

DeleteReason ReasonFor(Standing s) {
  switch (s) {
    case Standing::Link:
      return DeleteReason::LinkInPath;
    default:
      return DeleteReason::Changed;
  }
}

// Marks the file for deletion through the handle (it goes when its last
// handle closes). A read-only file is first made writable through a handle
// of its own, and made read-only again if the deletion is refused.
DWORD DeleteByHandle(HANDLE h) {
  // Windows 10 and later: the name goes at once, read-only or not.
  struct {
    ULONG Flags;
  } ex{0x1 | 0x2 | 0x10};  // DELETE | POSIX_SEMANTICS | IGNORE_READONLY_ATTRIBUTE
  if (SetFileInformationByHandle(h, static_cast<FILE_INFO_BY_HANDLE_CLASS>(21), &ex, sizeof(ex))) {
    return ERROR_SUCCESS;
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof(disposition))) {
    return ERROR_SUCCESS;
  }
  DWORD e = GetLastError();
  FILE_BASIC_INFO basic{};
  if (e != ERROR_ACCESS_DENIED ||
      !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof(basic)) ||
      (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return e;
  }
  Handle writer(ReOpenFile(h, FILE_WRITE_ATTRIBUTES, kShareAll, FILE_FLAG_OPEN_REPARSE_POINT));
  if (!writer.valid()) return e;
  FILE_BASIC_INFO change{};  // zero times: left as they are
  const DWORD attrs = basic.FileAttributes;
  change.FileAttributes = (attrs & ~FILE_ATTRIBUTE_READONLY) ? (attrs & ~FILE_ATTRIBUTE_READONLY)
                                                             : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(writer.get(), FileBasicInfo, &change, sizeof(change))) return e;
  if (SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof(disposition))) {
    return ERROR_SUCCESS;
  }
  e = GetLastError();
  change.FileAttributes = attrs;
  SetFileInformationByHandle(writer.get(), FileBasicInfo, &change, sizeof(change));
  return e;
}

std::wstring AsideName() {
  static std::atomic<unsigned> counter{0};
  return L".tandrel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(counter++) + L".tmp";
}

// The private name a file moved aside to be deleted goes under:
// ".tandrel-del-PID-HEX-NAME", with its own name kept where it fits, so that
// should the process end before the file is removed or put back, a later
// run can give it its name again.
std::wstring AsideNameFor(const std::wstring& name) {
  static std::atomic<unsigned> counter{0};
  unsigned long long mix =
      (static_cast<unsigned long long>(GetTickCount()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull);
  std::wstring hex(16, L'0');
  for (int i = 15; i >= 0; --i, mix >>= 4) hex[i] = L"0123456789abcdef"[mix & 0xF];
  std::wstring aside =
      std::wstring(kAsidePrefix) + std::to_wstring(GetCurrentProcessId()) + L"-" + hex;
  if (aside.size() + 1 + name.size() <= 255) aside += L"-" + name;
  return aside;
}

std::optional<DWORD> ReadDword(HKEY root, const wchar_t* key, const wchar_t* value) {
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (RegGetValueW(root, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

bool RecyclingForbiddenByPolicy() {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    if (ReadDword(root, key, L"NoRecycleFiles").value_or(0) != 0) return true;
  }
  return false;
}

}  // namespace

bool IsNameSurrogate(unsigned long tag) { return (tag & kNameSurrogateBit) != 0; }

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

EntryKind KindFromAttributes(unsigned long attrs, unsigned long tag) {
  const bool leads_elsewhere = IsReparse(attrs) && IsNameSurrogate(tag);
  if (IsDir(attrs)) return leads_elsewhere ? EntryKind::FolderLink : EntryKind::Folder;
  return leads_elsewhere ? EntryKind::Link : EntryKind::File;
}

std::string LinkFromReparseData(const unsigned char* data, std::size_t size) {
  const auto u16 = [&](std::size_t at) -> unsigned {
    return at + 2 <= size ? static_cast<unsigned>(data[at] | (data[at + 1] << 8)) : 0u;
  };
  const auto u32 = [&](std::size_t at) -> unsigned long {
    return at + 4 <= size ? static_cast<unsigned long>(u16(at)) |
                                (static_cast<unsigned long>(u16(at + 2)) << 16)
                          : 0ul;
  };
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto hex = [&](std::size_t from, std::size_t to) {
    std::string h;
    for (std::size_t i = from; i < to && i < size; ++i) {
      h += kDigits[data[i] >> 4];
      h += kDigits[data[i] & 0x0F];
    }
    return h;
  };
  if (size < 8) return "?" + hex(0, size);
  const unsigned long tag = u32(0);
  std::string out = hex(0, 4);  // the tag, as its bytes stand
  out += ':';
  const std::size_t length = std::min<std::size_t>(u16(4), size - 8);
  // Symbolic links and junctions (mount points) keep the substitute name at
  // an offset into the path buffer, which begins after a flags word for
  // symbolic links only.
  const bool symlink = tag == IO_REPARSE_TAG_SYMLINK;
  if (symlink || tag == IO_REPARSE_TAG_MOUNT_POINT) {
    const std::size_t buffer = symlink ? 20 : 16;
    const std::size_t offset = u16(8);
    const std::size_t bytes = u16(10);
    if (length >= buffer - 8 && buffer + offset + bytes <= 8 + length && bytes % 2 == 0) {
      std::wstring name;
      for (std::size_t i = 0; i < bytes; i += 2)
        name.push_back(static_cast<wchar_t>(u16(buffer + offset + i)));
      if (symlink) out += (u32(16) & 1) != 0 ? "relative:" : "absolute:";
      return out + Wtf8FromWide(name);
    }
  }
  // Any other layout: its bytes are what it says.
  return out + hex(8, 8 + length);
}

int ErrorNumberFor(unsigned long e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return kErrFileNotFound;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kErrDiskFull;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_DELETE_PENDING:
    case ERROR_CANT_ACCESS_FILE:
      return kErrPathAccess;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return kErrPathNotFound;
    default:
      return kErrUnexpected;
  }
}

bool RecycleBinCanTake(const RecycleFacts& f) {
  if (!f.shell_can_address) return false;
  // Removable, network, optical and RAM drives have no recycle bin.
  if (f.drive_type != DRIVE_FIXED) return false;
  if (!f.bin_answers || f.deletes_immediately) return false;
  if (f.capacity && f.size > *f.capacity) return false;
  return true;
}

RecycleFacts GatherRecycleFacts(std::wstring_view extended, std::uint64_t size) {
  RecycleFacts f;
  f.size = size;
  f.shell_can_address = ShellCanAddress(extended);
  if (!f.shell_can_address) return f;
  const std::wstring plain = PlainPath(extended);

  // The volume the file is on (a volume mounted in a folder counts as itself).
  wchar_t volume[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(plain.c_str(), volume, MAX_PATH + 1)) return f;
  f.drive_type = GetDriveTypeW(volume);

  SHQUERYRBINFO bin;
  std::memset(&bin, 0, sizeof(bin));
  bin.cbSize = sizeof(bin);
  f.bin_answers = SHQueryRecycleBinW(volume, &bin) == S_OK;

  f.deletes_immediately = RecyclingForbiddenByPolicy();
  // The per-volume settings of the recycle bin: "remove files immediately"
  // and its size limit in megabytes.
  wchar_t name[64] = {};
  if (GetVolumeNameForVolumeMountPointW(volume, name, 64)) {
    const std::wstring_view n(name);
    const std::size_t open = n.find(L'{');
    const std::size_t close = n.find(L'}');
    if (open != std::wstring_view::npos && close != std::wstring_view::npos && close > open) {
      const std::wstring key =
          L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\" +
          std::wstring(n.substr(open, close - open + 1));
      if (ReadDword(HKEY_CURRENT_USER, key.c_str(), L"NukeOnDelete").value_or(0) != 0) {
        f.deletes_immediately = true;
      }
      if (const auto mb = ReadDword(HKEY_CURRENT_USER, key.c_str(), L"MaxCapacity")) {
        f.capacity = static_cast<std::uint64_t>(*mb) * 1024 * 1024;
      }
    }
  }
  return f;
}

struct Win32FileSystem::SetAsideSearch {
  std::mutex mutex;
  std::vector<std::string> roots;
  std::map<std::string, bool> searched;  // and whether anything was given back there
  std::vector<SetAsideFile> found;
};

void Win32FileSystem::GiveBackSetAside(std::vector<std::string> roots) {
  set_aside_ = std::make_shared<SetAsideSearch>();
  set_aside_->roots = std::move(roots);
}

std::vector<SetAsideFile> Win32FileSystem::TakeSetAside() {
  if (!set_aside_) return {};
  std::lock_guard lock(set_aside_->mutex);
  return std::exchange(set_aside_->found, {});
}

bool Win32FileSystem::GiveBackIn(std::string_view folder) {
  if (!set_aside_) return false;
  std::string key(folder);
  if (key.empty() || key.back() != '\\') key.push_back('\\');
  std::lock_guard lock(set_aside_->mutex);
  const bool under = std::any_of(set_aside_->roots.begin(), set_aside_->roots.end(),
                                 [&](const std::string& r) { return key.starts_with(r); });
  if (!under) return false;
  // Searched before (perhaps by another thread while this one looked): what
  // it gave back may be what this look-up sought.
  if (const auto it = set_aside_->searched.find(key); it != set_aside_->searched.end()) {
    return it->second;
  }
  bool& gave_back = set_aside_->searched[key];
  std::optional<std::wstring> dir = SystemPath(key);
  if (!dir) return false;
  if (dir->back() != L'\\') dir->push_back(L'\\');
  // The search itself picks out the private names: no listing of the rest.
  std::vector<std::wstring> aside;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((*dir + std::wstring(kAsidePrefix) + L"*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    aside.emplace_back(data.cFileName, wcsnlen(data.cFileName, MAX_PATH));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  bool any = false;
  for (const std::wstring& a : aside) {
    const auto parts = ParseAside(a);
    if (!parts || parts->second.empty() || RunAlive(parts->first)) continue;
    const std::wstring name(parts->second);
    SetAsideFile f;
    f.path = key + Wtf8FromWide(name);
    f.aside = key + Wtf8FromWide(a);
    if (MoveFileExW((*dir + a).c_str(), (*dir + name).c_str(), 0)) {
      f.restored = true;
      any = true;
    } else {
      const DWORD e = GetLastError();
      if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) continue;  // gone meanwhile
    }
    set_aside_->found.push_back(std::move(f));
  }
  gave_back = any;
  return any;
}

std::unique_ptr<DirListing> Win32FileSystem::List(std::string_view folder) {
  std::optional<std::wstring> dir = SystemPath(folder);
  if (!dir) return nullptr;
  if (dir->back() != L'\\') dir->push_back(L'\\');
  // What a run that ended halfway left aside here is back under its name
  // before any entry is handed out.
  GiveBackIn(folder);
  const std::wstring pattern = *dir + L"*";
  WIN32_FIND_DATAW data;
  std::memset(&data, 0, sizeof(data));
  HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                              nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_INVALID_PARAMETER) {
    // Systems before Windows 7 know neither the basic level nor large fetch.
    h = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr,
                         0);
  }
  if (h == INVALID_HANDLE_VALUE) {
    // A folder with no entries at all (a drive root has no "." and "..") is an
    // empty listing; anything else means it cannot be searched.
    if (GetLastError() != ERROR_FILE_NOT_FOUND) return nullptr;
    const DWORD attrs = GetFileAttributesW(dir->c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES || !IsDir(attrs)) return nullptr;
  }
  return std::make_unique<Win32Listing>(h, data, *dir, set_aside_ != nullptr);
}

namespace {

// "Not there" is a name or a folder on the way that does not exist (or is a
// file), or a name that cannot exist (a wildcard in it); any other failure
// is a look-up that could not be made.
std::optional<EntryInfo> LookupFailure(DWORD error) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY ||
      error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME) {
    return std::nullopt;
  }
  EntryInfo info;
  info.kind = EntryKind::Unreadable;
  info.error = SystemErrorText(error);
  return info;
}

// The reparse point itself, read as its tag and substitute name.
std::optional<EntryInfo> LinkInfo(const std::wstring& target) {
  Handle h(CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return LookupFailure(GetLastError());
  std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(h.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size()), &got, nullptr)) {
    return LookupFailure(GetLastError());
  }
  EntryInfo info;
  info.kind = EntryKind::Link;
  info.link = LinkFromReparseData(data.data(), got);
  return info;
}

}  // namespace

std::optional<EntryInfo> Win32FileSystem::Lookup(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return std::nullopt;
  const bool names_folder = path.back() == '\\' || IsVolumeRoot(*sys);
  const std::wstring target = WithoutTrailingSeparator(*sys);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) {
    const DWORD err = GetLastError();
    // Nothing there: it may lie aside, left by a run that ended halfway.
    const std::size_t cut = path.find_last_of('\\', path.size() - 2);
    if (err != ERROR_FILE_NOT_FOUND || cut == std::string_view::npos ||
        !GiveBackIn(path.substr(0, cut + 1))) {
      return LookupFailure(err);
    }
    if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data))
      return LookupFailure(GetLastError());
  }
  if (!names_folder && IsReparse(data.dwFileAttributes) && LeadsElsewhere(target))
    return LinkInfo(target);
  const EntryInfo info =
      InfoFromAttributes(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, target);
  if (names_folder && info.kind != EntryKind::Folder && info.kind != EntryKind::FolderLink) {
    return std::nullopt;
  }
  return info;
}

std::optional<EntryInfo> Win32FileSystem::LookupFollowing(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return std::nullopt;
  const std::wstring target = WithoutTrailingSeparator(*sys);
  Handle h(OpenForInformation(target));
  if (!h.valid()) {
    const DWORD error = GetLastError();
    // A link that leads nowhere is a link.
    const DWORD attrs = GetFileAttributesW(target.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && IsReparse(attrs) && LeadsElsewhere(target))
      return LinkInfo(target);
    return LookupFailure(error);
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return LookupFailure(GetLastError());
  EntryInfo out;
  if (IsDir(info.dwFileAttributes)) {
    const DWORD attrs = GetFileAttributesW(target.c_str());
    out.kind = attrs != INVALID_FILE_ATTRIBUTES && IsReparse(attrs) && LeadsElsewhere(target)
                   ? EntryKind::FolderLink
                   : EntryKind::Folder;
  } else {
    out.size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  }
  return out;
}

namespace {

[[noreturn]] void ThrowOpenError(const std::wstring& sys, DWORD error) {
  const DWORD attrs = GetFileAttributesW(WithoutTrailingSeparator(sys).c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && IsDir(attrs))
    throw FileError{kErrPathAccess, SystemErrorText(error)};
  throw FileError{ErrorNumberFor(error), SystemErrorText(error)};
}

}  // namespace

std::unique_ptr<FileHandle> Win32FileSystem::Open(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) throw FileError{kErrPathNotFound};
  HANDLE h = CreateFileW(sys->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowOpenError(*sys, GetLastError());
  return std::make_unique<Win32Handle>(h, WriteGuard::None, false);
}

// Links are followed as Open follows them, so that a file link reads as its
// target; RemoveCompared, which looks at the entry itself, refuses it.
std::unique_ptr<FileHandle> Win32FileSystem::OpenGuarded(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) throw FileError{kErrPathNotFound};
  constexpr DWORD kNoWriters = FILE_SHARE_READ | FILE_SHARE_DELETE;
  // With DELETE access, so that the handle itself can move and delete the file.
  HANDLE h = CreateFileW(sys->c_str(), GENERIC_READ | DELETE | FILE_READ_ATTRIBUTES, kNoWriters,
                         nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h != INVALID_HANDLE_VALUE)
    return std::make_unique<Win32Handle>(h, WriteGuard::ShareLock, true);
  DWORD e = GetLastError();
  if (e != ERROR_SHARING_VIOLATION && e != ERROR_ACCESS_DENIED) ThrowOpenError(*sys, e);
  // DELETE refused (by the file's rights, or by another reader that does not
  // share deletion): the share lock still keeps every writer off, so the
  // comparison is guarded; this file is then not deleted (RemoveCompared
  // says why), its counterpart may be.
  const DWORD delete_refusal = e;
  h = CreateFileW(sys->c_str(), GENERIC_READ | FILE_READ_ATTRIBUTES, kNoWriters, nullptr,
                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    return std::make_unique<Win32Handle>(h, WriteGuard::ShareLock, false, delete_refusal);
  }
  e = GetLastError();
  if (e != ERROR_SHARING_VIOLATION) ThrowOpenError(*sys, e);
  // A writer has it open: compared, as Open would, but never deleted.
  h = CreateFileW(sys->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) ThrowOpenError(*sys, GetLastError());
  return std::make_unique<Win32Handle>(h, WriteGuard::InUse, false);
}

namespace {

// The path the open handle `h` has now, in extended form (\\?\C:\..., or
// \\?\Volume{...}\... for a volume with no drive letter).
std::optional<std::wstring> FinalPath(HANDLE h) {
  for (DWORD kind : {VOLUME_NAME_DOS, VOLUME_NAME_GUID}) {
    std::vector<wchar_t> buf(MAX_PATH + 1);
    for (;;) {
      const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                                FILE_NAME_NORMALIZED | kind);
      if (n == 0) break;
      if (n < buf.size()) return std::wstring(buf.data(), n);
      buf.resize(n + 1);
    }
  }
  return std::nullopt;
}

HANDLE OpenFolderFollowingLinks(const std::wstring& extended) {
  return CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::optional<FolderIdentity> Win32FileSystem::ResolveFolder(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return std::nullopt;
  Handle h(OpenFolderFollowingLinks(WithoutTrailingSeparator(*sys)));
  if (!h.valid()) return std::nullopt;
  const auto tag = TagInfo(h.get());
  const auto self = StampOf(h.get());
  const auto final_path = FinalPath(h.get());
  if (!tag || !IsDir(tag->FileAttributes) || !self || !final_path) return std::nullopt;

  FolderIdentity id;
  std::wstring resolved = *final_path;
  if (resolved.back() != L'\\') resolved.push_back(L'\\');
  id.resolved = Wtf8FromWide(PlainPath(resolved));
  id.chain.push_back(*self);
  // Each folder above, by the resolved path, up to the volume's root.
  std::wstring up = WithoutTrailingSeparator(resolved);
  while (!IsVolumeRoot(up)) {
    const std::size_t sep = up.rfind(L'\\');
    if (sep == std::wstring::npos || sep + 1 <= kExtendedPrefix.size()) break;
    up = WithoutTrailingSeparator(up.substr(0, sep + 1));
    Handle a(OpenFolderFollowingLinks(up));
    // A volume seen through a GUID path ends at \\?\Volume{...}\ .
    if (!a.valid()) break;
    const auto s = StampOf(a.get());
    if (!s) break;
    id.chain.push_back(*s);
  }
  return id;
}

std::int64_t Win32FileSystem::NowNs() {
  // The precise clock where the system has it (Windows 8 and later); file
  // times come from the same clock, in its coarse form.
  using Precise = void(WINAPI*)(LPFILETIME);
  static const Precise precise = reinterpret_cast<Precise>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
  FILETIME ft;
  if (precise) {
    precise(&ft);
  } else {
    GetSystemTimeAsFileTime(&ft);
  }
  return NsSince1970(static_cast<std::int64_t>(Join(ft.dwHighDateTime, ft.dwLowDateTime)));
}

void Win32FileSystem::Sleep(std::int64_t ns) {
  // Rounded up: the clock must have moved on by at least `ns` afterwards.
  const std::int64_t ms = ns <= 0 ? 0 : (ns + 999'999) / 1'000'000;
  ::Sleep(static_cast<DWORD>(std::min<std::int64_t>(ms, 60'000)));
}

std::optional<bool> Win32FileSystem::SameFolderSeenTwice(std::string_view root,
                                                         std::string_view other_root) {
  const std::optional<std::wstring> here = SystemPath(root);
  const std::optional<std::wstring> there = SystemPath(other_root);
  if (!here || !there) return std::nullopt;
  std::wstring in_here = *here;
  std::wstring in_there = *there;
  if (in_here.back() != L'\\') in_here.push_back(L'\\');
  if (in_there.back() != L'\\') in_there.push_back(L'\\');
  const std::wstring name = AsideName();
  // Deleted when closed, so that it is never left behind, whatever happens.
  Handle probe(CreateFileW(
      (in_here + name).c_str(), GENERIC_READ, kShareAll, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!probe.valid()) return std::nullopt;
  if (GetFileAttributesW((in_there + name).c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  const DWORD e = GetLastError();
  // Only a clear "not there" says the two are apart; anything else cannot
  // tell, and counts as the same folder.
  return !(e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND);
}

namespace {

// Whether the kept copy, opened again by its name in `folder` (a real open,
// which a network redirector must take to the server, not an answer from a
// listing it keeps), holds the bytes of the victim's handle, read without
// the system's cache of either (the kept copy unbuffered). None when it does.
DeleteReason KeptReadAfresh(HANDLE folder, const std::wstring& name, const FileStamp& keep,
                            Win32Handle& victim, std::uint64_t length) {
  HANDLE h = nullptr;
  const NTSTATUS st = OpenRelative(folder, name, FILE_READ_DATA | FILE_READ_ATTRIBUTES, kShareAll,
                                   FILE_NON_DIRECTORY_FILE | FILE_NO_INTERMEDIATE_BUFFERING, &h);
  if (st != 0) return NotFoundStatus(st) ? DeleteReason::Alias : DeleteReason::Changed;
  Handle fresh(h);
  const auto now = StampOf(fresh.get());
  if (!now || !now->SameFile(keep) || now->size != length) return DeleteReason::Changed;
  // Unbuffered reads go in whole sectors into aligned memory: a MiB is both.
  constexpr DWORD kPiece = 1u << 20;
  void* aligned = VirtualAlloc(nullptr, kPiece, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (aligned == nullptr) return DeleteReason::Changed;
  std::vector<unsigned char> mine(kPiece);
  DeleteReason out = DeleteReason::Changed;
  try {
    for (std::uint64_t at = 0;;) {
      DWORD got = 0;
      if (!ReadFile(fresh.get(), aligned, kPiece, &got, nullptr)) break;
      const std::size_t had = victim.ReadAt(at, mine.data(), kPiece);
      if (had != got || std::memcmp(aligned, mine.data(), got) != 0) break;
      at += got;
      if (got < kPiece) {
        if (at == length) out = DeleteReason::None;
        break;
      }
    }
  } catch (const FileError&) {
    out = DeleteReason::Changed;
  }
  VirtualFree(aligned, 0, MEM_RELEASE);
  return out;
}

}  // namespace

// The entries are looked at relative to folders held open from the roots
// down (never through their paths again), the victim is moved aside by its
// handle to a unique name in its own folder, and deleted by that handle.
// Windows deletes a file when its last handle closes: `removed` means the
// deletion is set on the handle and the file's name is already gone; the
// engine closes its handles right after, and the file with them. (A program
// that has it open with delete sharing keeps it, nameless, until it closes.)
DeleteOutcome Win32FileSystem::RemoveCompared(const CheckedFile& victim, const CheckedFile& kept,
                                              bool recycle) {
  DeleteOutcome out;
  auto fail = [&](DeleteReason reason, std::string detail = {}) {
    out.reason = reason;
    out.detail = std::move(detail);
    return out;
  };
  auto* vh = dynamic_cast<Win32Handle*>(victim.handle);
  auto* kh = dynamic_cast<Win32Handle*>(kept.handle);
  if (!vh || !kh) return fail(DeleteReason::SystemError, "not a handle of this file system");
  // A file that a writer had open when it was compared is never deleted, nor
  // one whose kept copy was being written.
  if (vh->Guard() == WriteGuard::InUse || kh->Guard() == WriteGuard::InUse) {
    return fail(DeleteReason::InUse);
  }
  const auto vs = vh->Stamp();
  const auto ks = kh->Stamp();
  if (!vs || !ks) return fail(DeleteReason::Changed);

  if (recycle) {
    // Never destroy a file that was meant for the recycle bin: when the bin
    // cannot take it, it stays where it is, untouched.
    const auto wide = WideFromWtf8(victim.path);
    if (!wide || !RecycleBinCanTake(GatherRecycleFacts(ExtendedPath(*wide), vs->size))) {
      return fail(DeleteReason::TrashRefused);
    }
  }

  Chain vc = OpenChain(victim.root, victim.path, victim.root_identity);
  if (vc.reason != DeleteReason::None) return fail(vc.reason, vc.detail);
  Chain kc = OpenChain(kept.root, kept.path, kept.root_identity);
  if (kc.reason != DeleteReason::None) return fail(kc.reason, kc.detail);

  // Both entries must be, right now, the files that were compared.
  for (auto [chain, handle, size] :
       {std::tuple{&vc, vh, vs->size}, std::tuple{&kc, kh, ks->size}}) {
    const Standing s = EntryIs(chain->parent(), chain->name, handle->raw(), size);
    if (s == Standing::Error)
      return fail(DeleteReason::SystemError, SystemErrorText(GetLastError()));
    if (s != Standing::Same) return fail(ReasonFor(s));
  }

  // Moving and deleting need DELETE access, which the open could not have:
  // another program shares no deletion (in use), or the file's rights
  // refuse it.
  if (!vh->may_delete()) {
    if (vh->delete_refusal() == ERROR_SHARING_VIOLATION) return fail(DeleteReason::InUse);
    return fail(DeleteReason::SystemError, SystemErrorText(vh->delete_refusal()));
  }
  HANDLE dh = vh->raw();

  // Aside, in its own folder: if the kept name was a view of this very file,
  // it vanishes with the move.
  std::wstring aside;
  NTSTATUS st = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    aside = AsideNameFor(vc.name);
    st = RenameBelow(dh, vc.parent(), aside);
    if (st != static_cast<NTSTATUS>(0xC0000035L)) break;  // STATUS_OBJECT_NAME_COLLISION
  }
  if (st != 0) return fail(DeleteReason::SystemError, StatusText(st));
  auto put_back = [&](DeleteReason reason, std::string detail = {}) {
    const NTSTATUS back = RenameBelow(dh, vc.parent(), vc.name);
    if (back != 0) {
      return fail(DeleteReason::SystemError,
                  "left as " + Wtf8FromWide(aside) + ": " + StatusText(back));
    }
    return fail(reason, std::move(detail));
  };

  // What was moved must be the compared file. Windows renames the file the
  // handle has open, whatever its name is by now; Wine renames whatever is
  // at the name the handle was opened by, which a racing rename may have
  // given to another file.
  const Standing moved = EntryIs(vc.parent(), aside, vh->raw(), vs->size);
  if (moved != Standing::Same) return put_back(DeleteReason::Changed);

  const Standing k = EntryIs(kc.parent(), kc.name, kh->raw(), ks->size);
  if (k == Standing::Gone) return put_back(DeleteReason::Alias);
  if (k == Standing::Error)
    return put_back(DeleteReason::SystemError, SystemErrorText(GetLastError()));
  if (k != Standing::Same) return put_back(ReasonFor(k));

  // A redirector may have answered the above from what it remembers of the
  // share: only a real open of the kept copy, read to the end, shows that
  // its bytes stand there now.
  if (kept.view) {
    const DeleteReason r = KeptReadAfresh(kc.parent(), kc.name, *ks, *vh, vs->size);
    if (r != DeleteReason::None) return put_back(r);
  }
  // The guards and the stamps asked again, now that only the removal is
  // left. A share lock still held kept every writer out; without one (or
  // on a view) the stamps tell: the move aside set the victim's change
  // time, its contents' stamps tell there.
  const bool on_view = victim.view || kept.view;
  for (Win32Handle* h : {vh, kh}) {
    const bool guarded = h->Guard() == WriteGuard::ShareLock;
    if (guarded && !h->GuardHeld()) return put_back(DeleteReason::InUse);
    if (guarded && !on_view) continue;
    const CheckedFile& f = h == vh ? victim : kept;
    const FileStamp& was = f.compared != nullptr ? *f.compared : (h == vh ? *vs : *ks);
    const auto now = h->Stamp();
    if (!now || !now->SameFile(was) || now->size != was.size || now->mtime_ns != was.mtime_ns ||
        (h == kh && now->ctime_ns != was.ctime_ns)) {
      return put_back(DeleteReason::Changed);
    }
  }

  if (!recycle) {
    const DWORD e = DeleteByHandle(dh);
    if (e != ERROR_SUCCESS) return put_back(DeleteReason::SystemError, SystemErrorText(e));
    out.removed = true;
    return out;
  }

  // The shell takes paths only: the file goes back under its own name in the
  // folder held open (which cannot be renamed or replaced meanwhile), is
  // checked once more to be the compared file, and the shell recycles it.
  const NTSTATUS back = RenameBelow(dh, vc.parent(), vc.name);
  if (back != 0) {
    return fail(DeleteReason::SystemError,
                "left as " + Wtf8FromWide(aside) + ": " + StatusText(back));
  }
  const Standing again = EntryIs(vc.parent(), vc.name, vh->raw(), vs->size);
  if (again != Standing::Same) return fail(ReasonFor(again));
  const std::wstring extended = ExtendedPath(*WideFromWtf8(victim.path));
  ShellDelete(extended, true);
  out.removed = EntryIs(vc.parent(), vc.name, vh->raw(), vs->size) == Standing::Gone;
  if (!out.removed) out.reason = DeleteReason::TrashRefused;
  return out;
}

std::optional<FileId> Win32FileSystem::Identity(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return std::nullopt;
  const std::wstring target = WithoutTrailingSeparator(*sys);
  Handle h(OpenForInformation(target));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
  const auto stamp = StampOf(h.get());
  if (!stamp) return std::nullopt;

  FileId id;
  id.volume = stamp->volume;
  id.index = stamp->index;
  id.kind = IsDir(info.dwFileAttributes) ? EntryKind::Folder : EntryKind::File;
  // The path itself (links not followed): a reparse point that leads to
  // another name is a link; one of any other tag is the file itself.
  const DWORD own_attrs = GetFileAttributesW(target.c_str());
  id.is_link =
      own_attrs != INVALID_FILE_ATTRIBUTES && IsReparse(own_attrs) && LeadsElsewhere(target);
  id.size = stamp->size;
  id.mtime_ns = stamp->mtime_ns;
  return id;
}

bool Win32FileSystem::ShellDelete(const std::wstring& extended, bool recycle) {
  std::wstring from = PlainPath(extended);
  from.push_back(L'\0');  // the list ends with two NULs (c_str adds the second)
  SHFILEOPSTRUCTW op;
  std::memset(&op, 0, sizeof(op));
  op.hwnd = static_cast<HWND>(owner_);
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_FILESONLY;
  // Should the bin refuse the file after all, the shell asks before it
  // destroys the file instead of doing so in silence.
  if (recycle) op.fFlags |= FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;
  return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

bool Win32FileSystem::RemoveEmptyFolderBelow(std::string_view root, std::string_view path) {
  std::string top(root);
  if (top.empty() || top.back() != '\\') top += '\\';
  while (path.size() > top.size() && path.back() == '\\') path.remove_suffix(1);
  // Each folder on the way is opened below the one before and held, so none
  // can be swapped for a link meanwhile; the root itself is never the target.
  Chain c = OpenChain(top, path, nullptr);
  if (c.reason != DeleteReason::None) return false;
  HANDLE h = nullptr;
  if (OpenFolderToRemove(c.parent(), c.name, &h) != 0) return false;
  {
    Handle folder(h);
    // A junction or folder link is never removed through here; a folder with
    // a reparse point of another kind (a cloud placeholder) is a real folder.
    const auto tag = TagInfo(h);
    if (!tag || !IsDir(tag->FileAttributes) ||
        (IsReparse(tag->FileAttributes) && IsNameSurrogate(tag->ReparseTag))) {
      return false;
    }
    // A folder that is not empty refuses this (ERROR_DIR_NOT_EMPTY) and stays.
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof(disposition))) {
      return false;
    }
  }
  // The folder goes when its last handle closes; another program's handle
  // may keep it a while, and then it was not removed by this call.
  HANDLE again = nullptr;
  const NTSTATUS st = OpenBelow(c.parent(), c.name, true, &again);
  if (st == 0) CloseHandle(again);
  return NotFoundStatus(st);
}

}  // namespace tandrel::platform::win32
