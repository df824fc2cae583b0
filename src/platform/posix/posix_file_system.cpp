#include "platform/posix/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/posix/posix_batch_reader.h"
#include "platform/posix/posix_fd.h"
#include "platform/posix/posix_storage.h"
#include "platform/posix/posix_trash.h"

namespace tandrel::platform {

using posix::ErrorText;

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

// A failure of a file operation, with the system's own message.
FileError Failure(int err) { return FileError{NumberFor(err), ErrorText(err)}; }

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

// A file moved aside to be deleted goes under ".tandrel-del-PID-HEX-NAME" in
// its own folder: the process that moved it, a random part, and the name it
// had, so that should the process end before the file is removed or put
// back, a later run can give the file its name again. (A name too long to
// be kept so goes without it, and stays under the private name.)
constexpr std::string_view kAsidePrefix = ".tandrel-del-";

struct AsideParts {
  long pid = 0;
  std::string_view name;  // empty when the name was not kept
};

std::optional<AsideParts> ParseAside(std::string_view n) {
  if (n.substr(0, kAsidePrefix.size()) != kAsidePrefix) return std::nullopt;
  n.remove_prefix(kAsidePrefix.size());
  AsideParts parts;
  std::size_t i = 0;
  for (; i < n.size() && n[i] >= '0' && n[i] <= '9' && i < 10; ++i) {
    parts.pid = parts.pid * 10 + (n[i] - '0');
  }
  if (i == 0 || i >= n.size() || n[i] != '-') return std::nullopt;
  n.remove_prefix(i + 1);
  constexpr std::size_t kHex = 16;
  if (n.size() < kHex) return std::nullopt;
  for (std::size_t k = 0; k < kHex; ++k) {
    if (std::string_view("0123456789abcdef").find(n[k]) == std::string_view::npos) {
      return std::nullopt;
    }
  }
  n.remove_prefix(kHex);
  if (n.empty()) return parts;
  if (n[0] != '-' || n.size() < 2 || n == "-." || n == "-..") return std::nullopt;
  parts.name = n.substr(1);
  return parts;
}

// Whether the process `pid` may still be at work on what it moved aside:
// this one, or any process the system says exists (a number in use again
// by another program is taken as alive: the file then waits for a later run).
bool RunAlive(long pid) {
  if (pid == static_cast<long>(::getpid())) return true;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

class PosixListing : public DirListing {
 public:
  struct Listed {
    std::string name;
    unsigned char type;
  };
  explicit PosixListing(DIR* dir) : dir_(dir) {}
  // The entries were read already (the folder searched first for files
  // moved aside): handed out from `listed`, their kinds asked of `dir`.
  PosixListing(DIR* dir, std::vector<Listed> listed)
      : dir_(dir), listed_(std::move(listed)), read_ahead_(true) {}
  ~PosixListing() override { ::closedir(dir_); }
  PosixListing(const PosixListing&) = delete;
  PosixListing& operator=(const PosixListing&) = delete;

  bool Next(DirEntry& out) override {
    unsigned char type;
    if (read_ahead_) {
      if (at_ >= listed_.size()) return false;
      out.name = std::move(listed_[at_].name);
      type = listed_[at_++].type;
    } else {
      const struct dirent* e = ::readdir(dir_);
      if (e == nullptr) return false;
      out.name.assign(e->d_name);
      type = e->d_type;
    }
    const char* name = out.name.c_str();
    switch (type) {
      case DT_DIR:
        out.kind = EntryKind::Folder;
        break;
      case DT_REG:
        out.kind = EntryKind::File;
        break;
      case DT_LNK:
        out.kind = LinkKind(name);
        break;
      case DT_UNKNOWN:
        out.kind = UnknownKind(name);
        break;
      default:
        out.kind = EntryKind::Other;
        break;
    }
    return true;
  }

  std::optional<FileStamp> Identity() override {
    struct stat st;
    if (::fstat(::dirfd(dir_), &st) != 0) return std::nullopt;
    return StampOf(st);
  }

 private:
  // A link to a folder is told apart, so that it can be walked when links
  // are followed; any other link (to a file, to nothing) is a link.
  EntryKind LinkKind(const char* name) {
    struct stat st;
    if (::fstatat(::dirfd(dir_), name, &st, 0) == 0 && S_ISDIR(st.st_mode))
      return EntryKind::FolderLink;
    return EntryKind::Link;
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
  std::vector<Listed> listed_;
  std::size_t at_ = 0;
  bool read_ahead_ = false;
};

// How coarse the time stamps of a file system are, by its type (statfs
// f_type). File systems that keep nanoseconds take their times from the
// kernel's coarse clock, which moves once per timer tick: 10 ms is a tick at
// the slowest timer rate a kernel is built with (100 Hz), so it is an upper
// bound without measuring anything. Network and FUSE file systems get their
// times from somewhere else, and an unknown type may be anything: 2 s, the
// coarsest stamps there are (FAT).
std::int64_t TickForType(std::uint64_t type) {
  constexpr std::int64_t kCoarseClock = 10'000'000;
  constexpr std::int64_t kTwoSeconds = 2'000'000'000;
  switch (type) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x2FC12FC1:  // zfs
    case 0xCA451A4E:  // bcachefs
    case 0x52654973:  // reiserfs
    case 0x3153464A:  // jfs
    case 0x3434:      // nilfs
    case 0x7366746E:  // ntfs3 (100 ns on disk, the coarse clock on Linux)
    case 0x5346544E:  // ntfs
      return kCoarseClock;
    case 0x2011BAB0:  // exfat: 10 ms
      return 10'000'000;
    case 0x482B:  // hfs+: whole seconds
      return 1'000'000'000;
    case 0x4D44:  // vfat, msdos: 2 s
    default:      // nfs, cifs, smb2, fuse, overlay (times of another file system), unknown
      return kTwoSeconds;
  }
}

// A read lease is broken with a signal to its holder, SIGIO unless F_SETSIG
// chose another, and SIGIO's default action ends the process. The port does
// not rely on the signal (it asks F_GETLEASE instead), so it is ignored: once
// for the whole process, before the first lease, and only when nobody has
// installed a handler of their own. SIGIO is kept rather than moved to
// another signal with F_SETSIG, because any signal so chosen would end the
// process the same way unless it too were ignored.
void IgnoreLeaseBreakSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old;
    if (::sigaction(SIGIO, nullptr, &old) != 0) return;
    if ((old.sa_flags & SA_SIGINFO) != 0 || old.sa_handler != SIG_DFL) return;
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGIO, &ignore, nullptr);
  });
}

