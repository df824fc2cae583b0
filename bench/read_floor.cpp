// The least work that reads every byte of the given trees once: one thread,
// each folder read once, each file opened relative to its folder and read
// into one reused 128 KiB buffer until a short read, then closed. Three system
// calls for a small file, against the nine of `cat` (which also maps and
// unmaps a fresh buffer for every file). Prints nothing; exit 1 on a failure.
//
//   read_floor TREE...
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kBuffer = 128 * 1024;
alignas(4096) unsigned char buffer[kBuffer];
bool failed = false;

void ReadFile(int dir, const char* name) {
  const int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    std::fprintf(stderr, "read_floor: %s: %s\n", name, std::strerror(errno));
    failed = true;
    return;
  }
  for (;;) {
    const ssize_t r = ::read(fd, buffer, kBuffer);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) failed = true;
    if (r < static_cast<ssize_t>(kBuffer)) break;
  }
  ::close(fd);
}

void ReadTree(int fd) {
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    failed = true;
    return;
  }
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' &&
        (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) {
      continue;
    }
    if (e->d_type == DT_DIR) {
      const int sub = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (sub < 0) {
        failed = true;
        continue;
      }
      ReadTree(sub);
    } else if (e->d_type == DT_REG) {
      ReadFile(::dirfd(d), e->d_name);
    }
  }
  ::closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "read_floor: %s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
    ReadTree(fd);
  }
  return failed ? 1 : 0;
}
