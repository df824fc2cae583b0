// Writes the benchmark workloads: deterministic contents, so that every run of
// the benchmark compares the same bytes.
//
//   make_tree small DIR FILES [mutate]
//       FILES files of 1 KiB to 16 KiB, 50 to a folder, 50 folders to a
//       top-level folder. "mutate" makes the backup of workload (b): 1% of
//       the files left out and 1% changed (see Small below).
//   make_tree tiny DIR FILES
//       FILES files of 0 to 512 bytes, 100 to a folder, 100 folders to a
//       top-level folder: a tree where the calls a file takes count, not
//       its bytes.
//   make_tree large ORIGINAL BACKUP COUNT BYTES DIFFERING
//       COUNT files of BYTES bytes on both sides; the last DIFFERING of them
//       differ only in their last byte.
//   make_tree sparse ORIGINAL BACKUP BYTES EXTRA LAST_BYTE_DIFFERS
//       One sparse file on each side, with a few written blocks (at the start,
//       across 2^31 and 2^32, at the end) and holes between; the backup is
//       EXTRA bytes longer, and its last written byte differs when asked.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kFilesPerFolder = 50;
constexpr int kFoldersPerTop = 50;
constexpr std::uint64_t kMinSize = 1024;
constexpr std::uint64_t kMaxSize = 16384;

[[noreturn]] void Die(const std::string& what) {
  std::fprintf(stderr, "make_tree: %s: %s\n", what.c_str(), std::strerror(errno));
  std::exit(1);
}

std::uint64_t SplitMix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Fills `n` bytes from a generator seeded by `seed`, continuing from `state`.
void Fill(unsigned char* p, std::size_t n, std::uint64_t& state) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(p + i, &state, 8);
  }
  if (i < n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(p + i, &state, n - i);
  }
}

void MakeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) Die("mkdir " + path);
}

void MakeDirs(const std::string& path) {
  for (std::size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') MakeDir(path.substr(0, i));
  }
  MakeDir(path);
}

void WriteAll(int fd, const unsigned char* p, std::size_t n, const std::string& path) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      Die("write " + path);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void WriteFile(const std::string& path, const unsigned char* p, std::size_t n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("open " + path);
  WriteAll(fd, p, n, path);
  if (::close(fd) != 0) Die("close " + path);
}