class PosixFile : public FileHandle {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  // Closing the descriptor also gives up a lease it holds.
  ~PosixFile() override { ::close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  // The length as opened, taken once when the file was opened.
  std::uint64_t Length() override { return length_; }
  void SetLength(std::uint64_t n) { length_ = n; }

  // On a view the pages read before may be the view's memory of the file,
  // not the file: they are dropped, so that the next read asks the file
  // system behind the view again (a FUSE daemon, a server).
  void Rewind() override {
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw Failure(errno);
    if (OnView()) DropCachedPages();
  }
  void DropCachedPages() { ::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED); }
  bool OnView() override {
    if (!typed_) {
      struct statfs sf;
      view_ =
          ::fstatfs(fd_, &sf) != 0 || !LocalFileSystemType(static_cast<std::uint64_t>(sf.f_type));
      typed_ = true;
    }
    return view_;
  }
  int fd() const { return fd_; }
  std::optional<FileStamp> Stamp() override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return StampOf(st);
  }
  std::int64_t StampTickNs() override {
    if (tick_ == 0) {
      struct statfs sf;
      tick_ = ::fstatfs(fd_, &sf) == 0 ? TickForType(static_cast<std::uint64_t>(sf.f_type))
                                       : TickForType(0);
    }
    return tick_;
  }

  // Asks for a read lease: the kernel grants it only while no one has the
  // file open for writing or mapped writable (EAGAIN otherwise), and from
  // then on any open for writing, or truncation, first breaks it.
  void TakeLease() {
    IgnoreLeaseBreakSignal();
    if (::fcntl(fd_, F_SETLEASE, F_RDLCK) == 0) {
      guard_ = WriteGuard::Lease;
      leased_ = true;
    } else if (errno == EAGAIN) {
      guard_ = WriteGuard::InUse;
    } else {
      // EINVAL: the file system grants no leases (procfs, many network and
      // FUSE file systems); EACCES, EPERM: neither the owner nor CAP_LEASE.
      guard_ = WriteGuard::None;
    }
  }
  WriteGuard Guard() const override { return guard_; }
  // A lease whose break has begun reads F_UNLCK at once, though the kernel
  // keeps it until we let go or the break time runs out.
  bool GuardHeld() override { return leased_ && ::fcntl(fd_, F_GETLEASE) == F_RDLCK; }
  void ReleaseGuard() override {
    if (!leased_) return;
    leased_ = false;
    ::fcntl(fd_, F_SETLEASE, F_UNLCK);
  }

  // Only the user.* attributes are the file's own metadata, the kind a copy
  // must carry along. security.* are labels and capabilities that the system
  // sets by its policy for each place, trusted.* belong to privileged
  // services, and system.* (access control lists) are permissions, which
  // are no more compared than the mode bits are.
  std::optional<Metadata> ReadMetadata() override {
    std::vector<char> names;
    for (;;) {
      const ssize_t want = ::flistxattr(fd_, nullptr, 0);
      if (want < 0) return NoAttributes(errno);
      if (want == 0) return Metadata{};
      names.resize(static_cast<std::size_t>(want));
      const ssize_t got = ::flistxattr(fd_, names.data(), names.size());
      if (got >= 0) {
        names.resize(static_cast<std::size_t>(got));
        break;
      }
      if (errno != ERANGE) return NoAttributes(errno);  // ERANGE: it grew meanwhile
    }
    Metadata out;
    for (std::size_t at = 0; at < names.size();) {
      const char* name = names.data() + at;
      const std::size_t len = ::strnlen(name, names.size() - at);
      at += len + 1;
      if (std::string_view(name, len).substr(0, 5) != "user.") continue;
      std::string value;
      const int err = ReadValue(name, value);
      if (err == ENODATA) continue;  // removed since the list was read
      if (err != 0) return std::nullopt;
      out.emplace_back(std::string(name, len), std::move(value));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::size_t Read(void* buffer, std::size_t n) override { return ReadUpTo(buffer, n, false); }
  std::size_t ReadAhead(void* buffer, std::size_t n) override { return ReadUpTo(buffer, n, true); }
  // pread(2) keeps no position of its own, so threads sharing the
  // descriptor never disturb each other or the position of Read.
  std::size_t ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
      const ssize_t r =
          ::pread(fd_, p + done, std::min(n - done, kMaxChunk), static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        throw Failure(errno);
      }
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return done;
  }

 private:
  // A failed read(2) does not move the position, so the bytes before a
  // failure may be handed back with the position at the failing byte.
  std::size_t ReadUpTo(void* buffer, std::size_t n, bool keep_bytes_before_failure) {
    auto* p = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
      const ssize_t r = ::read(fd_, p + done, std::min(n - done, kMaxChunk));
      if (r < 0) {
        if (errno == EINTR) continue;
        if (keep_bytes_before_failure && done > 0) break;
        throw Failure(errno);
      }
      if (r == 0) break;
      done += static_cast<std::size_t>(r);
    }
    return done;
  }

  // One attribute's value; 0 or the error number.
  int ReadValue(const char* name, std::string& value) {
    for (;;) {
      const ssize_t want = ::fgetxattr(fd_, name, nullptr, 0);
      if (want < 0) return errno;
      value.resize(static_cast<std::size_t>(want));
      if (want == 0) return 0;
      const ssize_t got = ::fgetxattr(fd_, name, value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        return 0;
      }
      if (errno != ERANGE) return errno;  // ERANGE: it grew meanwhile
    }
  }

  static std::optional<Metadata> NoAttributes(int err) {
    if (err == ENOTSUP) return Metadata{};  // the file system keeps none
    return std::nullopt;
  }

  int fd_;
  std::uint64_t length_ = 0;
  std::int64_t tick_ = 0;
  bool typed_ = false, view_ = true;
  WriteGuard guard_ = WriteGuard::None;
  bool leased_ = false;
};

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
  std::unique_ptr<DirListing> out;
  SearchOnce(folder, [&] {
    // Read in full first, so that what lies aside is back under its name
    // before any entry is handed out. Files moved aside are not listed:
    // those of a run still going are its own. (One whose name could not be
    // kept in its private name is listed as it stands: nothing can give it
    // back, and it must not go unseen.)
    std::vector<PosixListing::Listed> listed;
    std::vector<std::string> aside;
    while (const struct dirent* e = ::readdir(dir)) {
      if (const auto parts = ParseAside(e->d_name); parts && !parts->name.empty()) {
        aside.emplace_back(e->d_name);
      } else {
        listed.push_back({e->d_name, e->d_type});
      }
    }
    std::vector<std::string> back = GiveBackAmong(::dirfd(dir), folder, aside);
    const bool any = !back.empty();
    for (std::string& name : back) listed.push_back({std::move(name), DT_UNKNOWN});
    out = std::make_unique<PosixListing>(dir, std::move(listed));
    return any;
  });
  if (!out) out = std::make_unique<PosixListing>(dir);
  return out;
}

