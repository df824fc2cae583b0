#include "platform/posix/posix_batch_reader.h"

#include <fcntl.h>
#include <liburing.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tandrel::platform {

namespace {

// The files in flight at once; a longer batch goes in rounds of this many.
constexpr unsigned kInFlight = 32;
constexpr unsigned kOpsPerRead = 3;  // open, read, close
// What the user data of a completion says besides the read's index.
constexpr std::uint64_t kOpen = 0, kRead = 1, kClose = 2;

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

  void ReadAll(std::span<BatchRead> reads) override {
    for (BatchRead& r : reads) r.done = false;
    for (std::size_t at = 0; at < reads.size() && !broken_; at += kInFlight) {
      Round(reads.subspan(at, std::min<std::size_t>(kInFlight, reads.size() - at)));
    }
  }

 private:
  void Round(std::span<BatchRead> reads) {
    paths_.resize(reads.size());
    results_.assign(reads.size(), Result{});
    for (std::size_t i = 0; i < reads.size(); ++i) {
      BatchRead& r = reads[i];
      r.got = 0;
      paths_[i].assign(r.path);  // with its NUL
      const auto slot = static_cast<unsigned>(i);
      io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
      // As the ordinary open: a FIFO that took the file's place does not
      // block it, and a terminal does not become the controlling one. A link
      // is not followed: the caller looked a regular file up.
      io_uring_prep_openat_direct(sqe, AT_FDCWD, paths_[i].c_str(),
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
    }
    unsigned left = static_cast<unsigned>(reads.size()) * kOpsPerRead;
    while (left > 0) {
      const int sent = io_uring_submit_and_wait(&ring_, 1);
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
  std::vector<std::string> paths_;  // kept until their opens completed
  std::vector<Result> results_;
};

}  // namespace

std::unique_ptr<BatchReader> NewRingReader() {
  const char* no = std::getenv("TANDREL_NO_URING");
  if (no != nullptr && *no != '\0') return nullptr;
  auto reader = std::make_unique<RingReader>();
  return reader->Start() ? std::move(reader) : nullptr;
}

}  // namespace tandrel::platform
