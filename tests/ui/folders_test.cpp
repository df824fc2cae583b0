// Choosing the roots through the folder dialog, by dropping, and by swapping,
// and the rule that enables RUN and Set Options.
#include <gtest/gtest.h>

#include "ui_fakes.h"

namespace tandrel::testing {
namespace {

using ui::Control;

// The tests here feed folder names to the model by dialog, drop and swap, and follow them into the
// session, the labels and the enabled state of the buttons. Command3 sets OrgFolder, shown in
// Label9 and OptLabelOrg; Command4 sets BackFolder, shown in Label8 and OptLabelBack. The session
// fields and the two OptLabel controls carry the trailing backslash, while Label9 and Label8 show
// the picked name until a cancel or a swap rewrites them from the session. Command1 and Command6
// are enabled together, once both folders are set and differ.
struct Folders : ::testing::Test {
  UiFixture f;
  // Queues first and clicks second, because the dialog takes its answer during the click.
  void From(std::string answer) {
    f.dialog.answers.push_back(std::move(answer));
    f.model.Click(Control::Command3);
  }
  // Uses the same queue as From, so answers are handed out in the order of the clicks, whichever
  // button is clicked.
  void To(std::string answer) {
    f.dialog.answers.push_back(std::move(answer));
    f.model.Click(Control::Command4);
  }
  // Command1 and Command6 follow one rule; comparing them here makes each caller check both. A
  // mismatch is reported without ending the test.
  bool RunEnabled() {
    EXPECT_EQ(f.model.Enabled(Control::Command1), f.model.Enabled(Control::Command6));
    return f.model.Enabled(Control::Command1);
  }
};

TEST_F(Folders, DialogChoiceShowsTheFolderAndStoresItWithABackslash) {
  From("C:\\Data\\Orig");
  ASSERT_EQ(f.dialog.calls.size(), 1u);
  EXPECT_EQ(f.dialog.calls[0].preselect, "");  // nothing remembered yet
  EXPECT_EQ(f.dialog.calls[0].prompt, ui::kFromPrompt);
  EXPECT_EQ(f.Text(Control::Label9), "C:\\Data\\Orig");
  EXPECT_EQ(f.model.session().OrgFolder, "C:\\Data\\Orig\\");
  EXPECT_EQ(f.Text(Control::OptLabelOrg), "C:\\Data\\Orig\\");
  EXPECT_EQ(f.model.LastBrowseFolder(), "C:\\Data\\Orig");
  // OrgFolder alone does not enable the buttons, as BackFolder is still empty.
  EXPECT_FALSE(RunEnabled());
  EXPECT_EQ(f.view.before_modal, 1);

  // Either button opens at the folder chosen last.
  To("C:\\Data\\Back");
  EXPECT_EQ(f.dialog.calls[1].preselect, "C:\\Data\\Orig");
  EXPECT_EQ(f.dialog.calls[1].prompt, ui::kToPrompt);
  EXPECT_EQ(f.Text(Control::Label8), "C:\\Data\\Back");
  EXPECT_EQ(f.Text(Control::OptLabelBack), "C:\\Data\\Back\\");
  EXPECT_TRUE(RunEnabled());

  // OrgFolder is C:\Data\Orig and BackFolder is C:\Data\Back at this point, so the preselection
  // shows which of them the dialog follows.
  From("C:\\A");
  EXPECT_EQ(f.dialog.calls[2].preselect, "C:\\Data\\Back");  // not the current original root
}

// The backslash is added only where it is missing, so "D:\" does not turn into "D:\\". For the
// preselection one backslash is taken off, giving "D:".
TEST_F(Folders, DriveRootKeepsItsSingleBackslashAndPreselectsWithout) {
  From("D:\\");
  EXPECT_EQ(f.model.session().OrgFolder, "D:\\");
  EXPECT_EQ(f.Text(Control::Label9), "D:\\");
  // The empty answer leaves nothing to store; the call matters for the preselection it records.
  To("");
  EXPECT_EQ(f.dialog.calls[1].preselect, "D:");
}

TEST_F(Folders, CancelKeepsBothRootsAndReshowsTheKeptRootWithItsBackslash) {
  From("C:\\A");
  To("C:\\B");
  // From and To have each used up their answer, so the queue is empty for this click.
  f.model.Click(Control::Command3);  // no answer: cancelled
  EXPECT_EQ(f.model.session().OrgFolder, "C:\\A\\");
  EXPECT_EQ(f.model.session().BackFolder, "C:\\B\\");
  // Before the cancel this label read "C:\A"; the added backslash shows that it was refilled from
  // OrgFolder.
  EXPECT_EQ(f.Text(Control::Label9), "C:\\A\\");
  EXPECT_EQ(f.Text(Control::OptLabelOrg), "C:\\A\\");
  EXPECT_EQ(f.model.LastBrowseFolder(), "C:\\B");
  EXPECT_TRUE(RunEnabled());
}

// The kept folder is empty here, and it is shown as an empty string, not as a single backslash.
TEST_F(Folders, CancelledFirstDialogLeavesEverythingEmpty) {
  f.model.Click(Control::Command4);
  EXPECT_EQ(f.model.session().BackFolder, "");
  EXPECT_EQ(f.Text(Control::Label8), "");
  EXPECT_EQ(f.Text(Control::OptLabelBack), "");
  EXPECT_FALSE(RunEnabled());
}

// The rows fix a plain string comparison: equal text disables the buttons, while a difference in
// letter case, a subfolder or another drive enables them.
TEST_F(Folders, RunEnableRuleComparesExactly) {
  struct Case {
    const char* from;
    const char* to;
    bool enabled;
  } cases[] = {
      {"C:\\Data", "C:\\Data", false},      // the same folder
      {"C:\\Data", "C:\\data", true},       // letter case only
      {"C:\\Data", "C:\\Data\\Sub", true},  // one inside the other
      {"C:\\Data", "D:\\Data", true},
  };
  for (const auto& c : cases) {
    // Starts each row with no folders and nothing remembered from the row before.
    UiFixture g;
    g.dialog.answers = {c.from, c.to};
    g.model.Click(Control::Command3);
    g.model.Click(Control::Command4);
    EXPECT_EQ(g.model.Enabled(Control::Command1), c.enabled) << c.from << " " << c.to;
    EXPECT_EQ(g.model.Enabled(Control::Command6), c.enabled) << c.from << " " << c.to;
  }
  // A drop of the folder already chosen on the other side disables both again.
  From("C:\\X");
  To("C:\\Y");
  // Without this check the final false could also mean that the buttons had never been enabled.
  ASSERT_TRUE(RunEnabled());
  // BackFolder goes from "C:\Y\" to "C:\X\", which now equals OrgFolder.
  f.model.Drop(Control::Label8, {"C:\\X"});
  EXPECT_FALSE(RunEnabled());
}

// A drop stores its first name without asking whether it is a folder, so a file name also gets a
// backslash: "C:\x\a.txt" becomes "C:\x\a.txt\". The remaining names are ignored.
TEST_F(Folders, DropTakesTheFirstEntryAsItIsAndKeepsThePreselection) {
  From("C:\\Chosen");
  f.model.Drop(Control::Label9, {"C:\\x\\a.txt", "C:\\y", "C:\\z"});
  EXPECT_EQ(f.model.session().OrgFolder, "C:\\x\\a.txt\\");
  EXPECT_EQ(f.Text(Control::Label9), "C:\\x\\a.txt");
  EXPECT_EQ(f.Text(Control::OptLabelOrg), "C:\\x\\a.txt\\");
  f.model.Drop(Control::Label8, {"E:\\"});
  EXPECT_EQ(f.model.session().BackFolder, "E:\\");
  EXPECT_TRUE(RunEnabled());

  // Opened without an answer, just to read the preselection: it is still the folder from the
  // dialog, as drops do not change LastBrowseFolder.
  f.model.Click(Control::Command4);
  EXPECT_EQ(f.dialog.calls.back().preselect, "C:\\Chosen");
  EXPECT_EQ(f.model.LastBrowseFolder(), "C:\\Chosen");
}

// Starts from a folder that is already set, so the two refused drops have something they could
// wrongly clear. Label9 keeps its text without the backslash, so a refusal does not refill it the
// way a cancel does.
TEST_F(Folders, DropWithoutFileNamesIsRefused) {
  f.model.Drop(Control::Label9, {"C:\\A"});
  f.model.Drop(Control::Label9, {});
  f.model.Drop(Control::Label9, {""});
  EXPECT_EQ(f.model.session().OrgFolder, "C:\\A\\");
  EXPECT_EQ(f.Text(Control::Label9), "C:\\A");
}

// Label9 accepts drops only while its panel is showing; both folders are chosen first because
// Command6 would otherwise be disabled.
TEST_F(Folders, DropIsRefusedWhileTheSelectPanelIsHidden) {
  From("C:\\A");
  To("C:\\B");
  f.model.Click(Control::Command6);  // options panel
  f.model.Drop(Control::Label9, {"C:\\Other"});
  EXPECT_EQ(f.model.session().OrgFolder, "C:\\A\\");
}

TEST_F(Folders, SwapExchangesRootsAndLabelsButNotTheOptions) {
  From("C:\\A");
  To("C:\\B");
  f.model.Click(Control::Command6);
  f.model.Click(Control::OptionDelBack);
  // Command5 asks before it leaves when a delete side is chosen; the queued Yes lets it return to
  // Frame2.
  f.boxes.answers = {platform::kAnswerYes};
  f.model.Click(Control::Command5);
  ASSERT_EQ(f.model.VisiblePanel(), Control::Frame2);

  // OrgFolder and BackFolder trade places, but OptionDelBack stays set, so the files at risk are
  // now those under C:\A.
  f.model.Click(Control::Command10);
  EXPECT_EQ(f.model.session().OrgFolder, "C:\\B\\");
  EXPECT_EQ(f.model.session().BackFolder, "C:\\A\\");
  EXPECT_EQ(f.Text(Control::Label9), "C:\\B\\");
  EXPECT_EQ(f.Text(Control::Label8), "C:\\A\\");
  EXPECT_EQ(f.Text(Control::OptLabelOrg), "C:\\B\\");
  EXPECT_EQ(f.Text(Control::OptLabelBack), "C:\\A\\");
  EXPECT_TRUE(f.model.Value(Control::OptionDelBack));
  EXPECT_TRUE(RunEnabled());

  // The next confirmation names the folder now on the delete side.
  f.model.Click(Control::Command6);
  f.model.Click(Control::Command5);
  // The first box named C:\B, before the swap; the second must name C:\A. The count guards the
  // index used below.
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_NE(f.boxes.shown[1].prompt.find("\r\nC:\\A\\\r\n"), std::string::npos);
}

// An empty folder may take part in a swap. It arrives on the other side still empty, and the
// buttons stay disabled because only one folder is set.
TEST_F(Folders, SwapWithOneRootMovesItAndRunStaysDisabled) {
  From("C:\\A");
  f.model.Click(Control::Command10);
  EXPECT_EQ(f.model.session().OrgFolder, "");
  EXPECT_EQ(f.model.session().BackFolder, "C:\\A\\");
  EXPECT_EQ(f.Text(Control::Label9), "");
  EXPECT_EQ(f.Text(Control::Label8), "C:\\A\\");
  EXPECT_FALSE(RunEnabled());
  // Swapping two empty roots is allowed too.
  UiFixture g;
  g.model.Click(Control::Command10);
  EXPECT_EQ(g.model.session().OrgFolder, "");
}

// Takes off a single backslash, not all of them: "C:\A\\" gives "C:\A\". Applied to a drive root
// it gives "D:", and an empty path stays empty.
TEST(UnqualifyPath, RemovesAtMostOneTrailingBackslash) {
  UiFixture f;
  EXPECT_EQ(f.model.UnqualifyPath("C:\\A\\"), "C:\\A");
  EXPECT_EQ(f.model.UnqualifyPath("C:\\A\\\\"), "C:\\A\\");
  EXPECT_EQ(f.model.UnqualifyPath("D:\\"), "D:");
  EXPECT_EQ(f.model.UnqualifyPath("C:\\A"), "C:\\A");
  EXPECT_EQ(f.model.UnqualifyPath(""), "");
}

}  // namespace
}  // namespace tandrel::testing