struct PosixFileSystem::SetAsideSearch {
  std::mutex mutex;
  std::vector<std::string> roots;
  // Each folder searched, and whether anything was given back in it.
  std::unordered_map<std::string, bool> searched;
  std::vector<SetAsideFile> found;
};

void PosixFileSystem::GiveBackSetAside(std::vector<std::string> roots) {
  set_aside_ = std::make_shared<SetAsideSearch>();
  set_aside_->roots = std::move(roots);
}

std::vector<SetAsideFile> PosixFileSystem::TakeSetAside() {
  if (!set_aside_) return {};
  std::lock_guard lock(set_aside_->mutex);
  return std::exchange(set_aside_->found, {});
}

template <typename Search>
bool PosixFileSystem::SearchOnce(std::string_view folder, Search search) {
  if (!set_aside_) return false;
  // Held while the folder is searched: another thread's look-up in it waits
  // until what lay aside is back, and learns whether anything came back.
  std::lock_guard lock(set_aside_->mutex);
  const bool under = std::any_of(set_aside_->roots.begin(), set_aside_->roots.end(),
                                 [&](const std::string& r) { return folder.starts_with(r); });
  if (!under) return false;
  const auto [at, first] = set_aside_->searched.try_emplace(std::string(folder), false);
  if (first) at->second = search();
  return at->second;
}

