// A name opened as a file in the folder held open for it, as openat() opens
// it: the folder's path is walked once for all its files, not once a file.
#include <windows.h>
// After windows.h, which it needs.
#include <winternl.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_handle.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

constexpr DWORD kNoWriters = FILE_SHARE_READ | FILE_SHARE_DELETE;
constexpr NTSTATUS kFileIsAFolder =
    static_cast<NTSTATUS>(0xC00000BAL);  // STATUS_FILE_IS_A_DIRECTORY

// Opens the file `name` in the folder `folder` has open, as CreateFileW opens
// a whole path with OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN and
// FILE_FLAG_OPEN_REPARSE_POINT: the access asked for (with the attributes
// and synchronisation CreateFileW adds) and sharing, synchronous reads,
// never a folder, and a reparse point opened itself, never followed.
NTSTATUS OpenFileIn(HANDLE folder, std::wstring_view name, ACCESS_MASK access, ULONG share,
                    HANDLE* out) {
  UNICODE_STRING u;
  u.Buffer = const_cast<wchar_t*>(name.data());
  u.Length = u.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &u, OBJ_CASE_INSENSITIVE, folder, nullptr);
  IO_STATUS_BLOCK io;
  *out = nullptr;
  return NtCreateFile(out, access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &oa, &io, nullptr,
                      FILE_ATTRIBUTE_NORMAL, share, FILE_OPEN,
                      FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT |
                          FILE_SYNCHRONOUS_IO_NONALERT | FILE_SEQUENTIAL_ONLY,
                      nullptr, 0);
}

// One try at opening the file, and what it met: the error as CreateFileW
// would have set it, and the status itself when the open was relative.
struct Attempt {
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD error = ERROR_SUCCESS;
  NTSTATUS status = 0;
};

// The name of a file in a folder, when it can be opened in that folder and
// means there what it means at the end of the whole path: the path is a
// plain full one (drive or share, no "." or ".."), and the name holds
// nothing that a relative open would take otherwise (a stream's colon, a
// pattern) and fits a counted name.
std::optional<std::wstring> NameInFolder(std::string_view path, std::size_t cut) {
  const auto wide = WideFromWtf8(path);
  if (!wide || !IsCleanAbsolute(*wide)) return std::nullopt;
  const std::size_t at = wide->rfind(L'\\');
  if (at == std::wstring::npos || at + 1 >= wide->size() || cut + 1 >= path.size()) {
    return std::nullopt;
  }
  std::wstring name = wide->substr(at + 1);
  if (HasWildcard(name) || name.find(L':') != std::wstring::npos || name.size() > 0x7FFF) {
    return std::nullopt;
  }
  return name;
}

}  // namespace

Win32FileSystem::~Win32FileSystem() { ForgetFolders(); }

void Win32FileSystem::ForgetFolders() {
  for (HeldFolder& slot : folders_) {
    if (slot.handle != nullptr) CloseHandle(static_cast<HANDLE>(slot.handle));
    slot = HeldFolder{};
  }
}

Win32FileSystem::Held Win32FileSystem::FolderHeld(std::string_view folder, void*& handle) {
  HeldFolder* oldest = &folders_[0];
  for (HeldFolder& slot : folders_) {
    if (slot.handle != nullptr && slot.path == folder) {
      slot.used = ++clock_;
      handle = slot.handle;
      return Held::Open;
    }
    if (slot.used < oldest->used) oldest = &slot;
  }
  const auto wide = WideFromWtf8(folder);
  if (!wide) return Held::Unknown;
  // Followed where it is a link, as the whole path would be; held without
  // delete access, so that the chains of a deletion (which share no
  // deletion) can still open it.
  HANDLE h =
      CreateFileW(WithoutTrailingSeparator(ExtendedPath(*wide)).c_str(), FILE_READ_ATTRIBUTES,
                  kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? Held::Missing : Held::Unknown;
  }
  const auto tag = TagInfo(h);
  if (!tag || !IsDir(tag->FileAttributes)) {
    CloseHandle(h);
    return Held::Unknown;
  }
  if (oldest->handle != nullptr) CloseHandle(static_cast<HANDLE>(oldest->handle));
  oldest->path.assign(folder);
  oldest->handle = h;
  oldest->used = ++clock_;
  handle = h;
  return Held::Open;
}

