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

// Each test sets its options by clicks, starts a run with Command1 and compares what the fakes
// recorded: panels in order, boxes, file removals and clipboard text. The run happens entirely
// within that click, so a test steps into it through on_call, on_show or on_operation, and those
// must be in place beforehand. The numbers expected below follow from the trees built here: five
// files under O, of which three have an identical copy under B, one has a copy with other content
// and one has no copy, plus one file that only B has.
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
    f.model.Drop(Control::Label9, {"C:\\O"});
    f.model.Drop(Control::Label8, {"C:\\B"});
    // VisiblePanel is read at the moment a box appears, since after the run it can only tell the
    // last panel.
    f.boxes.on_show = [this](const ScriptedBoxes::Shown&) {
      panel_at_box.push_back(f.model.VisiblePanel());
    };
  }

  // Leaves the model at Frame2 with deletion on the backup side and folder removal switched on.
  // The scripted answer has to be there before Command5 is clicked. Boxes and panels recorded up
  // to this point are dropped, so that a later size of 1 means one box from the run itself.
  void DeleteOnBackupSideAndRemoveFolders() {
    f.model.Click(Control::Command6);
    f.model.Click(Control::OptionDelBack);
    f.model.Click(Control::ChkUseRecycle);  // delete for good
    f.model.Click(Control::ChkRemoveFolder);
    f.boxes.answers = {platform::kAnswerYes};
    f.model.Click(Control::Command5);
    ASSERT_EQ(f.model.VisiblePanel(), Control::Frame2);
    f.boxes.shown.clear();
    panel_at_box.clear();
    f.view.panels.clear();
  }

  bool HasStopNote() const {
    return f.model.session().ReportText.find(run::report::kStopNote) != std::string::npos;
  }

  UiFixture f;
  // Filled once for each box shown, so an index into it is valid only after the number of boxes
  // has been checked.
  std::vector<std::optional<Control>> panel_at_box;
};

TEST_F(Runs, DeletionAndFolderRemovalGoThroughEveryPanelAndBackToSelect) {
  DeleteOnBackupSideAndRemoveFolders();
  f.model.Click(Control::Command1);

  EXPECT_EQ(f.view.panels, (std::vector<Control>{Control::Frame3, Control::Frame4, Control::Frame3,
                                                 Control::Frame2}));
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].title, run::report::kFinishedTitle);
  EXPECT_EQ(panel_at_box[0], Control::Frame3);
  EXPECT_FALSE(f.model.Running());

  // The identical files went on the backup side, and the folders left empty.
  EXPECT_FALSE(f.fs.Exists("C:\\B\\a.txt"));
  // deep goes before sub, because sub counts as empty only when its last subfolder is gone. extra
  // stays, as its file has no counterpart under O and is therefore never deleted.
  EXPECT_FALSE(f.fs.Exists("C:\\B\\sub\\deep"));
  EXPECT_FALSE(f.fs.Exists("C:\\B\\sub"));
  EXPECT_TRUE(f.fs.Exists("C:\\B\\d.txt"));
  EXPECT_TRUE(f.fs.Exists("C:\\B\\extra\\e.txt"));
  EXPECT_TRUE(f.fs.Exists("C:\\O\\sub\\deep\\c.txt"));
  const auto& s = f.model.session();
  // a.txt, b.txt and c.txt are deleted as identical, only.txt has no counterpart, and d.txt has
  // the same size but differs in its last byte. Together they account for the five files under O.
  EXPECT_EQ(s.MovDelCount, 3);
  EXPECT_EQ(s.NotExistCount, 1);
  EXPECT_EQ(s.NotSameCount, 1);
  EXPECT_EQ(s.RemovedFolderCount, 2);
  EXPECT_EQ(f.clipboard.text, s.ReportText);

  // The counters were forced onto the screen for each file; the labels keep
  // the state from before the last file, the folder panel its last folder.
  const auto forced = std::count(f.view.changes.begin(), f.view.changes.end(),
                                 std::make_pair(Control::Label14, true));
  // One forced change for each of the five files under O; the file that only B has adds none.
  EXPECT_EQ(forced, 5);
  EXPECT_EQ(f.Text(Control::Label4), "C:\\B\\extra\\");  // tried last, and kept
  EXPECT_EQ(f.Text(Control::Label22), "比較元のファイル名を取得中です");
  EXPECT_EQ(f.Text(Control::Label9), "C:\\O");
  EXPECT_EQ(f.Text(Control::Label8), "C:\\B");
  EXPECT_GE(f.view.before_modal, 1);
}

