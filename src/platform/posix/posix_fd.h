// Small pieces shared by the POSIX port's files: an owned descriptor, a
// rename that never replaces, and the system's error text.
#pragma once

#include <string>

namespace tandrel::platform::posix {

// A descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Flags for a folder that is only walked through and acted in (openat,
// fstatat, renameat, unlinkat relative to it): search permission is enough.
int WalkFolderFlags();

// renameat that fails with EEXIST instead of replacing an entry at `to`.
// Where the file system has no RENAME_NOREPLACE, the target is checked to
// be free first and a plain renameat follows: the names this port moves to
// are random and hidden, so that only a deliberate racer could slip a file
// in between, and it would lose only the file it slipped in.
int RenameNoReplace(int from_dir, const char* from, int to_dir, const char* to);

// strerror, thread-safe.
std::string ErrorText(int err);

// A fresh random hex string of 16 digits.
std::string RandomHex();

}  // namespace tandrel::platform::posix
