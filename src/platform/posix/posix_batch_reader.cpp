#include "platform/posix/posix_batch_reader.h"

#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel::platform {

namespace {

// The files in flight at once; a longer batch goes in rounds of this many.
constexpr unsigned kInFlight = 32;
constexpr unsigned kOpsPerRead = 3;  // open, read, close
// What the user data of a completion says besides the read's index.
constexpr std::uint64_t kOpen = 0, kRead = 1, kClose = 2;
// The folders whose handles are kept from one batch to the next: the two
// sides of the stretch of the walk a batch came from, and of the one before.
constexpr std::size_t kFoldersKept = 4;

bool Supported(io_uring& ring) {
  io_uring_probe* probe = io_uring_get_probe_ring(&ring);
  if (probe == nullptr) return false;
  const bool all = io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                   io_uring_opcode_supported(probe, IORING_OP_READ) &&
                   io_uring_opcode_supported(probe, IORING_OP_CLOSE);
  io_uring_free_probe(probe);
  return all;
}

class RingReader : public BatchReader {
 public:
  RingReader() = default;
  ~RingReader() override {
    if (ready_) io_uring_queue_exit(&ring_);
    for (const Folder& f : folders_) ::close(f.fd);
  }
  RingReader(const RingReader&) = delete;
  RingReader& operator=(const RingReader&) = delete;

  bool Start() {
    io_uring_params params{};
    // One thread submits, and takes its completions when it asks for them.
    params.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_COOP_TASKRUN;
    if (io_uring_queue_init_params(kInFlight * kOpsPerRead, &ring_, &params) < 0) {
      params = io_uring_params{};
      if (io_uring_queue_init_params(kInFlight * kOpsPerRead, &ring_, &params) < 0) return false;
    }
    ready_ = true;
    // The files go into the ring's own table (direct descriptors): no slot
    // of the process's table, and no descriptor another thread could see.
    return Supported(ring_) && io_uring_register_files_sparse(&ring_, kInFlight) >= 0;
  }

