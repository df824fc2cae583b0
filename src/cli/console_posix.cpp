// The console on POSIX systems, and the program's entry point there.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/console.h"

namespace tandrel::cli {

namespace {

std::atomic<int> g_interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

extern "C" void OnInterrupt(int) { g_interrupted.store(1, std::memory_order_relaxed); }

int FdOf(Stream s) { return s == Stream::Out ? STDOUT_FILENO : STDERR_FILENO; }

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

class PosixOutputFile : public OutputFile {
 public:
  explicit PosixOutputFile(int fd) : fd_(fd) {}
  ~PosixOutputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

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

}  // namespace

namespace console {

void InstallInterruptHandler() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // The handler goes after the first interrupt: a second one ends the program.
  sa.sa_flags = SA_RESTART | SA_RESETHAND;
  ::sigaction(SIGINT, &sa, nullptr);
}

bool InterruptRequested() { return g_interrupted.load(std::memory_order_relaxed) != 0; }

bool IsTerminal(Stream s) { return ::isatty(FdOf(s)) == 1; }

int TerminalColumns(Stream s) {
  struct winsize ws;
  if (::ioctl(FdOf(s), TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_col;
}

bool Write(Stream s, std::string_view utf8) { return WriteAll(FdOf(s), utf8); }

std::optional<std::string> GetEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

bool UiLanguageJapanese() { return false; }

std::string AbsolutePath(std::string_view path) {
  if (!path.empty() && path[0] == '/') return AbsolutePosixPath("/", path);
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buf.resize(buf.size() * 2);
  }
  return AbsolutePosixPath(buf.data(), path);
}

std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path, std::string& error) {
  // Opened without emptying it and without following a link at its name: a
  // file that has another name (a hard link into a compared tree, say) or
  // is a link must not be emptied before it is known to be ours to empty.
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno == ELOOP ? "リンクです" : std::strerror(errno);
    return nullptr;
  }
  auto file = std::make_unique<PosixOutputFile>(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  if (S_ISREG(st.st_mode)) {
    if (st.st_nlink > 1) {
      error = "ほかの名前も持つファイルです";
      return nullptr;
    }
    // A full or read-only file system would lose the report after the run
    // has deleted files: it is refused before anything runs.
    struct statvfs vfs;
    if (::fstatvfs(fd, &vfs) == 0) {
      if ((vfs.f_flag & ST_RDONLY) != 0) {
        error = std::strerror(EROFS);
        return nullptr;
      }
      if (vfs.f_bavail == 0) {
        error = std::strerror(ENOSPC);
        return nullptr;
      }
    }
    if (::ftruncate(fd, 0) != 0) {
      error = std::strerror(errno);
      return nullptr;
    }
  }
  return file;
}

}  // namespace console
}  // namespace tandrel::cli

int main(int argc, char** argv) {
  // A closed pipe on standard output is a failed write, told as such, instead
  // of a silent end of the program.
  ::signal(SIGPIPE, SIG_IGN);
  // The system's error messages in the user's language; nothing else of the
  // locale (numbers, character classes) changes.
  std::setlocale(LC_MESSAGES, "");
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return tandrel::cli::CliMain(std::move(args));
}