std::vector<std::string> PosixFileSystem::GiveBackAmong(int dirfd, std::string_view folder,
                                                        const std::vector<std::string>& names) {
  std::vector<std::string> back;
  for (const std::string& aside : names) {
    const auto parts = ParseAside(aside);
    if (!parts || parts->name.empty() || RunAlive(parts->pid)) continue;
    const std::string name(parts->name);
    SetAsideFile f;
    f.path.assign(folder);
    f.path += name;
    f.aside.assign(folder);
    f.aside += aside;
    if (posix::RenameNoReplace(dirfd, aside.c_str(), dirfd, name.c_str()) == 0) {
      f.restored = true;
      back.push_back(name);
    } else if (errno != EEXIST) {
      continue;  // gone meanwhile: someone else gave it back
    }
    set_aside_->found.push_back(std::move(f));
  }
  return back;
}

bool PosixFileSystem::GiveBackBeside(int at, std::string_view path, std::string_view leaf) {
  const std::string_view folder = path.substr(0, path.size() - leaf.size());
  return SearchOnce(folder, [&] {
    const int fd = ::openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return false;
    }
    std::vector<std::string> aside;
    while (const struct dirent* e = ::readdir(dir)) {
      if (ParseAside(e->d_name)) aside.emplace_back(e->d_name);
    }
    ::closedir(dir);
    return !GiveBackAmong(at, folder, aside).empty();
  });
}

const char* PosixFileSystem::CPath(std::string_view path) {
  path_.assign(path);
  return path_.c_str();
}

namespace {

// A failed look-up: "not there" (no such name, or something on the way that
// is no folder) is nullopt; anything else is a look-up that could not be made.
std::optional<EntryInfo> LookupFailure(int err) {
  if (err == ENOENT || err == ENOTDIR) return std::nullopt;
  EntryInfo info;
  info.kind = EntryKind::Unreadable;
  info.error = ErrorText(err);
  return info;
}

// What a stat() of a name that is not a link says, special files included.
EntryInfo InfoOf(const struct stat& st) {
  EntryInfo info;
  if (S_ISREG(st.st_mode)) {
    info.size = static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = EntryKind::Folder;
  } else {
    info.kind = EntryKind::Other;
    info.special = static_cast<std::uint32_t>(st.st_mode & S_IFMT);
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
      info.device = static_cast<std::uint64_t>(st.st_rdev);
  }
  return info;
}

// The link `leaf` in `at` (or the full path when `at` is -1) as itself.
std::optional<EntryInfo> LinkInfo(int at, const char* name) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = at >= 0 ? ::readlinkat(at, name, text.data(), text.size())
                              : ::readlink(name, text.data(), text.size());
    if (n < 0) return LookupFailure(errno);
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      break;
    }
    text.resize(text.size() * 2);
  }
  EntryInfo info;
  info.kind = EntryKind::Link;
  info.link = std::move(text);
  return info;
}

}  // namespace

std::optional<EntryInfo> PosixFileSystem::LookUp(std::string_view path, bool follow) {
  struct stat st;
  std::string_view leaf;
  // A name with a slash after it names a folder: lstat() of "link/" follows
  // the link, as it should.
  if (path.size() > 1 && path.back() == '/') {
    if (::stat(CPath(path), &st) != 0) return LookupFailure(errno);
    EntryInfo info = InfoOf(st);
    if (info.kind == EntryKind::Folder) info.kind = KindOf(st, path);
    return info;
  }
  const int at = FolderOf(path, leaf);
  const char* name = at >= 0 ? CPath(leaf) : CPath(path);
  const int dir = at >= 0 ? at : AT_FDCWD;
  const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
  int err = ::fstatat(dir, name, &st, flags) == 0 ? 0 : errno;
  // Nothing there: it may lie aside, left by a run that ended halfway. (The
  // giving back may use the path buffer that `name` points into.)
  if (err == ENOENT && at >= 0 && GiveBackBeside(at, path, leaf)) {
    name = CPath(leaf);
    err = ::fstatat(dir, name, &st, flags) == 0 ? 0 : errno;
  }
  if (err != 0) {
    // Followed: a link that leads nowhere, or round in a loop, is a link.
    if (follow && (err == ENOENT || err == ELOOP) &&
        ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return LinkInfo(at, name);
    }
    return LookupFailure(err);
  }
  if (S_ISLNK(st.st_mode)) return LinkInfo(at, name);
  EntryInfo info = InfoOf(st);
  if (follow && info.kind == EntryKind::Folder) info.kind = KindOf(st, path);
  return info;
}

std::optional<EntryInfo> PosixFileSystem::Lookup(std::string_view path) {
  return LookUp(path, false);
}

std::optional<EntryInfo> PosixFileSystem::LookupFollowing(std::string_view path) {
  return LookUp(path, true);
}

