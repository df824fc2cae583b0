// The file-system port: everything the engine asks of the operating system's
// file system goes through this interface. Paths are UTF-8 (WTF-8 on Windows,
// so that unpaired surrogates round-trip) and use the port's own separator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/batch_reader.h"

namespace tandrel::platform {

// Numbered errors raised by the binary file operations (open, length, read).
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrPathAccess = 75;
inline constexpr int kErrPathNotFound = 76;
// Any other number is unexpected; ports use this one when nothing fits.
inline constexpr int kErrUnexpected = 51;

struct FileError {
  FileError(int n, std::string text = {}) : number(n), detail(std::move(text)) {}  // NOLINT
  int number;
  std::string detail;  // the system's own message, in the user's language; may be empty
};

enum class EntryKind : std::uint8_t {
  File,        // a regular file (followed: or a link that resolves to one)
  Folder,      // a real folder (never a link)
  FolderLink,  // a symbolic link, junction or mount point that leads to a folder
  Other,       // a special file: a pipe, a socket, a device; never read (OpenIfFile may
               // open one its folder's listing called a file, only to learn it is none)
  Link,        // a symbolic link or name-surrogate reparse point, looked at as itself
               // (listed: one that does not lead to a folder, or leads nowhere)
  Unreadable,  // looked up only: what stands there could not be looked at
};

struct DirEntry {
  std::string name;  // may contain NULs only if the platform delivered them
  EntryKind kind = EntryKind::File;
};

struct EntryInfo {
  EntryKind kind = EntryKind::File;
  std::uint64_t size = 0;  // of a File; 0 for anything else
  // Link: where it leads as the link itself says (POSIX: its text; Windows:
  // its reparse tag and substitute name). Two links are the same link when
  // these are equal.
  std::string link;
  // Other: which kind of special file (the port's own numbers), and for a
  // device its device number.
  std::uint32_t special = 0;
  std::uint64_t device = 0;
  // Unreadable: the system's message.
  std::string error;
};

// What makes a file the same file: on POSIX device and inode, on Windows the
// volume serial number and file index; plus size and modification time to
// notice a change between comparing and deleting.
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  EntryKind kind = EntryKind::File;  // of what the path resolves to
  bool is_link = false;              // the path itself is a symbolic link or reparse point

  bool SameFile(const FileId& o) const { return volume == o.volume && index == o.index; }
  bool operator==(const FileId&) const = default;
};

// What an open file is, read from the handle itself (fstat on POSIX,
// GetFileInformationByHandle(Ex) on Windows), never from a path looked up
// again: the identity, the size and the time stamps that a change of the
// file's contents or metadata moves.
struct FileStamp {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;  // last write of the contents
  std::int64_t ctime_ns = 0;  // last change of contents or metadata (a program cannot set it)
  std::uint32_t links = 1;    // how many names the file has

  bool SameFile(const FileStamp& o) const { return volume == o.volume && index == o.index; }
  bool operator==(const FileStamp&) const = default;
};

// What keeps other programs from writing to a file while the handle that the
// check opened stays open.
enum class WriteGuard : std::uint8_t {
  None,       // nothing could be had (file system or rights): only the time stamps tell
  InUse,      // a writer had the file open, or mapped writable, when it was opened
  Lease,      // a read lease (Linux): any writer's open breaks it first
  ShareLock,  // opened without write sharing (Windows): no writer can open it
};

// Extended attributes (POSIX user.*) or named data streams (Windows, but for
// the download mark Zone.Identifier): name and value, sorted by name.
using Metadata = std::vector<std::pair<std::string, std::string>>;

// One open directory search. Entries come in the order the platform gives;
// "." and ".." may appear and are the caller's to skip.
class DirListing {
 public:
  virtual ~DirListing() = default;
  // Fills `out` and returns true, or returns false at the end (or on error).
  virtual bool Next(DirEntry& out) = 0;
  // The identity (volume and index) of the folder being listed, as opened;
  // nullopt when the port cannot say.
  virtual std::optional<FileStamp> Identity() { return std::nullopt; }
};

class FileHandle {
 public:
  virtual ~FileHandle() = default;
  // Length of the file as opened. Throws FileError.
  virtual std::uint64_t Length() = 0;
  // Reads up to n bytes from the current position and advances it. Returns the
  // number of bytes read: fewer than n only at the end of the file. Throws
  // FileError on a read failure.
  virtual std::size_t Read(void* buffer, std::size_t n) = 0;
  // As Read, except that a failure after some bytes have come hands back
  // those bytes (fewer than n) and leaves the position at the failing byte,
  // so that the next read meets the failure where a shorter read would have.
  // A failure before any byte throws FileError.
  virtual std::size_t ReadAhead(void* buffer, std::size_t n) = 0;
  // Back to the first byte, for a second comparison. Throws FileError.
  virtual void Rewind() = 0;
  // Reads up to n bytes from `offset`, leaving the position of Read alone.
  // Returns the number of bytes read: fewer than n only at the end of the
  // file. Throws FileError on a read failure anywhere in the n bytes. Safe to
  // call from several threads on one handle at once (a port may serialise
  // the calls), but not at once with Read, Rewind or ReleaseGuard.
  virtual std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;

