#include "run/ranges.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

namespace tandrel::run {

namespace {

using compare::FirstEvent;
constexpr std::uint64_t kBlock = compare::kCompareBlock;
constexpr std::size_t kReadBytes = static_cast<std::size_t>(kRangeReadBlocks * kBlock);
// How often the owner passes on the progress while it waits for helpers.
constexpr auto kOwnerLook = std::chrono::milliseconds(10);

}  // namespace

unsigned char* RangeBuffers::a() {
  if (!a_) Make();
  return a_.get();
}

unsigned char* RangeBuffers::b() {
  if (!b_) Make();
  return b_.get();
}

void RangeBuffers::Make() {
  // Not value-initialized: a worker that never meets a long pair never
  // touches these pages.
  a_.reset(new unsigned char[kReadBytes]);
  b_.reset(new unsigned char[kReadBytes]);
}

struct RangeBoard::Pair {
  Pair(platform::FileHandle& a, platform::FileHandle& b, std::uint64_t length,
       const std::atomic<bool>& stop)
      : a(a), b(b), length(length), stop(stop) {
    count = length / kBlock;
    blocks = count + (length % kBlock != 0 ? 1 : 0);
    ranges = (blocks + kRangeBlocks - 1) / kRangeBlocks;
  }
  platform::FileHandle& a;
  platform::FileHandle& b;
  std::uint64_t length;
  std::uint64_t count;   // whole blocks
  std::uint64_t blocks;  // with the part after the last whole one
  std::uint64_t ranges;
  const std::atomic<bool>& stop;

  // Under the board's lock.
  std::uint64_t next = 0;  // the next range to hand out
  int helpers = 0;         // threads other than the owner on one of its ranges
  FirstEvent first;        // the earliest event found so far

