// The window at load, the panels, the TOP toggle, Exit and which clicks count.
#include <gtest/gtest.h>

#include "ui/layout.h"
#include "ui_fakes.h"

namespace tandrel::testing {
namespace {

using ui::Control;

TEST(MainWindowLoad, StartsOnTheSelectPanelWithRunAndSetOptionsDisabled) {
  UiFixture f;
  EXPECT_EQ(f.model.VisiblePanel(), Control::Frame2);
  EXPECT_FALSE(f.model.Visible(Control::Frame5));
  EXPECT_FALSE(f.model.Enabled(Control::Command1));
  EXPECT_FALSE(f.model.Enabled(Control::Command6));
  EXPECT_TRUE(f.model.Enabled(Control::Command10));
  EXPECT_EQ(f.Text(Control::Command9), "TOP");
  EXPECT_EQ(f.Text(Control::Label13), "");
  EXPECT_EQ(f.Text(Control::Label14), "");
  EXPECT_EQ(f.Text(Control::Label3), "");
  EXPECT_EQ(f.Text(Control::Label7), "0");
  EXPECT_EQ(f.Text(Control::Label17), "from");
  EXPECT_EQ(f.Text(Control::Label15), "File Name");
  EXPECT_EQ(f.Text(Control::Label22), "比較元のファイル名を取得中です");
  EXPECT_EQ(f.wm.close_disabled, 1);
  EXPECT_FALSE(f.model.TopFlag());
  EXPECT_FALSE(f.model.Visible(Control::Picture1));

  const auto& s = f.model.session();
  EXPECT_TRUE(s.CompareContents);
  EXPECT_FALSE(s.RunFlag);
  EXPECT_TRUE(s.OrgFolder.empty() && s.BackFolder.empty() && f.model.LastBrowseFolder().empty());
  EXPECT_TRUE(f.model.Value(Control::OptDoNotDelete));
  for (Control c : {Control::OptionDelOrg, Control::OptionDelBack, Control::ChkUseRecycle,
                    Control::ChkRemoveFolder, Control::ChkDoNotCompare})
    EXPECT_FALSE(f.model.Value(c));
}

TEST(MainWindowLoad, DesignTableIsConsistent) {
  // Every control sits inside its panel, and the panels fit the window.
  for (const auto& d : ui::Designs()) {
    if (!d.panel) continue;
    const auto& p = ui::Design(*d.panel);
    EXPECT_LE(d.left + d.width, p.width) << d.name;
    EXPECT_LE(d.top + d.height, p.height) << d.name;
  }
  EXPECT_EQ(ui::Design(Control::Frame5).caption, "Options");
  EXPECT_EQ(ui::Design(Control::Command1).points, 10.5);
  EXPECT_EQ(ui::Design(Control::Label4).points, 9.75);
  EXPECT_TRUE(ui::Design(Control::Label5).bold);
  // The notice lies below the three run panels and under the options panel.
  const auto& notice = ui::Design(Control::Label2);
  EXPECT_GE(notice.top, ui::Design(Control::Frame2).height - 12);
  EXPECT_LE(notice.top + notice.height, ui::Design(Control::Frame5).height);
}

TEST(MainWindowTop, AlternatesBetweenNoTopAndTopAndNeverShowsTopAgain) {
  UiFixture f;
  const char* captions[] = {"noTop", "Top", "noTop", "Top"};
  for (int i = 0; i < 4; ++i) {
    f.model.Click(Control::Command9);
    EXPECT_EQ(f.Text(Control::Command9), captions[i]);
    EXPECT_EQ(f.model.TopFlag(), i % 2 == 0);
  }
  EXPECT_EQ(f.wm.topmost_calls, (std::vector<bool>{true, false, true, false}));
}

TEST(MainWindowExit, EndsTheProgramAndNothingReactsAfterwards) {
  UiFixture f;
  f.model.Click(Control::Command2);
  EXPECT_EQ(f.wm.ended, 1);
  f.model.Click(Control::Command9);
  f.model.Click(Control::Command2);
  EXPECT_EQ(f.wm.ended, 1);
  EXPECT_TRUE(f.wm.topmost_calls.empty());
}

TEST(MainWindowClicks, OnlyControlsOnTheVisiblePanelThatAreEnabledReact) {
  UiFixture f;
  // Disabled RUN and Set Options, hidden STOP and options controls.
  f.model.Click(Control::Command1);
  f.model.Click(Control::Command6);
  f.model.Click(Control::OptionDelOrg);
  f.model.Click(Control::Command7);
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_EQ(f.model.VisiblePanel(), Control::Frame2);
  EXPECT_TRUE(f.model.Value(Control::OptDoNotDelete));
  EXPECT_TRUE(f.clipboard.clears == 0);
}

}  // namespace
}  // namespace tandrel::testing
