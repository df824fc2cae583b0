// The floor of comparing small files through io_uring: the files of ORIGINAL
// are listed first (the walk is part of the figure), then N threads (default
// 15) each with a ring of their own take pairs from the list and keep DEPTH
// pairs (default 32) in flight: for each side a linked chain of openat (into
// a slot of the ring's own file table, relative to the root), one read of up
// to 64 KiB, and close; once both sides are in, the two buffers are compared.
// Meant for trees of small files: a larger file is compared on its first
// 64 KiB only. Prints nothing; exit 1 on a failure, 3 when io_uring is
// refused here.
//
//   uring_floor [-jN] [-dDEPTH] ORIGINAL BACKUP
#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kRead = 64 * 1024;
constexpr std::size_t kTake = 16;  // pairs taken from the list at a time
std::atomic<bool> failed{false};
std::atomic<bool> refused{false};
std::vector<std::string> files;  // relative to the roots
std::atomic<std::size_t> next_file{0};

void List(int fd, const std::string& rel) {
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    ::close(fd);
    failed = true;
    return;
  }
  std::vector<std::string> subs;
  while (const dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.' &&
        (e->d_name[1] == '\0' || (e->d_name[1] == '.' && e->d_name[2] == '\0'))) {
      continue;
    }
    if (e->d_type == DT_DIR) {
      subs.push_back(e->d_name);
    } else {
      files.push_back(rel + e->d_name);
    }
  }
  for (const std::string& s : subs) {
    const int sub = ::openat(::dirfd(d), s.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub < 0) {
      failed = true;
      continue;
    }
    List(sub, rel + s + "/");
  }
  ::closedir(d);
}

struct Pair {
  std::size_t file = 0;
  int pending = 0;  // completions still to come
  int got[2] = {-1, -1};
  std::unique_ptr<unsigned char[]> buf[2];
};

void Work(int root_a, int root_b, unsigned depth) {
  io_uring ring;
  io_uring_params params{};
  params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_COOP_TASKRUN;
  if (io_uring_queue_init_params(depth * 8, &ring, &params) < 0) {
    params = io_uring_params{};
    if (io_uring_queue_init_params(depth * 8, &ring, &params) < 0) {
      refused = true;
      return;
    }
  }
  if (io_uring_register_files_sparse(&ring, depth * 2) < 0) {
    refused = true;
    io_uring_queue_exit(&ring);
    return;
  }
  std::vector<Pair> pairs(depth);
  for (Pair& p : pairs) {
    for (auto& b : p.buf) b = std::make_unique<unsigned char[]>(kRead);
  }
  std::size_t mine = 0, mine_end = 0;  // pairs taken from the list, not yet started
  const auto take = [&]() -> bool {
    if (mine == mine_end) {
      mine = next_file.fetch_add(kTake);
      mine_end = std::min(mine + kTake, files.size());
      if (mine >= files.size()) {
        mine = mine_end = files.size();
        return false;
      }
    }
    return true;
  };
  unsigned in_flight = 0;
  const auto start = [&](unsigned slot) {
    Pair& p = pairs[slot];
    p.file = mine++;
    p.pending = 6;
    p.got[0] = p.got[1] = -1;
    for (int side = 0; side < 2; ++side) {
      const unsigned fixed = slot * 2 + static_cast<unsigned>(side);
      const std::uint64_t tag = (std::uint64_t{slot} << 3) | static_cast<std::uint64_t>(side);
      io_uring_sqe* sqe = io_uring_get_sqe(&ring);
      io_uring_prep_openat_direct(sqe, side == 0 ? root_a : root_b, files[p.file].c_str(),
                                  O_RDONLY | O_NOCTTY, 0, fixed);
      sqe->flags |= IOSQE_IO_LINK;
      io_uring_sqe_set_data64(sqe, tag | 4);
      sqe = io_uring_get_sqe(&ring);
      io_uring_prep_read(sqe, static_cast<int>(fixed), p.buf[side].get(), kRead, 0);
      // (A direct descriptor takes no O_CLOEXEC.) A short read would cut an
      // ordinary link: the close comes whatever.
      sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
      io_uring_sqe_set_data64(sqe, tag);
      sqe = io_uring_get_sqe(&ring);
      io_uring_prep_close_direct(sqe, fixed);
      io_uring_sqe_set_data64(sqe, tag | 6);
    }
    ++in_flight;
  };
  for (unsigned slot = 0; slot < depth && take(); ++slot) start(slot);
  std::vector<unsigned> free_slots;
  while (in_flight > 0) {
    io_uring_submit_and_wait(&ring, 1);
    io_uring_cqe* cqe = nullptr;
    unsigned head = 0, seen = 0;
    io_uring_for_each_cqe(&ring, head, cqe) {
      ++seen;
      const std::uint64_t tag = io_uring_cqe_get_data64(cqe);
      const unsigned slot = static_cast<unsigned>(tag >> 3);
      const int side = static_cast<int>(tag & 1);
      const unsigned op = static_cast<unsigned>(tag & 6);
      Pair& p = pairs[slot];
      if (op == 0) {
        p.got[side] = cqe->res;
      } else if (cqe->res < 0 && op == 4) {
        failed = true;
      }
      if (--p.pending == 0) {
        if (p.got[0] < 0 || p.got[0] != p.got[1] ||
            std::memcmp(p.buf[0].get(), p.buf[1].get(), static_cast<std::size_t>(p.got[0])) != 0) {
          failed = true;
        }
        --in_flight;
        free_slots.push_back(slot);
      }
    }
    io_uring_cq_advance(&ring, seen);
    while (!free_slots.empty() && take()) {
      start(free_slots.back());
      free_slots.pop_back();
    }
    free_slots.clear();
  }
  io_uring_queue_exit(&ring);
}

}  // namespace

int main(int argc, char** argv) {
  unsigned threads = 15, depth = 32;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (argv[i][1] == 'j') threads = static_cast<unsigned>(std::atoi(argv[i] + 2));
    if (argv[i][1] == 'd') depth = static_cast<unsigned>(std::atoi(argv[i] + 2));
  }
  if (argc - i != 2 || threads == 0 || depth == 0) {
    std::fprintf(stderr, "usage: uring_floor [-jN] [-dDEPTH] ORIGINAL BACKUP\n");
    return 2;
  }
  const int a = ::open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int b = ::open(argv[i + 1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (a < 0 || b < 0) {
    std::perror("uring_floor");
    return 1;
  }
  List(::dup(a), "");
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back([=] { Work(a, b, depth); });
  for (auto& t : pool) t.join();
  if (refused) {
    std::fprintf(stderr, "uring_floor: io_uring is refused here\n");
    return 3;
  }
  return failed ? 1 : 0;
}