TEST_F(Runs, StopDuringTheWalk) {
  DeleteOnBackupSideAndRemoveFolders();
  // Command7 is clicked in the middle of the run, at the pump's second call. Identical files not
  // yet reached stay where they are, which is why no folder has become empty.
  f.pump.on_call = [this](std::int64_t call) {
    if (call == 2) f.model.Click(Control::Command7);
  };
  f.model.Click(Control::Command1);

  EXPECT_TRUE(HasStopNote());
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].prompt, run::report::kStoppedBox);
  EXPECT_EQ(f.boxes.shown[0].title, "");
  EXPECT_EQ(f.model.VisiblePanel(), Control::Frame2);
  // Folder removal was still entered, and found nothing empty to remove.
  EXPECT_EQ(f.model.session().RemovedFolderCount, 0);
  EXPECT_TRUE(f.fs.Exists("C:\\B\\sub\\deep"));
  // A stopped run still hands its report to the clipboard, stop note included.
  EXPECT_EQ(f.clipboard.text, f.model.session().ReportText);
}

TEST_F(Runs, StopDuringTheFolderRemoval) {
  DeleteOnBackupSideAndRemoveFolders();
  bool removed_one = false;
  f.fs.on_operation = [&](std::string_view op, std::string_view) {
    if (op == "remove_folder") removed_one = true;
  };
  bool stop_was_taken = false;
  // Waits for the first pump call after a folder removal has been seen, and stop_was_taken keeps
  // the click to a single one. If a check inside fails, the lambda returns before setting that
  // flag, and the test ends at the ASSERT after the run.
  f.pump.on_call = [&](std::int64_t) {
    if (removed_one && !stop_was_taken) {
      // Only the folder panel's STOP can be clicked now.
      ASSERT_EQ(f.model.VisiblePanel(), Control::Frame4);
      ASSERT_FALSE(f.model.Clickable(Control::Command7));
      f.model.Click(Control::Command8);
      stop_was_taken = true;
    }
  };
  f.model.Click(Control::Command1);

  ASSERT_TRUE(stop_was_taken);
  // The walk had finished by the time of the stop, so the report carries no stop note although the
  // box is the one for a stopped run.
  EXPECT_FALSE(HasStopNote());
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].prompt, run::report::kStoppedBox);
  // One removal, deep, and then the stop. By then sub is empty too and would have been the second,
  // as in the run that is not stopped.
  EXPECT_EQ(f.model.session().RemovedFolderCount, 1);
  EXPECT_FALSE(f.fs.Exists("C:\\B\\sub\\deep"));
  EXPECT_TRUE(f.fs.Exists("C:\\B\\sub"));
  EXPECT_EQ(f.model.VisiblePanel(), Control::Frame2);
}

