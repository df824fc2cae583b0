// Real mounts for tests of the POSIX port: made in a mount namespace of this
// test process alone, so that nothing leaks to the machine even when a test
// dies halfway. A test that cannot mount says why and is skipped.
#pragma once

#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace tandrel::testing {

// Empty when this process now has mounts of its own; else why not.
inline std::string PrivateMounts() {
  static std::string why = [] {
    if (::unshare(CLONE_NEWNS) != 0) return "unshare(CLONE_NEWNS): " + std::string(strerror(errno));
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return "making / private: " + std::string(strerror(errno));
    }
    return std::string();
  }();
  return why;
}

// Runs a program to its end; its exit status, or -1.
inline int Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One mount, taken away again (lazily, so that open descriptors do not
// keep it) when the object goes.
class Mount {
 public:
  Mount() = default;
  ~Mount() {
    if (!target_.empty()) ::umount2(target_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  // Empty on success; else why the mount could not be made.
  std::string Make(const char* type, const std::string& source, const std::string& target,
                   unsigned long flags, const std::string& options) {
    std::string why = PrivateMounts();
    if (!why.empty()) return why;
    if (::mount(source.c_str(), target.c_str(), type, flags,
                options.empty() ? nullptr : options.c_str()) != 0) {
      return std::string("mount ") + type + ": " + strerror(errno);
    }
    target_ = target;
    return {};
  }
  // A FUSE mirror of `source` at `target`; bindfs returns once it is mounted.
  std::string Bindfs(const std::string& source, const std::string& target) {
    std::string why = PrivateMounts();
    if (!why.empty()) return why;
    if (Run({"sh", "-c", "command -v bindfs >/dev/null"}) != 0) return "bindfs is not installed";
    if (Run({"bindfs", "--no-allow-other", source, target}) != 0) return "bindfs failed";
    target_ = target;
    return {};
  }
  // A FUSE view of `source` at `target` that keeps its listings for an hour
  // and reads through to the files (no cache of their contents).
  std::string Rclone(const std::string& source, const std::string& target) {
    std::string why = PrivateMounts();
    if (!why.empty()) return why;
    if (Run({"sh", "-c", "command -v rclone >/dev/null"}) != 0) return "rclone is not installed";
    if (Run({"rclone", "mount", source, target, "--vfs-cache-mode", "off", "--dir-cache-time", "1h",
             "--daemon", "--config", "/dev/null", "--log-file", "/dev/null"}) != 0) {
      return "rclone mount failed";
    }
    target_ = target;
    // The daemon may answer before the kernel shows the mount.
    struct stat here {
    }, above{};
    for (int i = 0; i < 500; ++i) {
      if (::stat(target.c_str(), &here) == 0 && ::stat((target + "/..").c_str(), &above) == 0 &&
          here.st_dev != above.st_dev) {
        return {};
      }
      ::usleep(10000);
    }
    return "rclone mount did not show";
  }

 private:
  std::string target_;
};

// A pipe between a test and a process it forked: one byte says "ready" or
// "go"; a read that meets the other end closed returns false.
class Pipe {
 public:
  Pipe() {
    if (::pipe(fd_) != 0) fd_[0] = fd_[1] = -1;
  }
  ~Pipe() {
    for (int fd : fd_) {
      if (fd >= 0) ::close(fd);
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  void Send(char c = '!') {
    while (::write(fd_[1], &c, 1) < 0 && errno == EINTR) {
    }
  }
  bool Wait(char* got = nullptr) {
    char c;
    ssize_t r;
    while ((r = ::read(fd_[0], &c, 1)) < 0 && errno == EINTR) {
    }
    if (got != nullptr) *got = c;
    return r == 1;
  }
  void CloseWrite() {
    if (fd_[1] >= 0) ::close(fd_[1]);
    fd_[1] = -1;
  }

 private:
  int fd_[2];
};

}  // namespace tandrel::testing
