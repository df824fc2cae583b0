// Long pairs compared in ranges by the workers of a pool: the outcome and the
// bytes counted are those of one comparison reading block by block, whatever
// the ranges meet and in whatever order the workers meet it; STOP ends all of
// a pair's ranges, and afterwards nothing refers to the pair.
#include "run/ranges.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "compare/pair.h"
#include "run/compare_pool.h"
#include "support/locked_view.h"
#include "support/memory_fs.h"

namespace tandrel::testing {
namespace {

using compare::PairOutcome;

constexpr std::uint64_t kBlock = compare::kCompareBlock;
constexpr std::uint64_t kRange = run::kRangeBlocks * kBlock;
constexpr int kWorkers = 4;

using View = LockedView;

std::unique_ptr<run::ComparePool> PoolOver(MemoryFs& fs, std::mutex& mutex,
                                           int openers = kWorkers) {
  std::vector<std::unique_ptr<platform::FileSystem>> views;
  for (int i = 0; i < kWorkers; ++i) views.push_back(std::make_unique<View>(fs, mutex));
  return std::make_unique<run::ComparePool>(std::move(views), false, openers);
}

struct Counting : compare::PairProgress {
  void SetMax(std::int64_t) override {}
  void SetValue(std::int64_t) override {}
  void LetEventsThrough() override {}
  void BytesCompared(std::uint64_t n) override { bytes += n; }
  std::uint64_t bytes = 0;
};

void WaitFor(run::ComparePool& pool, run::PairJob& job) {
  while (!pool.WaitDone(job, std::chrono::milliseconds(100))) {
  }
}

// Both ways over the same files: one comparison alone, then a pool.
struct Both {
  PairOutcome alone, pooled;
  std::uint64_t alone_bytes = 0, pooled_bytes = 0;
};

Both CompareBothWays(MemoryFs& fs) {
  Both r;
  Counting progress;
  compare::PairComparison alone(fs, progress);
  r.alone =
      alone.Compare("/o/f", compare::EntrySize(fs, "/o/f"), "/b/f", compare::EntrySize(fs, "/b/f"));
  r.alone_bytes = progress.bytes;
  alone.pair().Close();

  std::mutex mutex;
  auto pool = PoolOver(fs, mutex);
  run::PairJob job;
  job.original = "/o/f";
  job.name_at = 3;
  job.counterpart = "/b/f";
  pool->Submit(job);
  WaitFor(*pool, job);
  EXPECT_TRUE(job.Compared());
  EXPECT_FALSE(job.error);
  r.pooled = job.outcome;
  r.pooled_bytes = job.bytes;
  return r;
}

TEST(RangesTest, SameOutcomeAsOneComparison) {
  // Five whole ranges and one more of a single short block.
  const std::uint64_t size = 5 * kRange + 12345;
  const std::uint64_t last = size - 1;
  const struct {
    const char* what;
    std::uint64_t size;
    std::vector<std::uint64_t> differ_at;  // in the counterpart
    std::optional<std::uint64_t> fail_original_at, fail_counterpart_at;
    std::optional<std::uint64_t> counterpart_ends_at;
    bool contents_differ, read_failed;
  } cases[] = {
      {"equal", size, {}, {}, {}, {}, false, false},
      {"first byte differs", size, {0}, {}, {}, {}, true, false},
      {"a middle byte differs", size, {2 * kRange + 77}, {}, {}, {}, true, false},
      {"the last byte differs", size, {last}, {}, {}, {}, true, false},
      {"last byte of a range differs", size, {kRange - 1}, {}, {}, {}, true, false},
      {"differs in two ranges", size, {3 * kRange + 5, kRange + 9}, {}, {}, {}, true, false},
      {"original fails at once", size, {}, 0, {}, {}, true, true},
      {"counterpart fails late in the first block", size, {}, {}, kBlock - 1, {}, true, true},
      {"fails in the second block", size, {}, {}, kBlock, {}, false, true},
      {"fails in a middle range", size, {}, 3 * kRange + 100, {}, {}, false, true},
      {"fails after the last whole block", size, {}, {}, last, {}, false, true},
      {"fails before a difference", size, {3 * kRange}, kRange + 1, {}, {}, false, true},
      {"differs before a failure", size, {kRange + 1}, {}, 3 * kRange, {}, true, false},
      {"differs before a failure in its read",
       size,
       {kRange + 1},
       {},
       kRange + kBlock,
       {},
       true,
       false},
      {"fails and differs in one block",
       size,
       {2 * kRange + 10},
       {},
       2 * kRange + 20,
       {},
       false,
       true},
      {"counterpart ends early", size, {}, {}, {}, 2 * kRange + 3, false, true},
      {"counterpart ends within the first block", size, {}, {}, {}, 10, true, true},
      {"past 4 GiB, the last byte differs",
       (std::uint64_t{4} << 30) + 40000,
       {(std::uint64_t{4} << 30) + 39999},
       {},
       {},
       {},
       true,
       false},
      {"past 4 GiB, a failure",
       (std::uint64_t{4} << 30) + 40000,
       {},
       {},
       (std::uint64_t{4} << 30) + 7,
       {},
       false,
       true},
  };
  for (const auto& c : cases) {
    MemoryFs fs;
    fs.AddFilledFile("/o/f", c.size, 'x');
    if (c.differ_at.size() <= 1) {
      std::optional<std::pair<std::uint64_t, unsigned char>> odd;
      if (!c.differ_at.empty()) odd = std::make_pair(c.differ_at[0], 'y');
      fs.AddFilledFile("/b/f", c.size, 'x', odd);
    } else {
      const std::set<std::uint64_t> at(c.differ_at.begin(), c.differ_at.end());
      fs.AddGeneratedFile("/b/f", c.size, [at](std::uint64_t i) {
        return static_cast<unsigned char>(at.count(i) != 0 ? 'y' : 'x');
      });
    }
    if (c.fail_original_at) fs.FaultsAt("/o/f").read_fail_at = c.fail_original_at;
    if (c.fail_counterpart_at) fs.FaultsAt("/b/f").read_fail_at = c.fail_counterpart_at;
    if (c.counterpart_ends_at) fs.FaultsAt("/b/f").ends_at = c.counterpart_ends_at;
    const Both r = CompareBothWays(fs);
    EXPECT_EQ(r.alone.contents_differ, c.contents_differ) << c.what;
    EXPECT_EQ(r.alone.read_failed, c.read_failed) << c.what;
    EXPECT_EQ(r.pooled.contents_differ, r.alone.contents_differ) << c.what;
    EXPECT_EQ(r.pooled.read_failed, r.alone.read_failed) << c.what;
    EXPECT_FALSE(r.pooled.sizes_differ) << c.what;
    // The bytes counted tell which block decided.
    EXPECT_EQ(r.pooled_bytes, r.alone_bytes) << c.what;
  }
}

// Several long pairs at once, more than there are workers: each is split,
// the ranges of all of them go round the same workers, and each outcome is
// its own.
TEST(RangesTest, ManyLongPairsAtOnce) {
  const std::uint64_t size = 3 * kRange + 1;
  MemoryFs fs;
  constexpr int kPairs = 2 * kWorkers + 1;
  std::vector<std::unique_ptr<run::PairJob>> jobs;
  for (int i = 0; i < kPairs; ++i) {
    const std::string name = "f" + std::to_string(i);
    fs.AddFilledFile("/o/" + name, size, 'x');
    std::optional<std::pair<std::uint64_t, unsigned char>> odd;
    if (i % 3 == 1) odd = std::make_pair(size - 1 - static_cast<std::uint64_t>(i), 'y');
    fs.AddFilledFile("/b/" + name, size, 'x', odd);
    if (i % 3 == 2) fs.FaultsAt("/b/" + name).read_fail_at = kRange * 2 + kBlock * 3;
  }
  std::mutex mutex;
  auto pool = PoolOver(fs, mutex);
  for (int i = 0; i < kPairs; ++i) {
    auto job = std::make_unique<run::PairJob>();
    job->original = "/o/f" + std::to_string(i);
    job->name_at = 3;
    job->counterpart = "/b/f" + std::to_string(i);
    pool->Submit(*job);
    pool->Flush();
    jobs.push_back(std::move(job));
  }
  for (int i = 0; i < kPairs; ++i) {
    WaitFor(*pool, *jobs[i]);
    const PairOutcome& out = jobs[i]->outcome;
    EXPECT_EQ(out.contents_differ, i % 3 == 1) << i;
    EXPECT_EQ(out.read_failed, i % 3 == 2) << i;
    // Up to the end, up to the last whole block (which differs), up to the
    // block before the failure.
    const std::uint64_t bytes = i % 3 == 0   ? size
                                : i % 3 == 1 ? 3 * kRange
                                             : 2 * kRange + 3 * kBlock;
    EXPECT_EQ(jobs[i]->bytes, bytes) << i;
  }
}

// STOP in the middle of a long pair: every range of it ends soon, DropAll
// returns, and neither the job nor the handles are touched afterwards (the
// job is freed at once, which AddressSanitizer would catch). Many rounds,
// stopped at different moments.
// Workers that only read ranges sit beside those that take pairs: every pair
// handed over reaches a worker that takes it, whichever of them wait, and a
// long pair's ranges are shared by all.
TEST(RangesTest, PairsReachTheWorkersThatTakeThem) {
  MemoryFs fs;
  fs.AddFile("/o/small", "small");
  fs.AddFile("/b/small", "small");
  fs.AddFilledFile("/o/long", 3 * kRange + 5, 'x');
  fs.AddFilledFile("/b/long", 3 * kRange + 5, 'x', std::make_pair(2 * kRange + 1, 'y'));
  for (const int openers : {1, 2, 3}) {
    std::mutex mutex;
    auto pool = PoolOver(fs, mutex, openers);
    for (int round = 0; round < 200; ++round) {
      const bool is_long = round % 50 == 49;
      run::PairJob job;
      job.original = is_long ? "/o/long" : "/o/small";
      job.name_at = 3;
      job.counterpart = is_long ? "/b/long" : "/b/small";
      pool->Submit(job);
      WaitFor(*pool, job);
      EXPECT_EQ(job.outcome.contents_differ, is_long) << openers << " openers, round " << round;
      // Let every worker go back to waiting before the next pair.
      if (round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

TEST(RangesTest, StopEndsEveryRange) {
  const std::uint64_t size = std::uint64_t{64} << 30;
  for (int round = 0; round < 20; ++round) {
    MemoryFs fs;
    fs.AddFilledFile("/o/f", size, 'x');
    fs.AddFilledFile("/b/f", size, 'x');
    std::mutex mutex;
    auto pool = PoolOver(fs, mutex);
    auto job = std::make_unique<run::PairJob>();
    job->original = "/o/f";
    job->name_at = 3;
    job->counterpart = "/b/f";
    pool->Submit(*job);
    pool->Flush();
    while (job->progress_value.load() < round) std::this_thread::yield();
    pool->DropAll();
    job.reset();
    std::uint64_t read = 0;
    {
      std::lock_guard lock(fs.count_mutex);
      read = fs.bytes_read;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard lock(fs.count_mutex);
    EXPECT_EQ(fs.bytes_read, read) << round;
    EXPECT_LT(fs.bytes_read, size / 4) << round;
  }
}

}  // namespace
}  // namespace tandrel::testing
