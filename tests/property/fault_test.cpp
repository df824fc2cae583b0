// Faults injected through the in-memory file system into whole runs: read
// failures at every block and in the tail, files that cannot be opened or
// vanish, deletions that fail, folders whose search cannot start. Each run is
// checked against its records, counters, summary box and what was deleted: a
// pair with any failure is never deleted, and the rest of the run goes on.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "property/expect.h"
#include "support/rig.h"

namespace tandrel::testing {
namespace {

using namespace proof;

constexpr std::uint64_t kB = 32000;

int faults_injected = 0;

unsigned char Byte(std::uint64_t i) { return static_cast<unsigned char>((i * 7 + 3) & 0xFF); }

std::string Generated(std::uint64_t size, std::optional<std::uint64_t> flip = std::nullopt) {
  std::string s(size, '\0');
  for (std::uint64_t i = 0; i < size; ++i) s[i] = static_cast<char>(Byte(i));
  if (flip) s[*flip] = static_cast<char>(~Byte(*flip));
  return s;
}

// A run over one pair under test (f), then an identical pair (same) that must
// still be deleted and a file without counterpart (after) that must still be
// reported: a fault in one pair never stops the run.
struct FaultRun : Rig {
  explicit FaultRun(bool delete_original, bool recycle = false) {
    Roots("/o/", "/b/");
    DeleteOn(delete_original, recycle);
  }
  void AddTail() {
    fs.AddFile("/o/same", "same");
    fs.AddFile("/b/same", "same");
    fs.AddFile("/o/after", "a");
  }
  std::string DeleteRoot() const {
    return (s.options.delete_side == run::Side::Original) ? "/o/" : "/b/";
  }
  std::string KeptRoot() const {
    return (s.options.delete_side == run::Side::Original) ? "/b/" : "/o/";
  }
  // Records of the tail pairs and the footer, after the pair under test.
  std::string TailText(std::int64_t deleted = 1) const {
    return MissingRecord("/b/after") + DeletionNote(DeleteRoot(), deleted);
  }
  void ExpectTailDone() const {
    EXPECT_FALSE(fs.Exists(DeleteRoot() + "same"));
    EXPECT_TRUE(fs.Exists(KeptRoot() + "same"));
  }
};

// What a read failure at `fail_at` does to a pair of `size` bytes whose two
// files differ at `diff_at` (or not at all): the first failing block decides,
// unless a block before it already differed.
std::string ExpectedRecords(std::uint64_t size, std::uint64_t fail_at,
                            std::optional<std::uint64_t> diff_at, int& not_same, int& read_err) {
  const std::string content = ContentRecord("/o/f", "/b/f");
  const std::string read = ReadErrorRecord("/o/f", "/b/f");
  if (size < kB) {  // one piece: both files are read before anything is compared
    not_same = read_err = 1;
    return content + read;
  }
  const std::uint64_t fail_block = fail_at / kB;
  const std::uint64_t diff_block = diff_at ? *diff_at / kB : UINT64_MAX;
  if (diff_block < fail_block) {
    not_same = 1;
    read_err = 0;
    return content;
  }
  read_err = 1;
  not_same = fail_block == 0 ? 1 : 0;
  return fail_block == 0 ? content + read : read;
}

TEST(Faults, ReadFailureAtEveryBlockAndInTheTailOfEitherFile) {
  struct Shape {
    std::uint64_t size;
    std::vector<std::uint64_t> fail_at;
    std::vector<std::optional<std::uint64_t>> diff_at;
  };
  std::vector<Shape> shapes;
  {
    Shape multi{4 * kB + 777, {}, {std::nullopt, 5, 2 * kB + 100, 4 * kB + 776}};
    for (std::uint64_t b = 0; b < 4; ++b) {
      for (std::uint64_t off : {std::uint64_t{0}, kB / 2, kB - 1})
        multi.fail_at.push_back(b * kB + off);
    }
    multi.fail_at.push_back(4 * kB);        // first byte of the tail
    multi.fail_at.push_back(4 * kB + 776);  // last byte
    shapes.push_back(multi);
    shapes.push_back({3 * kB, {0, kB, 2 * kB, 3 * kB - 1}, {std::nullopt, 3 * kB - 1}});
    shapes.push_back({1000, {0, 500, 999}, {std::nullopt, 999}});
  }
  for (const auto& shape : shapes) {
    for (std::uint64_t fail_at : shape.fail_at) {
      for (const auto& diff_at : shape.diff_at) {
        for (bool fault_in_original : {true, false}) {
          for (bool delete_original : {true, false}) {
            SCOPED_TRACE(::testing::Message()
                         << "size " << shape.size << ", fail at " << fail_at << " in the "
                         << (fault_in_original ? "original" : "counterpart") << ", diff at "
                         << (diff_at ? std::to_string(*diff_at) : "none") << ", deleting the "
                         << (delete_original ? "original" : "backup"));
            FaultRun r(delete_original);
            const std::string a = Generated(shape.size);
            const std::string b = Generated(shape.size, diff_at);
            r.fs.AddFile("/o/f", a);
            r.fs.AddFile("/b/f", b);
            r.fs.FaultsAt(fault_in_original ? "/o/f" : "/b/f").read_fail_at = fail_at;
            ++faults_injected;
            r.AddTail();

            r.engine.Run();

            int not_same = 0, read_err = 0;
            const std::string records =
                ExpectedRecords(shape.size, fail_at, diff_at, not_same, read_err);
            EXPECT_EQ(AfterLegend(r.s.report_text), records + r.TailText());
            EXPECT_EQ(r.s.counters.different, not_same);
            EXPECT_EQ(r.s.counters.read_errors, read_err);
            EXPECT_EQ(r.s.counters.missing, 1);
            EXPECT_EQ(r.s.counters.deleted, 1);
            ASSERT_EQ(r.boxes.shown.size(), 1u);  // no error box: read failures are records
            EXPECT_EQ(r.boxes.shown[0].prompt, FinishedBox(1, not_same, 1));
            EXPECT_EQ(r.fs.Contents("/o/f"), a);
            EXPECT_EQ(r.fs.Contents("/b/f"), b);
            r.ExpectTailDone();
          }
        }
      }
    }
  }
}

std::string FirstLineFor(int number) {
  switch (number) {
    case 53:
      return "＞ファイルが見つかりません。";
    case 61:
      return "＞ディスクの空き容量が不足しています。";
    case 75:
      return "＞パス名が無効です。\r\nファイルが読み取り専用の属性になっている可能性があります。";
    case 76:
      return "＞パスが見つかりません。";
    default:
      return "＞想定されていないものです。";
  }
}

TEST(Faults, OpenFailureOfEitherFile) {
  using platform::kAnswerAbort;
  using platform::kAnswerIgnore;
  using platform::kAnswerRetry;
  const std::vector<std::deque<int>> answer_scripts = {
      {kAnswerIgnore}, {kAnswerAbort}, {kAnswerRetry, kAnswerIgnore}, {kAnswerRetry, kAnswerAbort}};
  for (int number : {53, 61, 75, 76, 5}) {
    for (std::uint64_t size : {std::uint64_t{1000}, 2 * kB + 1}) {
      for (bool in_original : {true, false}) {
        for (const auto& answers : answer_scripts) {
          SCOPED_TRACE(::testing::Message()
                       << "error " << number << ", size " << size << ", in the "
                       << (in_original ? "original" : "counterpart") << ", " << answers.size()
                       << " answers, first " << answers.front());
          FaultRun r(/*delete_original=*/!in_original);  // the other file would be deleted
          r.fs.AddFile("/o/f", Generated(size));
          r.fs.AddFile("/b/f", Generated(size));
          r.fs.FaultsAt(in_original ? "/o/f" : "/b/f").open_error = number;
          ++faults_injected;
          r.AddTail();
          r.boxes.answers = answers;
          // The summary box takes the answer after the error boxes.
          r.boxes.answers.push_back(platform::kAnswerOk);

          r.engine.Run();

          EXPECT_TRUE(r.fs.Exists("/o/f"));
          EXPECT_TRUE(r.fs.Exists("/b/f"));
          if (in_original) {
            // The original's opening is outside the comparison's own handling:
            // the error box, once per try. Ignore and Abort both leave the
            // file unchecked, which the report says where the pair's record
            // would stand (Abort then goes on after the comparison).
            ASSERT_EQ(r.boxes.shown.size(), answers.size() + 1);
            for (std::size_t i = 0; i < answers.size(); ++i) {
              EXPECT_EQ(r.boxes.shown[i].prompt,
                        FirstLineFor(number) + "\r\n/o/f\r\nで発生しました。");
              EXPECT_EQ(r.boxes.shown[i].style, platform::kMbAbortRetryIgnore);
              EXPECT_EQ(r.boxes.shown[i].title,
                        std::optional<std::string>("エラーが発生しました。"));
            }
            EXPECT_EQ(AfterLegend(r.s.report_text), UncheckedRecord("/o/f") + r.TailText());
            EXPECT_EQ(r.s.counters.different + r.s.counters.read_errors, 0);
            EXPECT_EQ(r.s.counters.unchecked, 1);
            EXPECT_EQ(r.boxes.shown.back().prompt, FinishedBox(1, 0, 1));
          } else {
            ASSERT_EQ(r.boxes.shown.size(), 1u);
            EXPECT_EQ(
                AfterLegend(r.s.report_text),
                ContentRecord("/o/f", "/b/f") + ReadErrorRecord("/o/f", "/b/f") + r.TailText());
            EXPECT_EQ(r.s.counters.different, 1);
            EXPECT_EQ(r.s.counters.read_errors, 1);
            EXPECT_EQ(r.s.counters.unchecked, 0);
          }
          EXPECT_EQ(r.s.counters.deleted, 1);
          EXPECT_EQ(r.s.counters.delete_failed, 0);
          r.ExpectTailDone();
        }
      }
    }
  }
}

TEST(Faults, FileThatVanishesAfterItsSizeProbe) {
  for (std::uint64_t size : {std::uint64_t{10}, 3 * kB}) {
    // The original: the error box with "file not found"; Ignore leaves the
    // counterpart alone, and the file unchecked.
    {
      SCOPED_TRACE(size);
      FaultRun r(/*delete_original=*/false);
      r.fs.AddFile("/o/f", Generated(size));
      r.fs.AddFile("/b/f", Generated(size));
      r.fs.FaultsAt("/o/f").vanish_on_open = true;
      ++faults_injected;
      r.AddTail();
      r.engine.Run();
      ASSERT_EQ(r.boxes.shown.size(), 2u);
      EXPECT_EQ(r.boxes.shown[0].prompt, FirstLineFor(53) + "\r\n/o/f\r\nで発生しました。");
      EXPECT_EQ(r.fs.Contents("/b/f"), Generated(size));
      EXPECT_EQ(AfterLegend(r.s.report_text), UncheckedRecord("/o/f") + r.TailText());
      EXPECT_EQ(r.s.counters.unchecked, 1);
      r.ExpectTailDone();
    }
    // The counterpart: a read error, and the original is kept.
    {
      SCOPED_TRACE(size);
      FaultRun r(/*delete_original=*/true);
      r.fs.AddFile("/o/f", Generated(size));
      r.fs.AddFile("/b/f", Generated(size));
      r.fs.FaultsAt("/b/f").vanish_on_open = true;
      ++faults_injected;
      r.AddTail();
      r.engine.Run();
      EXPECT_EQ(r.fs.Contents("/o/f"), Generated(size));
      EXPECT_EQ(AfterLegend(r.s.report_text),
                ContentRecord("/o/f", "/b/f") + ReadErrorRecord("/o/f", "/b/f") + r.TailText());
      EXPECT_EQ(r.s.counters.read_errors, 1);
      r.ExpectTailDone();
    }
  }
}

TEST(Faults, FileThatShrinksWhileItIsCompared) {
  // One piece: either file is cut as the pair is first opened, the
  // counterpart first: the two are measured by their handles, of other
  // sizes.
  for (bool shrink_original : {true, false}) {
    SCOPED_TRACE(shrink_original ? "original, one piece" : "counterpart, one piece");
    FaultRun r(/*delete_original=*/!shrink_original);
    const std::string data = Generated(1000);
    r.fs.AddFile("/o/f", data);
    r.fs.AddFile("/b/f", data);
    bool cut = false;
    r.fs.on_operation = [&](std::string_view op, std::string_view path) {
      if (!cut && op == "open" && path == "/b/f") {
        cut = true;
        r.fs.Rewrite(shrink_original ? "/o/f" : "/b/f", data.substr(0, 400));
      }
    };
    ++faults_injected;
    r.AddTail();
    r.engine.Run();
    EXPECT_EQ(AfterLegend(r.s.report_text),
              (shrink_original ? SizeRecord("/o/f", 400, "/b/f", 1000)
                               : SizeRecord("/o/f", 1000, "/b/f", 400)) +
                  r.TailText());
    EXPECT_TRUE(r.fs.Exists("/o/f"));
    EXPECT_TRUE(r.fs.Exists("/b/f"));
    r.ExpectTailDone();
  }
  // Blocks: either file is cut while the first block is being compared;
  // reading past its new end fails in the block the cut falls in.
  for (std::uint64_t cut_to : {kB + 1, 2 * kB + 5, 3 * kB}) {
    for (bool shrink_original : {true, false}) {
      SCOPED_TRACE(::testing::Message() << "cut to " << cut_to << " in the "
                                        << (shrink_original ? "original" : "counterpart"));
      FaultRun r(/*delete_original=*/!shrink_original);
      const std::string data = Generated(3 * kB + 10);
      r.fs.AddFile("/o/f", data);
      r.fs.AddFile("/b/f", data);
      bool cut = false;
      r.pump.on_call = [&](std::int64_t) {
        if (!cut && r.fs.opens == 2) {  // both files of the pair are open
          cut = true;
          r.fs.Rewrite(shrink_original ? "/o/f" : "/b/f", data.substr(0, cut_to));
        }
      };
      ++faults_injected;
      r.AddTail();
      r.engine.Run();
      EXPECT_TRUE(cut);
      EXPECT_EQ(AfterLegend(r.s.report_text), ReadErrorRecord("/o/f", "/b/f") + r.TailText());
      EXPECT_EQ(r.s.counters.read_errors, 1);
      EXPECT_EQ(r.s.counters.different, 0);
      EXPECT_TRUE(r.fs.Exists("/o/f"));
      EXPECT_TRUE(r.fs.Exists("/b/f"));
      r.ExpectTailDone();
    }
  }
}

TEST(Faults, TheCopyToBeKeptVanishesOrChangesJustBeforeTheDeletion) {
  // Struck once, for the first pair only, after its comparison found it
  // identical: while the deletion waits for the stamp clock to pass a stamp
  // as young as the first look (the pair is compared again after it), or as
  // the port is about to delete.
  enum class When { RacyWait, PortDeletes };
  enum class What { Vanishes, Changes, ChangesWithinATick, IsReplacedByACopy };
  const struct Case {
    When when;
    What what;
  } cases[] = {
      {When::RacyWait, What::Vanishes},           {When::RacyWait, What::Changes},
      {When::RacyWait, What::ChangesWithinATick}, {When::RacyWait, What::IsReplacedByACopy},
      {When::PortDeletes, What::Vanishes},        {When::PortDeletes, What::IsReplacedByACopy}};
  for (bool delete_original : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << (delete_original ? "original" : "backup") << " side, strike "
                   << static_cast<int>(c.what) << " at " << static_cast<int>(c.when));
      FaultRun r(delete_original);
      r.fs.AddFile("/o/f", "precious");
      r.fs.AddFile("/b/f", "precious");
      r.AddTail();
      const std::string kept = r.KeptRoot() + "f";
      bool struck = false;
      const auto strike = [&] {
        if (struck) return;
        struck = true;
        switch (c.what) {
          case What::Vanishes:
            r.fs.Remove(kept);
            break;
          case What::Changes:
            r.fs.Rewrite(kept, "precioUs");
            break;
          case What::ChangesWithinATick:
            r.fs.Rewrite(kept, "precioUs", /*keep_stamps=*/true);
            break;
          case What::IsReplacedByACopy:
            r.fs.Remove(kept);
            r.fs.AddFile(kept, "precious");
            break;
        }
      };
      if (c.when == When::RacyWait) {
        // Stamps of the tree are younger than the first look by less than a
        // tick: every pair waits once for the clock.
        r.fs.now_ns = 1000;
        r.fs.stamp_tick_ns = 1'000'000;
        r.fs.on_sleep = strike;
      } else {
        r.fs.on_operation = [&](std::string_view op, std::string_view) {
          if (op == "remove_file") strike();
        };
      }
      ++faults_injected;
      r.engine.Run();
      EXPECT_TRUE(struck);
      EXPECT_EQ(r.fs.Contents(r.DeleteRoot() + "f"), std::optional<std::string>("precious"));
      EXPECT_EQ(AfterLegend(r.s.report_text),
                DeleteFailedRecord(r.DeleteRoot() + "f") + r.TailText(1));
      EXPECT_EQ(r.s.counters.deleted, 1);
      EXPECT_EQ(r.s.counters.delete_failed, 1);
      r.ExpectTailDone();
    }
  }
}