  // The range holding the earliest event found: the ones after it need not
  // run on. Written under the lock, read by the ranges as they go.
  std::atomic<std::uint64_t> cut{std::numeric_limits<std::uint64_t>::max()};
  std::atomic<bool> abandoned{false};  // the owner gave up: every range ends
  std::atomic<std::uint64_t> done{0};  // blocks compared, in all ranges
};

bool RangeBoard::Take(Pair& p, std::uint64_t& range) {
  if (p.abandoned.load() || p.stop.load() || p.next >= p.ranges || p.next > p.cut.load()) {
    Unlist(p);
    return false;
  }
  range = p.next++;
  if (p.next >= p.ranges) Unlist(p);
  return true;
}

void RangeBoard::Record(Pair& p, std::uint64_t range, const FirstEvent& e) {
  if (e.kind == FirstEvent::Kind::None) return;
  if (p.first.kind == FirstEvent::Kind::None || e.block < p.first.block) p.first = e;
  if (range < p.cut.load()) p.cut.store(range);
}

void RangeBoard::Unlist(Pair& p) {
  const auto it = std::find(pairs_.begin(), pairs_.end(), &p);
  if (it != pairs_.end()) pairs_.erase(it);
  pending_.store(!pairs_.empty());
}

bool RangeBoard::HelpOnce(RangeBuffers& buffers) {
  Pair* p = nullptr;
  std::uint64_t range = 0;
  {
    std::lock_guard lock(mutex_);
    // A pair with nothing left to hand out leaves the board in Take.
    while (!pairs_.empty()) {
      Pair* q = pairs_.front();
      if (Take(*q, range)) {
        p = q;
        ++p->helpers;
        break;
      }
    }
    if (p == nullptr) return false;
  }
  const FirstEvent e = Work(*p, range, buffers, nullptr);
  std::lock_guard lock(mutex_);
  Record(*p, range, e);
  --p->helpers;
  // Under the lock: once the owner sees no helper, this one is done with
  // the pair, which lives no longer than the owner's call.
  range_done_.notify_all();
  return true;
}

FirstEvent RangeBoard::Work(Pair& p, std::uint64_t range, RangeBuffers& buffers,
                            compare::PairProgress* owner) {
  unsigned char* const a = buffers.a();
  unsigned char* const b = buffers.b();
  const std::uint64_t first = range * kRangeBlocks + 1;
  const std::uint64_t last = std::min(first + kRangeBlocks - 1, p.blocks);
  const auto offset_of = [](std::uint64_t block) { return (block - 1) * kBlock; };
  const auto size_of = [&](std::uint64_t from, std::uint64_t to) {
    return static_cast<std::size_t>(std::min(to * kBlock, p.length) - offset_of(from));
  };
  for (std::uint64_t at = first; at <= last; at += kRangeReadBlocks) {
    if (owner != nullptr) {
      owner->SetValue(static_cast<std::int64_t>(std::min(p.done.load(), p.count)));
      owner->LetEventsThrough();
    }
    // Whatever this range would still find comes after an event already
    // found, or nobody wants it any more.
    if (p.stop.load(std::memory_order_relaxed) || p.abandoned.load(std::memory_order_relaxed) ||
        range > p.cut.load(std::memory_order_relaxed)) {
      return {};
    }
    const std::uint64_t to = std::min(at + kRangeReadBlocks - 1, last);
    const std::size_t n = size_of(at, to);
    bool whole = false;
    try {
      whole = p.a.ReadAt(offset_of(at), a, n) == n && p.b.ReadAt(offset_of(at), b, n) == n;
    } catch (const platform::FileError&) {
    }
    if (whole && std::memcmp(a, b, n) == 0) {
      p.done.fetch_add(to - at + 1);
      continue;
    }
    // A difference, a failure or an early end lies in this read: block by
    // block, the first of them decides, with a failure (or end) found at
    // the block it lies in as reading one block at a time finds it.
    for (std::uint64_t block = at; block <= to; ++block) {
      const std::size_t m = size_of(block, block);
      const std::size_t skip = static_cast<std::size_t>(offset_of(block) - offset_of(at));
      if (!whole) {
        // Which file failed, and what the system said, go with the event.
        bool backup = false;
        try {
          if (p.a.ReadAt(offset_of(block), a + skip, m) != m) {
            return {FirstEvent::Kind::ReadFailed, block, false, {}};
          }
          backup = true;
          if (p.b.ReadAt(offset_of(block), b + skip, m) != m) {
            return {FirstEvent::Kind::ReadFailed, block, true, {}};
          }
        } catch (const platform::FileError& e) {
          return {FirstEvent::Kind::ReadFailed, block, backup, e.detail};
        }
      }
      if (std::memcmp(a + skip, b + skip, m) != 0)
        return {FirstEvent::Kind::Differs, block, false, {}};
    }
    // Read again block by block, all came and compared equal this time.
    p.done.fetch_add(to - at + 1);
  }
  return {};
}

FirstEvent RangeBoard::Compare(platform::FileHandle& original, platform::FileHandle& counterpart,
                               std::uint64_t length, const std::atomic<bool>& stop,
                               compare::PairProgress& progress, RangeBuffers& buffers) {
  Pair p(original, counterpart, length, stop);
  {
    std::lock_guard lock(mutex_);
    pairs_.push_back(&p);
    pending_.store(true);
  }
  wake_();
  try {
    for (;;) {
      std::uint64_t range = 0;
      {
        std::lock_guard lock(mutex_);
        if (!Take(p, range)) break;
      }
      const FirstEvent e = Work(p, range, buffers, &progress);
      std::lock_guard lock(mutex_);
      Record(p, range, e);
    }
    std::unique_lock lock(mutex_);
    Unlist(p);
    while (!range_done_.wait_for(lock, kOwnerLook, [&] { return p.helpers == 0; })) {
      lock.unlock();
      progress.SetValue(static_cast<std::int64_t>(std::min(p.done.load(), p.count)));
      progress.LetEventsThrough();
      lock.lock();
    }
  } catch (...) {
    std::unique_lock lock(mutex_);
    p.abandoned.store(true);
    Unlist(p);
    range_done_.wait(lock, [&] { return p.helpers == 0; });
    throw;
  }
  if (stop.load()) {
    // Ranges gave up part way: what they found tells nothing. The caller's
    // events decide; should they let the pair go on, it is not called equal.
    progress.LetEventsThrough();
    return {FirstEvent::Kind::ReadFailed, 1, false, {}};
  }
  return p.first;
}

}  // namespace tandrel::run
