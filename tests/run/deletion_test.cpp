// The decision to delete an identical file: what must hold of the two open
// files, the wait for the clock when only time stamps can tell a change, and
// the checks of the roots before a run that deletes.
#include <gtest/gtest.h>

#include "run/report.h"
#include "support/engine_pieces.h"
#include "support/rig.h"

namespace tandrel::testing {
namespace {

using platform::DeleteReason;
using platform::WriteGuard;

constexpr std::int64_t kMs = 1'000'000;

struct Reasons : run::RunObserver {
  void DeleteFailed(std::string_view path, DeleteReason reason, std::string_view) override {
    seen.emplace_back(std::string(path), reason);
  }
  std::vector<std::pair<std::string, DeleteReason>> seen;
};

struct Deletion : Rig {
  Deletion() {
    Roots("/o/", "/b/");
    s.run_flag = true;
    DeleteOn(/*original=*/false);
    presenter.SetFindings(&reasons);
    fs.stamp_tick_ns = 10 * kMs;
  }
  void Pair(const std::string& rel, const std::string& data) {
    fs.AddFile("/o/" + rel, data);
    fs.AddFile("/b/" + rel, data);
  }
  void Guards(const std::string& rel, WriteGuard o, WriteGuard b) {
    fs.FaultsAt("/o/" + rel).guard = o;
    fs.FaultsAt("/b/" + rel).guard = b;
  }
  Reasons reasons;
};

TEST(Deletion, AFreshCopyIsComparedAgainAfterTheClockPassedItsStampsAndThenDeleted) {
  Deletion r;
  r.Pair("a", "same");
  r.fs.Touch("/o/a", r.fs.now_ns - 1 * kMs);
  r.fs.Touch("/b/a", r.fs.now_ns - 2 * kMs);
  run::EnginePieces(r.engine).CheckFile("/o/", "a");
  EXPECT_FALSE(r.fs.Exists("/b/a"));
  EXPECT_EQ(r.s.counters.deleted, 1);
  // One short wait: until the clock is past the newest stamp by a tick.
  EXPECT_GT(r.fs.slept_ns, 0);
  EXPECT_LE(r.fs.slept_ns, 10 * kMs);
  EXPECT_EQ(r.fs.opens, 2);  // compared twice, through the same two handles

  // An older copy needs no wait at all.
  Deletion old;
  old.Pair("a", "same");
  run::EnginePieces(old.engine).CheckFile("/o/", "a");
  EXPECT_EQ(old.s.counters.deleted, 1);
  EXPECT_EQ(old.fs.slept_ns, 0);
}

TEST(Deletion, AnUnguardedPairIsReadAgainBeforeItIsDecided) {
  // An old pair, far from the racy window, written while it is compared in a
  // way that moves no stamp (a dirty page of a writable shared mapping): with
  // no lease or share lock, only reading it again can see the change.
  for (bool write_kept_copy : {false, true}) {
    Deletion r;
    const std::string data(100000, 'x');
    r.Pair("a", data);
    // After the last whole block was read, its first bytes change.
    r.pump.on_call = [&](std::int64_t call) {
      if (call == 3) {
        r.fs.Rewrite(write_kept_copy ? "/o/a" : "/b/a",
                     std::string(1000, 'y') + std::string(99000, 'x'), /*keep_stamps=*/true);
      }
    };
    run::EnginePieces(r.engine).CheckFile("/o/", "a");
    EXPECT_TRUE(r.fs.Exists("/b/a"));
    EXPECT_EQ(r.fs.slept_ns, 0);  // no wait: the stamps are old
    ASSERT_EQ(r.reasons.seen.size(), 1u);
    EXPECT_EQ(r.reasons.seen[0].second, DeleteReason::Changed);
  }
  // Under a lease the writer could not have written unseen: no second read.
  Deletion g;
  g.Pair("a", std::string(100000, 'x'));
  g.Guards("a", WriteGuard::Lease, WriteGuard::Lease);
  run::EnginePieces(g.engine).CheckFile("/o/", "a");
  EXPECT_FALSE(g.fs.Exists("/b/a"));
  EXPECT_EQ(g.fs.bytes_read, 200000u);
}

// A view grants leases that see only the writers going through it: on
// either side's view a lease is no guard, and the pair is read again.
TEST(Deletion, OnAViewALeaseIsNoGuard) {
  for (const char* view : {"/o/", "/b/"}) {
    SCOPED_TRACE(view);
    Deletion r;
    r.Pair("a", std::string(100000, 'x'));
    r.Guards("a", WriteGuard::Lease, WriteGuard::Lease);
    platform::StorageInfo on_view;
    on_view.view = true;
    r.fs.SetStorage(view, on_view);
    r.pump.on_call = [&](std::int64_t call) {
      if (call == 3) {
        r.fs.Rewrite("/o/a", std::string(1000, 'y') + std::string(99000, 'x'), true);
      }
    };
    run::EnginePieces(r.engine).CheckFile("/o/", "a");
    EXPECT_TRUE(r.fs.Exists("/b/a"));
    ASSERT_EQ(r.reasons.seen.size(), 1u);
    EXPECT_EQ(r.reasons.seen[0].second, DeleteReason::Changed);
  }
}

// A dry run on a view says, in one line, that the real run may refuse some
// of what it lists; on local storage it says nothing of the kind.
TEST(Deletion, ADryRunOnAViewSaysTheRealRunMayRefuseSome) {
  for (const bool view : {true, false}) {
    Deletion r;
    r.Pair("a", "same");
    r.s.options.dry_run = true;
    platform::StorageInfo storage;
    storage.view = view;
    r.fs.SetStorage("/b/", storage);
    r.engine.Run();
    EXPECT_EQ(r.s.counters.would_delete, 1);
    EXPECT_EQ(r.s.report_text.find(text::Texts(text::Language::Japanese).dry_run_on_view_note) !=
                  std::string::npos,
              view)
        << r.s.report_text;
    EXPECT_TRUE(r.fs.Exists("/b/a"));
  }
}

TEST(Deletion, AWriteWithinOneTickOfTheStampsIsCaughtByTheSecondComparison) {
  // The write leaves the stamps as they were (as a coarse clock does); only
  // comparing again after the clock moved on can see it.
  for (bool write_kept_copy : {false, true}) {
    Deletion r;
    r.Pair("a", "same");
    r.fs.Touch("/o/a", r.fs.now_ns);
    r.fs.Touch("/b/a", r.fs.now_ns);
    r.fs.on_sleep = [&] {
      r.fs.Rewrite(write_kept_copy ? "/o/a" : "/b/a", "SAME", /*keep_stamps=*/true);
      r.fs.on_sleep = nullptr;
    };
    run::EnginePieces(r.engine).CheckFile("/o/", "a");
    EXPECT_TRUE(r.fs.Exists("/b/a"));
    EXPECT_EQ(r.s.counters.deleted, 0);
    EXPECT_EQ(r.s.report_text, "削除失敗：/b/a\r\n");
    ASSERT_EQ(r.reasons.seen.size(), 1u);
    EXPECT_EQ(r.reasons.seen[0].second, DeleteReason::Changed);
  }
}

TEST(Deletion, GuardsDecideWhoMayHaveWritten) {
  struct Case {
    WriteGuard original, backup;
    bool deleted;
    bool waits;
  };
  for (const Case& c : std::vector<Case>{
           {WriteGuard::Lease, WriteGuard::Lease, true, false},
           {WriteGuard::ShareLock, WriteGuard::ShareLock, true, false},
           {WriteGuard::Lease, WriteGuard::None, true, true},  // stamps guard the other
           {WriteGuard::InUse, WriteGuard::Lease, false, false},
           {WriteGuard::Lease, WriteGuard::InUse, false, false},
       }) {
    Deletion r;
    r.Pair("a", "same");
    r.fs.Touch("/o/a", r.fs.now_ns);
    r.fs.Touch("/b/a", r.fs.now_ns);
    r.Guards("a", c.original, c.backup);
    run::EnginePieces(r.engine).CheckFile("/o/", "a");
    EXPECT_EQ(!r.fs.Exists("/b/a"), c.deleted) << int(c.original) << "/" << int(c.backup);
    EXPECT_EQ(r.fs.slept_ns > 0, c.waits) << int(c.original) << "/" << int(c.backup);
    if (!c.deleted) {
      ASSERT_EQ(r.reasons.seen.size(), 1u);
      EXPECT_EQ(r.reasons.seen[0].second, DeleteReason::InUse);
    }
  }
}

TEST(Deletion, AWriterThatComesDuringALongComparisonStopsTheDeletion) {
  for (const char* written : {"/o/big", "/b/big"}) {
    Deletion r;
    r.fs.AddFilledFile("/o/big", 5'000'000, 'x');
    r.fs.AddFilledFile("/b/big", 5'000'000, 'x');
    r.Guards("big", WriteGuard::Lease, WriteGuard::Lease);
    r.pump.on_call = [&](std::int64_t call) {
      if (call == 3) r.fs.BreakGuard(written);
    };
    run::EnginePieces(r.engine).CheckFile("/o/", "big");
    EXPECT_TRUE(r.fs.Exists("/b/big")) << written;
    EXPECT_EQ(r.s.report_text, "削除失敗：/b/big\r\n");
    ASSERT_EQ(r.reasons.seen.size(), 1u);
    EXPECT_EQ(r.reasons.seen[0].second, DeleteReason::InUse);
  }
}

TEST(Deletion, AttributesTheKeptCopyLacksStopTheDeletion) {
  struct Case {
    platform::Metadata victim, kept;
    bool deleted;
  };
  const platform::Metadata tag{{"user.tag", "blue"}};
  const platform::Metadata other{{"user.tag", "red"}};
  for (const Case& c : std::vector<Case>{{tag, {}, false},
                                         {tag, other, false},
                                         {tag, tag, true},
                                         {{}, tag, true},
                                         {{}, {}, true}}) {
    Deletion r;
    r.Pair("a", "same");
    r.fs.FaultsAt("/b/a").metadata = c.victim;
    r.fs.FaultsAt("/o/a").metadata = c.kept;
    run::EnginePieces(r.engine).CheckFile("/o/", "a");
    EXPECT_EQ(!r.fs.Exists("/b/a"), c.deleted);
    if (!c.deleted) {
      ASSERT_EQ(r.reasons.seen.size(), 1u);
      EXPECT_EQ(r.reasons.seen[0].second, DeleteReason::Metadata);
    }
  }
}

TEST(Deletion, EveryFailureIsRecordedCountedAndExplained) {
  Deletion r;
  r.fs.AddFile("/o/same", "x");
  r.fs.AddAlias("/o/same", "/b/same");  // a hard link across the trees
  r.Pair("refused", "x");
  r.fs.FaultsAt("/b/refused").remove_fails = true;
  run::EnginePieces(r.engine).CheckFile("/o/", "same");
  run::EnginePieces(r.engine).CheckFile("/o/", "refused");
  EXPECT_EQ(r.s.report_text, "削除失敗：/b/same\r\n削除失敗：/b/refused\r\n");
  EXPECT_EQ(r.s.counters.delete_failed, 2);
  EXPECT_EQ(r.s.counters.deleted, 0);
  ASSERT_EQ(r.reasons.seen.size(), 2u);
  EXPECT_EQ(r.reasons.seen[0].second, DeleteReason::SameFile);
  EXPECT_EQ(r.reasons.seen[1].second, DeleteReason::SystemError);
}

TEST(Deletion, RootsAreCheckedByWhatTheyAreBeforeARunThatDeletes) {
  struct Case {
    std::string org, back;
    bool views;
    std::string_view box;
  };
  for (const Case& c : std::vector<Case>{
           {"/o/", "/x/../o/sub/", false,
            tandrel::text::Texts(text::Language::Japanese).nested_roots_box},
           {"/o/sub/./../", "/o/sub/", false,
            tandrel::text::Texts(text::Language::Japanese).nested_roots_box},
           {"/o/", "/b/", true,
            tandrel::text::Texts(text::Language::Japanese).same_folder_twice_box},
       }) {
    Deletion r;
    r.fs.AddFile("/o/f", "x");
    r.fs.AddFile("/o/sub/f", "x");
    r.fs.AddFile("/b/f", "x");
    r.fs.AddFolder("/x");
    r.fs.views_of_one_folder = c.views;
    r.Roots(c.org, c.back);
    r.s.report_text = "previous";
    r.engine.Run();
    ASSERT_EQ(r.boxes.shown.size(), 1u) << c.org << " " << c.back;
    EXPECT_EQ(r.boxes.shown[0].prompt, c.box);
    EXPECT_EQ(r.s.report_text, "previous");
    EXPECT_TRUE(r.fs.removals.empty());
    EXPECT_EQ(r.fs.opens, 0);
  }
}

}  // namespace
}  // namespace tandrel::testing
