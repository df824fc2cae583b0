// A stand-in for storage whose every call waits on a round trip (a network
// share, a remote folder): a FUSE pass-through of SOURCE at MOUNTPOINT that
// sleeps DELAY microseconds in every operation before it does it. The
// kernel is told to cache nothing (neither names, attributes nor contents),
// so each look-up, open, read and close of a run reaches this program.
//
//   slow_view SOURCE MOUNTPOINT DELAY_US [FUSE options...]
//
// It detaches and serves until `fusermount3 -u MOUNTPOINT`.
#define FUSE_USE_VERSION 31
#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::string g_source;
long g_delay_us = 0;

void Wait() {
  if (g_delay_us <= 0) return;
  timespec t{g_delay_us / 1000000, (g_delay_us % 1000000) * 1000};
  while (nanosleep(&t, &t) != 0 && errno == EINTR) {
  }
}

std::string Real(const char* path) { return g_source + path; }

void* Init(fuse_conn_info*, fuse_config* cfg) {
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->use_ino = 1;
  cfg->direct_io = 1;  // no page cache: every read reaches us
  return nullptr;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info* fi) {
  Wait();
  const int r = fi != nullptr ? fstat(static_cast<int>(fi->fh), st) : lstat(Real(path).c_str(), st);
  return r == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buf, size_t size) {
  Wait();
  const ssize_t n = readlink(Real(path).c_str(), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

int OpenDir(const char* path, fuse_file_info* fi) {
  Wait();
  DIR* d = opendir(Real(path).c_str());
  if (d == nullptr) return -errno;
  fi->fh = reinterpret_cast<uintptr_t>(d);
  return 0;
}

int ReadDir(const char*, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
  Wait();
  DIR* d = reinterpret_cast<DIR*>(fi->fh);
  rewinddir(d);
  while (dirent* e = readdir(d)) {
    struct stat st {};
    st.st_ino = e->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(e->d_type));
    if (fill(buf, e->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  return 0;
}

int ReleaseDir(const char*, fuse_file_info* fi) {
  Wait();
  closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  Wait();
  const int fd = open(Real(path).c_str(), fi->flags & ~O_CREAT);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int Read(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  Wait();
  const ssize_t n = pread(static_cast<int>(fi->fh), buf, size, offset);
  return n < 0 ? -errno : static_cast<int>(n);
}

int Release(const char*, fuse_file_info* fi) {
  Wait();
  close(static_cast<int>(fi->fh));
  return 0;
}

int StatFs(const char* path, struct statvfs* st) {
  Wait();
  return statvfs(Real(path).c_str(), st) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: slow_view SOURCE MOUNTPOINT DELAY_US [FUSE options...]\n");
    return 2;
  }
  char resolved[PATH_MAX];
  if (realpath(argv[1], resolved) == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  g_source = resolved;
  g_delay_us = std::strtol(argv[3], nullptr, 10);

  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readlink = ReadLink;
  ops.opendir = OpenDir;
  ops.readdir = ReadDir;
  ops.releasedir = ReleaseDir;
  ops.open = Open;
  ops.read = Read;
  ops.release = Release;
  ops.statfs = StatFs;

  // Enough threads for every call of 32 workers to wait at once.
  std::vector<char*> args = {argv[0], argv[2], const_cast<char*>("-o"),
                             const_cast<char*>("ro,max_threads=128,max_idle_threads=128")};
  for (int i = 4; i < argc; ++i) args.push_back(argv[i]);
  return fuse_main(static_cast<int>(args.size()), args.data(), &ops, nullptr);
}
