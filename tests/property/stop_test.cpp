// STOP at every yield of a run. A reference run counts its yields and notes,
// at each one, how far the run had got; then the run is repeated once per
// yield k with STOP clicked inside the k-th yield. Each stopped run must be the
// reference cut at that point: the file whose check had begun (or whose entry
// the walk was about to handle) is finished, nothing after it is looked at or
// touched, the report, counters, deletions and folder removals are exactly
// those of the checks done, with the stop note and the stopped box.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "property/expect.h"
#include "run/engine.h"
#include "support/fakes.h"
#include "support/memory_fs.h"

namespace tandrel::testing {
namespace {

using namespace proof;

constexpr std::uint64_t kB = 32000;

// The display tells when a check begins: the per-file check shows the file's
// name first thing.
struct SweepDisplay : RecordingDisplay {
  std::function<void()> on_check;
  void ShowCurrentFile(std::string_view text) override {
    RecordingDisplay::ShowCurrentFile(text);
    if (on_check) on_check();
  }
};

struct Harness {
  MemoryFs fs;
  MemoryClipboard clipboard;
  ScriptedBoxes boxes;
  ScriptedPump pump;
  FixedClock clock;
  SweepDisplay display;
  run::Session s;
  ui::RunPresenter presenter{display, boxes, clipboard, text::Texts(text::Language::Japanese)};
  run::Engine engine{s, run::Ports{fs, pump, clock, presenter}};
};

struct Counters {
  std::int64_t not_exist = 0, not_same = 0, read_err = 0, mov_del = 0;
  static Counters Of(const run::Session& s) {
    return {s.counters.missing, s.counters.different, s.counters.read_errors, s.counters.deleted};
  }
  Counters operator-(const Counters& o) const {
    return {not_exist - o.not_exist, not_same - o.not_same, read_err - o.read_err,
            mov_del - o.mov_del};
  }
  bool operator==(const Counters&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Counters& c) {
  return os << "{" << c.not_exist << ", " << c.not_same << ", " << c.read_err << ", " << c.mov_del
            << "}";
}

struct CheckMark {
  std::string file;
  std::string report;  // the report as it stood when the check began
  Counters counters;
  std::size_t removals;
  std::size_t opens;
  int pass;
};

struct YieldMark {
  std::size_t checks_begun;
  std::size_t removals;
  bool removing;  // the folder panel is up: listing, sorting or removing
  int pass;
};

struct Trace {
  std::vector<CheckMark> checks;
  std::vector<YieldMark> yields;  // yields[k - 1] for the k-th yield
};

struct Scenario {
  const char* name;
  std::function<void(Harness&)> build;
};

const std::string kOrg = "/o/";
const std::string kBack = "/b/";

void CommonTree(MemoryFs& fs) {
  fs.AddFile("/o/a.txt", "alpha");
  fs.AddFile("/b/a.txt", "alpha");
  fs.AddFilledFile("/o/big.bin", 3 * kB + 5, 'x');
  fs.AddFilledFile("/b/big.bin", 3 * kB + 5, 'x');
  fs.AddFilledFile("/o/diff.bin", 2 * kB + 1, 'y');
  fs.AddFilledFile("/b/diff.bin", 2 * kB + 1, 'y', std::make_pair(kB + 9, 'z'));
  fs.AddFile("/o/gone.txt", "g");
  fs.AddFile("/o/zero", "");
  fs.AddFile("/b/zero", "");
  fs.AddFile("/o/sub/s1", "s1");
  fs.AddFile("/b/sub/s1", "s1");
  fs.AddFile("/o/sub/size", "abc");
  fs.AddFile("/b/sub/size", "abcd");
  fs.AddFile("/o/sub/deeper/d1", "d");
  fs.AddFile("/b/sub/deeper/d1", "d");
  fs.AddFile("/o/keep/k", "k");
  fs.AddFile("/b/keep/k", "K");
  fs.AddFile("/b/only-in-b", "x");
  // Empty folders on both sides, listed out of order so that the sort moves.
  for (const std::string root : {"/b/", "/o/"}) {
    fs.AddFolder(root + "zz/e1/e2");
    fs.AddFolder(root + "m");
    fs.AddFolder(root + "A B");
    fs.AddFolder(root + "A/X");
  }
}

const Scenario kScenarios[] = {
    {"compare, delete backup, recycle, remove folders",
     [](Harness& h) {
       CommonTree(h.fs);
       h.s.options = {run::Side::Backup, true, true, false};
     }},
    {"compare, delete original, permanent, remove folders",
     [](Harness& h) {
       CommonTree(h.fs);
       h.s.options = {run::Side::Original, false, true, false};
     }},
    {"compare, delete backup, no folder removal",
     [](Harness& h) {
       CommonTree(h.fs);
       h.s.options = {run::Side::Backup, false, false, false};
     }},
    {"existence only",
     [](Harness& h) {
       CommonTree(h.fs);
       h.s.options = {std::nullopt, false, false, true};
       h.s.compare_contents = false;
     }},
};

void Prepare(Harness& h, const Scenario& sc) {
  sc.build(h);
  h.s.original_root = kOrg;
  h.s.backup_root = kBack;
}

int PassOf(const Harness& h) { return h.s.original_root == kOrg ? 1 : 2; }

void Watch(Harness& h, Trace& t) {
  h.display.on_check = [&] {
    t.checks.push_back(
        {h.display.Caption(ui::Label::CurrentFolder) + h.display.Caption(ui::Label::CurrentFile),
         h.s.report_text, Counters::Of(h.s), h.fs.removals.size(), h.fs.opened_paths.size(),
         PassOf(h)});
  };
}

const std::string kSlot = "Original Folerに含まれている";

std::string WithoutCount(std::string text, std::int64_t count) {
  const std::size_t at = text.find(kSlot);
  if (at != std::string::npos) text.erase(at + kSlot.size(), Signed(count).size());
  return text;
}
std::string WithCount(std::string text, std::int64_t count) {
  const std::size_t at = text.find(kSlot);
  if (at != std::string::npos) text.insert(at + kSlot.size(), Signed(count));
  return text;
}

std::int64_t yields_stopped_at = 0;

TEST(StopSweep, EveryYieldOfARepresentativeRun) {
  for (const Scenario& sc : kScenarios) {
    SCOPED_TRACE(sc.name);
    // The reference run.
    Harness ref;
    Prepare(ref, sc);
    Trace t;
    Watch(ref, t);
    ref.pump.on_call = [&](std::int64_t) {
      t.yields.push_back({t.checks.size(), ref.fs.removals.size(),
                          ref.display.panels[ui::Panel::Folders], PassOf(ref)});
    };
    ref.engine.Run();
    ASSERT_FALSE(ref.engine.Running());
    const std::int64_t K = ref.pump.calls;
    ASSERT_GT(K, 30) << "the run is too small to show much";
    std::printf("[stop] %s: %lld yields, %zu files checked\n", sc.name, static_cast<long long>(K),
                t.checks.size());

    const bool existence = !ref.s.compare_contents;
    const auto& o = ref.s.options;
    const bool deleting = !!o.delete_side;
    const std::string del_root = (o.delete_side == run::Side::Original) ? kOrg : kBack;
    const std::size_t total = t.checks.size();
    std::size_t pass1 = 0;
    while (pass1 < total && t.checks[pass1].pass == 1) ++pass1;
    const Counters final_counters = Counters::Of(ref.s);
    std::size_t file_removals = 0;
    while (file_removals < ref.fs.removals.size() && !ref.fs.removals[file_removals].folder)
      ++file_removals;
    // Where each check began, in the report without the header's count.
    const std::string ref_pre = WithoutCount(ref.s.report_text, static_cast<std::int64_t>(pass1));
    const std::size_t count_len = Signed(static_cast<std::int64_t>(pass1)).size();
    auto offset = [&](std::size_t j) {
      return t.checks[j].report.size() - (t.checks[j].pass == 2 ? count_len : 0);
    };
    const std::size_t pass2_len = existence && pass1 < total ? ref_pre.size() - offset(pass1) : 0;
    const std::size_t pass1_end =
        ref_pre.size() - pass2_len -
        (deleting ? DeletionNote(del_root, final_counters.mov_del).size() : 0);
    auto counters_at = [&](std::size_t j) {
      return j < total ? t.checks[j].counters : final_counters;
    };

    for (std::int64_t k = 1; k <= K; ++k) {
      SCOPED_TRACE(::testing::Message() << "STOP in yield " << k << " of " << K);
      const YieldMark& y = t.yields[static_cast<std::size_t>(k - 1)];
      // Checks done: those begun before the next yield of the reference.
      std::size_t done = k < K ? t.yields[static_cast<std::size_t>(k)].checks_begun : total;
      if (y.pass == 1) done = std::min(done, pass1);
      // In existence-only mode a stop in the first pass leaves the second whole.
      const bool second_whole = existence && y.pass == 1;
      const std::size_t skip_end = second_whole ? pass1 : total;

      Harness h;
      Prepare(h, sc);
      Trace st;
      Watch(h, st);
      h.pump.on_call = [&](std::int64_t call) {
        if (call == k) h.engine.Stop();
      };
      h.engine.Run();
      ++yields_stopped_at;

      // The checks: a prefix of the reference's, then the second pass whole.
      std::vector<std::string> want, got;
      for (std::size_t j = 0; j < total; ++j)
        if (j < done || j >= skip_end) want.push_back(t.checks[j].file);
      for (const auto& c : st.checks) got.push_back(c.file);
      ASSERT_EQ(got, want);

      const Counters expected = final_counters - (counters_at(skip_end) - counters_at(done));
      EXPECT_EQ(Counters::Of(h.s), expected);

      // Nothing of a later file was opened; the deletions of the checks done,
      // and the folder removals made before the stop.
      const std::size_t opens_done =
          done < total ? t.checks[done].opens : ref.fs.opened_paths.size();
      EXPECT_EQ(h.fs.opened_paths,
                std::vector<std::string>(
                    ref.fs.opened_paths.begin(),
                    ref.fs.opened_paths.begin() + static_cast<std::ptrdiff_t>(opens_done)));
      const std::size_t files_done = done < total ? t.checks[done].removals : file_removals;
      std::vector<std::string> want_removed, got_removed;
      for (std::size_t i = 0; i < files_done; ++i) want_removed.push_back(ref.fs.removals[i].path);
      if (y.removing) {
        for (std::size_t i = file_removals; i < y.removals; ++i)
          want_removed.push_back(ref.fs.removals[i].path);
      }
      for (const auto& m : h.fs.removals) got_removed.push_back(m.path);
      EXPECT_EQ(got_removed, want_removed);
      EXPECT_EQ(h.s.counters.removed_folders,
                y.removing ? static_cast<std::int32_t>(y.removals - file_removals) : 0);

      // The report: the reference's up to the stop, the stop note when the
      // walk was stopped, then what follows it.
      const std::size_t cut = done < pass1 || (!second_whole && done < total) ? offset(done)
                              : second_whole || !existence                    ? pass1_end
                                                                              : ref_pre.size();
      std::string pre = ref_pre.substr(0, cut);
      if (!y.removing) pre += StopNote();
      if (second_whole) pre += ref_pre.substr(ref_pre.size() - pass2_len);
      if (deleting) pre += DeletionNote(del_root, expected.mov_del);
      const std::int64_t first_pass_checks = static_cast<std::int64_t>(std::min(done, pass1));
      EXPECT_EQ(h.s.report_text,
                WithCount(pre, y.pass == 1 ? first_pass_checks : static_cast<std::int64_t>(pass1)));
      EXPECT_EQ(h.clipboard.text, h.s.report_text);

      // The boxes: the stopped one, with its empty title, for the pass that
      // was stopped.
      ASSERT_EQ(h.boxes.shown.size(), ref.boxes.shown.size());
      const std::size_t stopped_box = y.pass == 1 ? 0 : 1;
      for (std::size_t b = 0; b < h.boxes.shown.size(); ++b) {
        if (b == stopped_box) {
          EXPECT_EQ(h.boxes.shown[b].prompt, "処理が中止されました。");
          EXPECT_EQ(h.boxes.shown[b].title, std::optional<std::string>(""));
        } else if (b < stopped_box) {
          EXPECT_EQ(h.boxes.shown[b].prompt, ref.boxes.shown[b].prompt);
        } else {
          EXPECT_EQ(h.boxes.shown[b].prompt,
                    FinishedBox(expected.not_exist, expected.not_same, expected.mov_del));
        }
      }
      EXPECT_EQ(h.display.VisiblePanel(), "SelectPanel");
      EXPECT_FALSE(h.engine.Running());
      EXPECT_EQ(h.s.original_root, kOrg);
    }
  }
  std::printf("[stop] STOP clicked at %lld yields\n", static_cast<long long>(yields_stopped_at));
}

}  // namespace
}  // namespace tandrel::testing