  // What the open file is now; nullopt when the system cannot say.
  virtual std::optional<FileStamp> Stamp() = 0;
  // How coarse the time stamps of this file's file system are: a write within
  // this long after a stamp may leave the stamp as it was.
  virtual std::int64_t StampTickNs() = 0;

  // The guard that opening got (always None for a plain Open).
  virtual WriteGuard Guard() const = 0;
  // True while a Lease or ShareLock guard still holds: no writer has opened
  // the file since (a lease whose break is pending no longer holds). Cheap
  // enough to ask every few MiB of a long comparison.
  virtual bool GuardHeld() = 0;
  // Lets go of the guard at once, so that a waiting writer goes on.
  virtual void ReleaseGuard() = 0;

  // The file's extended attributes or named streams; nullopt when they
  // cannot be read.
  virtual std::optional<Metadata> ReadMetadata() = 0;

  // Whether the file lies on a view (StorageInfo::view) as the system tells
  // of the open file itself; a port that cannot tell says so. On a view a
  // guard proves nothing, and a read may come from the view's own memory: a
  // port drops what it cached of such a file when it is rewound, so that the
  // second read goes to where the file really is.
  virtual bool OnView() { return true; }
};

// Why a deletion did not happen.
enum class DeleteReason : std::uint8_t {
  None,
  SameFile,      // the two names are one file
  InUse,         // a writer has (or had) the file open
  Changed,       // either file is no longer what was compared
  Alias,         // the two names are two views of one file (the kept name vanished)
  LinkInPath,    // a folder on the way is a link, or the kept copy is one
  Metadata,      // it carries attributes or streams its kept copy lacks
  TrashRefused,  // the recycle bin cannot take it (it stays)
  SystemError,   // the system refused; `detail` says what it said
};

struct DeleteOutcome {
  bool removed = false;
  DeleteReason reason = DeleteReason::None;
  std::string detail;  // the system's error text, for SystemError
};

// What opening a name as a regular file found (FileSystem::OpenIfFile).
struct OpenedFile {
  enum class Found : std::uint8_t {
    File,     // a regular file, open in `handle`
    Nothing,  // no entry of that name: the path leads nowhere
    LookUp,   // anything else (a link, a folder, a special file, an open refused or
              // failed, a port that does not open so): only a look-up tells what it is
  };
  Found found = Found::LookUp;
  std::unique_ptr<FileHandle> handle;
};

// A file of a compared pair: the handle the comparison read, the root of its
// tree (ends with the separator; the folder the user chose) and its path,
// which begins with that root.
struct CheckedFile {
  FileHandle* handle = nullptr;
  std::string_view root;
  std::string_view path;
  // The root's identity as resolved when the run started, or nullptr.
  const FileStamp* root_identity = nullptr;
  // What the handle said right after it was opened, before the comparison
  // (nullptr: only what it says when the deletion starts counts).
  const FileStamp* compared = nullptr;
  // The file lies on a view, as the run found (its root's storage, or the
  // file's own file system): the kept copy is then read afresh, past every
  // cache, just before the removal.
  bool view = false;
};

// A folder as the file system sees it, whatever way its path was spelled.
// What the storage under a folder is, as far as the system tells: which
// device holds it, and whether reading from two places at once makes that
// device move a head between them (a spinning disk) or costs nothing extra
// (solid-state or memory-backed storage).
struct StorageInfo {
  enum class Seek : std::uint8_t { Penalty, None, Unknown };
  std::uint64_t device = 0;  // the same number for two folders on one device
  Seek seek = Seek::Unknown;
  // A file system that shows files kept somewhere else (FUSE, overlay, a
  // network share): it may answer from its own caches, and a guard taken
  // through it sees only what goes through it.
  bool view = false;
};

// A file that a deleting run had moved aside under a private name in its
// folder, and left there when it ended before removing it or putting it back
// (killed, a power cut): given back its name (`restored`), or left under the
// private name because another file has taken its name meanwhile.
struct SetAsideFile {
  std::string path;   // the name it had, in full
  std::string aside;  // the private name it was found under, in full
  bool restored = false;
};

struct FolderIdentity {
  std::string resolved;  // every link, "." and ".." resolved; ends with the separator
  // The folder itself first, then each folder that holds it, up to the root
  // of its volume (and across mount points, up to the file system's root).
  std::vector<FileStamp> chain;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // '\\' on Windows, '/' on POSIX.
  virtual char Separator() const = 0;

  // Starts a search of one folder (`folder` ends with the separator).
  // nullptr when the folder cannot be searched (missing, refused, not a folder).
  virtual std::unique_ptr<DirListing> List(std::string_view folder) = 0;

  // Exact look-up of one path: no character of it is ever a wildcard. A path
  // ending with the separator, and a drive or file-system root, name folders
  // (a link to a folder is then followed: FolderLink). Otherwise a link at
  // the last name is not followed: it is a Link, with where it leads.
  // nullopt when nothing is there (no such name, or a folder on the way is
  // missing or no folder); kind Unreadable, with the system's message, when
  // the look-up failed for any other reason (refused, I/O error...).
  virtual std::optional<EntryInfo> Lookup(std::string_view path) = 0;
  // As Lookup, but a link at the last name is followed: what it leads to.
  // A link that leads nowhere (or round in a loop) is a Link.
  virtual std::optional<EntryInfo> LookupFollowing(std::string_view path) = 0;