TEST(Faults, DeletionThatFailsIsRecordedAndNotCountedAndItsFolderStays) {
  for (bool delete_original : {true, false}) {
    for (bool recycle : {true, false}) {
      SCOPED_TRACE(::testing::Message() << (delete_original ? "original" : "backup")
                                        << (recycle ? ", recycle" : ", permanent"));
      Rig r;
      r.Roots("/o/", "/b/");
      r.DeleteOn(delete_original, recycle, /*remove_folders=*/true);
      const std::string side = delete_original ? "/o/" : "/b/";
      for (const char* rel : {"a", "sub/b", "c"}) {
        r.fs.AddFile(std::string("/o/") + rel, rel);
        r.fs.AddFile(std::string("/b/") + rel, rel);
      }
      r.fs.AddFolder(side + "empty/inner");
      auto& f = r.fs.FaultsAt(side + "sub/b");
      // A recycle bin that cannot take the file must not delete it for good.
      (recycle ? f.no_recycle_bin : f.remove_fails) = true;
      ++faults_injected;

      r.engine.Run();

      EXPECT_EQ(AfterLegend(r.s.report_text),
                DeleteFailedRecord(side + "sub/b") + DeletionNote(side, 2));
      EXPECT_EQ(r.s.counters.deleted, 2);
      EXPECT_EQ(r.s.counters.removed_folders, 2);  // empty/inner and empty, not sub
      ASSERT_EQ(r.boxes.shown.size(), 1u);
      EXPECT_EQ(r.boxes.shown[0].prompt, FinishedBox(0, 0, 2, side, 2));
      EXPECT_EQ(r.fs.Contents("/o/sub/b"), std::optional<std::string>("sub/b"));
      EXPECT_EQ(r.fs.Contents("/b/sub/b"), std::optional<std::string>("sub/b"));
      EXPECT_FALSE(r.fs.Exists(side + "a"));
      EXPECT_FALSE(r.fs.Exists(side + "empty"));
      for (const auto& m : r.fs.removals) EXPECT_TRUE(m.folder || m.recycle == recycle);
    }
  }
}

