// Size and content comparison of one pair as the run makes it (the engine over
// compare::PairComparison): records, counters, progress bar, what is read and
// what is not.
#include <gtest/gtest.h>

#include "support/engine_pieces.h"
#include "support/rig.h"

namespace tandrel::testing {
namespace {

// Bytes in one block of the comparison. A smaller file is compared whole; from this size on it
// goes block by block, then a tail of size % kB bytes, and the progress maximum is size / kB.
constexpr std::uint64_t kB = 32000;

std::string Bytes(std::size_t n, char c = 'x') { return std::string(n, c); }

// Calls the pair comparison directly, without the check around it, so no deletion follows and an
// error on the original reaches the test as an exception. Run() is true only for an identical
// pair.
struct Cmp : Rig {
  bool Run() { return run::EnginePieces(engine).ComparePair("/o/f", "/b/f"); }
  void Pair(const std::string& a, const std::string& b) {
    fs.AddFile("/o/f", a);
    fs.AddFile("/b/f", b);
  }
};

const std::string kContent = "内容\r\n/o/f\r\n/b/f\r\n\r\n";
const std::string kReadErr = "読込\r\n/o/f\r\n/b/f\r\n\r\n";

TEST(Content, EmptyPairIsIdenticalWithoutOpeningAnything) {
  Cmp r;
  r.Pair("", "");
  EXPECT_TRUE(r.Run());
  EXPECT_EQ(r.fs.opens, 0);
  EXPECT_TRUE(r.s.report_text.empty());
}

TEST(Content, DifferentSizesAreSettledFromTheEntries) {
  Cmp r;
  r.Pair("", Bytes(10));
  EXPECT_FALSE(r.Run());
  EXPECT_EQ(r.s.report_text, "サイズ\r\n/o/f  0\r\n/b/f  10\r\n\r\n");
  EXPECT_EQ(r.s.counters.different, 1);
  EXPECT_EQ(r.fs.opens, 0);
}

TEST(Content, WholeModeBelowOneBlock) {
  Cmp r;
  r.Pair(Bytes(31999), Bytes(31999));
  EXPECT_TRUE(r.Run());
  EXPECT_EQ(r.display.progress_max, 3);
  // The whole mode counts three steps and then sets the bar back to 0; the block mode below leaves
  // it at its last value.
  EXPECT_EQ(r.display.progress_values, (std::vector<std::int64_t>{1, 2, 3, 0}));
  EXPECT_EQ(r.pump.calls, 0);  // the whole mode never yields
}

TEST(Content, ExactlyOneBlockHasAnEmptyTail) {
  Cmp r;
  r.Pair(Bytes(kB), Bytes(kB));
  EXPECT_TRUE(r.Run());
  EXPECT_EQ(r.display.progress_max, 1);
  // 32000 / 32000 gives one block and a remainder of 0: the empty tail adds neither a progress
  // step nor a yield.
  EXPECT_EQ(r.display.progress_values, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(r.pump.calls, 1);
}

TEST(Content, DifferenceInTheLastByteOfTheTailIsFound) {
  Cmp r;
  std::string b = Bytes(2 * kB + 1);
  // Of 64001 bytes two blocks cover 0 to 63999, so this byte at 64000 is the whole tail. The bar
  // still ends at 2, since the tail is not counted.
  b.back() = 'y';
  r.Pair(Bytes(2 * kB + 1), b);
  EXPECT_FALSE(r.Run());
  EXPECT_EQ(r.s.report_text, kContent);
  EXPECT_EQ(r.display.progress_max, 2);
  EXPECT_EQ(r.display.progress_value, 2);
}

TEST(Content, ThreeByteFilesDifferingInTheThirdByte) {
  Cmp r;
  r.Pair("abc", "abd");
  EXPECT_FALSE(r.Run());
  EXPECT_EQ(r.s.report_text, kContent);
  EXPECT_EQ(r.s.counters.different, 1);
}

TEST(Content, FirstDifferingBlockEndsTheComparison) {
  Cmp r;
  std::string b = Bytes(100 * kB + 7);
  // Offset 64100 lies in the third block, 64000 to 95999.
  b[2 * kB + 100] = 'y';  // in block 3
  r.Pair(Bytes(100 * kB + 7), b);
  EXPECT_FALSE(r.Run());
  // The reads run ahead of the block compared, but not far.
  EXPECT_GE(r.fs.bytes_read, 2 * 3 * kB);
  // Both files together: at most 32 blocks of each, far below the 100 a full comparison would
  // read.
  EXPECT_LE(r.fs.bytes_read, 2 * 32 * kB);
  EXPECT_EQ(r.display.progress_max, 100);
  EXPECT_EQ(r.display.progress_value, 3);
}

struct FaultCase {
  const char* name;
  std::uint64_t size;
  // Byte offset at which reading fails.
  std::uint64_t fail_at;  // in the counterpart
  // Whether a content record, with its count, precedes the read error record.
  bool content_record;
};

class ReadFailure : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ReadFailure, IsRecordedAndNeverIdentical) {
  const auto& c = GetParam();
  Cmp r;
  r.Pair(Bytes(c.size), Bytes(c.size));
  r.fs.FaultsAt("/b/f").read_fail_at = c.fail_at;
  EXPECT_FALSE(r.Run());
  EXPECT_EQ(r.s.report_text, (c.content_record ? kContent : "") + kReadErr);
  EXPECT_EQ(r.s.counters.read_errors, 1);
  EXPECT_EQ(r.s.counters.different, c.content_record ? 1 : 0);
}

// A failure in the whole mode or in the first block gives both records; once a block has compared
// equal, only the read error is left. For "block3" the offset 64001 is past two good blocks, for
// "tail" 64003 is past the last whole one.
INSTANTIATE_TEST_SUITE_P(Content, ReadFailure,
                         ::testing::Values(FaultCase{"whole", 100, 50, true},
                                           FaultCase{"block1", 3 * kB, 10, true},
                                           FaultCase{"block3", 5 * kB, 2 * kB + 1, false},
                                           FaultCase{"tail", 2 * kB + 10, 2 * kB + 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Content, CounterpartThatCannotBeOpenedIsAReadError) {
  // One size for the whole mode, one for the block mode.
  for (std::uint64_t size : {std::uint64_t{10}, 2 * kB}) {
    Cmp r;
    r.Pair(Bytes(size), Bytes(size));
    r.fs.FaultsAt("/b/f").open_error = platform::kErrPathAccess;
    EXPECT_FALSE(r.Run());
    EXPECT_EQ(r.s.report_text, kContent + kReadErr) << size;
  }
}

TEST(Content, OriginalThatCannotBeOpenedGoesUpWithItsNumber) {
  Cmp r;
  r.Pair(Bytes(10), Bytes(10));
  r.fs.FaultsAt("/o/f").open_error = platform::kErrPathAccess;
  // Unlike a counterpart that fails, this is left to the caller, so nothing may be recorded or
  // counted yet.
  try {
    r.Run();
    FAIL() << "no error raised";
  } catch (const platform::FileError& e) {
    EXPECT_EQ(e.number, platform::kErrPathAccess);
  }
  EXPECT_TRUE(r.s.report_text.empty());
  EXPECT_EQ(r.s.counters.different + r.s.counters.read_errors, 0);
}

TEST(Content, CounterpartChangedAfterItsSizeWasTakenIsNotIdentical) {
  for (std::uint64_t size : {std::uint64_t{10}, 2 * kB}) {
    Cmp r;
    r.Pair(Bytes(size), Bytes(size));
    // The counterpart grows by 5 bytes once the sizes have matched. Its first bytes stay equal, so
    // only the extra length gives the change away.
    r.fs.on_operation = [&](std::string_view op, std::string_view path) {
      if (op == "open" && path == "/o/f") r.fs.Rewrite("/b/f", Bytes(size + 5));
    };
    EXPECT_FALSE(r.Run()) << size;
    EXPECT_EQ(r.s.report_text, kContent);
  }
}

TEST(Content, SizesBeyondFourGiBAreComparedToTheLastByte) {
  // Cut to 32 bits this size would be 7. It makes 134217 blocks and a tail of 23303 bytes, whose
  // last byte is the one that differs.
  const std::uint64_t size = (std::uint64_t{1} << 32) + 7;
  Cmp r;
  r.fs.AddFilledFile("/o/f", size, 0);
  r.fs.AddFilledFile("/b/f", size, 0, std::make_pair(size - 1, static_cast<unsigned char>(1)));
  EXPECT_FALSE(r.Run());
  EXPECT_EQ(r.s.report_text, kContent);
  EXPECT_EQ(r.display.progress_max, static_cast<std::int64_t>(size / kB));
  EXPECT_EQ(r.fs.bytes_read, 2 * size);

  Cmp big;
  big.fs.AddFilledFile("/o/f", 5 * (std::uint64_t{1} << 30), 0);
  big.fs.AddFilledFile("/b/f", 5 * (std::uint64_t{1} << 30) + 1, 0);
  EXPECT_FALSE(big.Run());
  EXPECT_EQ(big.s.report_text, "サイズ\r\n/o/f  5368709120\r\n/b/f  5368709121\r\n\r\n");
}

}  // namespace
}  // namespace tandrel::testing
