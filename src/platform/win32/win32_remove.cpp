// Deleting a compared file by its handle, and removing an empty folder, each
// reached through a chain of folders held open from the root down.
#include <windows.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/win32_chain.h"
#include "platform/win32/win32_file_handle.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_handle.h"
#include "platform/win32/win32_set_aside.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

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
  // The kept name still stands after the move, as the victim itself: two
  // names of one file (a hard link) are no two copies, and neither goes. (Two
  // views of one name lose the kept name with the move: Alias, above.)
  if (SameObject(vh->raw(), kh->raw())) return put_back(DeleteReason::SameFile);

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

bool Win32FileSystem::RemoveEmptyFolderBelow(std::string_view root, std::string_view path) {
  std::string top(root);
  if (top.empty() || top.back() != '\\') top += '\\';
  while (path.size() > top.size() && path.back() == '\\') path.remove_suffix(1);
  // Each folder on the way is opened below the one before and held, so none
  // can be swapped for a link meanwhile; the root itself is never the target.
  Chain c = OpenChain(top, path, nullptr);
  if (c.reason != DeleteReason::None) return false;
  // A folder held for opens would keep the removed folder there until let go.
  ForgetFolders();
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