TEST(Faults, FolderRemovalThatFailsKeepsTheFoldersAbove) {
  Rig r;
  r.Roots("/o/", "/b/");
  r.DeleteOn(/*original=*/false, false, /*remove_folders=*/true);
  r.fs.AddFolder("/o");
  r.fs.AddFolder("/b/p/q/r");
  r.fs.AddFolder("/b/s");
  r.fs.FaultsAt("/b/p/q").remove_fails = true;
  ++faults_injected;
  r.engine.Run();
  std::vector<std::string> removed;
  for (const auto& m : r.fs.removals) removed.push_back(m.path);
  EXPECT_EQ(removed, (std::vector<std::string>{"/b/s/", "/b/p/q/r/"}));
  EXPECT_EQ(r.s.counters.removed_folders, 2);
  EXPECT_TRUE(r.fs.Exists("/b/p/q"));
  EXPECT_EQ(r.boxes.shown.at(0).prompt, FinishedBox(0, 0, 0, "/b/", 2));
}

TEST(Faults, FolderWhoseSearchCannotStart) {
  // In the original tree: the folder's files are not visited at all, so they
  // are neither compared nor deleted, the report says that the folder went
  // unchecked, and the rest of the walk goes on.
  {
    Rig r;
    r.Roots("/o/", "/b/");
    r.DeleteOn(/*original=*/false, false, /*remove_folders=*/true);
    r.fs.AddFile("/o/locked/x", "x");
    r.fs.AddFile("/o/locked/y", "y");
    r.fs.AddFile("/b/locked/x", "x");
    r.fs.AddFile("/o/open/z", "z");
    r.fs.AddFile("/b/open/z", "z");
    r.fs.FaultsAt("/o/locked").list_fails = true;
    ++faults_injected;
    r.engine.Run();
    EXPECT_EQ(r.s.report_text, Header("/o/", "/b/", 1, true) + UncheckedRecord("/o/locked/") +
                                   DeletionNote("/b/", 1));
    EXPECT_EQ(r.s.counters.unchecked, 1);  // the run does not look clean
    EXPECT_EQ(r.fs.Contents("/b/locked/x"), std::optional<std::string>("x"));
    EXPECT_FALSE(r.fs.Exists("/b/open"));  // emptied, then removed
  }
  // The original root itself: nothing is visited.
  {
    Rig r;
    r.Roots("/o/", "/b/");
    r.DeleteOn(/*original=*/true);
    r.fs.AddFile("/o/x", "x");
    r.fs.AddFile("/b/x", "x");
    r.fs.FaultsAt("/o").list_fails = true;
    ++faults_injected;
    r.engine.Run();
    EXPECT_EQ(r.s.report_text,
              Header("/o/", "/b/", 0, true) + UncheckedRecord("/o/") + DeletionNote("/o/", 0));
    EXPECT_EQ(r.s.counters.unchecked, 1);
    EXPECT_TRUE(r.fs.removals.empty());
  }
  // On the delete side during the folder removal: the folder stays listed
  // with nothing below it, so neither it nor anything inside it is removed.
  {
    Rig r;
    r.Roots("/o/", "/b/");
    r.DeleteOn(/*original=*/false, false, /*remove_folders=*/true);
    r.fs.AddFolder("/o");
    r.fs.AddFolder("/b/locked/inner");
    r.fs.AddFolder("/b/free");
    r.fs.FaultsAt("/b/locked").list_fails = true;
    ++faults_injected;
    r.engine.Run();
    EXPECT_EQ(r.s.folder_list,
              (std::vector<std::string>{"/b/", "/b/free", "/b/locked"}));  // sorted
    EXPECT_TRUE(r.fs.Exists("/b/locked/inner"));
    EXPECT_FALSE(r.fs.Exists("/b/free"));
    EXPECT_EQ(r.s.counters.removed_folders, 1);
    EXPECT_EQ(r.s.counters.unchecked, 0);  // nothing went unchecked
  }
  // In the backup tree during the second pass of existence-only mode.
  {
    Rig r;
    r.Roots("/o/", "/b/");
    r.ExistenceOnly();
    r.fs.AddFile("/o/a", "a");
    r.fs.AddFile("/b/locked/only-in-b", "b");
    r.fs.AddFile("/b/open/only-in-b", "b");
    r.fs.FaultsAt("/b/locked").list_fails = true;
    ++faults_injected;
    r.engine.Run();
    EXPECT_EQ(AfterLegend(r.s.report_text), MissingRecord("/b/a") + UncheckedRecord("/b/locked/") +
                                                MissingRecord("/o/open/only-in-b"));
    EXPECT_EQ(r.s.counters.unchecked, 1);
    EXPECT_TRUE(r.fs.removals.empty());
  }
}