std::string Num(const char* format, long long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Mutation of the backup tree: file i is missing when i % 100 == 37 and
// differs when i % 100 == 73 (exactly 1% each for a multiple of 100 files).
// Of the differing ones, alternately one byte at a pseudo-random position is
// changed (same size) or one byte is appended (different size).
int Small(const std::string& dir, long long files, bool mutate) {
  MakeDirs(dir);
  std::vector<unsigned char> buf(kMaxSize + 1);
  const long long folders = (files + kFilesPerFolder - 1) / kFilesPerFolder;
  std::string folder;
  for (long long f = 0; f < folders; ++f) {
    folder = dir + Num("/top%03lld", f / kFoldersPerTop);
    if (f % kFoldersPerTop == 0) MakeDir(folder);
    folder += Num("/sub%03lld", f % kFoldersPerTop);
    MakeDir(folder);
    for (long long k = 0; k < kFilesPerFolder; ++k) {
      const long long i = f * kFilesPerFolder + k;
      if (i >= files) break;
      if (mutate && i % 100 == 37) continue;
      const std::uint64_t h = SplitMix(static_cast<std::uint64_t>(i));
      std::size_t size = kMinSize + h % (kMaxSize - kMinSize + 1);
      std::uint64_t state = SplitMix(h) | 1;
      Fill(buf.data(), size, state);
      if (mutate && i % 100 == 73) {
        if ((i / 100) % 2 == 0) {
          buf[SplitMix(h + 1) % size] ^= 0x5A;
        } else {
          buf[size] = '\n';
          ++size;
        }
      }
      WriteFile(folder + Num("/file%07lld.dat", i), buf.data(), size);
    }
  }
  return 0;
}

int Tiny(const std::string& dir, long long files) {
  constexpr long long kPerFolder = 100, kPerTop = 100;
  constexpr std::uint64_t kMost = 512;
  MakeDirs(dir);
  std::vector<unsigned char> buf(kMost);
  const long long folders = (files + kPerFolder - 1) / kPerFolder;
  std::string folder;
  for (long long f = 0; f < folders; ++f) {
    folder = dir + Num("/top%03lld", f / kPerTop);
    if (f % kPerTop == 0) MakeDir(folder);
    folder += Num("/sub%03lld", f % kPerTop);
    MakeDir(folder);
    for (long long k = 0; k < kPerFolder; ++k) {
      const long long i = f * kPerFolder + k;
      if (i >= files) break;
      const std::uint64_t h = SplitMix(static_cast<std::uint64_t>(i) + 0x7431);
      const std::size_t size = h % (kMost + 1);
      std::uint64_t state = SplitMix(h) | 1;
      Fill(buf.data(), size, state);
      WriteFile(folder + Num("/t%07lld", i), buf.data(), size);
    }
  }
  return 0;
}

int Large(const std::string& a, const std::string& b, long long count, long long bytes,
          long long differing) {
  MakeDirs(a);
  MakeDirs(b);
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<unsigned char> buf(kChunk);
  for (long long i = 0; i < count; ++i) {
    const std::string name = Num("/large%02lld.bin", i);
    const int fa = ::open((a + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int fb = ::open((b + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fa < 0 || fb < 0) Die("open " + name);
    std::uint64_t state = SplitMix(1000 + static_cast<std::uint64_t>(i)) | 1;
    long long left = bytes;
    while (left > 0) {
      const std::size_t n = left < static_cast<long long>(kChunk) ? left : kChunk;
      Fill(buf.data(), n, state);
      WriteAll(fa, buf.data(), n, a + name);
      if (left == static_cast<long long>(n) && i >= count - differing) buf[n - 1] ^= 0x01;
      WriteAll(fb, buf.data(), n, b + name);
      left -= static_cast<long long>(n);
    }
    if (::close(fa) != 0 || ::close(fb) != 0) Die("close " + name);
  }
  return 0;
}

void SparseFile(const std::string& path, long long bytes, bool last_differs) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("open " + path);
  if (::ftruncate(fd, bytes) != 0) Die("ftruncate " + path);
  constexpr long long kMark = 4096;
  const long long at[] = {0, (1ll << 31) - kMark / 2, (1ll << 32) - kMark / 2, bytes - kMark};
  unsigned char mark[kMark];
  for (long long off : at) {
    if (off < 0 || off + kMark > bytes) continue;
    std::uint64_t state = SplitMix(static_cast<std::uint64_t>(off)) | 1;
    Fill(mark, kMark, state);
    if (last_differs && off == bytes - kMark) mark[kMark - 1] ^= 0x01;
    if (::pwrite(fd, mark, kMark, off) != kMark) Die("pwrite " + path);
  }
  if (::close(fd) != 0) Die("close " + path);
}

int Sparse(const std::string& a, const std::string& b, long long bytes, long long extra,
           bool last_differs) {
  MakeDirs(a);
  MakeDirs(b);
  SparseFile(a + "/sparse.bin", bytes, false);
  // The marks sit at the same offsets on both sides; a longer backup just has
  // more hole at its end.
  SparseFile(b + "/sparse.bin", bytes, last_differs);
  if (extra > 0 && ::truncate((b + "/sparse.bin").c_str(), bytes + extra) != 0) {
    Die("truncate " + b);
  }
  return 0;
}

long long Arg(const char* s) {
  char* end = nullptr;
  const long long v = std::strtoll(s, &end, 10);
  if (end == s || *end != '\0' || v < 0) {
    std::fprintf(stderr, "make_tree: not a number: %s\n", s);
    std::exit(2);
  }
  return v;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "small" && (argc == 4 || argc == 5)) {
    return Small(argv[2], Arg(argv[3]), argc == 5 && std::strcmp(argv[4], "mutate") == 0);
  }
  if (mode == "tiny" && argc == 4) return Tiny(argv[2], Arg(argv[3]));
  if (mode == "large" && argc == 7) {
    return Large(argv[2], argv[3], Arg(argv[4]), Arg(argv[5]), Arg(argv[6]));
  }
  if (mode == "sparse" && argc == 7) {
    return Sparse(argv[2], argv[3], Arg(argv[4]), Arg(argv[5]), Arg(argv[6]) != 0);
  }
  std::fprintf(stderr,
               "usage: make_tree small DIR FILES [mutate]\n"
               "       make_tree tiny DIR FILES\n"
               "       make_tree large ORIGINAL BACKUP COUNT BYTES DIFFERING\n"
               "       make_tree sparse ORIGINAL BACKUP BYTES EXTRA LAST_BYTE_DIFFERS\n");
  return 2;
}
