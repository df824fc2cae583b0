// Folders reached one below the other, as openat() reaches them: a chain of
// folders held open from a tree's root down to the folder of one file, never
// through a link, and the files and folders opened, renamed and checked
// relative to a folder of it. What decides a deletion and a folder's removal.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <winternl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/win32/win32_handle.h"

namespace tandrel::platform::win32 {

// Opens `name` relative to the folder `parent` has open, as openat() does:
// nothing above `parent` is looked up again.
NTSTATUS OpenRelative(HANDLE parent, std::wstring_view name, ACCESS_MASK access, ULONG share,
                      ULONG options, HANDLE* out);

// A folder or file of a chain, below `parent`. Links are not followed.
NTSTATUS OpenBelow(HANDLE parent, std::wstring_view name, bool folder, HANDLE* out);

// Opens the folder `name` below `parent` for its removal: with DELETE access,
// sharing everything (removal needs every other handle to share deletion,
// not this one), and not through a reparse point, which is opened itself.
NTSTATUS OpenFolderToRemove(HANDLE parent, std::wstring_view name, HANDLE* out);

// No such name, or no such folder on the way.
bool NotFoundStatus(NTSTATUS st);

// Renames the file `h` has open to `name` in the folder `folder` has open.
NTSTATUS RenameBelow(HANDLE h, HANDLE folder, std::wstring_view name);

// The system's message for a status.
std::string StatusText(NTSTATUS st);

// The folders from a tree's root down to the folder that holds one file of
// it, each open and held; or why they could not be had.
struct Chain {
  std::vector<std::unique_ptr<Handle>> folders;  // root first
  std::wstring name;                             // of the file in the last folder
  DeleteReason reason = DeleteReason::None;
  std::string detail;
  HANDLE parent() const { return folders.back()->get(); }
};

// Opens `root` (following links: the folder the user chose) and, below it,
// each folder of `path` without following links: a name-surrogate reparse
// point on the way (folder link, junction, mount point) is LinkInPath.
Chain OpenChain(std::string_view root, std::string_view path, const FileStamp* root_identity);

enum class Standing : std::uint8_t { Same, Gone, Link, Other, Error };

// Whether the entry `name` in the folder `folder` has open is, not through a
// link, the file `expected` has open, with the size `size`.
Standing EntryIs(HANDLE folder, const std::wstring& name, HANDLE expected, std::uint64_t size);

// Why a deletion is refused when an entry is not what it must be.
DeleteReason ReasonFor(Standing s);

}  // namespace tandrel::platform::win32
