// The report file on POSIX systems: a temporary file beside the name, renamed
// over it once written and synced.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "cli/atomic_file.h"
#include "cli/write_all.h"

namespace tandrel::cli::console {

namespace {

int OpenNoIntr(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A device or pipe at the name: written in place, as it stands.
class InPlaceFile : public OutputFile {
 public:
  explicit InPlaceFile(int fd) : fd_(fd) {}
  ~InPlaceFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;
  bool Write(std::string_view bytes) override { return fd_ >= 0 && WriteAll(fd_, bytes); }
  bool Close() override {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(int fd, std::string temp, std::string path, std::string folder)
      : fd_(fd), temp_(std::move(temp)), path_(std::move(path)), folder_(std::move(folder)) {
    RemoveOnHardInterrupt(temp_);
  }
  ~ReplacingFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (!placed_) ::unlink(temp_.c_str());
    KeepOnHardInterrupt(temp_);
  }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool Write(std::string_view bytes) override { return fd_ >= 0 && WriteAll(fd_, bytes); }
  bool Close() override {
    if (fd_ < 0) return false;
    const int fd = fd_;
    fd_ = -1;
    // On the disk before the name moves: after a power cut the name holds
    // the old report or the whole new one, never a part.
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced) return false;
    if (::rename(temp_.c_str(), path_.c_str()) != 0) return false;
    placed_ = true;
    KeepOnHardInterrupt(temp_);
    const int dir = OpenNoIntr(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return true;
  }
  std::string PendingPath() const override { return placed_ ? std::string() : temp_; }

 private:
  int fd_;
  std::string temp_, path_, folder_;
  bool placed_ = false;
};

}  // namespace

std::unique_ptr<OutputFile> CreateReportFile(const std::string& path, text::Language language,
                                             std::string& error) {
  struct stat st;
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (exists && S_ISLNK(st.st_mode)) {
    error = text::Texts(language).cli_output_is_link;
    return nullptr;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // Not opened with O_CREAT: a folder is refused by open itself.
    const int fd = OpenNoIntr(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    return std::make_unique<InPlaceFile>(fd);
  }
  // Another name of the file would keep the old report while this one moves
  // on: refused, as the user may well mean both.
  if (exists && st.st_nlink > 1) {
    error = text::Texts(language).cli_output_other_names;
    return nullptr;
  }
  const std::size_t cut = path.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
  const std::string prefix = (cut == std::string::npos ? "" : path.substr(0, cut + 1)) +
                             ".tandrel-report-" + std::to_string(::getpid()) + "-";
  std::mt19937_64 random(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random()));
    std::string temp = prefix + hex + ".tmp";
    const int fd = OpenNoIntr(
        temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      error = std::strerror(errno);
      return nullptr;
    }
    auto file = std::make_unique<ReplacingFile>(fd, std::move(temp), path, folder);
    // The replaced report keeps its permissions (the process's umask aside).
    if (exists) ::fchmod(fd, mode);
    // A full file system would lose the report after the run has deleted
    // files: it is refused before anything runs.
    struct statvfs vfs;
    if (::fstatvfs(fd, &vfs) == 0 && vfs.f_bavail == 0) {
      error = std::strerror(ENOSPC);
      return nullptr;
    }
    return file;
  }
  error = std::strerror(EEXIST);
  return nullptr;
}

}  // namespace tandrel::cli::console
