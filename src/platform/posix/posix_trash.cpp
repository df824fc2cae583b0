#include "platform/posix/posix_trash.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "platform/posix/posix_fd.h"
#include "text/text.h"

namespace tandrel::platform::posix {

namespace {

// A trash ready to take a file: its files/ and info/ folders, opened.
struct TrashFolders {
  UniqueFd files;
  UniqueFd info;
};

// Opens (making it first when missing) the folder `name` in `parent`. It must
// be a real folder, not a link, and, when `owned`, belong to this user: a
// folder someone else made in a shared place must not receive our files.
UniqueFd OwnFolder(int parent, const char* name, bool owned) {
  if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) return UniqueFd();
  UniqueFd fd(::openat(parent, name, WalkFolderFlags() | O_NOFOLLOW));
  if (!fd.valid()) return fd;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || (owned && st.st_uid != ::geteuid())) {
    return UniqueFd();
  }
  return fd;
}

std::optional<TrashFolders> TrashIn(int trash, bool owned) {
  TrashFolders t;
  t.files = OwnFolder(trash, "files", owned);
  t.info = OwnFolder(trash, "info", owned);
  if (!t.files.valid() || !t.info.valid()) return std::nullopt;
  return t;
}

// $XDG_DATA_HOME, or ~/.local/share when it is unset, empty or relative (the
// base directory rules say such a value is to be ignored).
std::string DataHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  std::string h;
  if (home != nullptr && home[0] == '/') {
    h = home;
  } else if (const struct passwd* pw = ::getpwuid(::geteuid()); pw != nullptr && pw->pw_dir) {
    h = pw->pw_dir;
  }
  if (h.empty()) return h;
  return h + "/.local/share";
}

// The device of `path`, or of the nearest folder above it that exists (the
// home trash is made on first use, where that folder is).
std::optional<dev_t> DeviceOf(std::string path) {
  for (;;) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return st.st_dev;
    if (errno != ENOENT) return std::nullopt;
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    path.resize(slash == 0 ? 1 : slash);
  }
}

// Makes `path` and the folders above it, as `mkdir -p` with mode 0700.
bool MakeFolders(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::size_t slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolders(path.substr(0, slash))) return false;
  return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

std::optional<TrashFolders> HomeTrash() {
  const std::string data = DataHome();
  if (data.empty() || !MakeFolders(data)) return std::nullopt;
  const UniqueFd data_fd(::open(data.c_str(), WalkFolderFlags()));
  if (!data_fd.valid()) return std::nullopt;
  const UniqueFd trash = OwnFolder(data_fd.get(), "Trash", false);
  if (!trash.valid()) return std::nullopt;
  return TrashIn(trash.get(), false);
}

struct MountKey {
  std::uint64_t mount = 0;  // mount id where the system tells it, else 0
  dev_t device = 0;
  ino_t inode = 0;
};

std::optional<MountKey> KeyOf(int fd) {
  MountKey k;
#if defined(STATX_MNT_ID)
  struct statx sx;
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &sx) == 0) {
    if ((sx.stx_mask & STATX_MNT_ID) != 0) k.mount = sx.stx_mnt_id;
  }
#endif
  struct stat st;
  if (::fstat(fd, &st) != 0) return std::nullopt;
  k.device = st.st_dev;
  k.inode = st.st_ino;
  return k;
}

// The top folder of the mount that holds `dirfd`, found by going up through
// ".." from the folder itself while the mount stays the same: no path is
// looked up, so the answer belongs to the folder that was verified.
UniqueFd TopOfMount(int dirfd) {
  UniqueFd at(::openat(dirfd, ".", WalkFolderFlags()));
  if (!at.valid()) return at;
  auto key = KeyOf(at.get());
  if (!key) return UniqueFd();
  for (int depth = 0; depth < 4096; ++depth) {
    UniqueFd up(::openat(at.get(), "..", WalkFolderFlags()));
    if (!up.valid()) return UniqueFd();
    const auto up_key = KeyOf(up.get());
    if (!up_key) return UniqueFd();
    const bool same_folder = up_key->device == key->device && up_key->inode == key->inode;
    if (same_folder || up_key->device != key->device || up_key->mount != key->mount) return at;
    at = std::move(up);
    key = up_key;
  }
  return UniqueFd();
}

