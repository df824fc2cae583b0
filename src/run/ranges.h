// Long pairs compared by several workers of one pool at once. The worker
// whose pair it is splits the bytes into ranges of whole blocks and puts them
// on the pool's board; workers with no pair of their own take ranges from the
// board before they take a new pair, and the owner works through its own
// ranges too, then waits for its helpers. No thread opens anything: all read
// the owner's two handles at their own offsets.
//
// The outcome is the one reading block by block gives: each range stops at
// its first event (a block that differs, a read that fails or ends early),
// an event cancels the ranges after its own, and the earliest event found
// decides once every range before it is done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "compare/pair.h"
#include "platform/file_system.h"

namespace tandrel::run {

// Blocks of a range (4,096,000 bytes), and of one read within it (128,000
// bytes). Measured on 512 KiB of cache a core with 8 workers on one pair:
// reads of 8 blocks took twice as long in all as reads of 4, the copy out of
// the page cache then missing the core's cache; 2 blocks were no faster.
inline constexpr std::uint64_t kRangeBlocks = 128;
inline constexpr std::uint64_t kRangeReadBlocks = 4;
// Pairs from this length on are split.
inline constexpr std::uint64_t kSplitFrom = std::uint64_t{8} << 20;

// The two read buffers of one worker, made when it first works on a range.
class RangeBuffers {
 public:
  unsigned char* a();
  unsigned char* b();

 private:
  void Make();
  std::unique_ptr<unsigned char[]> a_, b_;
};

class RangeBoard {
 public:
  // `wake` has the pool's idle workers look at the board again.
  explicit RangeBoard(std::function<void()> wake) : wake_(std::move(wake)) {}
  RangeBoard(const RangeBoard&) = delete;
  RangeBoard& operator=(const RangeBoard&) = delete;

  // True while some pair may have a range that nobody has taken yet.
  bool Pending() const { return pending_.load(); }
  // Works through one range of the first pair on the board that has one;
  // false when there was none.
  bool HelpOnce(RangeBuffers& buffers);

  // Compares the first `length` bytes of a pair in ranges, the calling
  // thread taking its part. `stop` set gives up within a read; so does
  // anything progress.LetEventsThrough() throws, which goes on up once no
  // helper reads the handles any more. Progress is reported from the
  // calling thread alone.
  compare::FirstEvent Compare(platform::FileHandle& original, platform::FileHandle& counterpart,
                              std::uint64_t length, const std::atomic<bool>& stop,
                              compare::PairProgress& progress, RangeBuffers& buffers);

 private:
  struct Pair;
  bool Take(Pair& p, std::uint64_t& range);                                 // under mutex_
  void Record(Pair& p, std::uint64_t range, const compare::FirstEvent& e);  // under mutex_
  void Unlist(Pair& p);                                                     // under mutex_
  compare::FirstEvent Work(Pair& p, std::uint64_t range, RangeBuffers& buffers,
                           compare::PairProgress* owner);

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable range_done_;
  std::deque<Pair*> pairs_;  // pairs that may still have ranges to hand out
  std::atomic<bool> pending_{false};
};

// What a worker's comparison hands its long pairs to.
class BoardSplitter : public compare::RangeSplitter {
 public:
  BoardSplitter(RangeBoard& board, RangeBuffers& buffers) : board_(board), buffers_(buffers) {}
  bool Splits(std::uint64_t length) const override { return length >= kSplitFrom; }
  compare::FirstEvent CompareRanges(platform::FileHandle& original,
                                    platform::FileHandle& counterpart, std::uint64_t length,
                                    compare::PairProgress& progress) override {
    return board_.Compare(original, counterpart, length, *stop, progress, buffers_);
  }
  // The flag that gives up the pair being compared.
  const std::atomic<bool>* stop = nullptr;

 private:
  RangeBoard& board_;
  RangeBuffers& buffers_;
};

}  // namespace tandrel::run