  // Opens a file for reading. Throws FileError (53, 61, 75, 76 or other).
  virtual std::unique_ptr<FileHandle> Open(std::string_view path) = 0;
  // Opens a file for a check that may end in its deletion or in the deletion
  // of its counterpart: as Open, and the port also tries to keep every writer
  // off the file for as long as the handle stays open (Guard() says what it
  // got). Throws FileError as Open does.
  virtual std::unique_ptr<FileHandle> OpenGuarded(std::string_view path) = 0;

  // Opens `path` for reading when it is a regular file, as Open does (as
  // OpenGuarded with `guarded`), in one step instead of a look-up and an
  // open: a link at the last name is not followed, a pipe is never waited
  // on, and the name is opened in the folder the port holds open for it, not
  // by its whole path again. The handle's Length() is then the file's size.
  // Never throws: Nothing only when the open found no such name (a folder
  // on the way missing too); whatever else is not a regular file opened
  // comes back as LookUp, and the caller looks the path up and opens it as
  // before, where its errors and kinds are told apart. Unless
  // `listed_as_file` (the listing of its folder said a regular file stood
  // there), the port looks at the entry before it opens it: opening a device
  // can act on it (a tape rewinds, a watchdog starts), and a pipe's writer
  // waiting for a reader would be let go.
  virtual OpenedFile OpenIfFile(std::string_view path, bool guarded, bool listed_as_file) {
    (void)path;
    (void)guarded;
    (void)listed_as_file;
    return {};
  }

  // The identity of a folder and of each folder above it; nullopt when
  // `path` cannot be reached or is not a folder.
  virtual std::optional<FolderIdentity> ResolveFolder(std::string_view path) = 0;

  // The storage that holds `folder`; nullopt when the folder cannot be
  // reached or the port cannot say anything about it.
  virtual std::optional<StorageInfo> Storage(std::string_view folder) {
    (void)folder;
    return std::nullopt;
  }

  // The clock that the file system's time stamps come from, in ns since
  // 1970, and a short sleep on it (a slice of a wait for it to move on).
  virtual std::int64_t NowNs() = 0;
  virtual void Sleep(std::int64_t ns) = 0;

  // Makes a uniquely named empty file in `root`, tells whether it shows up in
  // `other_root` as well (the two are one folder seen through two views), and
  // removes it again. nullopt when no probe file could be made in `root`.
  virtual std::optional<bool> SameFolderSeenTwice(std::string_view root,
                                                  std::string_view other_root) = 0;

  // Deletes, permanently or to the recycle bin, the file that `victim`'s
  // handle has open, without looking its path up again: each folder from
  // the root down is opened without following links, and the entry is moved
  // aside and checked to be the handle's file. Before the file goes, the
  // kept copy must still stand at its own path, not behind a link, as the
  // file `kept`'s handle has open; otherwise the victim is put back. Never
  // deletes permanently when the recycle bin was asked for. `removed` only
  // when the file is gone; otherwise it is where it was.
  virtual DeleteOutcome RemoveCompared(const CheckedFile& victim, const CheckedFile& kept,
                                       bool recycle) = 0;

  // From now on every folder under one of `roots` (each ends with the
  // separator) is searched, the first time it is listed or a look-up in it
  // finds nothing, for files that a deleting run no longer alive left moved
  // aside there, before anything in it is answered: each is renamed back to
  // its name when that is free, never over another file. The files of a
  // run still going are not touched. A file system for another thread does
  // the same and reports here.
  virtual void GiveBackSetAside(std::vector<std::string> roots) { (void)roots; }
  // What was found since the last call, in no particular order.
  virtual std::vector<SetAsideFile> TakeSetAside() { return {}; }

  // A file system of the same kind for another thread, sharing nothing that
  // changes with this one: it looks up, opens and reads only. nullptr when
  // the port cannot give one (everything then stays on one thread).
  virtual std::unique_ptr<FileSystem> ForAnotherThread() { return nullptr; }
  // A reader of many small files at once, for the calling thread alone;
  // nullptr when the port has none, or the system refuses it here.
  virtual std::unique_ptr<BatchReader> NewBatchReader() { return nullptr; }

  // Identity of what the path resolves to; nullopt when it cannot be reached.
  virtual std::optional<FileId> Identity(std::string_view path) = 0;

  // Removes one folder under `root` (which `path` begins with; never the
  // root itself) if it is empty. The folder is reached from the root one
  // folder at a time without following a link and removed relative to its
  // parent, so that a folder on the way swapped for a link meanwhile never
  // leads elsewhere; a link to a folder is never removed through this. There
  // is no removal by path: a path looked up again is what such a swap
  // redirects. True on success.
  virtual bool RemoveEmptyFolderBelow(std::string_view root, std::string_view path) = 0;
};

}  // namespace tandrel::platform
