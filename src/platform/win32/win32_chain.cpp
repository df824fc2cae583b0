/*
 * Walks from a root folder down to a file one part at a time, opening each folder relative to the
 * handle of the one above, so that no step looks up the whole path again. OpenChain returns the
 * open folders and the file's name, or a reason for refusing. EntryIs can then open a name below a
 * folder handle and compare it with a file the caller already holds, and ReasonFor turns its
 * answer into a delete reason. RenameBelow likewise works from a folder handle.
 */
#include "platform/win32/win32_chain.h"

#include <cstring>
#include <utility>

#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

Chain Fail(DeleteReason reason, std::string detail = {}) {
  Chain c;
  c.reason = reason;
  c.detail = std::move(detail);
  return c;
}

}  // namespace

// `name` should be a single part: the reparse option keeps only the last part from being followed,
// so a link earlier in a longer name would be passed through. FILE_OPEN takes an existing entry
// and creates none.
NTSTATUS OpenRelative(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG share,
                      ULONG options, HANDLE* out) {
  UNICODE_STRING u;
  u.Buffer = const_cast<wchar_t*>(name.data());
  // Lengths are in bytes and no NUL is needed, so a piece of a longer path can be used in place: 3
  // characters give 6.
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

NTSTATUS OpenBelow(HANDLE parent, std::wstring_view name, bool folder, HANDLE* out) {
  // A folder of the chain is held without delete sharing: while it is open it
  // can be neither renamed nor replaced, so its path keeps leading to it.
  const ULONG share = folder ? FILE_SHARE_READ | FILE_SHARE_WRITE : kShareAll;
  return OpenRelative(parent, name, FILE_READ_ATTRIBUTES, share,
                      folder ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE, out);
}

NTSTATUS OpenFolderToRemove(HANDLE parent, std::wstring_view name, HANDLE* out) {
  return OpenRelative(parent, name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_DIRECTORY_FILE,
                      out);
}

bool NotFoundStatus(NTSTATUS st) {
  return st == static_cast<NTSTATUS>(0xC0000034L) ||  // STATUS_OBJECT_NAME_NOT_FOUND
         st == static_cast<NTSTATUS>(0xC000003AL);    // STATUS_OBJECT_PATH_NOT_FOUND
}

NTSTATUS RenameBelow(HANDLE h, HANDLE folder, std::wstring_view name) {
  std::vector<unsigned char> buf(sizeof(FILE_RENAME_INFORMATION) + name.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFORMATION*>(buf.data());
  // A name already taken makes the rename fail and leaves that entry alone.
  info->ReplaceIfExists = FALSE;
  info->RootDirectory = folder;
  info->FileNameLength = static_cast<ULONG>(name.size() * sizeof(wchar_t));
  std::memcpy(info->FileName, name.data(), name.size() * sizeof(wchar_t));
  IO_STATUS_BLOCK io;
  return NtSetInformationFile(h, &io, info, static_cast<ULONG>(buf.size()), FileRenameInformation);
}

std::string StatusText(NTSTATUS st) { return SystemErrorText(RtlNtStatusToDosError(st)); }

Chain OpenChain(std::string_view root, std::string_view path, const FileStamp* root_identity) {
  const auto wide_root = WideFromWtf8(root);
  const auto wide_path = WideFromWtf8(path);
  // The root must end in a backslash, or C:\a would also match C:\ab\x. The comparison is exact,
  // letter case included.
  if (!wide_root || !wide_path || wide_root->empty() || wide_root->back() != L'\\' ||
      wide_path->size() <= wide_root->size() ||
      wide_path->compare(0, wide_root->size(), *wide_root) != 0 ||
      wide_path->find(L'\0') != std::wstring::npos || HasWildcard(*wide_path) ||
      !IsCleanAbsolute(*wide_path) || wide_path->back() == L'\\') {
    return Fail(DeleteReason::SystemError, "not a clean path of a file below its root");
  }
  Chain c;
  const std::wstring root_sys = WithoutTrailingSeparator(ExtendedPath(*wide_root));
  // A root that is itself a link is followed, unlike the folders below it. CreateFileW needs the
  // backup flag to open a folder.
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
    // OpenRelative opened the link itself, which is why its tag can be seen here. A reparse point
    // that is no name surrogate is walked like a plain folder; a tag that cannot be read ends the
    // walk.
    if (!t || (IsReparse(t->FileAttributes) && IsNameSurrogate(t->ReparseTag))) {
      return Fail(DeleteReason::LinkInPath);
    }
    rest.remove_prefix(sep + 1);
  }
  c.name = std::wstring(rest);
  return c;
}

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
  // Being the same file is not enough: had it grown from 100 to 120 bytes, the answer would be
  // Other. The size is compared first, so SameObject is asked only when it fits.
  if (!now || now->size != size || !SameObject(h, expected)) return Standing::Other;
  return Standing::Same;
}

// All but Link become Changed, Error and Same included, so a caller has to deal with Same before
// asking here.
DeleteReason ReasonFor(Standing s) {
  switch (s) {
    case Standing::Link:
      return DeleteReason::LinkInPath;
    default:
      return DeleteReason::Changed;
  }
}

}  // namespace tandrel::platform::win32
