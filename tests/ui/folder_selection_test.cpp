// Choosing the roots through the folder dialog, by dropping, and by swapping,
// and the rule that enables RUN and Set Options.
#include <gtest/gtest.h>

#include "ui_fakes.h"

namespace tandrel::testing {
namespace {

using ui::Control;

// These tests drive the window model through scripted folder dialogs and dropped names, then
// compare the places where a chosen root appears. The session stores each root with a trailing
// backslash and the delete labels repeat that stored form, while the root labels show either the
// folder as picked or the stored form, depending on which action wrote them last. From and To
// queue an answer and click at once, so the order of the calls in a test is the order of the
// dialogs in f.dialog.calls. RUN and Set Options depend on both roots, so tests that need the
// options panel first choose two different folders.
struct Folders : ::testing::Test {
  UiFixture f;
  // The answer has to be queued before the click, because the dialog opens and is answered inside
  // Click; the checks that follow a call rely on the new root being there already.
  void From(std::string answer) {
    f.dialog.answers.push_back(std::move(answer));
    f.model.Click(Control::ChooseOriginalButton);
  }
  // Shares the answer queue with From, so an answer left unused by one side would be taken by the
  // next dialog of either side.
  void To(std::string answer) {
    f.dialog.answers.push_back(std::move(answer));
    f.model.Click(Control::ChooseBackupButton);
  }
  // Each call also checks that the two buttons agree, so a test that asks only about RUN covers
  // Set Options too. EXPECT is used because the fatal ASSERT macros return without a value and
  // cannot be used in a function returning bool.
  bool RunEnabled() {
    EXPECT_EQ(f.model.Enabled(Control::RunButton), f.model.Enabled(Control::SetOptionsButton));
    return f.model.Enabled(Control::RunButton);
  }
};

TEST_F(Folders, DialogChoiceShowsTheFolderAndStoresItWithABackslash) {
  From("C:\\Data\\Orig");
  // Fatal on purpose: calls[0] is indexed right below and must exist.
  ASSERT_EQ(f.dialog.calls.size(), 1u);
  EXPECT_EQ(f.dialog.calls[0].preselect, "");  // nothing remembered yet
  EXPECT_EQ(f.dialog.calls[0].prompt, tandrel::text::Texts(text::Language::Japanese).from_prompt);
  EXPECT_EQ(f.Text(Control::OriginalRootLabel), "C:\\Data\\Orig");
  EXPECT_EQ(f.model.session().original_root, "C:\\Data\\Orig\\");
  EXPECT_EQ(f.Text(Control::DeleteOriginalLabel), "C:\\Data\\Orig\\");
  EXPECT_EQ(f.model.LastChosenFolder(), "C:\\Data\\Orig");
  // One root is not enough; the backup side is still empty here.
  EXPECT_FALSE(RunEnabled());
  // One dialog was opened, so exactly one before-modal notice is expected.
  EXPECT_EQ(f.view.before_modal, 1);

  // Either button opens at the folder chosen last.
  To("C:\\Data\\Back");
  EXPECT_EQ(f.dialog.calls[1].preselect, "C:\\Data\\Orig");
  EXPECT_EQ(f.dialog.calls[1].prompt, tandrel::text::Texts(text::Language::Japanese).to_prompt);
  EXPECT_EQ(f.Text(Control::BackupRootLabel), "C:\\Data\\Back");
  EXPECT_EQ(f.Text(Control::DeleteBackupLabel), "C:\\Data\\Back\\");
  EXPECT_TRUE(RunEnabled());

  // The two roots now differ, so this third dialog can tell the folder chosen last from the root
  // of the side that was clicked.
  From("C:\\A");
  EXPECT_EQ(f.dialog.calls[2].preselect, "C:\\Data\\Back");  // not the current original root
}

// A drive root already ends in a backslash, so storing it adds none: "D:\" stays "D:\", where
// "C:\A" would become "C:\A\". The remembered folder loses that backslash, which leaves "D:" as
// the preselection.
TEST_F(Folders, DriveRootKeepsItsSingleBackslashAndPreselectsWithout) {
  From("D:\\");
  EXPECT_EQ(f.model.session().original_root, "D:\\");
  EXPECT_EQ(f.Text(Control::OriginalRootLabel), "D:\\");
  // This dialog is opened only to record its preselection; the empty answer supplies no folder.
  To("");
  EXPECT_EQ(f.dialog.calls[1].preselect, "D:");
}

// Cancelling rewrites the label from the stored root, so the text changes from "C:\A" to "C:\A\"
// although the root itself does not change.
TEST_F(Folders, CancelKeepsBothRootsAndReshowsTheKeptRootWithItsBackslash) {
  From("C:\\A");
  To("C:\\B");
  f.model.Click(Control::ChooseOriginalButton);  // no answer: cancelled
  EXPECT_EQ(f.model.session().original_root, "C:\\A\\");
  EXPECT_EQ(f.model.session().backup_root, "C:\\B\\");
  EXPECT_EQ(f.Text(Control::OriginalRootLabel), "C:\\A\\");
  EXPECT_EQ(f.Text(Control::DeleteOriginalLabel), "C:\\A\\");
  // The remembered folder stays at the last real choice; reshowing the original root does not make
  // that root the remembered one.
  EXPECT_EQ(f.model.LastChosenFolder(), "C:\\B");
  EXPECT_TRUE(RunEnabled());
}

// With no earlier root to fall back on, the labels stay empty and do not gain a lone backslash.
TEST_F(Folders, CancelledFirstDialogLeavesEverythingEmpty) {
  f.model.Click(Control::ChooseBackupButton);
  EXPECT_EQ(f.model.session().backup_root, "");
  EXPECT_EQ(f.Text(Control::BackupRootLabel), "");
  EXPECT_EQ(f.Text(Control::DeleteBackupLabel), "");
  EXPECT_FALSE(RunEnabled());
}

// Both roots must be set and must differ as plain strings. Neither letter case nor nesting is
// taken into account, so "C:\Data" against "C:\data" enables the buttons.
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
    // A new fixture for each row keeps the roots and the remembered folder of one row out of the
    // next.
    UiFixture g;
    g.dialog.answers = {c.from, c.to};
    g.model.Click(Control::ChooseOriginalButton);
    g.model.Click(Control::ChooseBackupButton);
    // RunEnabled reads f, not g, so both buttons are checked by hand here.
    EXPECT_EQ(g.model.Enabled(Control::RunButton), c.enabled) << c.from << " " << c.to;
    EXPECT_EQ(g.model.Enabled(Control::SetOptionsButton), c.enabled) << c.from << " " << c.to;
  }
  // A drop of the folder already chosen on the other side disables both again.
  From("C:\\X");
  To("C:\\Y");
  // Proves the buttons were on, so that the later false result can only come from the drop.
  ASSERT_TRUE(RunEnabled());
  f.model.Drop(Control::BackupRootLabel, {"C:\\X"});
  EXPECT_FALSE(RunEnabled());
}

