// Real temporary folders for the property tests: made under $TMPDIR (or
// /tmp), taken apart again without following links and without full paths,
// so that trees deeper than PATH_MAX go too; and a snapshot of everything in
// a folder, to tell afterwards exactly what a run changed.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel::proof {

inline std::string TempBase() {
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

inline std::string MakeTempDir(std::string_view stem) {
  std::string templ = TempBase() + "/" + std::string(stem) + "-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return templ;
}

inline bool ReadAll(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Removes a folder and everything in it. Works in the folder itself (the
// process's current folder moves and is put back), so depth is no limit.
inline void RemoveTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.c_str());
    return;
  }
  const int saved = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (saved < 0 || ::chdir(path.c_str()) != 0) {
    if (saved >= 0) ::close(saved);
    return;
  }
  std::vector<std::string> names;  // the folders entered, below `path`
  for (;;) {
    DIR* d = ::opendir(".");
    std::string sub;
    if (d != nullptr) {
      while (const dirent* e = ::readdir(d)) {
        const std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat es;
        if (::fstatat(::dirfd(d), e->d_name, &es, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(es.st_mode)) {
          ::fchmodat(::dirfd(d), e->d_name, 0700, 0);
          sub = e->d_name;
          break;
        }
        ::unlinkat(::dirfd(d), e->d_name, 0);
      }
      ::closedir(d);
    }
    if (!sub.empty()) {
      const int fd = ::open(sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0 && ::fchdir(fd) == 0) {
        ::close(fd);
        names.push_back(sub);
        continue;
      }
      if (fd >= 0) ::close(fd);
      ::unlinkat(AT_FDCWD, sub.c_str(), AT_REMOVEDIR);  // cannot enter: try anyway
      continue;
    }
    if (names.empty()) break;
    if (::chdir("..") != 0) break;
    ::rmdir(names.back().c_str());
    names.pop_back();
  }
  if (::fchdir(saved) != 0) {
    // Nothing sensible to do; the tests use full paths.
  }
  ::close(saved);
  ::rmdir(path.c_str());
}

// One entry of a snapshot, links not followed.
struct Entry {
  char type = '?';        // f file, d folder, l link, p fifo, o other
  std::string data;       // a file's bytes, a link's target text
  bool resolves = false;  // a link that leads to a regular file
  std::string resolved;   // ... and that file's bytes
  std::uint64_t dev = 0, ino = 0, size = 0;
  unsigned mode = 0;
  std::int64_t mtime_ns = 0;
  bool operator==(const Entry&) const = default;
};

using Snapshot = std::map<std::string, Entry>;  // by path relative to the snapshot's root

inline void SnapshotInto(const std::string& root, const std::string& rel, bool contents,
                         Snapshot& out) {
  DIR* d = ::opendir((root + "/" + rel).c_str());
  if (d == nullptr) return;
  std::vector<std::string> folders;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    const std::string r = rel.empty() ? n : rel + "/" + n;
    const std::string full = root + "/" + r;
    struct stat st;
    if (::lstat(full.c_str(), &st) != 0) continue;
    Entry en;
    en.dev = st.st_dev;
    en.ino = st.st_ino;
    en.mode = st.st_mode;
    en.size = static_cast<std::uint64_t>(st.st_size);
    en.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      en.type = 'f';
      if (contents) ReadAll(full, en.data);
    } else if (S_ISDIR(st.st_mode)) {
      en.type = 'd';
      en.mtime_ns = 0;  // a folder's time moves when entries go
      folders.push_back(r);
    } else if (S_ISLNK(st.st_mode)) {
      en.type = 'l';
      char buf[4096];
      const ssize_t n2 = ::readlink(full.c_str(), buf, sizeof buf);
      if (n2 > 0) en.data.assign(buf, static_cast<std::size_t>(n2));
      struct stat ts;
      if (contents && ::stat(full.c_str(), &ts) == 0 && S_ISREG(ts.st_mode)) {
        en.resolves = ReadAll(full, en.resolved);
      }
    } else if (S_ISFIFO(st.st_mode)) {
      en.type = 'p';
    } else {
      en.type = 'o';
    }
    out[r] = std::move(en);
  }
  ::closedir(d);
  for (const auto& f : folders) SnapshotInto(root, f, contents, out);
}

// With `contents`, the bytes of every file and of every file a link leads to.
inline Snapshot TakeSnapshot(const std::string& root, bool contents = true) {
  Snapshot s;
  SnapshotInto(root, "", contents, s);
  return s;
}

}  // namespace tandrel::proof
