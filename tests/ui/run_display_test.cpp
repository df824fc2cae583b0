// Whole runs started from the window: the panels a run goes through, STOP at
// the walk and at the folder removal, existence-only mode in both directions,
// and what the window shows afterwards.
#include <gtest/gtest.h>

#include <algorithm>

#include "run/report.h"
#include "ui_fakes.h"

namespace tandrel::testing {
namespace {

using ui::Control;

// Two small fake trees give a run one case of each kind: three identical pairs (a.txt, b.txt,
// c.txt), one pair of equal size but different content (abc, abd), one file only under O and one
// only under B. The tests drive the model through clicks and drops, and the click on RunButton
// returns only when the run is over. Whatever must happen or be sampled in mid-run therefore sits
// in a callback of the pump, the boxes or the file system, set before that click. The final state
// is read after it.
struct Runs : ::testing::Test {
  Runs() {
    auto& fs = f.fs;
    fs.AddFile("C:\\O\\a.txt", "1");
    fs.AddFile("C:\\O\\d.txt", "abc");
    fs.AddFile("C:\\O\\only.txt", "x");
    fs.AddFile("C:\\O\\sub\\b.txt", "22");
    fs.AddFile("C:\\O\\sub\\deep\\c.txt", "333");
    fs.AddFile("C:\\B\\a.txt", "1");
    fs.AddFile("C:\\B\\d.txt", "abd");
    fs.AddFile("C:\\B\\sub\\b.txt", "22");
    fs.AddFile("C:\\B\\sub\\deep\\c.txt", "333");
    fs.AddFile("C:\\B\\extra\\e.txt", "back only");
    f.model.Drop(Control::OriginalRootLabel, {"C:\\O"});
    f.model.Drop(Control::BackupRootLabel, {"C:\\B"});
    // The panel is sampled while the box is up, because the model is back at SelectPanel by the
    // time the click on RunButton returns.
    f.boxes.on_show = [this](const ScriptedBoxes::Shown&) {
      panel_at_box.push_back(f.model.VisiblePanel());
    };
  }

  // The Yes is scripted before ApplyOptionsButton is clicked, so that a box raised within that
  // click finds its answer. The clears at the end drop what this setup recorded, which lets a test
  // count the run's own boxes and panels from zero. A failed ASSERT leaves only this helper, not
  // the calling test.
  void DeleteOnBackupSideAndRemoveFolders() {
    f.model.Click(Control::SetOptionsButton);
    f.model.Click(Control::DeleteBackupOption);
    f.model.Click(Control::UseRecycleBox);  // delete for good
    f.model.Click(Control::RemoveFoldersBox);
    f.boxes.answers = {platform::kAnswerYes};
    f.model.Click(Control::ApplyOptionsButton);
    ASSERT_EQ(f.model.VisiblePanel(), Control::SelectPanel);
    f.boxes.shown.clear();
    panel_at_box.clear();
    f.view.panels.clear();
  }

  // Tells the two kinds of stop apart: both show stopped_box, but only a stop during the walk puts
  // the note in the report.
  bool HasStopNote() const {
    return f.model.session().report_text.find(
               tandrel::text::Texts(text::Language::Japanese).stop_note) != std::string::npos;
  }

  UiFixture f;
  std::vector<std::optional<Control>> panel_at_box;
};

TEST_F(Runs, DeletionAndFolderRemovalGoThroughEveryPanelAndBackToSelect) {
  DeleteOnBackupSideAndRemoveFolders();
  f.model.Click(Control::RunButton);

  // ProgressPanel returns after FolderPanel so that the closing box stands over it; SelectPanel
  // comes only after that box.
  EXPECT_EQ(f.view.panels, (std::vector<Control>{Control::ProgressPanel, Control::FolderPanel,
                                                 Control::ProgressPanel, Control::SelectPanel}));
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].title, tandrel::text::Texts(text::Language::Japanese).finished_title);
  EXPECT_EQ(panel_at_box[0], Control::ProgressPanel);
  EXPECT_FALSE(f.model.Running());

