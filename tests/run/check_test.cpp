// The per-file check of the run (run/check.cpp), driven through the engine over
// the compare units: pairing, missing counterparts, deletion on one side and
// everything that must stop a deletion, and the error box.
#include <gtest/gtest.h>

#include <functional>

#include "support/engine_pieces.h"
#include "support/rig.h"

namespace tandrel::testing {
namespace {

using platform::kAnswerAbort;
using platform::kAnswerIgnore;
using platform::kAnswerRetry;

struct Check : Rig {
  explicit Check(char sep = '/', bool ci = false) : Rig(sep, ci) {
    Roots("/o/", "/b/");
    s.run_flag = true;
  }
  void Pair(const std::string& rel, const std::string& a, const std::string& b) {
    fs.AddFile("/o/" + rel, a);
    fs.AddFile("/b/" + rel, b);
  }
};

TEST(Check, CounterpartPathIsTheBackupRootPlusTheRelativePath) {
  Check r('\\');
  r.Roots("C:\\org\\", "D:\\bk\\");
  r.fs.AddFolder("D:\\bk");
  run::EnginePieces(r.engine).CheckFile("C:\\org\\", "top.txt");
  run::EnginePieces(r.engine).CheckFile("C:\\org\\a\\b\\", "deep.txt");
  EXPECT_EQ(r.s.report_text, "該当無：D:\\bk\\top.txt\r\n該当無：D:\\bk\\a\\b\\deep.txt\r\n");
  EXPECT_EQ(r.s.counters.missing, 2);
  EXPECT_EQ(r.display.Caption(ui::Label::CurrentFolder), "C:\\org\\a\\b\\");
  EXPECT_EQ(r.display.Caption(ui::Label::CurrentFile), "deep.txt");
}

TEST(Check, CountersAreWrittenBeforeTheFileAndRepaintedAtOnce) {
  Check r;
  r.s.counters.missing = 4;
  r.s.counters.different = 3;
  r.s.counters.read_errors = 2;
  r.s.counters.deleted = -1;
  run::EnginePieces(r.engine).CheckFile("/o/", "gone");
  std::vector<std::string> captions;
  for (const auto& l : r.display.log)
    if (l.rfind("caption", 0) == 0) captions.push_back(l);
  EXPECT_EQ(captions, (std::vector<std::string>{"caption 2! 4", "caption 3! 3", "caption 4! 2",
                                                "caption 5! -1"}));
  EXPECT_EQ(r.s.counters.missing, 5);
}

// Two regular files are told, measured and read by opening each once, the
// counterpart first: a missing one is known without touching the original.
// What is not a regular file is looked up (below).
TEST(Check, APairOfFilesIsOpenedNotLookedUp) {
  struct Case {
    const char* what;
    std::function<void(MemoryFs&)> make;
    bool deleting;
    std::vector<std::string> ops;
  };
  const std::vector<std::string> both = {"open /b/f", "open /o/f"};
  const Case cases[] = {
      {"missing", [](MemoryFs& fs) { fs.AddFile("/o/f", "abc"); }, false, {"open /b/f"}},
      {"identical", [](MemoryFs& fs) { fs.AddFile("/o/f", "abc"), fs.AddFile("/b/f", "abc"); },
       false, both},
      {"sizes", [](MemoryFs& fs) { fs.AddFile("/o/f", "abc"), fs.AddFile("/b/f", "ab"); }, false,
       both},
      {"contents", [](MemoryFs& fs) { fs.AddFile("/o/f", "abc"), fs.AddFile("/b/f", "abd"); }, true,
       both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Check r;
    if (c.deleting) r.DeleteOn(/*original=*/false);
    c.make(r.fs);
    std::vector<std::string> ops;
    r.fs.on_operation = [&](std::string_view op, std::string_view path) {
      ops.push_back(std::string(op) + " " + std::string(path));
    };
    run::EnginePieces(r.engine).CheckFile("/o/", "f");
    EXPECT_EQ(ops, c.ops);
  }
}

// A folder is no counterpart of a file; a link the backup holds instead of
// the file does not hold the file. Neither is opened or touched.
TEST(Check, AFolderAtTheCounterpartPathIsMissingALinkDiffers) {
  Check r;
  r.DeleteOn(/*original=*/false);
  r.fs.AddFile("/o/x", "");
  r.fs.AddFile("/o/y", "");
  r.fs.AddFolder("/b/x");
  r.fs.AddFolderLink("/b/y");
  run::EnginePieces(r.engine).CheckFile("/o/", "x");
  run::EnginePieces(r.engine).CheckFile("/o/", "y");
  EXPECT_EQ(r.s.report_text, "該当無：/b/x\r\n内容\r\n/o/y\r\n/b/y\r\n\r\n");
  EXPECT_TRUE(r.fs.removals.empty());
  EXPECT_EQ(r.fs.opens, 0);
}

// Each entry is judged by what it is, before any byte is read: a link by where
// it leads, a special file by its kind (and a device by its number). Nothing
// of such a pair is opened or deleted.
TEST(Check, LinksAndSpecialFilesAreJudgedByWhatTheyAre) {
  using platform::EntryKind;
  struct Case {
    const char* name;
    std::function<void(MemoryFs&)> make;  // /o/e and /b/e
    EntryKind listed;
    const char* record;  // "" or the record
  };
  const std::string content = "内容\r\n/o/e\r\n/b/e\r\n\r\n";
  const std::vector<Case> cases = {
      {"same link",
       [](MemoryFs& f) {
         f.AddLink("/o/e", "t", "/o/t");
         f.AddLink("/b/e", "t", "");
       },
       EntryKind::Link, ""},
      {"same dangling link",
       [](MemoryFs& f) {
         f.AddLink("/o/e", "none", "");
         f.AddLink("/b/e", "none", "");
       },
       EntryKind::Link, ""},
      {"link retargeted",
       [](MemoryFs& f) {
         f.AddLink("/o/e", "t", "");
         f.AddLink("/b/e", "u", "");
       },
       EntryKind::Link, "c"},
      {"link to a file",
       [](MemoryFs& f) {
         f.AddLink("/o/e", "t", "");
         f.AddFile("/b/e", "x");
       },
       EntryKind::Link, "c"},
      {"link to a folder",
       [](MemoryFs& f) {
         f.AddLink("/o/e", "t", "");
         f.AddFolder("/b/e");
       },
       EntryKind::Link, "c"},
      {"link, nothing there", [](MemoryFs& f) { f.AddLink("/o/e", "t", ""); }, EntryKind::Link,
       "該当無：/b/e\r\n"},
      {"same folder link",
       [](MemoryFs& f) {
         f.AddFolderLink("/o/e");
         f.AddFolderLink("/b/e");
       },
       EntryKind::FolderLink, ""},
      {"file to link of the same bytes",
       [](MemoryFs& f) {
         f.AddFile("/o/e", "x");
         f.AddFile("/o/t", "x");
         f.AddFileLink("/o/t", "/b/e");
       },
       EntryKind::File, "c"},
      {"file to pipe",
       [](MemoryFs& f) {
         f.AddFile("/o/e", "");
         f.AddOther("/b/e");
       },
       EntryKind::File, "c"},
      {"pipe and pipe",
       [](MemoryFs& f) {
         f.AddOther("/o/e");
         f.AddOther("/b/e");
       },
       EntryKind::Other, ""},
      {"pipe to file",
       [](MemoryFs& f) {
         f.AddOther("/o/e");
         f.AddFile("/b/e", "");
       },
       EntryKind::Other, "c"},
      {"pipe to socket",
       [](MemoryFs& f) {
         f.AddOther("/o/e", 1);
         f.AddOther("/b/e", 2);
       },
       EntryKind::Other, "c"},
      {"same device",
       [](MemoryFs& f) {
         f.AddOther("/o/e", 3, 259);
         f.AddOther("/b/e", 3, 259);
       },
       EntryKind::Other, ""},
      {"other device",
       [](MemoryFs& f) {
         f.AddOther("/o/e", 3, 259);
         f.AddOther("/b/e", 3, 260);
       },
       EntryKind::Other, "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Check r;
    r.DeleteOn(/*original=*/false);
    c.make(r.fs);
    run::EnginePieces(r.engine).CheckFile("/o/", "e", c.listed);
    EXPECT_EQ(r.s.report_text, std::string(c.record) == "c" ? content : c.record);
    EXPECT_EQ(r.s.counters.different, std::string(c.record) == "c" ? 1 : 0);
    EXPECT_EQ(r.fs.opens, 0);
    EXPECT_TRUE(r.fs.removals.empty());
    EXPECT_TRUE(r.fs.Exists("/o/e"));
  }
}

// A counterpart that cannot be looked at is not missing: the pair was not
// checked, in either mode, and the front end hears which side failed and why.
TEST(Check, ALookUpThatFailsIsNoFindingOfMissing) {
  struct Heard : run::RunObserver {
    void DeleteFailed(std::string_view, platform::DeleteReason, std::string_view) override {}
    void CouldNotLook(std::string_view from, std::string_view failed, bool backup,
                      std::string_view error) override {
      said = std::string(from) + " " + std::string(failed) + (backup ? " backup " : " original ") +
             std::string(error);
    }
    std::string said;
  };
  for (const bool exists_only : {false, true}) {
    Check r;
    if (exists_only) r.ExistenceOnly();
    Heard heard;
    r.presenter.SetFindings(&heard);
    r.fs.AddFile("/o/f", "x");
    r.fs.AddFile("/b/f", "x");
    r.fs.FaultsAt("/b/f").lookup_error = "Permission denied";
    run::EnginePieces(r.engine).CheckFile("/o/", "f");
    EXPECT_EQ(r.s.report_text, "未確認：/o/f\r\n");
    EXPECT_EQ(r.s.counters.unchecked, 1);
    EXPECT_EQ(r.s.counters.missing, 0);
    EXPECT_EQ(heard.said, "/o/f /b/f backup Permission denied");
    // The original's own look-up, for a link, fails the same way.
    r.s.report_text.clear();
    r.fs.AddLink("/o/l", "t", "");
    r.fs.FaultsAt("/o/l").lookup_error = "Input/output error";
    run::EnginePieces(r.engine).CheckFile("/o/", "l", platform::EntryKind::Link);
    EXPECT_EQ(r.s.report_text, "未確認：/o/l\r\n");
    EXPECT_EQ(heard.said, "/o/l /o/l original Input/output error");
  }
}

TEST(Check, ExistenceOnlyNeverComparesOrDeletes) {
  Check r;
  r.ExistenceOnly();
  r.Pair("a", "1", "2");
  run::EnginePieces(r.engine).CheckFile("/o/", "a");
  EXPECT_TRUE(r.s.report_text.empty());
  EXPECT_EQ(r.fs.opens, 0);
}

struct DeleteCase {
  const char* name;
  bool do_not_delete;
  bool original_side;
  bool recycle;
};

class Deletion : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(Deletion, OnlyTheChosenSideLosesItsCopyAndOnlyWhenIdentical) {
  const auto& c = GetParam();
  Check r;
  if (!c.do_not_delete) r.DeleteOn(c.original_side, c.recycle);
  r.Pair("same", "data", "data");
  r.Pair("diff", "data", "date");
  r.Pair("empty", "", "");
  run::EnginePieces(r.engine).CheckFile("/o/", "same");
  run::EnginePieces(r.engine).CheckFile("/o/", "diff");
  run::EnginePieces(r.engine).CheckFile("/o/", "empty");
  if (c.do_not_delete) {
    EXPECT_TRUE(r.fs.removals.empty());
    EXPECT_EQ(r.s.counters.deleted, 0);
    return;
  }
  const std::string side = c.original_side ? "/o/" : "/b/";
  const std::string other = c.original_side ? "/b/" : "/o/";
  ASSERT_EQ(r.fs.removals.size(), 2u);
  EXPECT_EQ(r.fs.removals[0].path, side + "same");
  EXPECT_EQ(r.fs.removals[1].path, side + "empty");
  for (const auto& m : r.fs.removals) EXPECT_EQ(m.recycle, c.recycle);
  EXPECT_TRUE(r.fs.Exists(other + "same"));
  EXPECT_TRUE(r.fs.Exists(other + "empty"));
  EXPECT_TRUE(r.fs.Exists("/o/diff") && r.fs.Exists("/b/diff"));
  EXPECT_EQ(r.s.counters.deleted, 2);
}

INSTANTIATE_TEST_SUITE_P(Check, Deletion,
                         ::testing::Values(DeleteCase{"keep", true, false, false},
                                           DeleteCase{"original", false, true, false},
                                           DeleteCase{"backup", false, false, false},
                                           DeleteCase{"backupRecycle", false, false, true},
                                           DeleteCase{"originalRecycle", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Check, AFailedDeletionIsRecordedAndNotCounted) {
  for (bool no_bin : {false, true}) {
    Check r;
    r.DeleteOn(/*original=*/false, /*recycle=*/no_bin);
    r.Pair("a", "x", "x");
    if (no_bin) {
      r.fs.FaultsAt("/b/a").no_recycle_bin = true;
    } else {
      r.fs.FaultsAt("/b/a").remove_fails = true;
    }
    run::EnginePieces(r.engine).CheckFile("/o/", "a");
    EXPECT_EQ(r.s.counters.deleted, 0);
    EXPECT_EQ(r.s.counters.delete_failed, 1);
    EXPECT_EQ(r.s.report_text, "削除失敗：/b/a\r\n");
    EXPECT_TRUE(r.fs.Exists("/b/a")) << "a recycle that fails must never delete for good";
  }
}

TEST(Check, OneFileUnderTwoNamesIsNeverDeleted) {
  // Roots that differ only in letter case on a case-insensitive file system,
  // then a hard link between the two trees.
  Check r('/', /*ci=*/true);
  r.Roots("/data/", "/DATA/");
  r.DeleteOn(/*original=*/false);
  r.fs.AddFile("/data/a", "x");
  run::EnginePieces(r.engine).CheckFile("/data/", "a");
  EXPECT_TRUE(r.fs.removals.empty());
  EXPECT_EQ(r.s.counters.deleted, 0);
  // The deletion that does not happen is told, and the run is not clean.
  EXPECT_EQ(r.s.report_text, "削除失敗：/DATA/a\r\n");
  EXPECT_EQ(r.s.counters.delete_failed, 1);

  Check h;
  h.DeleteOn(/*original=*/true);
  h.fs.AddFile("/o/a", "x");
  h.fs.AddAlias("/o/a", "/b/a");
  run::EnginePieces(h.engine).CheckFile("/o/", "a");
  EXPECT_TRUE(h.fs.removals.empty());
  EXPECT_TRUE(h.fs.Exists("/o/a"));
  EXPECT_EQ(h.s.report_text, "削除失敗：/o/a\r\n");
}

TEST(Check, AKeptCopyThatIsALinkIsNoCopy) {
  // /b/a links to /o/other, an identical but separate file that this run may
  // delete next: deleting /o/a would leave only a dangling link.
  Check r;
  r.DeleteOn(/*original=*/true);
  r.fs.AddFile("/o/a", "x");
  r.fs.AddFile("/o/other", "x");
  r.fs.AddFileLink("/o/other", "/b/a");
  run::EnginePieces(r.engine).CheckFile("/o/", "a");
  EXPECT_TRUE(r.fs.Exists("/o/a"));
  EXPECT_EQ(r.s.report_text, "内容\r\n/o/a\r\n/b/a\r\n\r\n");
  EXPECT_EQ(r.s.counters.deleted, 0);

  // A link on the delete side is not the file that was compared: neither the
  // link nor its target goes.
  Check l;
  l.DeleteOn(/*original=*/true);
  l.fs.AddFile("/elsewhere/t", "x");
  l.fs.AddFileLink("/elsewhere/t", "/o/a");
  l.fs.AddFile("/b/a", "x");
  run::EnginePieces(l.engine).CheckFile("/o/", "a", platform::EntryKind::Link);
  EXPECT_EQ(l.s.counters.deleted, 0);
  EXPECT_EQ(l.s.report_text, "内容\r\n/o/a\r\n/b/a\r\n\r\n");
  // Listed as a file but a link by the time it is compared (swapped
  // meanwhile): still never deleted.
  Check m;
  m.DeleteOn(/*original=*/true);
  m.fs.AddFile("/elsewhere/t", "x");
  m.fs.AddFileLink("/elsewhere/t", "/o/a");
  m.fs.AddFile("/b/a", "x");
  run::EnginePieces(m.engine).CheckFile("/o/", "a");
  EXPECT_EQ(m.s.counters.deleted, 0);
  EXPECT_TRUE(m.fs.Exists("/elsewhere/t"));
  EXPECT_TRUE(m.fs.Exists("/o/a"));
  EXPECT_TRUE(l.fs.Exists("/elsewhere/t"));
  EXPECT_TRUE(l.fs.Exists("/o/a"));
}

TEST(Check, AFileChangedBetweenComparingAndDeletingIsKept) {
  // Rewritten with the same bytes while the comparison reads it: its stamps
  // moved, so it is not what was compared.
  for (bool change_kept_copy : {false, true}) {
    Check r;
    r.DeleteOn(/*original=*/false);
    const std::string data(100000, 'x');
    r.Pair("a", data, data);
    r.pump.on_call = [&](std::int64_t call) {
      if (call == 1) r.fs.Rewrite(change_kept_copy ? "/o/a" : "/b/a", data);
    };
    run::EnginePieces(r.engine).CheckFile("/o/", "a");
    EXPECT_TRUE(r.fs.removals.empty());
    EXPECT_EQ(r.s.report_text, "削除失敗：/b/a\r\n");
    EXPECT_EQ(r.s.counters.deleted, 0);
  }
}

TEST(Check, AVanishedOriginalWithAnEmptyCounterpartDeletesNothing) {
  Check r;
  r.DeleteOn(/*original=*/false);
  r.fs.AddFile("/b/a", "");
  r.fs.AddFolder("/o");
  run::EnginePieces(r.engine).CheckFile("/o/", "a");  // the walk saw it; it is gone now
  EXPECT_TRUE(r.fs.Exists("/b/a"));
  EXPECT_EQ(r.s.counters.deleted, 0);
  EXPECT_EQ(r.s.report_text, "削除失敗：/b/a\r\n");
}

TEST(Check, VanishedOriginalWithANonEmptyCounterpartGetsASizeRecord) {
  Check r;
  r.fs.AddFile("/b/a", "abc");
  run::EnginePieces(r.engine).CheckFile("/o/", "a");
  EXPECT_EQ(r.s.report_text, "サイズ\r\n/o/a  0\r\n/b/a  3\r\n\r\n");
}

TEST(Check, ErrorBoxIgnoreMovesOnWithAnUncheckedRecordAndNoYield) {
  Check r;
  r.DeleteOn(/*original=*/false);
  r.Pair("locked", "abc", "abc");
  r.fs.FaultsAt("/o/locked").open_error = platform::kErrPathAccess;
  r.boxes.answers = {kAnswerIgnore};
  run::EnginePieces(r.engine).CheckFile("/o/", "locked");
  ASSERT_EQ(r.boxes.shown.size(), 1u);
  EXPECT_EQ(r.boxes.shown[0].prompt,
            "＞パス名が無効です。\r\nファイルが読み取り専用の属性になっている可能性があります。"
            "\r\n/o/locked\r\nで発生しました。");
  EXPECT_EQ(r.boxes.shown[0].style, platform::kMbAbortRetryIgnore);
  EXPECT_EQ(r.boxes.shown[0].title, std::optional<std::string>("エラーが発生しました。"));
  EXPECT_EQ(r.s.report_text, "未確認：/o/locked\r\n");
  EXPECT_EQ(r.s.counters.different + r.s.counters.read_errors + r.s.counters.deleted, 0);
  EXPECT_EQ(r.s.counters.unchecked, 1);
  EXPECT_EQ(r.pump.calls, 0);
  EXPECT_TRUE(r.fs.removals.empty());
}

TEST(Check, ErrorBoxRetryRunsTheComparisonAgainAndAbortGoesOnWithoutDeleting) {
  Check retry;
  retry.DeleteOn(/*original=*/false);
  retry.Pair("f", "abc", "abc");
  retry.fs.FaultsAt("/o/f").vanish_on_open = true;
  retry.boxes.answers = {kAnswerRetry};
  retry.boxes.on_show = [&](const ScriptedBoxes::Shown&) { retry.fs.AddFile("/o/f", "abc"); };
  run::EnginePieces(retry.engine).CheckFile("/o/", "f");
  ASSERT_EQ(retry.boxes.shown.size(), 1u);
  EXPECT_EQ(retry.boxes.shown[0].prompt.substr(0, retry.boxes.shown[0].prompt.find("\r\n")),
            "＞ファイルが見つかりません。");
  EXPECT_EQ(retry.s.counters.deleted, 1);  // the retried comparison found the pair identical

  Check abort;
  abort.DeleteOn(/*original=*/false);
  abort.Pair("f", "abc", "abc");
  abort.fs.FaultsAt("/o/f").open_error = 76;
  abort.boxes.answers = {kAnswerAbort};
  run::EnginePieces(abort.engine).CheckFile("/o/", "f");
  EXPECT_TRUE(abort.fs.removals.empty());
  // The pair was never compared: the report says so, and the run is not clean.
  EXPECT_EQ(abort.s.report_text, "未確認：/o/f\r\n");
  EXPECT_EQ(abort.s.counters.unchecked, 1);
  EXPECT_EQ(abort.pump.calls, 1);  // the check went on to its end
}

}  // namespace
}  // namespace tandrel::testing