std::optional<TrashFolders> VolumeTrash(int dirfd) {
  const UniqueFd top = TopOfMount(dirfd);
  if (!top.valid()) return std::nullopt;
  const std::string uid = std::to_string(::geteuid());
  // $topdir/.Trash, made by the administrator for all users: only when it is
  // a real folder with the sticky bit, so that no user can take another's.
  const UniqueFd shared(::openat(top.get(), ".Trash", WalkFolderFlags() | O_NOFOLLOW));
  struct stat st;
  if (shared.valid() && ::fstat(shared.get(), &st) == 0 && S_ISDIR(st.st_mode) &&
      (st.st_mode & S_ISVTX) != 0) {
    const UniqueFd mine = OwnFolder(shared.get(), uid.c_str(), true);
    if (mine.valid()) {
      if (auto t = TrashIn(mine.get(), true)) return t;
    }
  }
  const UniqueFd own = OwnFolder(top.get(), (".Trash-" + uid).c_str(), true);
  if (!own.valid()) return std::nullopt;
  return TrashIn(own.get(), true);
}

std::string Absolute(std::string_view path) {
  if (!path.empty() && path[0] == '/') return std::string(path);
  char* cwd = ::getcwd(nullptr, 0);
  std::string out = cwd != nullptr ? cwd : "";
  std::free(cwd);
  if (out.empty() || out.back() != '/') out += '/';
  while (path.substr(0, 2) == "./") path.remove_prefix(2);
  out += path;
  return out;
}

std::string InfoText(std::string_view original) {
  const time_t now = ::time(nullptr);
  struct tm local;
  ::localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + EscapeTrashPath(Absolute(original)) + "\nDeletionDate=" + date +
         "\n";
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

// The name a file takes in the trash: its own, shortened (at a character
// boundary) so that the .trashinfo name fits in a file name.
std::string TrashName(std::string_view shown) {
  constexpr std::size_t kMax = 200;
  return std::string(shown.substr(0, text::FittingPrefix(shown, kMax)));
}

enum class Into { Moved, Failed, OtherDevice };

// The info file first, made with O_EXCL so that it reserves the name, then
// the entry itself, renamed without replacing anything in files/.
Into MoveInto(const TrashFolders& t, int dirfd, const std::string& entry, std::string_view shown,
              std::string_view original) {
  const std::string base = TrashName(shown);
  const std::string text = InfoText(original);
  for (int n = 1; n < 10000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const std::string info = name + ".trashinfo";
    const UniqueFd fd(::openat(t.info.get(), info.c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return Into::Failed;
    }
    if (!WriteAll(fd.get(), text) || ::fsync(fd.get()) != 0) {
      ::unlinkat(t.info.get(), info.c_str(), 0);
      return Into::Failed;
    }
    if (RenameNoReplace(dirfd, entry.c_str(), t.files.get(), name.c_str()) == 0) return Into::Moved;
    const int err = errno;
    ::unlinkat(t.info.get(), info.c_str(), 0);
    if (err == EEXIST || err == ENOTEMPTY) continue;
    return err == EXDEV ? Into::OtherDevice : Into::Failed;
  }
  return Into::Failed;
}

}  // namespace

std::string EscapeTrashPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

TrashResult MoveToTrash(int dirfd, const std::string& entry, std::string_view shown_name,
                        dev_t device, std::string_view original) {
  // The home trash serves the file system that holds the home data folder;
  // every other file system has its trash at the top of its volume. A file
  // of the home file system behind another mount (a bind mount) cannot be
  // renamed into the home trash: the volume's own trash takes it then.
  const std::string data = DataHome();
  const auto home_device = data.empty() ? std::nullopt : DeviceOf(data);
  if (home_device && *home_device == device) {
    if (const auto home = HomeTrash()) {
      const Into r = MoveInto(*home, dirfd, entry, shown_name, original);
      if (r == Into::Moved) return TrashResult::Moved;
      if (r == Into::Failed) return TrashResult::Refused;
    } else {
      return TrashResult::Refused;
    }
  }
  const auto volume = VolumeTrash(dirfd);
  if (!volume) return TrashResult::Refused;
  return MoveInto(*volume, dirfd, entry, shown_name, original) == Into::Moved
             ? TrashResult::Moved
             : TrashResult::Refused;
}

}  // namespace tandrel::platform::posix