TEST_F(Runs, ExistenceOnlyWalksBothWaysAndPutsTheRootsBack) {
  f.model.Click(Control::Command6);
  f.model.Click(Control::ChkDoNotCompare);
  f.model.Click(Control::Command5);
  f.view.panels.clear();

  std::vector<std::string> org_at_box, label9_at_box;
  // Takes the place of the fixture's hook and so records the panel as well. OrgFolder and Label9
  // must be read here, at the two boxes: O for the first pass, B for the second, and O again once
  // the click has returned.
  f.boxes.on_show = [&](const ScriptedBoxes::Shown&) {
    panel_at_box.push_back(f.model.VisiblePanel());
    org_at_box.push_back(f.model.session().OrgFolder);
    label9_at_box.push_back(f.Text(Control::Label9));
  };
  f.model.Click(Control::Command1);

  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(org_at_box, (std::vector<std::string>{"C:\\O\\", "C:\\B\\"}));
  EXPECT_EQ(label9_at_box, (std::vector<std::string>{"C:\\O", "C:\\B"}));
  EXPECT_EQ(panel_at_box, (std::vector<std::optional<Control>>{Control::Frame3, Control::Frame3}));
  EXPECT_EQ(f.view.panels, (std::vector<Control>{Control::Frame3, Control::Frame2, Control::Frame3,
                                                 Control::Frame2}));
  // The second pass found the backup-only file and counted on.
  const auto& s = f.model.session();
  // 1 from each pass: only.txt is lacking under B, then extra\e.txt under O. The count carries
  // over from the first pass to the second, and d.txt does not show up as different because
  // contents are not compared.
  EXPECT_EQ(s.NotExistCount, 2);
  EXPECT_EQ(s.NotSameCount, 0);
  EXPECT_NE(s.ReportText.find("C:\\O\\extra\\e.txt"), std::string::npos);
  EXPECT_EQ(f.clipboard.text, s.ReportText);
  // Nothing was deleted, and the roots and their labels are back.
  EXPECT_TRUE(f.fs.removals.empty());
  EXPECT_EQ(s.OrgFolder, "C:\\O\\");
  EXPECT_EQ(s.BackFolder, "C:\\B\\");
  EXPECT_EQ(f.Text(Control::Label9), "C:\\O");
  EXPECT_EQ(f.Text(Control::Label8), "C:\\B");
  EXPECT_EQ(f.model.VisiblePanel(), Control::Frame2);
}

TEST_F(Runs, NothingElseReactsWhileARunIsUnderWay) {
  int yields = 0;
  f.pump.on_call = [&](std::int64_t) {
    ++yields;
    // The checks after the run cover these attempts one by one: a single box rules out a second
    // run, OrgFolder a swap or a drop that got through, and the calls recorded by wm the other two
    // clicks.
    f.model.Click(Control::Command1);
    f.model.Command1_Click();  // even past the click check, no second run starts
    f.model.Click(Control::Command10);
    f.model.Click(Control::Command2);
    f.model.Click(Control::Command9);
    f.model.Drop(Control::Label9, {"C:\\Other"});
  };
  f.model.Click(Control::Command1);
  // Makes sure the attempts above were really made; with no yield the remaining checks would hold
  // for an undisturbed run.
  EXPECT_GT(yields, 0);
  const auto& s = f.model.session();
  EXPECT_EQ(s.ReportText.find(run::report::kStopNote), std::string::npos);
  EXPECT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(s.OrgFolder, "C:\\O\\");
  EXPECT_EQ(f.wm.ended, 0);
  EXPECT_TRUE(f.wm.topmost_calls.empty());
  EXPECT_EQ(f.clipboard.clears, 2);  // RUN and the one closing step
}

TEST_F(Runs, RunAgainStartsFromEmptyCountsButLabelsKeepTheirValuesUntilTheFirstFile) {
  f.model.Click(Control::Command1);
  const std::string label14 = f.Text(Control::Label14);
  ASSERT_FALSE(label14.empty());
  std::optional<std::string> at_first_yield;
  // Set after the first run, so only the second is sampled, and only at its first yield; later
  // yields would show labels already updated.
  f.pump.on_call = [&](std::int64_t) {
    if (!at_first_yield) at_first_yield = f.Text(Control::Label14);
  };
  f.model.Click(Control::Command1);
  // 1 and not 2, since a new run counts from zero, unlike the second pass of an existence-only
  // run.
  EXPECT_EQ(f.model.session().NotExistCount, 1);
  EXPECT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(at_first_yield, label14);
  EXPECT_EQ(f.Text(Control::Label14), "1");
}

}  // namespace
}  // namespace tandrel::testing
