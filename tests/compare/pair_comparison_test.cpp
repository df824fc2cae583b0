// compare::PairComparison on its own, over the in-memory file system: the
// outcome for each kind of pair, what is opened, and the two handles kept
// open, guarded and stamped, when the pair is kept.
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "compare/pair.h"
#include "support/memory_fs.h"

namespace tandrel::testing {
namespace {

using compare::PairComparison;
using compare::PairOutcome;

constexpr std::uint64_t kBlock = 32000;

struct NoProgress : compare::PairProgress {
  void SetMax(std::int64_t) override {}
  void SetValue(std::int64_t) override {}
  void LetEventsThrough() override {}
};

struct PairComparisonTest : ::testing::Test {
  PairOutcome Compare() {
    return comparison.Compare("/o/f", compare::EntrySize(fs, "/o/f"), "/b/f",
                              compare::EntrySize(fs, "/b/f"));
  }
  MemoryFs fs;
  NoProgress progress;
  PairComparison comparison{fs, progress};
};

TEST_F(PairComparisonTest, Outcomes) {
  const std::string big(2 * kBlock + 5, 'x');
  std::string big_late = big;
  big_late[kBlock + 7] = 'y';  // in the second block
  std::string big_tail = big;
  big_tail.back() = 'y';  // in the part after the last whole block
  // Long enough for the comparison to read many blocks in one read.
  const std::string longer(40 * kBlock + 9, 'x');
  std::string longer_early = longer;
  longer_early[kBlock + 3] = 'y';  // block 2
  std::string longer_late = longer;
  longer_late[4 * kBlock + 3] = 'y';  // block 5
  const struct {
    const char* what;
    std::string original, counterpart;
    std::optional<std::uint64_t> fail_original_at, fail_counterpart_at;
    bool sizes_differ, contents_differ, read_failed;
  } cases[] = {
      {"equal", "abc", "abc", {}, {}, false, false, false},
      {"both empty", "", "", {}, {}, false, false, false},
      {"sizes differ", "abc", "abcd", {}, {}, true, false, false},
      {"contents differ", "abc", "abd", {}, {}, false, true, false},
      {"equal in blocks", big, big, {}, {}, false, false, false},
      {"differ in a later block", big, big_late, {}, {}, false, true, false},
      {"differ in the tail", big, big_tail, {}, {}, false, true, false},
      {"original unreadable", "abc", "abc", 0, {}, false, true, true},
      {"counterpart unreadable", "abc", "abc", {}, 0, false, true, true},
      {"unreadable after equal blocks", big, big, {}, kBlock + 1, false, false, true},
      // A failure and a difference within the reach of one read: the one in
      // the earlier block decides, as reading block by block would.
      {"differ before a later failure",
       longer,
       longer_early,
       {},
       4 * kBlock + 1,
       false,
       true,
       false},
      {"original fails before a later difference",
       longer,
       longer_late,
       2 * kBlock + 5,
       {},
       false,
       false,
       true},
      {"fails at the first byte of a later read",
       longer,
       longer,
       {},
       16 * kBlock,
       false,
       false,
       true},
      {"fails in the last whole block", longer, longer, 39 * kBlock + 1, {}, false, false, true},
      {"fails in the tail", longer, longer, {}, 40 * kBlock + 8, false, false, true},
  };
  for (const auto& c : cases) {
    MemoryFs fs;
    NoProgress progress;
    PairComparison comparison(fs, progress);
    fs.AddFile("/o/f", c.original);
    fs.AddFile("/b/f", c.counterpart);
    if (c.fail_original_at) fs.FaultsAt("/o/f").read_fail_at = c.fail_original_at;
    if (c.fail_counterpart_at) fs.FaultsAt("/b/f").read_fail_at = c.fail_counterpart_at;
    const PairOutcome out =
        comparison.Compare("/o/f", c.original.size(), "/b/f", c.counterpart.size());
    EXPECT_EQ(out.original_size, c.original.size()) << c.what;
    EXPECT_EQ(out.counterpart_size, c.counterpart.size()) << c.what;
    EXPECT_EQ(out.sizes_differ, c.sizes_differ) << c.what;
    EXPECT_EQ(out.contents_differ, c.contents_differ) << c.what;
    EXPECT_EQ(out.read_failed, c.read_failed) << c.what;
    EXPECT_EQ(out.Identical(), !c.sizes_differ && !c.contents_differ && !c.read_failed) << c.what;
    // Sizes that tell everything open nothing.
    if (c.sizes_differ || c.original.empty()) {
      EXPECT_EQ(fs.opens, 0) << c.what;
    }
  }
}

// The progress of a long pair moves block by block whatever the size of the
// reads, and a failure stops it at the block the failure lies in.
TEST_F(PairComparisonTest, ProgressGoesBlockByBlockUpToAFailure) {
  struct Recording : compare::PairProgress {
    void SetMax(std::int64_t m) override { max = m; }
    void SetValue(std::int64_t v) override { values.push_back(v); }
    void LetEventsThrough() override { ++events; }
    void BytesCompared(std::uint64_t n) override { bytes += n; }
    std::int64_t max = 0;
    std::vector<std::int64_t> values;
    int events = 0;
    std::uint64_t bytes = 0;
  };
  const std::string bytes(40 * kBlock + 9, 'x');
  for (const std::optional<std::uint64_t> fail_at :
       {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{20 * kBlock + 5}}) {
    MemoryFs fs;
    Recording progress;
    PairComparison comparison(fs, progress);
    fs.AddFile("/o/f", bytes);
    fs.AddFile("/b/f", bytes);
    if (fail_at) fs.FaultsAt("/b/f").read_fail_at = fail_at;
    const PairOutcome out = comparison.Compare("/o/f", bytes.size(), "/b/f", bytes.size());
    const std::int64_t last = fail_at ? 21 : 40;
    std::vector<std::int64_t> expected;
    for (std::int64_t i = 1; i <= last; ++i) expected.push_back(i);
    EXPECT_EQ(progress.max, 40);
    EXPECT_EQ(progress.values, expected);
    EXPECT_EQ(progress.events, fail_at ? 20 : 40);
    EXPECT_EQ(progress.bytes, fail_at ? 20 * kBlock : bytes.size());
    EXPECT_EQ(out.read_failed, fail_at.has_value());
    EXPECT_FALSE(out.contents_differ);
  }
}

TEST_F(PairComparisonTest, AnOriginalThatCannotBeOpenedIsThrown) {
  fs.AddFile("/o/f", "abc");
  fs.AddFile("/b/f", "abc");
  fs.FaultsAt("/o/f").open_error = platform::kErrPathAccess;
  try {
    Compare();
    ADD_FAILURE() << "no error thrown";
  } catch (const platform::FileError& e) {
    EXPECT_EQ(e.number, platform::kErrPathAccess);
  }
}

TEST_F(PairComparisonTest, AKeptPairStaysOpenGuardedWithItsFirstStamps) {
  for (const std::string& bytes : {std::string("abc"), std::string(kBlock + 3, 'z')}) {
    MemoryFs fs;
    NoProgress progress;
    PairComparison comparison(fs, progress);
    fs.AddFile("/o/f", bytes);
    fs.AddFile("/b/f", bytes);
    fs.FaultsAt("/o/f").guard = platform::WriteGuard::Lease;
    fs.FaultsAt("/b/f").guard = platform::WriteGuard::Lease;
    comparison.pair().keep = true;
    const std::int64_t before = fs.NowNs();
    EXPECT_TRUE(comparison.Compare("/o/f", bytes.size(), "/b/f", bytes.size()).Identical());
    auto& pair = comparison.pair();
    ASSERT_NE(pair.original.handle, nullptr);
    ASSERT_NE(pair.counterpart.handle, nullptr);
    EXPECT_EQ(pair.original.handle->Guard(), platform::WriteGuard::Lease);
    EXPECT_EQ(pair.counterpart.handle->Guard(), platform::WriteGuard::Lease);
    EXPECT_EQ(pair.original.first, pair.original.handle->Stamp());
    EXPECT_EQ(pair.counterpart.first, pair.counterpart.handle->Stamp());
    EXPECT_EQ(pair.original.entry_size, bytes.size());
    EXPECT_EQ(pair.counterpart.entry_size, bytes.size());
    EXPECT_EQ(pair.first_look_ns, before);
    EXPECT_FALSE(pair.guard_lost);
    // The kept handles read the same bytes again for a second comparison.
    EXPECT_TRUE(
        comparison.ReadAllEqual(*pair.original.handle, *pair.counterpart.handle, bytes.size()));
    pair.Close();
    EXPECT_EQ(pair.original.handle, nullptr);
    EXPECT_EQ(pair.first_look_ns, 0);
  }
}

// Keeps what it is fed; the digest tells how many digests it finished.
struct Keeper : platform::Sha256 {
  void Reset() override { fed.clear(); }
  void Update(const unsigned char* data, std::size_t n) override {
    fed.append(reinterpret_cast<const char*>(data), n);
  }
  platform::Sha256Digest Finish() override {
    platform::Sha256Digest d{};
    d[0] = static_cast<unsigned char>(++finished);
    return d;
  }
  std::string fed;
  int finished = 0;
};

// Bytes that differ from block to block and from one read to the next, so
// that a block hashed twice, out of order or from the wrong buffer changes
// the digest.
std::string Varied(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint32_t x = 2463534242u + seed;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// A recording comparison: an identical pair's bytes are hashed, in order,
// each once, and the pair gets the digest, whatever its length, whether it is read ahead or one
// block at a time (kept), and however short the reads come; a pair that differs, fails or gives up
// gets none, and the pair after it on the same comparison gets its own digest again.
TEST_F(PairComparisonTest, AHasherGetsTheDigestOfIdenticalPairsAlone) {
  struct GivesUp : compare::PairProgress {
    void SetMax(std::int64_t) override {}
    void SetValue(std::int64_t) override {}
    void LetEventsThrough() override {
      if (stop_after >= 0 && --stop_after < 0) throw std::runtime_error("stop");
    }
    int stop_after = -1;  // events let through before the run stops
  };
  const std::size_t lengths[] = {
      3, 5000, 2 * kBlock + 5, 16 * kBlock - 1, 16 * kBlock, 40 * kBlock + 9, 97 * kBlock};
  for (const bool keep : {false, true}) {
    for (const std::optional<std::size_t> short_reads :
         {std::optional<std::size_t>{}, std::optional<std::size_t>{50001}}) {
      MemoryFs fs;
      GivesUp progress;
      PairComparison comparison(fs, progress);
      Keeper hasher;
      comparison.SetHasher(&hasher);
      unsigned seed = 0;
      const auto compare = [&](const std::string& o, const std::string& b,
                               const std::function<void()>& before = {}) {
        fs.AddFile("/o/f", o);
        fs.AddFile("/b/f", b);
        fs.FaultsAt("/o/f") = {};
        fs.FaultsAt("/b/f") = {};
        fs.FaultsAt("/o/f").read_ahead_at_most = short_reads;
        fs.FaultsAt("/b/f").read_ahead_at_most = short_reads;
        if (before) before();
        comparison.pair().Close();
        comparison.pair().keep = keep;
        return comparison.Compare("/o/f", o.size(), "/b/f", b.size());
      };
      for (const std::size_t n : lengths) {
        SCOPED_TRACE(::testing::Message() << n << " bytes" << (keep ? ", kept" : "")
                                          << (short_reads ? ", short reads" : ""));
        const std::string bytes = Varied(n, ++seed);
        const int finished = hasher.finished;
        const PairOutcome same = compare(bytes, bytes);
        ASSERT_TRUE(same.Identical());
        ASSERT_TRUE(same.digest.has_value());
        EXPECT_EQ((*same.digest)[0], finished + 1);
        EXPECT_TRUE(hasher.fed == bytes);

        // A difference in the last byte, a failure of either file half way,
        // and a stop half way: no digest.
        std::string last = bytes;
        last.back() = static_cast<char>(last.back() ^ 1);
        EXPECT_FALSE(compare(bytes, last).digest.has_value());
        if (n > 1) {
          EXPECT_FALSE(compare(bytes, bytes, [&] {
                         fs.FaultsAt("/b/f").read_fail_at = n / 2;
                       }).digest.has_value());
          EXPECT_FALSE(compare(bytes, bytes, [&] {
                         fs.FaultsAt("/o/f").read_fail_at = n / 2;
                       }).digest.has_value());
        }
        if (n > 4 * kBlock) {
          progress.stop_after = 3;
          EXPECT_THROW(compare(bytes, bytes), std::runtime_error);
          progress.stop_after = -1;
        }
        // The next pair is hashed on its own.
        const std::string next = Varied(n, ++seed);
        const PairOutcome again = compare(next, next);
        ASSERT_TRUE(again.digest.has_value());
        EXPECT_TRUE(hasher.fed == next);
      }
    }
  }
}

}  // namespace
}  // namespace tandrel::testing