namespace {

// Opens a regular file for reading and measures it. O_NONBLOCK keeps a FIFO
// from blocking the open; on the regular file that is all this ever returns
// it changes nothing, so it is left set. With `no_access_time` the check
// leaves the file's access time as it was where that is allowed (the owner,
// or CAP_FOWNER; others get EPERM and open without it).
std::unique_ptr<PosixFile> OpenRegular(const char* name, std::string_view path,
                                       bool no_access_time) {
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (no_access_time ? O_NOATIME : 0);
  int fd;
  for (;;) {
    fd = ::open(name, flags);
    if (fd >= 0) break;
    if (errno == EINTR) continue;
    if (errno == EPERM && (flags & O_NOATIME) != 0) {
      flags &= ~O_NOATIME;
      continue;
    }
    const int err = errno;
    throw FileError{OpenErrorNumber(err, path), ErrorText(err)};
  }
  auto file = std::make_unique<PosixFile>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) throw Failure(errno);
  if (!S_ISREG(st.st_mode)) throw FileError{kErrPathAccess, "not a regular file"};
  file->SetLength(static_cast<std::uint64_t>(st.st_size));
  if (static_cast<std::uint64_t>(st.st_size) >= kSequentialHint) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  return file;
}

}  // namespace

std::unique_ptr<FileHandle> PosixFileSystem::Open(std::string_view path) {
  return OpenRegular(CPath(path), path, /*no_access_time=*/false);
}

