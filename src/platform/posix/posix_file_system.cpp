#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

namespace tandrel::platform {

namespace {

// Files at least this long are read front to back in one go: tell the kernel
// so that it reads ahead generously.
constexpr std::uint64_t kSequentialHint = 1u << 20;
// One read() call never asks for more than this (ssize_t on 32-bit systems).
constexpr std::size_t kMaxChunk = 1u << 30;

// The path without its trailing slashes ("/" stays "/"). lstat() of "link/"
// would follow the link, so a name is always looked at without them.
std::string WithoutTrailingSlashes(std::string_view path) {
  std::size_t n = path.size();
  while (n > 1 && path[n - 1] == '/') --n;
  return std::string(path.substr(0, n));
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder that holds the last component of `path`.
std::string ParentOf(std::string_view path) {
  const std::string name = WithoutTrailingSlashes(path);
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return name.substr(0, slash);
}

int NumberFor(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kErrPathNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EISDIR:
    case EROFS:
      return kErrPathAccess;
    case ENOSPC:
#if defined(EDQUOT)
    case EDQUOT:
#endif
      return kErrDiskFull;
    default:
      return kErrUnexpected;
  }
}

// Open failures: a missing file in an existing folder is "file not found",
// anything missing further up is "path not found".
int OpenErrorNumber(int err, std::string_view path) {
  if (err == ENOENT) return IsDirectory(ParentOf(path)) ? kErrFileNotFound : kErrPathNotFound;
  return NumberFor(err);
}

// What a stat() (following links) says, with a folder reached through a link
// told apart from a real one by lstat() of the name itself.
EntryKind KindOf(const struct stat& followed, std::string_view path) {
  if (S_ISREG(followed.st_mode)) return EntryKind::File;
  if (S_ISDIR(followed.st_mode)) {
    struct stat own;
    const std::string name = WithoutTrailingSlashes(path);
    if (::lstat(name.c_str(), &own) == 0 && S_ISLNK(own.st_mode)) return EntryKind::FolderLink;
    return EntryKind::Folder;
  }
  return EntryKind::Other;
}

bool Gone(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

class PosixListing : public DirListing {
 public:
  explicit PosixListing(DIR* dir) : dir_(dir) {}
  ~PosixListing() override { ::closedir(dir_); }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  bool Next(DirEntry& out) override {
    const struct dirent* e = ::readdir(dir_);
    if (e == nullptr) return false;
    out.name.assign(e->d_name);
    switch (e->d_type) {
      case DT_DIR:
        out.kind = EntryKind::Folder;
        break;
      case DT_REG:
        out.kind = EntryKind::File;
        break;
      case DT_LNK:
        out.kind = LinkKind(e->d_name);
        break;
      case DT_UNKNOWN:
        out.kind = UnknownKind(e->d_name);
        break;
      default:
        out.kind = EntryKind::Other;
        break;
    }
    return true;
  }

 private:
  // A link counts as what it leads to; a dangling one as Other.
  EntryKind LinkKind(const char* name) {
    struct stat st;
    if (::fstatat(::dirfd(dir_), name, &st, 0) != 0) return EntryKind::Other;
    if (S_ISDIR(st.st_mode)) return EntryKind::FolderLink;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
  }

  // Some file systems give no type in the entry: ask the entry itself.
  EntryKind UnknownKind(const char* name) {
    struct stat st;
    if (::fstatat(::dirfd(dir_), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::Other;
    if (S_ISLNK(st.st_mode)) return LinkKind(name);
    if (S_ISDIR(st.st_mode)) return EntryKind::Folder;
    if (S_ISREG(st.st_mode)) return EntryKind::File;
    return EntryKind::Other;
  }

  DIR* dir_;
};

class PosixFile : public FileHandle {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // The length as opened, taken once when the file was opened.
  std::uint64_t Length() override { return length_; }
  void SetLength(std::uint64_t n) { length_ = n; }

  std::size_t Read(void* buffer, std::size_t n) override {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
      const ssize_t r = ::read(fd_, p + done, std::min(n - done, kMaxChunk));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw FileError{NumberFor(errno)};
      }
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return done;
  }

 private:
  int fd_;
  std::uint64_t length_ = 0;
};

// Moves one name into the freedesktop.org trash. GIO renames the name itself
// (a link stays a link) and reports failure when no trash can take it.
bool Trash(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean ok = g_file_trash(file, nullptr, &error);
  if (error != nullptr) g_error_free(error);
  g_object_unref(file);
  return ok != FALSE;
}

}  // namespace

PosixFileSystem::~PosixFileSystem() { ForgetFolders(); }

void PosixFileSystem::ForgetFolders() {
  for (auto& slot : folders_) {
    if (slot.fd >= 0) ::close(slot.fd);
    slot = FolderSlot{};
  }
}

int PosixFileSystem::FolderOf(std::string_view path, std::string_view& leaf) {
  const std::size_t cut = path.rfind('/');
  if (cut == std::string_view::npos || cut + 1 >= path.size()) return -1;
  leaf = path.substr(cut + 1);
  if (leaf == "." || leaf == "..") return -1;
  const std::string_view folder = path.substr(0, cut + 1);
  FolderSlot* oldest = &folders_[0];
  for (auto& slot : folders_) {
    if (slot.fd >= 0 && slot.path == folder) {
      slot.used = ++clock_;
      return slot.fd;
    }
    if (slot.used < oldest->used) oldest = &slot;
  }
#ifdef O_PATH
  const int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int fd = ::open(CPath(folder), flags);
  if (fd < 0) return -1;  // the full path then gives the caller its own error
  if (oldest->fd >= 0) ::close(oldest->fd);
  oldest->path.assign(folder);
  oldest->fd = fd;
  oldest->used = ++clock_;
  return fd;
}

std::unique_ptr<DirListing> PosixFileSystem::List(std::string_view folder) {
  // The folders remembered for look-ups serve the files of one folder of the
  // walk at a time; a new listing starts them afresh, so that a folder
  // renamed or replaced meanwhile is never searched through an old handle
  // for long.
  ForgetFolders();
  const std::string path(folder);
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return nullptr;
  return std::make_unique<PosixListing>(dir);
}

const char* PosixFileSystem::CPath(std::string_view path) {
  path_.assign(path);
  return path_.c_str();
}

std::optional<EntryInfo> PosixFileSystem::Lookup(std::string_view path) {
  struct stat st;
  std::string_view leaf;
  const int at = FolderOf(path, leaf);
  const int r = at >= 0 ? ::fstatat(at, CPath(leaf), &st, 0) : ::stat(CPath(path), &st);
  if (r != 0) return std::nullopt;
  EntryInfo info;
  info.kind = KindOf(st, path);
  if (info.kind == EntryKind::File) info.size = static_cast<std::uint64_t>(st.st_size);
  return info;
}

std::unique_ptr<FileHandle> PosixFileSystem::Open(std::string_view path) {
  // Opened by its full path, never through a remembered folder handle: the
  // bytes compared must be those of the file whose identity is checked by
  // path before and after the comparison, also when a folder was replaced.
  const char* name = CPath(path);
  // O_NONBLOCK keeps a FIFO from blocking the open; on the regular file that
  // is all this ever returns it changes nothing, so it is left set.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  int fd;
  do {
    fd = ::open(name, flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw FileError{OpenErrorNumber(errno, path)};
  auto file = std::make_unique<PosixFile>(fd);

  struct stat st;
  if (::fstat(fd, &st) != 0) throw FileError{NumberFor(errno)};
  if (!S_ISREG(st.st_mode)) throw FileError{kErrPathAccess};
  file->SetLength(static_cast<std::uint64_t>(st.st_size));
  if (static_cast<std::uint64_t>(st.st_size) >= kSequentialHint) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return file;
}

std::optional<FileId> PosixFileSystem::Identity(std::string_view path) {
  const std::string full(path);
  struct stat st;
  if (::stat(full.c_str(), &st) != 0) return std::nullopt;
  FileId id;
  id.volume = static_cast<std::uint64_t>(st.st_dev);
  id.index = static_cast<std::uint64_t>(st.st_ino);
  id.kind = KindOf(st, path);
  id.size = id.kind == EntryKind::File ? static_cast<std::uint64_t>(st.st_size) : 0;
  id.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  struct stat own;
  const std::string bare = WithoutTrailingSlashes(path);
  id.is_link = ::lstat(bare.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
  return id;
}

bool PosixFileSystem::RemoveFile(std::string_view path, bool recycle) {
  // The name itself must not be a folder; a link is removed as the link, its
  // target stays. "name/" is looked at as written: for a link to a folder it
  // names the folder and is refused.
  const std::string full(path);
  struct stat st;
  if (::lstat(full.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (recycle) {
    // A file the trash cannot take stays where it is: never deleted instead.
    if (!Trash(full)) return false;
  } else if (::unlink(full.c_str()) != 0) {
    return false;
  }
  return Gone(full);
}

bool PosixFileSystem::RemoveEmptyFolder(std::string_view path) {
  const std::string name = WithoutTrailingSlashes(path);
  struct stat st;
  if (::lstat(name.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  ForgetFolders();
  return ::rmdir(name.c_str()) == 0;
}

}  // namespace tandrel::platform
