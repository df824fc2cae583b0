// The least work that reads every byte of the given trees once: one thread,
// each folder read once, each file opened relative to its folder and read
// into one reused 128 KiB buffer until a short read, then closed. Three system
// calls for a small file, against the nine of `cat` (which also maps and
// unmaps a fresh buffer for every file). Prints nothing; exit 1 on a failure.
// With -jN the files are first listed, then read by N threads, each taking
// the next file of the list (opened by its path) into a buffer of its own:
// the floor of a reader that uses N cores.
//
//   read_floor [-jN] TREE...
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kBuffer = 128 * 1024;
alignas(4096) unsigned char buffer[kBuffer];
std::atomic<bool> failed{false};
// With -jN: the files listed, instead of read, and by whom.
std::vector<std::string>* listed = nullptr;
std::string listing_folder;

void ReadFd(int fd, unsigned char* buf) {
  for (;;) {
    const ssize_t r = ::read(fd, buf, kBuffer);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) failed = true;
    if (r < static_cast<ssize_t>(kBuffer)) break;
  }
  ::close(fd);
}

void ReadFile(int dir, const char* name) {
  if (listed != nullptr) {
    listed->push_back(listing_folder + name);
    return;
  }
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

void ReadTree(int fd, const std::string& folder) {
  listing_folder = folder;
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
      ReadTree(sub, folder + e->d_name + "/");
      listing_folder = folder;
    } else if (e->d_type == DT_REG) {
      ReadFile(::dirfd(d), e->d_name);
    }
  }
  ::closedir(d);
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1, threads = 0;
  std::vector<std::string> files;
  if (argc > 1 && std::strncmp(argv[1], "-j", 2) == 0) {
    threads = std::atoi(argv[1] + 2);
    first = 2;
    listed = &files;
  }
  for (int i = first; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "read_floor: %s: %s\n", argv[i], std::strerror(errno));
      return 1;
    }
    ReadTree(fd, std::string(argv[i]) + "/");
  }
  if (threads > 0) {
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        std::vector<unsigned char> buf(kBuffer);
        for (std::size_t k; (k = next++) < files.size();) {
          const int fd = ::open(files[k].c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
          if (fd < 0) {
            failed = true;
            continue;
          }
          ReadFd(fd, buf.data());
        }
      });
    }
    for (auto& t : pool) t.join();
  }
  return failed ? 1 : 0;
}
