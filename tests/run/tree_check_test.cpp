// The walk's order and checkpoints in a whole run (the engine driving
// compare::TreeWalk). With an empty backup root every original
// file yields a missing-counterpart record, so the records show the walk order.
#include <gtest/gtest.h>

#include "compare/pattern.h"
#include "support/engine_pieces.h"
#include "support/rig.h"

namespace tandrel::testing {
namespace {

std::vector<std::string> Missing(const std::string& report) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  const std::string tag = "該当無：";
  while ((pos = report.find(tag, pos)) != std::string::npos) {
    pos += tag.size();
    out.push_back(report.substr(pos, report.find("\r\n", pos) - pos));
  }
  return out;
}

struct WalkRig : Rig {
  WalkRig() {
    Roots("/o/", "/b/");
    fs.AddFolder("/b");
    s.run_flag = true;
  }
};

// A link and a special file are entries to check like files.
TEST(Walk, BreadthFirstInListingOrderSkippingDotEntries) {
  WalkRig r;
  r.fs.AddFile("/o/z", "");
  r.fs.AddFile("/o/d1/x", "");
  r.fs.AddFile("/o/.hidden", "");
  r.fs.AddFile("/o/d1/d3/deep", "");
  r.fs.AddFile("/o/d2/y", "");
  r.fs.AddFolder("/o/empty");
  r.fs.AddFolderLink("/o/link");
  r.fs.AddOther("/o/fifo");
  run::EnginePieces(r.engine).WalkOriginalTree("/o");  // no trailing separator: one is added
  EXPECT_EQ(Missing(r.s.report_text),
            (std::vector<std::string>{"/b/z", "/b/.hidden", "/b/link", "/b/fifo", "/b/d1/x",
                                      "/b/d2/y", "/b/d1/d3/deep"}));
  // FolderPathLabel keeps the last folder queued.
  EXPECT_EQ(r.display.Caption(ui::Label::FolderPath), "/o/d1/d3/");
  EXPECT_EQ(r.s.first_pass_file_count, 0);  // counted only inside a run's first pass
}

TEST(Walk, WhatIsNotWalkedIsRecordedAsUnchecked) {
  // A folder that cannot be searched and a root that is not there: each
  // leaves a record where its files would have stood, and counts as skipped.
  // A link to a folder is not walked: it is checked as a link.
  WalkRig r;
  r.fs.AddFile("/o/bad/x", "");
  r.fs.AddFile("/o/good/y", "");
  r.fs.AddFolderLink("/o/lnk");
  r.fs.FaultsAt("/o/bad").list_fails = true;
  run::EnginePieces(r.engine).WalkOriginalTree("/o/");
  EXPECT_EQ(r.s.report_text, "該当無：/b/lnk\r\n未確認：/o/bad/\r\n該当無：/b/good/y\r\n");
  EXPECT_EQ(r.s.counters.unchecked, 1);
  r.s.report_text.clear();
  run::EnginePieces(r.engine).WalkOriginalTree("/missing/");
  EXPECT_EQ(r.s.report_text, "未確認：/missing/\r\n");
}

TEST(Walk, StopDuringACheckFinishesItFetchesOneEntryAndEnds) {
  WalkRig r;
  r.fs.AddFile("/o/a", "");
  r.fs.AddFile("/o/b", "");
  r.fs.AddFile("/o/sub/c", "");
  int lists = 0;
  r.fs.on_operation = [&](std::string_view op, std::string_view path) {
    if (path == "/b/a") r.engine.Stop();  // inside a's check
    if (op == "list") ++lists;
  };
  run::EnginePieces(r.engine).WalkOriginalTree("/o/");
  EXPECT_EQ(Missing(r.s.report_text), (std::vector<std::string>{"/b/a"}));
  EXPECT_EQ(lists, 1);
}

// A long stretch of excluded entries yields no step, yet a stop given
// during it is heard there: the file listed after the stretch is never
// checked.
TEST(Walk, AStopIsHeardDuringAStretchOfExcludedEntries) {
  WalkRig r;
  for (int i = 0; i < 2000; ++i) r.fs.AddFile("/o/" + std::to_string(i) + ".skip", "");
  r.fs.AddFile("/o/after", "");
  r.engine.SetFilter(compare::PathFilter({{false, "*.skip"}}, false, false));
  bool stopped = false;
  r.pump.on_call = [&](std::int64_t) {
    if (!stopped) r.engine.StopNow();
    stopped = true;
  };
  run::EnginePieces(r.engine).WalkOriginalTree("/o/");
  EXPECT_TRUE(stopped);
  EXPECT_EQ(r.s.report_text, "");
}

TEST(Walk, NamesAreCutAtTheirFirstNul) {
  EXPECT_EQ(compare::CutAtTerminator(std::string("abc\0def", 7), std::string_view("\0", 1)), "abc");
  EXPECT_EQ(compare::CutAtTerminator("abc", std::string_view("\0", 1)), "abc");
}

TEST(Walk, EveryFileOfAWideTreeIsChecked) {
  WalkRig r;
  for (int d = 0; d < 200; ++d) {
    const std::string dir = "/o/d" + std::to_string(d) + "/";
    for (int f = 0; f < 500; ++f) r.fs.AddFile(dir + std::to_string(f), "");
  }
  std::int64_t checked = 0;
  // Each check looks at its counterpart once (opens it, here).
  r.fs.on_operation = [&](std::string_view, std::string_view path) {
    if (path.starts_with("/b/d")) ++checked;
  };
  run::EnginePieces(r.engine).WalkOriginalTree("/o/");
  EXPECT_EQ(checked, 100'000);
  EXPECT_EQ(r.s.counters.missing, 100'000);
}

}  // namespace
}  // namespace tandrel::testing