TEST(Faults, FolderLinksAreComparedAsLinksNeverWalkedDeletedOrRemoved) {
  // A link to a folder is compared as a link: the same link on the other
  // side is identical and leaves no record, one that leads elsewhere is a
  // content record where the walk met it. Neither is walked, deleted or
  // removed, and a folder on the delete side that holds one is not empty.
  for (bool delete_original : {true, false}) {
    SCOPED_TRACE(delete_original ? "deleting the original" : "deleting the backup");
    Rig r;
    r.Roots("/o/", "/b/");
    r.DeleteOn(delete_original, false, /*remove_folders=*/true);
    r.fs.AddFile("/o/a", "a");
    r.fs.AddFolderLink("/o/lnk");
    r.fs.AddFile("/o/sub/same", "same");
    r.fs.AddFile("/b/sub/same", "same");
    r.fs.AddFolderLink("/o/sub/deeper");
    r.fs.AddFile("/o/z", "z");
    r.fs.AddFolderLink("/b/lnk");
    r.fs.AddFolderLink("/b/sub/deeper", "/somewhere/else");
    r.fs.AddFolderLink("/b/only-in-b");
    ++faults_injected;
    r.engine.Run();
    const std::string side = delete_original ? "/o/" : "/b/";
    EXPECT_EQ(AfterLegend(r.s.report_text), MissingRecord("/b/a") + MissingRecord("/b/z") +
                                                ContentRecord("/o/sub/deeper", "/b/sub/deeper") +
                                                DeletionNote(side, 1));
    EXPECT_EQ(r.s.counters.unchecked, 0);
    EXPECT_EQ(r.s.counters.missing, 2);
    EXPECT_EQ(r.s.counters.different, 1);
    EXPECT_EQ(r.s.counters.deleted, 1);
    EXPECT_FALSE(r.fs.Exists(side + "sub/same"));
    // The folder that held a link is not empty, and stays.
    EXPECT_TRUE(r.fs.Exists(side + "sub"));
    EXPECT_TRUE(r.fs.Exists("/o/lnk") && r.fs.Exists("/b/lnk"));
    EXPECT_TRUE(r.fs.Exists("/o/sub/deeper") && r.fs.Exists("/b/sub/deeper"));
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_EQ(r.boxes.shown[0].prompt, FinishedBox(2, 1, 1, side, 0));
  }
}

class FaultCount : public ::testing::Environment {
 public:
  void TearDown() override {
    if (faults_injected > 0) std::printf("[faults] %d faults injected\n", faults_injected);
  }
};
const auto* const kFaultCount = ::testing::AddGlobalTestEnvironment(new FaultCount);

}  // namespace
}  // namespace tandrel::testing
