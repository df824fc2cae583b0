// The options panel: the rules that tie the delete side, the recycle bin,
// folder removal and existence-only mode together, and leaving with Set.
#include <gtest/gtest.h>

#include "ui_fakes.h"

namespace tandrel::testing {
namespace {

using ui::Control;

// These tests open the options panel, click its controls and check which other settings each click
// changes. Choosing OptionDelOrg or OptionDelBack checks ChkUseRecycle and clears ChkDoNotCompare;
// checking ChkDoNotCompare returns to OptDoNotDelete, and that in turn clears ChkRemoveFolder and
// ChkUseRecycle. CompareContents in the session is the opposite of ChkDoNotCompare. Command5
// leaves for Frame2 at once if nothing is to be deleted, otherwise only after a Yes.
struct Options : ::testing::Test {
  // Command6 reacts only once two different folders are set, so the dialogs of Command3 and
  // Command4 must be answered first.
  Options() {
    f.dialog.answers = {"C:\\Orig", "C:\\Back"};
    f.model.Click(Control::Command3);
    f.model.Click(Control::Command4);
    f.model.Click(Control::Command6);
  }
  bool V(Control c) { return f.model.Value(c); }
  UiFixture f;
};

// With OptDoNotDelete still set there is nothing to confirm, hence no box.
TEST_F(Options, SetOptionsShowsThePanelAndSetLeavesAtOnceWithoutADeleteSide) {
  EXPECT_EQ(f.model.VisiblePanel(), Control::Frame5);
  f.model.Click(Control::Command5);
  EXPECT_EQ(f.model.VisiblePanel(), Control::Frame2);
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST_F(Options, DeleteSideWithRecycleBinAsksAndOnlyYesLeaves) {
  f.model.Click(Control::OptionDelOrg);
  EXPECT_TRUE(V(Control::ChkUseRecycle));
  // The No serves the first click on Command5 and the Yes the second, which comes after the panel
  // has been checked.
  f.boxes.answers = {platform::kAnswerNo, platform::kAnswerYes};
  f.model.Click(Control::Command5);
  // Guards the access to shown[0] below.
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  const auto& box = f.boxes.shown[0];
  EXPECT_EQ(box.prompt,
            "両方のフォルダに同一のファイルが存在した場合、\r\nC:\\Orig\\\r\n"
            "の配下に存在する方のファイルを「ごみ箱」へ移動します。\r\n");
  EXPECT_EQ(box.style, 68);
  EXPECT_EQ(box.title, "同じ内容のファイルを削除するオプションが選択されました。");
  // No: the panel stays and nothing is rolled back.
  EXPECT_EQ(f.model.VisiblePanel(), Control::Frame5);
  // Both settings outlive the No, so the next Command5 asks the same question again.
  EXPECT_TRUE(V(Control::OptionDelOrg) && V(Control::ChkUseRecycle));

  f.model.Click(Control::Command5);
  EXPECT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.model.VisiblePanel(), Control::Frame2);
}

TEST_F(Options, PermanentDeletionWarnsThatFilesCannotBeRestored) {
  f.model.Click(Control::OptionDelBack);
  // OptionDelBack has just checked this box, so the click unchecks it; the text then gains a third
  // line saying that the files cannot be brought back.
  f.model.Click(Control::ChkUseRecycle);
  ASSERT_FALSE(V(Control::ChkUseRecycle));
  EXPECT_EQ(f.model.OptionSetMessage(), platform::kAnswerYes);
  EXPECT_EQ(f.boxes.shown.back().prompt,
            "両方のフォルダに同一のファイルが存在した場合、\r\nC:\\Back\\\r\n"
            "の配下に存在する方のファイルを削除します。\r\n"
            "「ゴミ箱」への移動でないためファイルを元へ戻せません。\r\n");
}

// ChkDoNotCompare starts checked here, and choosing a delete side has to undo it: the box goes off
// and CompareContents becomes true again.
TEST_F(Options, ChoosingADeleteSideEndsExistenceOnlyMode) {
  f.model.Click(Control::ChkDoNotCompare);
  ASSERT_FALSE(f.model.session().CompareContents);
  f.model.Click(Control::OptionDelBack);
  EXPECT_FALSE(V(Control::ChkDoNotCompare));
  EXPECT_TRUE(f.model.session().CompareContents);
  EXPECT_TRUE(V(Control::ChkUseRecycle));
}

TEST_F(Options, ExistenceOnlyModeFallsBackToDoNotDelete) {
  f.model.Click(Control::OptionDelBack);
  // Accepted because OptionDelBack is already set; without a delete side the click would have no
  // effect.
  f.model.Click(Control::ChkRemoveFolder);
  ASSERT_TRUE(V(Control::ChkRemoveFolder) && V(Control::ChkUseRecycle));
  f.model.Click(Control::ChkDoNotCompare);
  EXPECT_TRUE(V(Control::OptDoNotDelete));
  EXPECT_FALSE(V(Control::OptionDelBack) || V(Control::OptionDelOrg));
  EXPECT_FALSE(V(Control::ChkRemoveFolder));
  EXPECT_FALSE(V(Control::ChkUseRecycle));
  EXPECT_FALSE(f.model.session().CompareContents);
  // Unchecking it by hand turns comparing back on and keeps Do Not Delete.
  f.model.Click(Control::ChkDoNotCompare);
  EXPECT_TRUE(f.model.session().CompareContents);
  EXPECT_TRUE(V(Control::OptDoNotDelete));
}

// Walks ChkRemoveFolder through refusal without a delete side, then on and off with one, and
// finally being cleared by OptDoNotDelete, which also clears ChkUseRecycle.
TEST_F(Options, RemoveFoldersOnlyWithADeleteSideRecycleBinAlways) {
  f.model.Click(Control::ChkRemoveFolder);
  EXPECT_FALSE(V(Control::ChkRemoveFolder));
  f.model.Click(Control::ChkUseRecycle);
  EXPECT_TRUE(V(Control::ChkUseRecycle));  // allowed, though nothing is deleted

  f.model.Click(Control::OptionDelOrg);
  f.model.Click(Control::ChkRemoveFolder);
  EXPECT_TRUE(V(Control::ChkRemoveFolder));
  f.model.Click(Control::ChkRemoveFolder);
  EXPECT_FALSE(V(Control::ChkRemoveFolder));
  f.model.Click(Control::ChkRemoveFolder);
  f.model.Click(Control::OptDoNotDelete);
  EXPECT_FALSE(V(Control::ChkRemoveFolder));
  EXPECT_FALSE(V(Control::ChkUseRecycle));
}

// Runs all 1296 sequences of four clicks, six choices for each click, so that rules which hold for
// single clicks are also tested in combination.
TEST_F(Options, InvariantsHoldAfterEveryClickSequence) {
  const Control clicks[] = {Control::OptDoNotDelete,  Control::OptionDelOrg,
                            Control::OptionDelBack,   Control::ChkUseRecycle,
                            Control::ChkDoNotCompare, Control::ChkRemoveFolder};
  constexpr int n = 6, depth = 4;
  int total = 1;
  for (int i = 0; i < depth; ++i) total *= n;
  for (int seq = 0; seq < total; ++seq) {
    // A fresh model for each sequence; options left over from the previous one would make seq
    // useless for repeating a failure.
    UiFixture g;
    g.dialog.answers = {"C:\\O", "C:\\B"};
    g.model.Click(Control::Command3);
    g.model.Click(Control::Command4);
    g.model.Click(Control::Command6);
    // Each step takes the lowest base 6 digit of s and then drops it. For seq 25 the digits are 1,
    // 4, 0, 0: OptionDelOrg, ChkDoNotCompare, then OptDoNotDelete twice, so the delete side is
    // chosen and then cleared by the second click.
    for (int k = 0, s = seq; k < depth; ++k, s /= n) {
      g.model.Click(clicks[s % n]);
      const auto& o = g.model.session().Options;
      const auto& st = g.model.session();
      // Adds the three stored flags as 0 or 1; two set at once or none at all would both miss the
      // 1.
      ASSERT_EQ(o.OptDoNotDelete + o.OptionDelOrg + o.OptionDelBack, 1) << seq;
      ASSERT_EQ(st.CompareContents, !o.ChkDoNotCompare) << seq;
      // Not comparing implies not deleting, and in the line below not deleting implies not
      // removing folders.
      ASSERT_TRUE(!o.ChkDoNotCompare || o.OptDoNotDelete) << seq;
      ASSERT_TRUE(!o.OptDoNotDelete || !o.ChkRemoveFolder) << seq;
    }
  }
}

// Command5 goes back to Frame2 without asking, which hides the option controls; the clicks that
// follow must change nothing.
TEST_F(Options, OptionControlsDoNotReactOutsideTheirPanel) {
  f.model.Click(Control::Command5);
  f.model.Click(Control::OptionDelOrg);
  f.model.Click(Control::ChkDoNotCompare);
  EXPECT_TRUE(V(Control::OptDoNotDelete));
  EXPECT_FALSE(V(Control::ChkDoNotCompare));
}

}  // namespace
}  // namespace tandrel::testing
