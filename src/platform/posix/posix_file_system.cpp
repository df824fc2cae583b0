#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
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

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.volume = static_cast<std::uint64_t>(st.st_dev);
  s.index = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::uint64_t>(st.st_size);
  s.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.links = static_cast<std::uint32_t>(st.st_nlink);
  return s;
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

  void Rewind() override {
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw FileError{NumberFor(errno)};
  }
  std::optional<FileStamp> Stamp() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return StampOf(st);
  }
  std::int64_t StampTickNs() override { return 2'000'000'000; }
  WriteGuard Guard() const override { return WriteGuard::None; }
  bool GuardHeld() override { return false; }
  void ReleaseGuard() override {}
  std::optional<Metadata> ReadMetadata() override { return Metadata{}; }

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

std::unique_ptr<FileHandle> PosixFileSystem::OpenGuarded(std::string_view path) {
  return Open(path);
}

std::optional<FolderIdentity> PosixFileSystem::ResolveFolder(std::string_view path) {
  char* real = ::realpath(std::string(path).c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  FolderIdentity id;
  id.resolved = real;
  std::free(real);
  std::string at = id.resolved;
  for (;;) {
    struct stat st;
    if (::stat(at.c_str(), &st) != 0) return std::nullopt;
    if (id.chain.empty() && !S_ISDIR(st.st_mode)) return std::nullopt;
    id.chain.push_back(StampOf(st));
    if (at == "/") break;
    at = ParentOf(at);
  }
  if (id.resolved.back() != '/') id.resolved += '/';
  return id;
}

std::int64_t PosixFileSystem::NowNs() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void PosixFileSystem::Sleep(std::int64_t ns) {
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ns / 1000000000);
  ts.tv_nsec = static_cast<long>(ns % 1000000000);
  ::nanosleep(&ts, nullptr);
}

std::optional<bool> PosixFileSystem::SameFolderSeenTwice(std::string_view, std::string_view) {
  return std::nullopt;
}

DeleteOutcome PosixFileSystem::RemoveCompared(const CheckedFile& victim, const CheckedFile& kept,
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