// One open in place of a look-up and an open, for a name expected to be a
// file, by its name in the folder held open for it (by its whole path where
// no folder can be held). The reparse point itself is opened, never what it
// leads to, and anything but a plain file goes to the look-ups. A guarded
// open takes OpenGuarded's steps (share lock with DELETE access, then the
// share lock alone, then a writer's file in use), each refusal as it would
// meet it. A name in a folder cannot be a device here, so nothing is looked
// at first. What the bytes read belong to is told by the handle alone: a
// deletion checks, folder by folder from its root, that the entry is the
// handle's file, so a folder replaced since it was held can only make the
// pair be refused.
OpenedFile Win32FileSystem::OpenIfFile(std::string_view path, bool guarded,
                                       bool /*listed_as_file*/) {
  OpenedFile out;
  if (path.empty() || path.back() == '\\') return out;
  const std::optional<std::wstring> sys = SystemPath(path);
  if (!sys) return out;
  const std::size_t cut = path.find_last_of('\\');
  const std::string_view folder_path =
      cut == std::string_view::npos ? std::string_view() : path.substr(0, cut + 1);

  HANDLE folder = nullptr;
  const std::optional<std::wstring> name =
      cut == std::string_view::npos ? std::nullopt : NameInFolder(path, cut);
  if (name) {
    void* held = nullptr;
    switch (FolderHeld(folder_path, held)) {
      case Held::Open:
        folder = static_cast<HANDLE>(held);
        break;
      case Held::Missing:
        out.found = OpenedFile::Found::Nothing;
        return out;
      case Held::Unknown:
        break;
    }
  }
  const auto open = [&](ACCESS_MASK access, DWORD share) {
    Attempt a;
    if (folder != nullptr) {
      HANDLE h = nullptr;
      a.status = OpenFileIn(folder, *name, access, share, &h);
      if (a.status == 0) {
        a.h = h;
      } else {
        a.error = RtlNtStatusToDosError(a.status);
      }
      return a;
    }
    a.h = CreateFileW(sys->c_str(), access, share, nullptr, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (a.h == INVALID_HANDLE_VALUE) a.error = GetLastError();
    return a;
  };

  const ACCESS_MASK first_access = guarded ? GENERIC_READ | DELETE : GENERIC_READ;
  const DWORD first_share = guarded ? kNoWriters : kShareAll;
  Attempt a = open(first_access, first_share);
  // Nothing there: it may lie aside, left by a run that ended halfway.
  if (a.error == ERROR_FILE_NOT_FOUND && !folder_path.empty() && GiveBackIn(folder_path)) {
    a = open(first_access, first_share);
  }
  WriteGuard guard = guarded ? WriteGuard::ShareLock : WriteGuard::None;
  bool may_delete = guarded;
  DWORD delete_refusal = 0;
  if (a.h == INVALID_HANDLE_VALUE) {
    if (a.error == ERROR_FILE_NOT_FOUND || a.error == ERROR_PATH_NOT_FOUND) {
      out.found = OpenedFile::Found::Nothing;
      return out;
    }
    if (!guarded || a.status == kFileIsAFolder ||
        (a.error != ERROR_SHARING_VIOLATION && a.error != ERROR_ACCESS_DENIED)) {
      return out;
    }
    // DELETE refused (by the file's rights, or by another reader that does
    // not share deletion): the share lock still keeps every writer off; this
    // file is then not deleted, its counterpart may be.
    delete_refusal = a.error;
    may_delete = false;
    a = open(GENERIC_READ, kNoWriters);
    if (a.h == INVALID_HANDLE_VALUE) {
      if (a.error != ERROR_SHARING_VIOLATION) return out;
      // A writer has it open: compared, as Open would, but never deleted.
      guard = WriteGuard::InUse;
      delete_refusal = 0;
      a = open(GENERIC_READ, kShareAll);
      if (a.h == INVALID_HANDLE_VALUE) return out;
    }
  }
  auto file = std::make_unique<Win32Handle>(a.h, guard, may_delete, delete_refusal);
  // What was opened, and its size, in one question. A file opened by its
  // whole path may be a device that the path named.
  std::uint64_t size = 0;
  if (folder != nullptr) {
    FILE_NETWORK_OPEN_INFORMATION info{};
    IO_STATUS_BLOCK io;
    if (NtQueryInformationFile(a.h, &io, &info, sizeof(info), FileNetworkOpenInformation) != 0 ||
        IsDir(info.FileAttributes) || IsReparse(info.FileAttributes)) {
      return out;
    }
    size = static_cast<std::uint64_t>(info.EndOfFile.QuadPart);
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(a.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(a.h, &info) ||
        IsDir(info.dwFileAttributes) || IsReparse(info.dwFileAttributes)) {
      return out;
    }
    size = Join(info.nFileSizeHigh, info.nFileSizeLow);
  }
  file->SetLength(size);
  out.found = OpenedFile::Found::File;
  out.handle = std::move(file);
  return out;
}

}  // namespace tandrel::platform::win32
