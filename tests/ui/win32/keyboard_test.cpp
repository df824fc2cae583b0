// The window under the keyboard: keys and clicks posted as the system posts
// them and handled by the window's own message loop. After every panel
// switch the focus is on a control of the panel showing, no key makes the
// window stop answering, Tab walks only the controls that can be used, and
// Space and Enter press the focused button.
#include <gtest/gtest.h>

#include <vector>

#include "gui_support.h"
#include "run/report.h"
#include "ui/layout.h"

namespace tandrel::testing {
namespace {

using ui::Control;
using ui::Kind;

std::string Name(HWND h, const Gui& g) {
  for (const auto& d : ui::Designs())
    if (g.H(d.id) == h) return std::string(d.name);
  return h ? "another window" : "nothing";
}

#define EXPECT_FOCUS(g, c) EXPECT_EQ(Name((g).Focus(), g), ui::Design(c).name)

// The controls Tab should visit on the panel showing: shown and enabled
// controls in the designer's order, of the option buttons only the selected.
std::vector<Control> TabStops(const Gui& g) {
  std::vector<Control> stops;
  for (const auto& d : ui::Designs()) {
    if (d.kind != Kind::Button && d.kind != Kind::CheckBox && d.kind != Kind::OptionButton)
      continue;
    if (d.kind == Kind::OptionButton && !g.Checked(d.id)) continue;
    if (ui::ShownWith(d.id) == g.ShownPanel() && g.Enabled(d.id)) stops.push_back(d.id);
  }
  return stops;
}

// Tab walks the stops forward from the focused one and Shift+Tab back,
// round and round; a character key and Esc change nothing.
void ExpectKeysKeepTheFocusOnThePanel(const Gui& g, Control focused) {
  SCOPED_TRACE("focus on " + std::string(ui::Design(focused).name));
  EXPECT_FOCUS(g, focused);
  const auto panel = g.ShownPanel();
  g.Key('A');
  g.Key(VK_ESCAPE);
  EXPECT_FOCUS(g, focused);
  EXPECT_EQ(g.ShownPanel(), panel);

  const auto stops = TabStops(g);
  ASSERT_FALSE(stops.empty());
  std::size_t at = 0;
  while (stops[at] != focused) ASSERT_LT(++at, stops.size());
  for (std::size_t i = 1; i <= stops.size() + 1; ++i) {
    g.Key(VK_TAB);
    EXPECT_FOCUS(g, stops[(at + i) % stops.size()]);
  }
  for (std::size_t i = 1; i <= stops.size() + 1; ++i) g.Key(VK_TAB, true);
  EXPECT_FOCUS(g, focused);
  EXPECT_EQ(g.ShownPanel(), panel);
}

struct Keyboard : ::testing::Test {
  Keyboard() : g(SW_SHOWNORMAL) {
    for (int i = 0; i < 20; ++i) {
      const std::wstring name = L"same" + std::to_wstring(i) + L".txt";
      t.File(L"O\\" + name, "identical " + std::to_string(i));
      t.File(L"B\\" + name, "identical " + std::to_string(i));
    }
    t.File(L"O\\only.txt", "x");
  }
  void DropRoots() {
    g.Drop(Control::OriginalRootLabel, {t.Path(L"O")});
    g.Drop(Control::BackupRootLabel, {t.Path(L"B")});
  }
  TempTree t;
  Gui g;
};

TEST_F(Keyboard, FocusFollowsEveryPanelSwitchAndNoKeyStopsTheWindowAnswering) {
  // At start RUN cannot be pressed: "from" has the focus.
  EXPECT_EQ(g.ShownPanel(), Control::SelectPanel);
  ExpectKeysKeepTheFocusOnThePanel(g, Control::ChooseOriginalButton);

  DropRoots();
  g.MouseClick(Control::SetOptionsButton);  // Set Options
  ASSERT_EQ(g.ShownPanel(), Control::OptionsPanel);
  ExpectKeysKeepTheFocusOnThePanel(g, Control::ApplyOptionsButton);

  g.Key(VK_SPACE);  // presses Set
  ASSERT_EQ(g.ShownPanel(), Control::SelectPanel);
  ExpectKeysKeepTheFocusOnThePanel(g, Control::RunButton);

  g.Key(VK_TAB);
  g.Key(VK_TAB);
  g.Key(VK_TAB);
  EXPECT_FOCUS(g, Control::SetOptionsButton);
  g.Key(VK_RETURN);  // presses Set Options
  ASSERT_EQ(g.ShownPanel(), Control::OptionsPanel);
  EXPECT_FOCUS(g, Control::ApplyOptionsButton);
  g.Key(VK_RETURN);  // and Set
  ASSERT_EQ(g.ShownPanel(), Control::SelectPanel);
  EXPECT_FOCUS(g, Control::RunButton);

  // A run from the keyboard: the compare panel with the focus on its STOP,
  // then the summary box, then the select panel with RUN focused again.
  std::vector<std::string> focus_in_run;
  g.window->on_yield = [&] {
    if (focus_in_run.empty()) {
      focus_in_run.push_back(Name(g.Focus(), g));
      focus_in_run.push_back(g.ShownPanel() == Control::ProgressPanel ? "compare panel"
                                                                      : "other panel");
    }
    return false;
  };
  g.Key(VK_RETURN);
  EXPECT_EQ(focus_in_run, (std::vector<std::string>{"StopButton", "compare panel"}));
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_EQ(g.boxes.shown[0].title, tandrel::text::Texts(text::Language::Japanese).finished_title);
  ASSERT_EQ(g.ShownPanel(), Control::SelectPanel);
  ExpectKeysKeepTheFocusOnThePanel(g, Control::RunButton);
}

TEST_F(Keyboard, TabSkipsWhatIsDisabledAndTheOptionsBoxReturnsTheFocusToSet) {
  // Without roots RUN and Set Options are skipped.
  ASSERT_FALSE(g.Enabled(Control::RunButton));
  EXPECT_EQ(TabStops(g),
            (std::vector<Control>{Control::ChooseOriginalButton, Control::ChooseBackupButton,
                                  Control::TopButton, Control::SwapButton, Control::ExitButton}));
  ExpectKeysKeepTheFocusOnThePanel(g, Control::ChooseOriginalButton);

  // Answered No, the confirmation leaves the options panel showing, and the
  // focus comes back to Set once the box has gone.
  DropRoots();
  g.MouseClick(Control::SetOptionsButton);
  g.MouseClick(Control::DeleteBackupOption);
  g.boxes.answers = {platform::kAnswerNo};
  g.MouseClick(Control::ApplyOptionsButton);
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  ASSERT_EQ(g.ShownPanel(), Control::OptionsPanel);
  ExpectKeysKeepTheFocusOnThePanel(g, Control::ApplyOptionsButton);
}

TEST_F(Keyboard, AKeyForAControlOfAHiddenPanelIsDroppedAndTheFocusPutBack) {
  // However the focus got there, a key for a control of a hidden panel must
  // not reach the dialog-key handling, which would search that panel for a
  // mnemonic forever; nor may it press the hidden button.
  DropRoots();
  g.MouseClick(Control::SetOptionsButton);
  ASSERT_EQ(g.ShownPanel(), Control::OptionsPanel);
  for (UINT key : {UINT{'A'}, UINT{VK_SPACE}, UINT{VK_RETURN}, UINT{VK_TAB}, UINT{VK_ESCAPE}}) {
    SCOPED_TRACE("key " + std::to_string(key));
    SetFocus(g.H(Control::ExitButton));  // Exit, on the hidden select panel
    g.Key(key);
    ASSERT_TRUE(IsWindow(g.window->hwnd()));
    EXPECT_EQ(g.ShownPanel(), Control::OptionsPanel);
    EXPECT_FOCUS(g, Control::ApplyOptionsButton);
  }
  // The panels themselves pass the focus on.
  SetFocus(g.H(Control::SelectPanel));
  EXPECT_FOCUS(g, Control::ApplyOptionsButton);
  SetFocus(g.H(Control::OptionsPanel));
  EXPECT_FOCUS(g, Control::ApplyOptionsButton);
  SetFocus(g.window->hwnd());
  EXPECT_FOCUS(g, Control::ApplyOptionsButton);
}

TEST_F(Keyboard, DuringARunAKeyThenAStopClickStopsTheRun) {
  DropRoots();
  int yields = 0;
  std::vector<std::string> seen;
  g.window->on_yield = [&] {
    switch (++yields) {
      case 1:
        seen.push_back(Name(g.Focus(), g));
        PostMessageW(g.Focus(), WM_KEYDOWN, 'A', 1 | (MapVirtualKeyW('A', 0) << 16));
        return true;
      case 2:
        PostMessageW(g.Focus(), WM_KEYUP, 'A', 0xC0000001 | (MapVirtualKeyW('A', 0) << 16));
        return true;
      case 3: {
        seen.push_back(g.ShownPanel() == Control::ProgressPanel ? "still running" : "not running");
        RECT r;
        GetClientRect(g.H(Control::StopButton), &r);
        const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
        PostMessageW(g.H(Control::StopButton), WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(g.H(Control::StopButton), WM_LBUTTONUP, 0, at);
        return true;
      }
      default:
        return false;
    }
  };
  g.MouseClick(Control::RunButton);  // RUN, which takes the focus and hides
  EXPECT_EQ(seen, (std::vector<std::string>{"StopButton", "still running"}));
  EXPECT_NE(g.window->model().session().report_text.find(
                tandrel::text::Texts(text::Language::Japanese).stop_note),
            std::string::npos);
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_EQ(g.boxes.shown[0].prompt, tandrel::text::Texts(text::Language::Japanese).stopped_box);
  EXPECT_EQ(g.ShownPanel(), Control::SelectPanel);
  EXPECT_FOCUS(g, Control::RunButton);
}

TEST_F(Keyboard, SpaceOnTheFocusedStopStopsTheRunAtTheFolderRemoval) {
  DropRoots();
  g.MouseClick(Control::SetOptionsButton);
  g.MouseClick(Control::DeleteBackupOption);
  g.MouseClick(Control::UseRecycleBox);
  g.MouseClick(Control::RemoveFoldersBox);
  g.boxes.answers = {platform::kAnswerYes};
  g.MouseClick(Control::ApplyOptionsButton);
  ASSERT_EQ(g.ShownPanel(), Control::SelectPanel);
  g.boxes.shown.clear();
  for (int i = 1; i <= 3; ++i) t.Folder(L"B\\e" + std::to_wstring(i));

  std::string focus_at_folders;
  bool down = false, up = false;
  g.window->on_yield = [&] {
    if (!g.Shown(Control::FolderPanel) || up) return false;
    if (!down) {
      focus_at_folders = Name(g.Focus(), g);
      PostMessageW(g.Focus(), WM_KEYDOWN, VK_SPACE, 1 | (MapVirtualKeyW(VK_SPACE, 0) << 16));
      down = true;
    } else {
      PostMessageW(g.Focus(), WM_KEYUP, VK_SPACE, 0xC0000001 | (MapVirtualKeyW(VK_SPACE, 0) << 16));
      up = true;
    }
    return true;
  };
  g.Key(VK_RETURN);  // RUN
  EXPECT_EQ(focus_at_folders, "FolderStopButton");
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_EQ(g.boxes.shown[0].prompt, tandrel::text::Texts(text::Language::Japanese).stopped_box);
  EXPECT_EQ(g.ShownPanel(), Control::SelectPanel);
  EXPECT_FOCUS(g, Control::RunButton);
}

}  // namespace
}  // namespace tandrel::testing