// The name is opened in its folder's remembered descriptor. What the bytes
// read belong to is told by the handle alone: a deletion checks, folder by
// folder from its root, that the entry is the handle's file, so a folder
// replaced since it was remembered can only make the pair be refused.
OpenedFile PosixFileSystem::OpenIfFile(std::string_view path, bool guarded, bool listed_as_file) {
  std::string_view leaf;
  const int at = FolderOf(path, leaf);
  const int dir = at >= 0 ? at : AT_FDCWD;
  const char* name = at >= 0 ? CPath(leaf) : CPath(path);
  // O_NOFOLLOW: a link at the name fails (ELOOP) rather than lead elsewhere.
  int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW | (guarded ? O_NOATIME : 0);
  bool looked_aside = false;
  int fd;
  for (;;) {
    // A name nobody listed is looked at before it is opened: only a regular
    // file is, never a device or a pipe (see the port's comment).
    struct stat seen;
    if (!listed_as_file && ::fstatat(dir, name, &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(seen.st_mode)) {
      return {};
    }
    fd = ::openat(dir, name, flags);
    if (fd >= 0) break;
    const int err = errno;
    if (err == EINTR) continue;
    if (err == EPERM && (flags & O_NOATIME) != 0) {
      flags &= ~O_NOATIME;
      continue;
    }
    // Nothing there: it may lie aside, left by a run that ended halfway, as
    // a look-up would find. (The giving back may use the path buffer.)
    if (err == ENOENT && at >= 0 && !looked_aside) {
      looked_aside = true;
      if (GiveBackBeside(at, path, leaf)) {
        name = CPath(leaf);
        continue;
      }
    }
    OpenedFile out;
    if (err == ENOENT || err == ENOTDIR) out.found = OpenedFile::Found::Nothing;
    return out;
  }
  auto file = std::make_unique<PosixFile>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  file->SetLength(static_cast<std::uint64_t>(st.st_size));
  if (static_cast<std::uint64_t>(st.st_size) >= kSequentialHint) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  if (guarded) file->TakeLease();
  OpenedFile out;
  out.found = OpenedFile::Found::File;
  out.handle = std::move(file);
  return out;
}

std::unique_ptr<FileHandle> PosixFileSystem::OpenGuarded(std::string_view path) {
  auto file = OpenRegular(CPath(path), path, /*no_access_time=*/true);
  file->TakeLease();
  return file;
}

std::unique_ptr<BatchReader> PosixFileSystem::NewBatchReader() { return NewRingReader(); }

std::optional<StorageInfo> PosixFileSystem::Storage(std::string_view folder) {
  return StorageOfFolder(folder, "/sys");
}

std::optional<FolderIdentity> PosixFileSystem::ResolveFolder(std::string_view path) {
  char* real = ::realpath(std::string(path).c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  FolderIdentity id;
  id.resolved = real;
  std::free(real);
  // Each folder of the resolved path, up to "/": the chain goes on across
  // mount points, so that a folder mounted a second time elsewhere (a bind
  // mount shows the same device and inode) is seen inside both places.
  std::string at = id.resolved;
  for (;;) {
    struct stat st;
    if (::stat(at.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    id.chain.push_back(StampOf(st));
    if (at == "/") break;
    at = ParentOf(at);
  }
  if (id.resolved.back() != '/') id.resolved += '/';
  return id;
}

std::int64_t PosixFileSystem::NowNs() {
  // File times are taken from the realtime clock (its coarse variant).
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void PosixFileSystem::Sleep(std::int64_t ns) {
  if (ns <= 0) return;
  struct timespec left;
  left.tv_sec = static_cast<time_t>(ns / 1000000000);
  left.tv_nsec = static_cast<long>(ns % 1000000000);
  while (::clock_nanosleep(CLOCK_REALTIME, 0, &left, &left) == EINTR) {
  }
}

namespace {

using posix::RandomHex;
using posix::RenameNoReplace;
using posix::UniqueFd;
using posix::WalkFolderFlags;

// A hidden name no one else uses, for a probe file or a file moved aside.
std::string PrivateName(const char* what) {
  return std::string(".tandrel-") + what + "-" + std::to_string(::getpid()) + "-" + RandomHex();
}

// The name a file moved aside goes under: private, and with its own name in
// it where that fits, so that it can be given back.
std::string AsideName(const std::string& name) {
  std::string aside = PrivateName("del");
  if (aside.size() + 1 + name.size() <= NAME_MAX) aside += "-" + name;
  return aside;
}

bool SameFile(const struct stat& st, const FileStamp& s) {
  return static_cast<std::uint64_t>(st.st_dev) == s.volume &&
         static_cast<std::uint64_t>(st.st_ino) == s.index;
}

DeleteOutcome Refused(DeleteReason reason, std::string detail = {}) {
  DeleteOutcome out;
  out.reason = reason;
  out.detail = std::move(detail);
  return out;
}

DeleteOutcome SystemRefused(int err) { return Refused(DeleteReason::SystemError, ErrorText(err)); }

// The folder that holds a checked file, reached from its root one folder at
// a time without following any link, and the file's name in it.
struct Chain {
  UniqueFd folder;
  std::string name;
  DeleteOutcome failure;  // reason None when the chain was opened
};

// What a name that could not be opened as a folder is: a link on the way,
// or something that is not what the walk saw there.
DeleteOutcome FolderFailure(int dirfd, const std::string& name, int err) {
  struct stat st;
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return Refused(DeleteReason::LinkInPath);
  }
  if (err == ENOENT || err == ENOTDIR || err == ELOOP) return Refused(DeleteReason::Changed);
  return SystemRefused(err);
}

Chain OpenChain(const CheckedFile& f) {
  Chain c;
  std::string_view root = f.root;
  std::string_view rel = f.path;
  if (rel.substr(0, root.size()) != root) {
    c.failure = Refused(DeleteReason::Changed);
    return c;
  }
  rel.remove_prefix(root.size());
  // The root may lie behind links the user chose (a home folder on another
  // disk); it must be the folder resolved at the start of the run.
  c.folder = UniqueFd(::open(std::string(root).c_str(), WalkFolderFlags()));
  if (!c.folder.valid()) {
    c.failure =
        errno == ENOENT || errno == ENOTDIR ? Refused(DeleteReason::Changed) : SystemRefused(errno);
    return c;
  }
  if (f.root_identity != nullptr) {
    struct stat st;
    if (::fstat(c.folder.get(), &st) != 0) {
      c.failure = SystemRefused(errno);
      return c;
    }
    if (!SameFile(st, *f.root_identity)) {
      c.failure = Refused(DeleteReason::LinkInPath);
      return c;
    }
  }
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at <= rel.size()) {
    std::size_t slash = rel.find('/', at);
    if (slash == std::string_view::npos) slash = rel.size();
    const std::string_view part = rel.substr(at, slash - at);
    if (part == "..") {  // would lead out of the tree
      c.failure = Refused(DeleteReason::LinkInPath);
      return c;
    }
    if (!part.empty() && part != ".") parts.emplace_back(part);
    at = slash + 1;
  }
  if (parts.empty()) {
    c.failure = Refused(DeleteReason::Changed);
    return c;
  }
  c.name = std::move(parts.back());
  parts.pop_back();
  for (const std::string& part : parts) {
    UniqueFd next(::openat(c.folder.get(), part.c_str(), WalkFolderFlags() | O_NOFOLLOW));
    if (!next.valid()) {
      c.failure = FolderFailure(c.folder.get(), part, errno);
      return c;
    }
    c.folder = std::move(next);
  }
  return c;
}

// What the entry `name` in `dirfd` is, as a reason not to delete; None when
// it is a regular file with the identity of `want`.
DeleteReason EntryMismatch(int dirfd, const std::string& name, const FileStamp& want,
                           struct stat& st, int& err) {
  err = 0;
  if (::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    err = errno;
    return DeleteReason::Changed;
  }
  if (S_ISLNK(st.st_mode)) return DeleteReason::LinkInPath;
  if (!S_ISREG(st.st_mode) || !SameFile(st, want)) return DeleteReason::Changed;
  return DeleteReason::None;
}

}  // namespace

std::optional<bool> PosixFileSystem::SameFolderSeenTwice(std::string_view root,
                                                         std::string_view other_root) {
  const UniqueFd here(::open(std::string(root).c_str(), WalkFolderFlags()));
  if (!here.valid()) return std::nullopt;
  const UniqueFd there(::open(std::string(other_root).c_str(), WalkFolderFlags()));
  // An other root that cannot be opened holds no file that could be compared,
  // so none can be deleted for it: it is no second view that matters.
  if (!there.valid()) return false;
  // A name never used before cannot be in any cache of a view: a network or
  // FUSE file system must ask where the files really are.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string name = PrivateName("probe");
    const UniqueFd probe(::openat(here.get(), name.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!probe.valid()) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    struct stat st;
    // Anything but a clear "not there" is taken as a second view, so that
    // nothing is deleted on a guess.
    const bool seen =
        ::fstatat(there.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
    ::unlinkat(here.get(), name.c_str(), 0);
    return seen;
  }
  return std::nullopt;
}

namespace {

std::function<void(RemoveStep, std::string_view)>& StepHook() {
  static std::function<void(RemoveStep, std::string_view)> hook;
  return hook;
}

void Reached(RemoveStep step, std::string_view victim) {
  if (const auto& hook = StepHook()) hook(step, victim);
}

bool Guarded(FileHandle& h) {
  return h.Guard() == WriteGuard::Lease || h.Guard() == WriteGuard::ShareLock;
}

// Whether the kept copy, opened again by its name in `dirfd` (a real open,
// which a view must take to where the file is, not a look-up it may answer
// from a listing it keeps), holds the bytes of the victim's handle. Both
// files' cached pages are dropped first, so that neither read is served
// from what a view remembers. None when it does.
DeleteReason KeptReadAfresh(int dirfd, const std::string& name, const FileStamp& keep,
                            FileHandle& victim, std::uint64_t length) {
  const int fd =
      ::openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) return DeleteReason::LinkInPath;
    return errno == ENOENT ? DeleteReason::Alias : DeleteReason::Changed;
  }
  PosixFile fresh(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !SameFile(st, keep) ||
      static_cast<std::uint64_t>(st.st_size) != length) {
    return DeleteReason::Changed;
  }
  fresh.DropCachedPages();
  if (auto* own = dynamic_cast<PosixFile*>(&victim)) own->DropCachedPages();
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length + 1));
  std::vector<unsigned char> a(piece), b(piece);
  try {
    // One byte past the length: neither may hold more than was compared.
    for (std::uint64_t at = 0; at <= length;) {
      const std::size_t got_a = victim.ReadAt(at, a.data(), piece);
      const std::size_t got_b = fresh.ReadAt(at, b.data(), piece);
      if (got_a != got_b || std::memcmp(a.data(), b.data(), got_a) != 0) {
        return DeleteReason::Changed;
      }
      if (got_a < piece) return at + got_a == length ? DeleteReason::None : DeleteReason::Changed;
      at += got_a;
    }
  } catch (const FileError&) {
    return DeleteReason::Changed;
  }
  return DeleteReason::Changed;
}

}  // namespace