  // The identical files went on the backup side, and the folders left empty.
  EXPECT_FALSE(f.fs.Exists("C:\\B\\a.txt"));
  // The order matters here: the walk deletes c.txt and b.txt, which leaves deep empty, and sub
  // becomes empty only once deep is gone. Removing parents first would leave sub behind.
  EXPECT_FALSE(f.fs.Exists("C:\\B\\sub\\deep"));
  EXPECT_FALSE(f.fs.Exists("C:\\B\\sub"));
  EXPECT_TRUE(f.fs.Exists("C:\\B\\d.txt"));
  EXPECT_TRUE(f.fs.Exists("C:\\B\\extra\\e.txt"));
  EXPECT_TRUE(f.fs.Exists("C:\\O\\sub\\deep\\c.txt"));
  const auto& s = f.model.session();
  // The five files under O split into 3 deleted, 1 missing (only.txt) and 1 different (d.txt). The
  // file in extra enters none of these counts, since this walk starts from the original root only.
  EXPECT_EQ(s.counters.deleted, 3);
  EXPECT_EQ(s.counters.missing, 1);
  EXPECT_EQ(s.counters.different, 1);
  EXPECT_EQ(s.counters.removed_folders, 2);
  EXPECT_EQ(f.clipboard.text, s.report_text);

  // The counters were forced onto the screen for each file; the labels keep
  // the state from before the last file, the folder panel its last folder.
  const auto forced = std::count(f.view.changes.begin(), f.view.changes.end(),
                                 std::make_pair(Control::MissingCountLabel, true));
  EXPECT_EQ(forced, 5);
  EXPECT_EQ(f.Text(Control::FolderPathLabel), "C:\\B\\extra\\");  // tried last, and kept
  EXPECT_EQ(f.Text(Control::FolderStatusLabel), "比較元のファイル名を取得中です");
  EXPECT_EQ(f.Text(Control::OriginalRootLabel), "C:\\O");
  EXPECT_EQ(f.Text(Control::BackupRootLabel), "C:\\B");
  EXPECT_GE(f.view.before_modal, 1);
}

TEST_F(Runs, StopDuringTheWalk) {
  DeleteOnBackupSideAndRemoveFolders();
  // The click comes from inside the pump's second call, while the run is still in progress. The
  // walk ends before c.txt is deleted, so deep still holds a file when folder removal looks at it.
  f.pump.on_call = [this](std::int64_t call) {
    if (call == 2) f.model.Click(Control::StopButton);
  };
  f.model.Click(Control::RunButton);

  EXPECT_TRUE(HasStopNote());
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].prompt, tandrel::text::Texts(text::Language::Japanese).stopped_box);
  EXPECT_EQ(f.boxes.shown[0].title, "");
  EXPECT_EQ(f.model.VisiblePanel(), Control::SelectPanel);
  // Folder removal was still entered, and found nothing empty to remove.
  EXPECT_EQ(f.model.session().counters.removed_folders, 0);
  EXPECT_TRUE(f.fs.Exists("C:\\B\\sub\\deep"));
  EXPECT_EQ(f.clipboard.text, f.model.session().report_text);
}

TEST_F(Runs, StopDuringTheFolderRemoval) {
  DeleteOnBackupSideAndRemoveFolders();
  bool removed_one = false;
  // The hook only raises a flag. The click itself waits for the next pump call, the point where a
  // run lets input in.
  f.fs.on_operation = [&](std::string_view op, std::string_view) {
    if (op == "remove_folder") removed_one = true;
  };
  bool stop_was_taken = false;
  f.pump.on_call = [&](std::int64_t) {
    if (removed_one && !stop_was_taken) {
      // Only the folder panel's STOP can be clicked now.
      ASSERT_EQ(f.model.VisiblePanel(), Control::FolderPanel);
      // An ASSERT that fails in this lambda returns from the lambda alone, with stop_was_taken
      // still false; the ASSERT after the run then ends the test.
      ASSERT_FALSE(f.model.Clickable(Control::StopButton));
      f.model.Click(Control::FolderStopButton);
      stop_was_taken = true;
    }
  };
  f.model.Click(Control::RunButton);

  ASSERT_TRUE(stop_was_taken);
  EXPECT_FALSE(HasStopNote());
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].prompt, tandrel::text::Texts(text::Language::Japanese).stopped_box);
  // Only deep was removed before the stop. The walk had already deleted b.txt, so sub survives
  // because of the stop and not because it holds a file.
  EXPECT_EQ(f.model.session().counters.removed_folders, 1);
  EXPECT_FALSE(f.fs.Exists("C:\\B\\sub\\deep"));
  EXPECT_TRUE(f.fs.Exists("C:\\B\\sub"));
  EXPECT_EQ(f.model.VisiblePanel(), Control::SelectPanel);
}

