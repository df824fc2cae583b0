// The window at load, the panels, the TOP toggle, Exit and which clicks count.
#include <gtest/gtest.h>

#include "ui/layout.h"
#include "ui_fakes.h"

namespace tandrel::testing {
namespace {

using ui::Control;

// The tests send clicks and drops to the window model and read the outcome either from the model
// itself or from what the fakes recorded, such as the topmost calls and the boxes shown. This
// first one fixes the state that the others start from: the select panel showing, no roots, no
// delete side, and RUN and Set Options disabled. A click takes effect only if its control is
// visible and enabled, so a test has to bring up the right panel before using the controls on it.
TEST(MainWindowLoad, StartsOnTheSelectPanelWithRunAndSetOptionsDisabled) {
  UiFixture f;
  EXPECT_EQ(f.model.VisiblePanel(), Control::SelectPanel);
  EXPECT_FALSE(f.model.Visible(Control::OptionsPanel));
  EXPECT_FALSE(f.model.Enabled(Control::RunButton));
  EXPECT_FALSE(f.model.Enabled(Control::SetOptionsButton));
  EXPECT_TRUE(f.model.Enabled(Control::SwapButton));
  EXPECT_EQ(f.Text(Control::TopButton), "TOP");
  EXPECT_EQ(f.Text(Control::DifferentCountLabel), "");
  EXPECT_EQ(f.Text(Control::MissingCountLabel), "");
  EXPECT_EQ(f.Text(Control::DeletedCountLabel), "");
  // The read error counter starts at "0", while the three counters above start blank.
  EXPECT_EQ(f.Text(Control::ReadErrorCountLabel), "0");
  EXPECT_EQ(f.Text(Control::CurrentFolderLabel), "from");
  EXPECT_EQ(f.Text(Control::CurrentFileLabel), "File Name");
  EXPECT_EQ(f.Text(Control::FolderStatusLabel), "比較元のファイル名を取得中です");
  // The window's close command is disabled once, during load.
  EXPECT_EQ(f.wm.close_disabled, 1);
  EXPECT_FALSE(f.model.StaysOnTop());
  EXPECT_FALSE(f.model.Visible(Control::MeasureBox));

  const auto& s = f.model.session();
  EXPECT_TRUE(s.compare_contents);
  EXPECT_FALSE(s.run_flag);
  EXPECT_TRUE(s.original_root.empty() && s.backup_root.empty() &&
              f.model.LastChosenFolder().empty());
  EXPECT_TRUE(f.model.Value(Control::DoNotDeleteOption));
  // The recycle bin box is off as well; it is switched on when a delete side is chosen.
  for (Control c : {Control::DeleteOriginalOption, Control::DeleteBackupOption,
                    Control::UseRecycleBox, Control::RemoveFoldersBox, Control::ExistenceOnlyBox})
    EXPECT_FALSE(f.model.Value(c));
}

// Checks the layout table itself, without building a window model.
TEST(MainWindowLoad, DesignTableIsConsistent) {
  // Every control sits inside its panel, and the panels fit the window.
  for (const auto& d : ui::Designs()) {
    // A control without a panel has no enclosing size to compare with, so it is skipped.
    if (!d.panel) continue;
    const auto& p = ui::Design(*d.panel);
    // Positions are relative to the panel, so left plus width must not exceed the panel's width.
    // The control's name is printed to identify the failing entry.
    EXPECT_LE(d.left + d.width, p.width) << d.name;
    EXPECT_LE(d.top + d.height, p.height) << d.name;
  }
  EXPECT_EQ(ui::Caption(Control::OptionsPanel, text::Texts(text::Language::Japanese)), "Options");
  // 10.5 and 9.75 have exact binary forms, so comparing them with EXPECT_EQ is reliable.
  EXPECT_EQ(ui::Design(Control::RunButton).points, 10.5);
  EXPECT_EQ(ui::Design(Control::FolderPathLabel).points, 9.75);
  EXPECT_TRUE(ui::Design(Control::DeleteHeading).bold);
  // The notice lies below the three run panels and under the options panel.
  const auto& notice = ui::Design(Control::NoticeLabel);
  // The notice may start at most 12 units above the bottom edge of the select panel: with a height
  // of 200, any top from 188 on would pass.
  EXPECT_GE(notice.top, ui::Design(Control::SelectPanel).height - 12);
  EXPECT_LE(notice.top + notice.height, ui::Design(Control::OptionsPanel).height);
}

// The caption tells what the next click will do. The first click puts the window on top and shows
// "noTop", the second releases it and shows "Top"; the "TOP" in capitals seen at load does not
// come back.
TEST(MainWindowTop, AlternatesBetweenNoTopAndTopAndNeverShowsTopAgain) {
  UiFixture f;
  const char* captions[] = {"noTop", "Top", "noTop", "Top"};
  for (int i = 0; i < 4; ++i) {
    f.model.Click(Control::TopButton);
    EXPECT_EQ(f.Text(Control::TopButton), captions[i]);
    // Clicks 0 and 2 switch staying on top on, clicks 1 and 3 switch it off.
    EXPECT_EQ(f.model.StaysOnTop(), i % 2 == 0);
  }
  // Each click must reach the window manager exactly once and in order, so the whole list is
  // compared.
  EXPECT_EQ(f.wm.topmost_calls, (std::vector<bool>{true, false, true, false}));
}

// The fake only counts the request to end, so the model can still be clicked afterwards. A second
// Exit must not raise the count, and TOP must no longer reach the window manager.
TEST(MainWindowExit, EndsTheProgramAndNothingReactsAfterwards) {
  UiFixture f;
  f.model.Click(Control::ExitButton);
  EXPECT_EQ(f.wm.ended, 1);
  f.model.Click(Control::TopButton);
  f.model.Click(Control::ExitButton);
  EXPECT_EQ(f.wm.ended, 1);
  EXPECT_TRUE(f.wm.topmost_calls.empty());
}

TEST(MainWindowClicks, OnlyControlsOnTheVisiblePanelThatAreEnabledReact) {
  UiFixture f;
  // Disabled RUN and Set Options, hidden STOP and options controls.
  f.model.Click(Control::RunButton);
  f.model.Click(Control::SetOptionsButton);
  f.model.Click(Control::DeleteOriginalOption);
  f.model.Click(Control::StopButton);
  EXPECT_TRUE(f.boxes.shown.empty());
  EXPECT_EQ(f.model.VisiblePanel(), Control::SelectPanel);
  EXPECT_TRUE(f.model.Value(Control::DoNotDeleteOption));
  EXPECT_TRUE(f.clipboard.clears == 0);
}

// The window's language: /lang ja|en wins, else the user's UI language.
TEST(WindowLanguage, SwitchOrUiLanguage) {
  using L = text::Language;
  // Each row pairs the command line with the user's UI language. A valid /lang value overrides
  // that language, while an unknown value or a missing one falls back to it, so "/lang de" on a
  // Japanese system gives Japanese.
  struct Case {
    std::vector<std::string> args;
    bool ui_japanese;
    L expected;
  } cases[] = {
      {{}, true, L::Japanese},
      {{}, false, L::English},
      {{"/lang", "en"}, true, L::English},
      {{"/lang", "ja"}, false, L::Japanese},
      {{"/lang", "ja", "/lang", "en"}, true, L::English},  // the last one counts
      {{"/lang", "de"}, true, L::Japanese},                // not a language: ignored
      {{"/lang"}, false, L::English},
      {{"--test-autorun", "/lang", "ja"}, false, L::Japanese},
  };
  for (const auto& c : cases) {
    // The pointer difference prints the index of the failing row.
    EXPECT_EQ(ui::WindowLanguage(c.args, c.ui_japanese), c.expected) << &c - cases;
  }
}

// An English window: its captions, notice, folder prompts and confirmation.
TEST(Model, AnEnglishWindowSpeaksEnglish) {
  UiFixture f(true, text::Language::English);
  EXPECT_EQ(f.Text(Control::NoticeLabel), "Choose two folders and press RUN to compare.");
  EXPECT_EQ(f.Text(Control::FolderStatusLabel), "Reading the original's file names");
  EXPECT_EQ(f.Text(Control::RunButton), "RUN");
  f.dialog.answers.push_back("C:\\A");
  f.model.Click(Control::ChooseOriginalButton);
  ASSERT_EQ(f.dialog.calls.size(), 1u);
  EXPECT_EQ(f.dialog.calls[0].prompt, "Choose the folder that holds the original files.");
  // The drop supplies the second root without another dialog; two different roots are needed
  // before Set Options reacts.
  f.model.Drop(Control::BackupRootLabel, {"C:\\B"});
  f.model.Click(Control::SetOptionsButton);
  f.model.Click(Control::DeleteOriginalOption);
  // Answering No is enough here, since the box and its text are recorded whatever the answer is.
  f.boxes.answers.push_back(platform::kAnswerNo);
  f.model.Click(Control::ApplyOptionsButton);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].title, "An option that deletes identical files was chosen.");
  // The folder appears in its stored form, with the trailing backslash, on a line of its own
  // between two line breaks.
  EXPECT_EQ(f.boxes.shown[0].prompt,
            "Where both folders hold the same file, the one under\r\nC:\\A\\\r\nwill be moved "
            "to the recycle bin.\r\n");
}

}  // namespace
}  // namespace tandrel::testing