  std::optional<std::uint64_t> RegularFileLength(std::string_view path) override {
    std::string_view leaf;
    const int dir = FolderOf(path, leaf);
    if (dir < 0) return std::nullopt;
    KeepRecentFolders();
    looked_at_.assign(leaf);
    struct stat st;
    if (::fstatat(dir, looked_at_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  void ReadAll(std::span<BatchRead> reads) override {
    for (BatchRead& r : reads) r.done = false;
    for (std::size_t at = 0; at < reads.size() && !broken_; at += kInFlight) {
      Round(reads.subspan(at, std::min<std::size_t>(kInFlight, reads.size() - at)));
      KeepRecentFolders();
    }
  }

 private:
  struct Folder {
    std::string path;  // ends with '/'
    int fd = -1;
    std::uint64_t used = 0;
  };

  // The handle of the folder `path` is in (the name left in `leaf`), opened
  // once for all of its files; -1 where it cannot be had. Handles are let go
  // of between rounds only: the opens of a round submitted refer to them.
  int FolderOf(std::string_view path, std::string_view& leaf) {
    const std::size_t cut = path.rfind('/');
    if (cut == std::string_view::npos || cut + 1 >= path.size()) return -1;
    leaf = path.substr(cut + 1);
    if (leaf == "." || leaf == "..") return -1;
    const std::string_view folder = path.substr(0, cut + 1);
    for (Folder& f : folders_) {
      if (f.path == folder) {
        f.used = ++clock_;
        return f.fd;
      }
    }
    folder_path_.assign(folder);
    const int fd = ::open(folder_path_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    folders_.push_back(Folder{std::move(folder_path_), fd, ++clock_});
    return fd;
  }
  void KeepRecentFolders() {
    while (folders_.size() > kFoldersKept) {
      const auto oldest =
          std::min_element(folders_.begin(), folders_.end(),
                           [](const Folder& a, const Folder& b) { return a.used < b.used; });
      ::close(oldest->fd);
      folders_.erase(oldest);
    }
  }

  void Round(std::span<BatchRead> reads) {
    names_.resize(reads.size());
    results_.assign(reads.size(), Result{});
    unsigned left = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
      BatchRead& r = reads[i];
      r.got = 0;
      std::string_view leaf;
      const int dir = FolderOf(r.path, leaf);
      // Left to the ordinary way.
      if (dir < 0) continue;
      names_[i].assign(leaf);  // with its NUL
      const auto slot = static_cast<unsigned>(i);
      io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
      // As the ordinary open, in the folder's handle: a FIFO that took the
      // file's place does not block it, and a terminal does not become the
      // controlling one. A link is not followed: the caller looked a regular
      // file up.
      io_uring_prep_openat_direct(sqe, dir, names_[i].c_str(),
                                  O_RDONLY | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW, 0, slot);
      sqe->flags |= IOSQE_IO_LINK;
      io_uring_sqe_set_data64(sqe, Tag(i, kOpen));
      sqe = io_uring_get_sqe(&ring_);
      io_uring_prep_read(sqe, static_cast<int>(slot), r.buffer, static_cast<unsigned>(r.capacity),
                         0);
      // Hard: the close comes after a failed or short read too.
      sqe->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
      io_uring_sqe_set_data64(sqe, Tag(i, kRead));
      sqe = io_uring_get_sqe(&ring_);
      io_uring_prep_close_direct(sqe, slot);
      io_uring_sqe_set_data64(sqe, Tag(i, kClose));
      left += kOpsPerRead;
    }
    while (left > 0) {
      // All of the round at once: its results are used only once all are in,
      // and each call into the system for fewer costs more than it saves.
      const int sent = io_uring_submit_and_wait(&ring_, left);
      if (sent < 0 && sent != -EINTR && sent != -EAGAIN && sent != -EBUSY) {
        // Refused part way: nothing of this ring is trusted any more, and
        // what it left undone is read the ordinary way.
        broken_ = true;
        return;
      }
      io_uring_cqe* cqe = nullptr;
      unsigned head = 0, seen = 0;
      io_uring_for_each_cqe(&ring_, head, cqe) {
        ++seen;
        const std::uint64_t tag = io_uring_cqe_get_data64(cqe);
        Result& res = results_[tag >> 2];
        switch (tag & 3) {
          case kOpen:
            res.opened = cqe->res >= 0;
            break;
          case kRead:
            res.read = cqe->res;
            break;
          default:
            res.closed = cqe->res >= 0;
            break;
        }
      }
      io_uring_cq_advance(&ring_, seen);
      left -= seen;
    }
    for (std::size_t i = 0; i < reads.size(); ++i) {
      const Result& res = results_[i];
      if (res.opened && res.closed && res.read >= 0) {
        reads[i].done = true;
        reads[i].got = static_cast<std::size_t>(res.read);
      }
    }
  }
  static std::uint64_t Tag(std::size_t i, std::uint64_t op) {
    return (static_cast<std::uint64_t>(i) << 2) | op;
  }

  struct Result {
    bool opened = false, closed = false;
    int read = -1;
  };
  io_uring ring_{};
  bool ready_ = false;  // made, and to be let go of
  bool broken_ = false;
  std::vector<std::string> names_;  // kept until their opens completed
  std::vector<Result> results_;
  std::vector<Folder> folders_;
  std::string folder_path_, looked_at_;
  std::uint64_t clock_ = 0;
};

}  // namespace

std::unique_ptr<BatchReader> NewRingReader() {
  const char* no = std::getenv("TANDREL_NO_URING");
  if (no != nullptr && *no != '\0') return nullptr;
  auto reader = std::make_unique<RingReader>();
  return reader->Start() ? std::move(reader) : nullptr;
}

}  // namespace tandrel::platform