TEST_F(Runs, ExistenceOnlyWalksBothWaysAndPutsTheRootsBack) {
  f.model.Click(Control::SetOptionsButton);
  f.model.Click(Control::ExistenceOnlyBox);
  f.model.Click(Control::ApplyOptionsButton);
  f.view.panels.clear();

  std::vector<std::string> org_at_box, original_root_label_at_box;
  // This replaces the fixture's on_show, so it has to fill panel_at_box itself. The root and its
  // label are sampled at each box because the swapped roots last only for the second pass.
  f.boxes.on_show = [&](const ScriptedBoxes::Shown&) {
    panel_at_box.push_back(f.model.VisiblePanel());
    org_at_box.push_back(f.model.session().original_root);
    original_root_label_at_box.push_back(f.Text(Control::OriginalRootLabel));
  };
  f.model.Click(Control::RunButton);

  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(org_at_box, (std::vector<std::string>{"C:\\O\\", "C:\\B\\"}));
  EXPECT_EQ(original_root_label_at_box, (std::vector<std::string>{"C:\\O", "C:\\B"}));
  EXPECT_EQ(panel_at_box,
            (std::vector<std::optional<Control>>{Control::ProgressPanel, Control::ProgressPanel}));
  EXPECT_EQ(f.view.panels, (std::vector<Control>{Control::ProgressPanel, Control::SelectPanel,
                                                 Control::ProgressPanel, Control::SelectPanel}));
  // The second pass found the backup-only file and counted on.
  const auto& s = f.model.session();
  // The first pass finds only.txt and the second extra\e.txt, which makes 2 because the counters
  // are not reset in between. The contents of d.txt are never compared in this mode, so different
  // stays 0.
  EXPECT_EQ(s.counters.missing, 2);
  EXPECT_EQ(s.counters.different, 0);
  // The report names the place where the file is lacking, under O, and not C:\B\extra\e.txt where
  // it exists.
  EXPECT_NE(s.report_text.find("C:\\O\\extra\\e.txt"), std::string::npos);
  EXPECT_EQ(f.clipboard.text, s.report_text);
  // Nothing was deleted, and the roots and their labels are back.
  EXPECT_TRUE(f.fs.removals.empty());
  EXPECT_EQ(s.original_root, "C:\\O\\");
  EXPECT_EQ(s.backup_root, "C:\\B\\");
  EXPECT_EQ(f.Text(Control::OriginalRootLabel), "C:\\O");
  EXPECT_EQ(f.Text(Control::BackupRootLabel), "C:\\B");
  EXPECT_EQ(f.model.VisiblePanel(), Control::SelectPanel);
}

TEST_F(Runs, NothingElseReactsWhileARunIsUnderWay) {
  int yields = 0;
  f.pump.on_call = [&](std::int64_t) {
    ++yields;
    f.model.Click(Control::RunButton);
    f.model.RunButtonClicked();  // even past the click check, no second run starts
    f.model.Click(Control::SwapButton);
    f.model.Click(Control::ExitButton);
    f.model.Click(Control::TopButton);
    f.model.Drop(Control::OriginalRootLabel, {"C:\\Other"});
  };
  f.model.Click(Control::RunButton);
  // Without a yield none of the clicks above would have been tried, and the checks below would
  // pass without proving anything.
  EXPECT_GT(yields, 0);
  const auto& s = f.model.session();
  EXPECT_EQ(s.report_text.find(tandrel::text::Texts(text::Language::Japanese).stop_note),
            std::string::npos);
  EXPECT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(s.original_root, "C:\\O\\");
  EXPECT_EQ(f.wm.ended, 0);
  EXPECT_TRUE(f.wm.topmost_calls.empty());
  EXPECT_EQ(f.clipboard.clears, 2);  // RUN and the one closing step
}

TEST_F(Runs, RunAgainStartsFromEmptyCountsButLabelsKeepTheirValuesUntilTheFirstFile) {
  f.model.Click(Control::RunButton);
  const std::string missing_count_label = f.Text(Control::MissingCountLabel);
  ASSERT_FALSE(missing_count_label.empty());
  std::optional<std::string> at_first_yield;
  f.pump.on_call = [&](std::int64_t) {
    if (!at_first_yield) at_first_yield = f.Text(Control::MissingCountLabel);
  };
  f.model.Click(Control::RunButton);
  EXPECT_EQ(f.model.session().counters.missing, 1);
  EXPECT_EQ(f.boxes.shown.size(), 2u);
  // An empty optional equals no string, so this also fails if the second run never yields.
  EXPECT_EQ(at_first_yield, missing_count_label);
  EXPECT_EQ(f.Text(Control::MissingCountLabel), "1");
}

}  // namespace
}  // namespace tandrel::testing
