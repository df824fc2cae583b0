// The console on POSIX systems, and the program's entry point there.
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/atomic_file.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "cli/write_all.h"

namespace tandrel::cli {

namespace {

std::atomic<int> g_interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");
// What a second interrupt says and removes, kept where the handler can
// reach them without allocating.
char g_hard_message[2048];
std::atomic<std::size_t> g_hard_message_size{0};
struct ToRemove {
  char path[8192];
  std::atomic<bool> set{false};
};
ToRemove g_remove[4];

extern "C" void OnInterrupt(int) {
  if (g_interrupted.exchange(1) == 0) return;
  for (ToRemove& r : g_remove) {
    if (r.set.load()) ::unlink(r.path);
  }
  const std::size_t n = g_hard_message_size.load();
  if (n != 0 && ::write(STDERR_FILENO, g_hard_message, n) < 0) {
    // Nothing more can be done for the message.
  }
  ::_exit(130);
}

int FdOf(Stream s) { return s == Stream::Out ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

namespace console {

void InstallInterruptHandler() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnInterrupt;
  sigemptyset(&sa.sa_mask);
  // The handler stays: a second interrupt ends the program from within it.
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
}

void SetHardInterruptMessage(std::string_view text) {
  g_hard_message_size.store(0);
  const std::size_t n = std::min(text.size(), sizeof g_hard_message);
  std::memcpy(g_hard_message, text.data(), n);
  g_hard_message_size.store(n);
}

void RemoveOnHardInterrupt(const std::string& path) {
  if (path.empty() || path.size() >= sizeof g_remove[0].path) return;
  for (ToRemove& r : g_remove) {
    if (r.set.load()) continue;
    std::memcpy(r.path, path.c_str(), path.size() + 1);
    r.set.store(true);
    return;
  }
}

void KeepOnHardInterrupt(const std::string& path) {
  for (ToRemove& r : g_remove) {
    if (r.set.load() && path == r.path) r.set.store(false);
  }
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
