// The least work that compares pairs of large files block by block: both
// files read alternately into two aligned buffers of BLOCK bytes, memcmp,
// stopping at the first block that differs. With BLOCK 32000 it is the bound
// that 32000-byte blocks set on any comparer; with 131072 it shows what that
// block size costs. Exit 0 when every pair is equal, 1 otherwise.
//
//   block_floor BLOCK ORIGINAL BACKUP [ORIGINAL BACKUP]...
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t kMaxBlock = 1 << 20;
alignas(4096) unsigned char buffer1[kMaxBlock];
alignas(4096) unsigned char buffer2[kMaxBlock];

// Reads up to n bytes; fewer only at the end of the file. -1 on an error.
ssize_t ReadFull(int fd, unsigned char* p, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t r = ::read(fd, p + done, n - done);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

bool Same(const char* a, const char* b, std::size_t block) {
  const int fa = ::open(a, O_RDONLY | O_CLOEXEC);
  const int fb = ::open(b, O_RDONLY | O_CLOEXEC);
  bool same = fa >= 0 && fb >= 0;
  if (same) {
    ::posix_fadvise(fa, 0, 0, POSIX_FADV_SEQUENTIAL);
    ::posix_fadvise(fb, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  while (same) {
    const ssize_t r1 = ReadFull(fa, buffer1, block);
    const ssize_t r2 = ReadFull(fb, buffer2, block);
    if (r1 < 0 || r1 != r2 || std::memcmp(buffer1, buffer2, static_cast<std::size_t>(r1)) != 0) {
      same = false;
    }
    if (r1 < static_cast<ssize_t>(block)) break;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

}  // namespace

int main(int argc, char** argv) {
  const long block = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (argc < 4 || argc % 2 != 0 || block <= 0 || block > static_cast<long>(kMaxBlock)) {
    std::fprintf(stderr, "usage: block_floor BLOCK ORIGINAL BACKUP [ORIGINAL BACKUP]...\n");
    return 2;
  }
  bool all = true;
  for (int i = 2; i + 1 < argc; i += 2) {
    all = Same(argv[i], argv[i + 1], static_cast<std::size_t>(block)) && all;
  }
  return all ? 0 : 1;
}