void SetRemoveStepHook(std::function<void(RemoveStep, std::string_view)> hook) {
  StepHook() = std::move(hook);
}

DeleteOutcome PosixFileSystem::RemoveCompared(const CheckedFile& victim, const CheckedFile& kept,
                                              bool recycle) {
  if (victim.handle == nullptr || kept.handle == nullptr) return Refused(DeleteReason::Changed);
  const auto want = victim.handle->Stamp();
  const auto keep = kept.handle->Stamp();
  if (!want || !keep) return Refused(DeleteReason::Changed);
  if (want->SameFile(*keep)) return Refused(DeleteReason::SameFile);

  Chain v = OpenChain(victim);
  if (v.failure.reason != DeleteReason::None) return v.failure;
  const int dir = v.folder.get();
  struct stat st;
  int err = 0;
  if (const DeleteReason r = EntryMismatch(dir, v.name, *want, st, err); r != DeleteReason::None) {
    return err != 0 && err != ENOENT ? SystemRefused(err) : Refused(r);
  }

  // Moved aside within its own folder: from here on the name that is
  // checked and removed is one that only this call knows.
  Reached(RemoveStep::BeforeMoveAside, victim.path);
  std::string aside;
  for (int attempt = 0;; ++attempt) {
    aside = AsideName(v.name);
    if (RenameNoReplace(dir, v.name.c_str(), dir, aside.c_str()) == 0) break;
    if (errno == EEXIST && attempt < 8) continue;
    return errno == ENOENT ? Refused(DeleteReason::Changed) : SystemRefused(errno);
  }
  // Puts the file back under its own name and says why it stays.
  auto back = [&](DeleteOutcome why) {
    if (RenameNoReplace(dir, aside.c_str(), dir, v.name.c_str()) != 0) {
      // Someone made a new file at the name meanwhile: that one is not
      // ours to replace, so the compared file stays under the other name.
      return Refused(DeleteReason::SystemError,
                     "could not be put back (" + ErrorText(errno) + "); it is kept as " + aside);
    }
    return why;
  };

  // The rename took whatever stood at the name at that moment.
  if (const DeleteReason r = EntryMismatch(dir, aside, *want, st, err); r != DeleteReason::None) {
    return back(Refused(r));
  }
  Reached(RemoveStep::AfterMoveAside, victim.path);

  // The kept copy, looked up afresh from its own root. When the two roots
  // are two views of one folder, the name just made shows up on the kept
  // side as well (a fresh name, so no cached entry of a FUSE or overlay view
  // can hide it), and the kept name vanished with the move.
  Chain k = OpenChain(kept);
  if (k.failure.reason != DeleteReason::None) return back(k.failure);
  struct stat ks;
  if (::fstatat(k.folder.get(), aside.c_str(), &ks, AT_SYMLINK_NOFOLLOW) == 0) {
    return back(Refused(DeleteReason::Alias));
  }
  if (errno != ENOENT) return back(SystemRefused(errno));
  if (::fstatat(k.folder.get(), k.name.c_str(), &ks, AT_SYMLINK_NOFOLLOW) != 0) {
    return back(errno == ENOENT ? Refused(DeleteReason::Alias) : SystemRefused(errno));
  }
  if (S_ISLNK(ks.st_mode)) return back(Refused(DeleteReason::LinkInPath));
  if (!S_ISREG(ks.st_mode) || !SameFile(ks, *keep) ||
      static_cast<std::uint64_t>(ks.st_size) != keep->size) {
    return back(Refused(DeleteReason::Changed));
  }

  // A view may have answered all of the above from its own memory: the kept
  // name from a listing it keeps for minutes, the stamps and sizes it
  // cached, the bytes from pages it read before. Only a real open of the
  // kept copy, read to the end, shows that its bytes stand there now.
  if (kept.view) {
    if (const DeleteReason r =
            KeptReadAfresh(k.folder.get(), k.name, *keep, *victim.handle, want->size);
        r != DeleteReason::None) {
      return back(Refused(r));
    }
  }

  // The guards asked again, now that nothing but the removal is left: a run
  // stopped after its decision for longer than the system keeps a lease
  // for a waiting writer finds it gone, and the writer's bytes in. A lease
  // still held says no writer opened the file since; without one (or on a
  // view, whose leases see little) the stamps tell. The move aside set the
  // victim's change time: its contents' stamps tell there.
  const bool on_view = victim.view || kept.view;
  for (const CheckedFile* f : {&victim, &kept}) {
    const bool guarded = Guarded(*f->handle);
    if (guarded && !f->handle->GuardHeld()) return back(Refused(DeleteReason::InUse));
    if (guarded && !on_view) continue;
    const FileStamp& first = f == &victim ? *want : *keep;
    const FileStamp& was = f->compared != nullptr ? *f->compared : first;
    const auto now = f->handle->Stamp();
    const bool same = now && now->SameFile(was) && now->size == was.size &&
                      now->mtime_ns == was.mtime_ns && now->links == was.links &&
                      (f == &victim || now->ctime_ns == was.ctime_ns);
    if (!same) return back(Refused(DeleteReason::Changed));
  }

  if (recycle) {
    // Never deleted instead: a file no trash takes goes back.
    // The trash records where the file was as the kernel found it: a path
    // spelled with ".." after a link, shortened as text, would name another
    // place to put it back to.
    std::string where(victim.path);
    {
      std::array<char, 4096> buf{};
      const std::string fd_link = "/proc/self/fd/" + std::to_string(dir);
      const ssize_t n = ::readlink(fd_link.c_str(), buf.data(), buf.size() - 1);
      if (n > 0 && buf[0] == '/') {
        where.assign(buf.data(), static_cast<std::size_t>(n));
        if (where.back() != '/') where += '/';
        where += v.name;
      }
    }
    if (posix::MoveToTrash(dir, aside, v.name, st.st_dev, where) != posix::TrashResult::Moved) {
      return back(Refused(DeleteReason::TrashRefused));
    }
  } else if (::unlinkat(dir, aside.c_str(), 0) != 0) {
    return back(SystemRefused(errno));
  }
  DeleteOutcome out;
  out.removed = ::fstatat(dir, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
  if (!out.removed) out = back(Refused(DeleteReason::SystemError, "still there after removal"));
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

bool PosixFileSystem::RemoveEmptyFolderBelow(std::string_view root, std::string_view path) {
  CheckedFile folder;
  folder.root = root;
  folder.path = path;
  while (folder.path.size() > root.size() && folder.path.back() == '/')
    folder.path.remove_suffix(1);
  Chain c = OpenChain(folder);
  if (c.failure.reason != DeleteReason::None) return false;
  struct stat st;
  if (::fstatat(c.folder.get(), c.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISDIR(st.st_mode)) {
    return false;
  }
  ForgetFolders();
  return ::unlinkat(c.folder.get(), c.name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace tandrel::platform