// Only the first of the three names counts, and it is not checked for being a folder: "C:\x\a.txt"
// is stored as "C:\x\a.txt\". The root label shows the name as dropped, the delete label shows the
// stored form.
TEST_F(Folders, DropTakesTheFirstEntryAsItIsAndKeepsThePreselection) {
  From("C:\\Chosen");
  f.model.Drop(Control::OriginalRootLabel, {"C:\\x\\a.txt", "C:\\y", "C:\\z"});
  EXPECT_EQ(f.model.session().original_root, "C:\\x\\a.txt\\");
  EXPECT_EQ(f.Text(Control::OriginalRootLabel), "C:\\x\\a.txt");
  EXPECT_EQ(f.Text(Control::DeleteOriginalLabel), "C:\\x\\a.txt\\");
  f.model.Drop(Control::BackupRootLabel, {"E:\\"});
  EXPECT_EQ(f.model.session().backup_root, "E:\\");
  EXPECT_TRUE(RunEnabled());

  // No answer is queued; the click is there to show that neither drop replaced the folder
  // remembered from the dialog.
  f.model.Click(Control::ChooseBackupButton);
  EXPECT_EQ(f.dialog.calls.back().preselect, "C:\\Chosen");
  EXPECT_EQ(f.model.LastChosenFolder(), "C:\\Chosen");
}

// The first drop sets a root, so that a refused drop can be told from one that clears it. An empty
// list and a list holding one empty name must both leave the root and the label untouched; the
// label still lacks the backslash, so it was not rewritten either.
TEST_F(Folders, DropWithoutFileNamesIsRefused) {
  f.model.Drop(Control::OriginalRootLabel, {"C:\\A"});
  f.model.Drop(Control::OriginalRootLabel, {});
  f.model.Drop(Control::OriginalRootLabel, {""});
  EXPECT_EQ(f.model.session().original_root, "C:\\A\\");
  EXPECT_EQ(f.Text(Control::OriginalRootLabel), "C:\\A");
}

