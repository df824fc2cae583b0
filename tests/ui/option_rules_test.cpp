// The options panel: the rules that tie the delete side, the recycle bin,
// folder removal and existence-only mode together, and leaving with Set.
#include <gtest/gtest.h>

#include "ui_fakes.h"

namespace tandrel::testing {
namespace {

using ui::Control;

// The fixture chooses two different roots and opens the options panel, so each test starts with
// the option controls reacting and no delete side set. The tests then click options and check how
// one choice changes others. Exactly one of the three delete choices is set; a delete side
// switches the recycle bin on and existence-only mode off; existence-only mode in turn clears the
// delete side; folder removal needs a delete side. Leaving with Set goes through a confirmation
// only when a delete side is chosen.
struct Options : ::testing::Test {
  // The member f is built before this body runs, although it is declared further down. The two
  // answers are used in click order, and both must be in place before Set Options is enabled.
  Options() {
    f.dialog.answers = {"C:\\Orig", "C:\\Back"};
    f.model.Click(Control::ChooseOriginalButton);
    f.model.Click(Control::ChooseBackupButton);
    f.model.Click(Control::SetOptionsButton);
  }
  bool V(Control c) { return f.model.Value(c); }
  UiFixture f;
};

TEST_F(Options, SetOptionsShowsThePanelAndSetLeavesAtOnceWithoutADeleteSide) {
  EXPECT_EQ(f.model.VisiblePanel(), Control::OptionsPanel);
  f.model.Click(Control::ApplyOptionsButton);
  EXPECT_EQ(f.model.VisiblePanel(), Control::SelectPanel);
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST_F(Options, DeleteSideWithRecycleBinAsksAndOnlyYesLeaves) {
  f.model.Click(Control::DeleteOriginalOption);
  // Nobody clicked this box; choosing the delete side checked it.
  EXPECT_TRUE(V(Control::UseRecycleBox));
  // One answer for each click on Set: the first No keeps the panel open, the following Yes closes
  // it.
  f.boxes.answers = {platform::kAnswerNo, platform::kAnswerYes};
  f.model.Click(Control::ApplyOptionsButton);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  const auto& box = f.boxes.shown[0];
  EXPECT_EQ(box.prompt,
            "両方のフォルダに同一のファイルが存在した場合、\r\nC:\\Orig\\\r\n"
            "の配下に存在する方のファイルを「ごみ箱」へ移動します。\r\n");
  EXPECT_EQ(box.style, 68);
  EXPECT_EQ(box.title, "同じ内容のファイルを削除するオプションが選択されました。");
  // No: the panel stays and nothing is rolled back.
  EXPECT_EQ(f.model.VisiblePanel(), Control::OptionsPanel);
  // The refused confirmation changes no option, so the user can adjust the choice and press Set
  // again.
  EXPECT_TRUE(V(Control::DeleteOriginalOption) && V(Control::UseRecycleBox));

  f.model.Click(Control::ApplyOptionsButton);
  EXPECT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.model.VisiblePanel(), Control::SelectPanel);
}

TEST_F(Options, PermanentDeletionWarnsThatFilesCannotBeRestored) {
  f.model.Click(Control::DeleteBackupOption);
  // The box was checked by the click above, so this click clears it and selects permanent
  // deletion.
  f.model.Click(Control::UseRecycleBox);
  ASSERT_FALSE(V(Control::UseRecycleBox));
  // Calls the confirmation directly instead of through Set. No answer is queued in this test, and
  // the call returns Yes.
  EXPECT_EQ(f.model.ConfirmDeleteOption(), platform::kAnswerYes);
  EXPECT_EQ(f.boxes.shown.back().prompt,
            "両方のフォルダに同一のファイルが存在した場合、\r\nC:\\Back\\\r\n"
            "の配下に存在する方のファイルを削除します。\r\n"
            "「ゴミ箱」への移動でないためファイルを元へ戻せません。\r\n");
}

// The two modes exclude each other and the later click wins: existence-only turns comparing off,
// and the delete side turns it back on, since deletion is meant for files with identical contents.
TEST_F(Options, ChoosingADeleteSideEndsExistenceOnlyMode) {
  f.model.Click(Control::ExistenceOnlyBox);
  ASSERT_FALSE(f.model.session().compare_contents);
  f.model.Click(Control::DeleteBackupOption);
  EXPECT_FALSE(V(Control::ExistenceOnlyBox));
  EXPECT_TRUE(f.model.session().compare_contents);
  EXPECT_TRUE(V(Control::UseRecycleBox));
}

// Sets up everything that existence-only mode has to undo: a delete side, folder removal and the
// recycle bin. One click must clear all three, and unchecking the mode later does not bring the
// delete side back.
TEST_F(Options, ExistenceOnlyModeFallsBackToDoNotDelete) {
  f.model.Click(Control::DeleteBackupOption);
  f.model.Click(Control::RemoveFoldersBox);
  ASSERT_TRUE(V(Control::RemoveFoldersBox) && V(Control::UseRecycleBox));
  f.model.Click(Control::ExistenceOnlyBox);
  EXPECT_TRUE(V(Control::DoNotDeleteOption));
  EXPECT_FALSE(V(Control::DeleteBackupOption) || V(Control::DeleteOriginalOption));
  EXPECT_FALSE(V(Control::RemoveFoldersBox));
  EXPECT_FALSE(V(Control::UseRecycleBox));
  EXPECT_FALSE(f.model.session().compare_contents);
  // Unchecking it by hand turns comparing back on and keeps Do Not Delete.
  f.model.Click(Control::ExistenceOnlyBox);
  EXPECT_TRUE(f.model.session().compare_contents);
  EXPECT_TRUE(V(Control::DoNotDeleteOption));
}

// Folder removal is refused while nothing is to be deleted, but the recycle bin box can be toggled
// at any time on this panel.
TEST_F(Options, RemoveFoldersOnlyWithADeleteSideRecycleBinAlways) {
  f.model.Click(Control::RemoveFoldersBox);
  EXPECT_FALSE(V(Control::RemoveFoldersBox));
  f.model.Click(Control::UseRecycleBox);
  EXPECT_TRUE(V(Control::UseRecycleBox));  // allowed, though nothing is deleted

  f.model.Click(Control::DeleteOriginalOption);
  f.model.Click(Control::RemoveFoldersBox);
  EXPECT_TRUE(V(Control::RemoveFoldersBox));
  f.model.Click(Control::RemoveFoldersBox);
  EXPECT_FALSE(V(Control::RemoveFoldersBox));
  // Checked once more so that Do Not Delete has something to clear.
  f.model.Click(Control::RemoveFoldersBox);
  f.model.Click(Control::DoNotDeleteOption);
  EXPECT_FALSE(V(Control::RemoveFoldersBox));
  EXPECT_FALSE(V(Control::UseRecycleBox));
}

// Tries every sequence of four clicks on the six option controls, 6 * 6 * 6 * 6 = 1296 in all, and
// checks the rules after each click, not just at the end.
TEST_F(Options, InvariantsHoldAfterEveryClickSequence) {
  const Control clicks[] = {Control::DoNotDeleteOption,  Control::DeleteOriginalOption,
                            Control::DeleteBackupOption, Control::UseRecycleBox,
                            Control::ExistenceOnlyBox,   Control::RemoveFoldersBox};
  constexpr int n = 6, depth = 4;
  int total = 1;
  for (int i = 0; i < depth; ++i) total *= n;
  for (int seq = 0; seq < total; ++seq) {
    // Each sequence needs the initial options, so the model is built anew and brought to the
    // options panel again.
    UiFixture g;
    g.dialog.answers = {"C:\\O", "C:\\B"};
    g.model.Click(Control::ChooseOriginalButton);
    g.model.Click(Control::ChooseBackupButton);
    g.model.Click(Control::SetOptionsButton);
    // Reads seq as a number in base 6, lowest digit first. For seq 8 the digits are 2, 1, 0, 0:
    // DeleteBackupOption, DeleteOriginalOption, then DoNotDeleteOption twice. The seq printed on
    // failure can be turned back into clicks the same way.
    for (int k = 0, s = seq; k < depth; ++k, s /= n) {
      g.model.Click(clicks[s % n]);
      const auto& o = g.model.session().options;
      const auto& st = g.model.session();
      // The values count as 0 or 1, so a sum of 1 means that exactly one choice is set.
      ASSERT_EQ(g.model.Value(Control::DoNotDeleteOption) +
                    g.model.Value(Control::DeleteOriginalOption) +
                    g.model.Value(Control::DeleteBackupOption),
                1)
          << seq;
      ASSERT_EQ(st.compare_contents, !o.existence_only) << seq;
      // Reads as an implication: if existence-only is on, there is no delete side. The next line
      // says that folder removal requires one.
      ASSERT_TRUE(!o.existence_only || !o.delete_side) << seq;
      ASSERT_TRUE(o.delete_side || !o.remove_folders) << seq;
    }
  }
}

// Without a delete side, Set returns to the select panel at once, so the two clicks below hit
// controls that are hidden.
TEST_F(Options, OptionControlsDoNotReactOutsideTheirPanel) {
  f.model.Click(Control::ApplyOptionsButton);
  f.model.Click(Control::DeleteOriginalOption);
  f.model.Click(Control::ExistenceOnlyBox);
  EXPECT_TRUE(V(Control::DoNotDeleteOption));
  EXPECT_FALSE(V(Control::ExistenceOnlyBox));
}

}  // namespace
}  // namespace tandrel::testing
