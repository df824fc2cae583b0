#include "platform/win32/win32_file_system.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/win32/long_path.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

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
  const auto info = InformationFollowingLinks(extended);
  if (!info) return {EntryKind::Other, 0};
  if (IsDir(info->dwFileAttributes)) return {EntryKind::FolderLink, 0};
  return {EntryKind::File, Join(info->nFileSizeHigh, info->nFileSizeLow)};
}

EntryInfo InfoFromAttributes(DWORD attrs, DWORD size_high, DWORD size_low,
                             const std::wstring& extended) {
  const std::optional<EntryKind> kind = KindFromAttributes(attrs);
  if (!kind) return ResolveFileReparse(extended);
  return {*kind, *kind == EntryKind::File ? Join(size_high, size_low) : 0};
}

class Win32Listing : public DirListing {
 public:
  Win32Listing(HANDLE h, const WIN32_FIND_DATAW& first, std::wstring folder)
      : h_(h), data_(first), folder_(std::move(folder)) {}
  Win32Listing(const Win32Listing&) = delete;
  Win32Listing& operator=(const Win32Listing&) = delete;
  ~Win32Listing() override {
    if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
  }

  bool Next(DirEntry& out) override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    if (!first_pending_ && !FindNextFileW(h_, &data_)) return false;
    first_pending_ = false;
    const std::wstring_view name(data_.cFileName, wcsnlen(data_.cFileName, MAX_PATH));
    out.name = Wtf8FromWide(name);
    const std::optional<EntryKind> kind = KindFromAttributes(data_.dwFileAttributes);
    out.kind = kind ? *kind : ResolveFileReparse(folder_ + std::wstring(name)).kind;
    return true;
  }

 private:
  HANDLE h_;
  WIN32_FIND_DATAW data_;
  std::wstring folder_;  // extended form, ends with a backslash
  bool first_pending_ = true;
};

class Win32Handle : public FileHandle {
 public:
  explicit Win32Handle(HANDLE h) : h_(h) {}
  Win32Handle(const Win32Handle&) = delete;
  Win32Handle& operator=(const Win32Handle&) = delete;
  ~Win32Handle() override { CloseHandle(h_); }

  std::uint64_t Length() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h_, &size)) throw FileError{ErrorNumberFor(GetLastError())};
    return static_cast<std::uint64_t>(size.QuadPart);
  }

  void Rewind() override {
    LARGE_INTEGER zero{};
    if (!SetFilePointerEx(h_, zero, nullptr, FILE_BEGIN))
      throw FileError{ErrorNumberFor(GetLastError())};
  }
  std::optional<FileStamp> Stamp() override {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h_, &info)) return std::nullopt;
    FileStamp s;
    s.volume = info.dwVolumeSerialNumber;
    s.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    s.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const auto t = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                   info.ftLastWriteTime.dwLowDateTime;
    s.mtime_ns = static_cast<std::int64_t>(t) * 100;
    s.ctime_ns = s.mtime_ns;
    s.links = info.nNumberOfLinks;
    return s;
  }
  std::int64_t StampTickNs() override { return 2'000'000'000; }
  WriteGuard Guard() const override { return WriteGuard::None; }
  bool GuardHeld() override { return false; }
  void ReleaseGuard() override {}
  std::optional<Metadata> ReadMetadata() override { return Metadata{}; }

  std::size_t Read(void* buffer, std::size_t n) override {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t total = 0;
    while (total < n) {
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(n - total, 1u << 30));
      DWORD got = 0;
      if (!ReadFile(h_, p + total, want, &got, nullptr)) {
        throw FileError{ErrorNumberFor(GetLastError())};
      }
      if (got == 0) break;  // end of the file
      total += got;
    }
    return total;
  }

 private:
  HANDLE h_;
};