// Two different roots are needed to get here, since Set Options does not react while it is
// disabled.
TEST_F(Folders, DropIsRefusedWhileTheSelectPanelIsHidden) {
  From("C:\\A");
  To("C:\\B");
  f.model.Click(Control::SetOptionsButton);  // options panel
  f.model.Drop(Control::OriginalRootLabel, {"C:\\Other"});
  EXPECT_EQ(f.model.session().original_root, "C:\\A\\");
}

// The delete option belongs to a side, not to a folder. After the swap the backup side is still
// the delete side, but it now holds C:\A, so the same setting applies to the other folder.
TEST_F(Folders, SwapExchangesRootsAndLabelsButNotTheOptions) {
  From("C:\\A");
  To("C:\\B");
  f.model.Click(Control::SetOptionsButton);
  f.model.Click(Control::DeleteBackupOption);
  // Leaving the panel with a delete side asks for confirmation, so the Yes must be queued before
  // Set is clicked.
  f.boxes.answers = {platform::kAnswerYes};
  f.model.Click(Control::ApplyOptionsButton);
  ASSERT_EQ(f.model.VisiblePanel(), Control::SelectPanel);

  f.model.Click(Control::SwapButton);
  EXPECT_EQ(f.model.session().original_root, "C:\\B\\");
  EXPECT_EQ(f.model.session().backup_root, "C:\\A\\");
  // A swap fills the root labels from the stored roots, hence the trailing backslash that a fresh
  // dialog choice does not show.
  EXPECT_EQ(f.Text(Control::OriginalRootLabel), "C:\\B\\");
  EXPECT_EQ(f.Text(Control::BackupRootLabel), "C:\\A\\");
  EXPECT_EQ(f.Text(Control::DeleteOriginalLabel), "C:\\B\\");
  EXPECT_EQ(f.Text(Control::DeleteBackupLabel), "C:\\A\\");
  EXPECT_TRUE(f.model.Value(Control::DeleteBackupOption));
  EXPECT_TRUE(RunEnabled());

  // The next confirmation names the folder now on the delete side.
  f.model.Click(Control::SetOptionsButton);
  f.model.Click(Control::ApplyOptionsButton);
  // One box came from the Set before the swap and one from the Set after it; the size is checked
  // before shown[1] is read.
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  // Searching for the path between its line breaks keeps this check independent of the wording
  // around it.
  EXPECT_NE(f.boxes.shown[1].prompt.find("\r\nC:\\A\\\r\n"), std::string::npos);
}

// The empty root is swapped like a real one: the original side becomes empty, with no backslash
// added, and RUN stays off because one side is still missing.
TEST_F(Folders, SwapWithOneRootMovesItAndRunStaysDisabled) {
  From("C:\\A");
  f.model.Click(Control::SwapButton);
  EXPECT_EQ(f.model.session().original_root, "");
  EXPECT_EQ(f.model.session().backup_root, "C:\\A\\");
  EXPECT_EQ(f.Text(Control::OriginalRootLabel), "");
  EXPECT_EQ(f.Text(Control::BackupRootLabel), "C:\\A\\");
  EXPECT_FALSE(RunEnabled());
  // Swapping two empty roots is allowed too.
  UiFixture g;
  g.model.Click(Control::SwapButton);
  EXPECT_EQ(g.model.session().original_root, "");
}

// A double backslash loses only its last one, and a drive root becomes "D:", the form the dialog
// receives as its preselection. Text without a trailing backslash, the empty string included,
// comes back unchanged.
TEST(WithoutTrailingSeparator, RemovesAtMostOneTrailingBackslash) {
  UiFixture f;
  EXPECT_EQ(f.model.WithoutTrailingSeparator("C:\\A\\"), "C:\\A");
  EXPECT_EQ(f.model.WithoutTrailingSeparator("C:\\A\\\\"), "C:\\A\\");
  EXPECT_EQ(f.model.WithoutTrailingSeparator("D:\\"), "D:");
  EXPECT_EQ(f.model.WithoutTrailingSeparator("C:\\A"), "C:\\A");
  EXPECT_EQ(f.model.WithoutTrailingSeparator(""), "");
}

}  // namespace
}  // namespace tandrel::testing
