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

namespace tandrel::platform {

// Numbered errors raised by the binary file operations (open, length, read).
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrPathAccess = 75;
inline constexpr int kErrPathNotFound = 76;
// Any other number is unexpected; ports use this one when nothing fits.
inline constexpr int kErrUnexpected = 51;

struct FileError {
  int number;
};

enum class EntryKind : std::uint8_t {
  File,        // a regular file, or a link that resolves to one
  Folder,      // a real folder (never a link)
  FolderLink,  // a symbolic link, junction or other reparse point to a folder
  Other,       // anything else: device, socket, dangling link
};

struct DirEntry {
  std::string name;  // may contain NULs only if the platform delivered them
  EntryKind kind = EntryKind::File;
};

struct EntryInfo {
  EntryKind kind = EntryKind::File;
  std::uint64_t size = 0;  // 0 for folders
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

// One open directory search. Entries come in the order the platform gives;
// "." and ".." may appear and are the caller's to skip.
class DirListing {
 public:
  virtual ~DirListing() = default;
  // Fills `out` and returns true, or returns false at the end (or on error).
  virtual bool Next(DirEntry& out) = 0;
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
  // ending with the separator, and a drive or file-system root, name folders.
  // nullopt when nothing can be reached at that path.
  virtual std::optional<EntryInfo> Lookup(std::string_view path) = 0;

  // Opens a file for reading. Throws FileError (53, 61, 75, 76 or other).
  virtual std::unique_ptr<FileHandle> Open(std::string_view path) = 0;

  // Identity of what the path resolves to; nullopt when it cannot be reached.
  virtual std::optional<FileId> Identity(std::string_view path) = 0;

  // Deletes one file, permanently or to the recycle bin. Never removes a
  // folder, never treats the name as a pattern, and never deletes permanently
  // when the recycle bin was asked for. True only when the file is gone.
  virtual bool RemoveFile(std::string_view path, bool recycle) = 0;

  // Removes one folder if it is empty (a link to a folder is never removed
  // through this). True on success.
  virtual bool RemoveEmptyFolder(std::string_view path) = 0;
};

}  // namespace tandrel::platform
