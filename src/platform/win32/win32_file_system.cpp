#include "platform/win32/win32_file_system.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_handle.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_set_aside.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

[[noreturn]] void ThrowOpenError(const std::wstring& sys, DWORD error) {
  const DWORD attrs = GetFileAttributesW(WithoutTrailingSeparator(sys).c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES && IsDir(attrs))
    throw FileError{kErrPathAccess, SystemErrorText(error)};
  throw FileError{ErrorNumberFor(error), SystemErrorText(error)};
}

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

}  // namespace tandrel::platform::win32