bool Gone(const std::wstring& extended) {
  if (GetFileAttributesW(extended.c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD e = GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND;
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

std::optional<EntryKind> KindFromAttributes(unsigned long attrs) {
  if (IsDir(attrs)) return IsReparse(attrs) ? EntryKind::FolderLink : EntryKind::Folder;
  if (IsReparse(attrs)) return std::nullopt;
  return EntryKind::File;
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

std::unique_ptr<DirListing> Win32FileSystem::List(std::string_view folder) {
  std::optional<std::wstring> dir = SystemPath(folder);
  if (!dir) return nullptr;
  if (dir->back() != L'\\') dir->push_back(L'\\');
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
  return std::make_unique<Win32Listing>(h, data, *dir);
}

std::optional<EntryInfo> Win32FileSystem::Lookup(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return std::nullopt;
  const bool names_folder = path.back() == '\\' || IsVolumeRoot(*sys);
  const std::wstring target = WithoutTrailingSeparator(*sys);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(target.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  const EntryInfo info =
      InfoFromAttributes(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow, target);
  if (names_folder && info.kind != EntryKind::Folder && info.kind != EntryKind::FolderLink) {
    return std::nullopt;
  }
  return info;
}

std::unique_ptr<FileHandle> Win32FileSystem::Open(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) throw FileError{kErrPathNotFound};
  HANDLE h = CreateFileW(sys->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    const DWORD attrs = GetFileAttributesW(WithoutTrailingSeparator(*sys).c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && IsDir(attrs)) throw FileError{kErrPathAccess};
    throw FileError{ErrorNumberFor(error)};
  }
  return std::make_unique<Win32Handle>(h);
}

std::unique_ptr<FileHandle> Win32FileSystem::OpenGuarded(std::string_view path) {
  return Open(path);
}

std::optional<FolderIdentity> Win32FileSystem::ResolveFolder(std::string_view path) {
  const auto id = Identity(path);
  if (!id || id->kind == EntryKind::File || id->kind == EntryKind::Other) return std::nullopt;
  FolderIdentity f;
  f.resolved = std::string(path);
  FileStamp s;
  s.volume = id->volume;
  s.index = id->index;
  f.chain.push_back(s);
  return f;
}

std::int64_t Win32FileSystem::NowNs() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  const auto t = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return static_cast<std::int64_t>(t) * 100;
}

void Win32FileSystem::Sleep(std::int64_t ns) { ::Sleep(static_cast<DWORD>(ns / 1000000)); }

std::optional<bool> Win32FileSystem::SameFolderSeenTwice(std::string_view, std::string_view) {
  return std::nullopt;
}

DeleteOutcome Win32FileSystem::RemoveCompared(const CheckedFile& victim, const CheckedFile& kept,
                                              bool recycle) {
  DeleteOutcome out;
  const auto now_victim = Identity(victim.path);
  const auto stamp = victim.handle->Stamp();
  const auto now_kept = Identity(kept.path);
  if (!now_victim || !stamp || !now_kept || now_victim->volume != stamp->volume ||
      now_victim->index != stamp->index || now_kept->is_link) {
    out.reason = DeleteReason::Changed;
    return out;
  }
  out.removed = RemoveFile(victim.path, recycle);
  if (!out.removed) out.reason = recycle ? DeleteReason::TrashRefused : DeleteReason::SystemError;
  return out;
}

std::optional<FileId> Win32FileSystem::Identity(std::string_view path) {
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return std::nullopt;
  const std::wstring target = WithoutTrailingSeparator(*sys);
  // The path's own attributes (links not followed): any reparse point counts
  // as a link, whatever its kind, so that such a file is never taken for a
  // copy of its own.
  const DWORD own_attrs = GetFileAttributesW(target.c_str());
  Handle h(OpenForInformation(target));
  if (!h.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info)) return std::nullopt;

  FileId id;
  id.volume = info.dwVolumeSerialNumber;
  id.index = Join(info.nFileIndexHigh, info.nFileIndexLow);
  // ReFS identifies files by 128 bits, of which the 64-bit index above need
  // not be unique. Folding both halves can only make two files look alike,
  // which stops a deletion, never the reverse.
  FILE_ID_INFO wide_id;
  if (GetFileInformationByHandleEx(h.get(), FileIdInfo, &wide_id, sizeof(wide_id))) {
    std::uint64_t halves[2];
    std::memcpy(halves, wide_id.FileId.Identifier, sizeof(halves));
    id.index = halves[0] ^ halves[1];
  }
  id.kind = IsDir(info.dwFileAttributes) ? EntryKind::Folder : EntryKind::File;
  id.is_link = own_attrs != INVALID_FILE_ATTRIBUTES && IsReparse(own_attrs);
  id.size = id.kind == EntryKind::Folder ? 0 : Join(info.nFileSizeHigh, info.nFileSizeLow);
  // 100-ns units since 1601 to nanoseconds since 1970.
  const std::int64_t ticks = static_cast<std::int64_t>(
      Join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
  id.mtime_ns = (ticks - 116444736000000000LL) * 100;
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

bool Win32FileSystem::RemoveFile(std::string_view path, bool recycle) {
  const std::optional<std::wstring> wide = WideFromWtf8(path);
  if (!wide || wide->empty() || wide->find(L'\0') != std::wstring::npos) return false;
  // Only a full, clean path of one file is ever deleted: no pattern, no
  // "." or ".." to resolve, no folder.
  if (HasWildcard(*wide) || wide->back() == L'\\' || !IsCleanAbsolute(*wide)) return false;
  const std::wstring extended = ExtendedPath(*wide);

  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data)) return false;
  if (IsDir(data.dwFileAttributes)) return false;

  if (recycle) {
    // Never destroy a file that was meant for the recycle bin: when the bin
    // cannot take it, it stays where it is.
    const RecycleFacts facts =
        GatherRecycleFacts(extended, Join(data.nFileSizeHigh, data.nFileSizeLow));
    if (!RecycleBinCanTake(facts)) return false;
    ShellDelete(extended, true);
    return Gone(extended);
  }

  if (ShellCanAddress(extended)) {
    ShellDelete(extended, false);
    return Gone(extended);
  }
  // The shell cannot address this path exactly (too long, or a name the
  // ordinary path rules would change): delete it directly, read-only or not,
  // as the shell would.
  if (!DeleteFileW(extended.c_str()) && GetLastError() == ERROR_ACCESS_DENIED &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    if (SetFileAttributesW(extended.c_str(), data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) &&
        !DeleteFileW(extended.c_str())) {
      SetFileAttributesW(extended.c_str(), data.dwFileAttributes);
    }
  }
  return Gone(extended);
}

bool Win32FileSystem::RemoveEmptyFolder(std::string_view path) {
  const std::optional<std::wstring> wide = WideFromWtf8(path);
  if (!wide || wide->find(L'\0') != std::wstring::npos || !IsCleanAbsolute(*wide)) return false;
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return false;
  const std::wstring target = WithoutTrailingSeparator(*sys);
  if (IsVolumeRoot(target)) return false;
  const DWORD attrs = GetFileAttributesW(target.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !IsDir(attrs)) return false;
  // A junction or folder link is never removed through here: only real folders.
  if (IsReparse(attrs)) return false;
  return RemoveDirectoryW(target.c_str()) != 0;
}

}  // namespace tandrel::platform::win32
