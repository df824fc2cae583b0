// Runs started from the real window over real folders: the panels a run goes
// through, STOP at the walk and at the folder removal, existence-only mode in
// both directions, a window that keeps painting and can be minimised.
#include <gtest/gtest.h>

#include <map>

#include "gui_support.h"
#include "run/report.h"

namespace tandrel::testing {
namespace {

using ui::Control;

// Builds an original tree O and a backup tree B with known results: 22 identical pairs (20 same
// files, sub\b.txt, sub\deep\c.txt), one differing pair (d.txt), one file only in O (only.txt) and
// one only in B (extra\e.txt). The counts the tests expect follow from this, so a file added here
// changes them.
struct GuiRuns : ::testing::Test {
  GuiRuns() {
    for (int i = 0; i < 20; ++i) {
      const std::wstring name = L"same" + std::to_wstring(i) + L".txt";
      t.File(L"O\\" + name, "identical " + std::to_string(i));
      t.File(L"B\\" + name, "identical " + std::to_string(i));
    }
    t.File(L"O\\d.txt", "abc");
    t.File(L"B\\d.txt", "abd");
    t.File(L"O\\only.txt", "x");
    t.File(L"O\\sub\\b.txt", "22");
    t.File(L"B\\sub\\b.txt", "22");
    t.File(L"O\\sub\\deep\\c.txt", "333");
    t.File(L"B\\sub\\deep\\c.txt", "333");
    t.File(L"B\\extra\\e.txt", "backup only");
    // Empty from the start, unlike sub and sub\deep, which become empty only when their files are
    // deleted.
    for (int i = 1; i <= 5; ++i) t.Folder(L"B\\e" + std::to_wstring(i));
    g.Drop(Control::OriginalRootLabel, {t.Path(L"O")});
    g.Drop(Control::BackupRootLabel, {t.Path(L"B")});
  }

  // Each click is sent, so its handler has finished before the next. The yes must be queued before
  // Apply, which raises its box within the click. The boxes shown so far are then cleared, so the
  // tests count only those of the run.
  void DeleteOnBackupSideAndRemoveFolders() {
    g.Click(Control::SetOptionsButton);
    g.Click(Control::DeleteBackupOption);
    g.Click(Control::UseRecycleBox);  // for good
    g.Click(Control::RemoveFoldersBox);
    g.boxes.answers = {platform::kAnswerYes};
    g.Click(Control::ApplyOptionsButton);
    ASSERT_EQ(g.ShownPanel(), Control::SelectPanel);
    g.boxes.shown.clear();
  }

  const run::Session& S() { return g.window->model().session(); }
  bool HasStopNote() {
    return S().report_text.find(tandrel::text::Texts(text::Language::Japanese).stop_note) !=
           std::string::npos;
  }

  // Declared before the window and so destroyed after it: the folders are removed only when the
  // window is gone.
  TempTree t;
  Gui g;
};

// Counts the paints of a label and whether each showed the model's text.
struct PaintWatch {
  // Compares before the label's own procedure paints, so a paint is stale when the window's text
  // differs from the model's at that moment. The procedure finds its watch through the static
  // `self`, so one watch at a time can exist.
  static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_PAINT && self) {
      ++self->paints;
      const std::wstring now = WindowText(h);
      if (Utf8(now) != self->model->Text(self->control)) ++self->stale;
    }
    return CallWindowProcW(self->old, h, m, w, l);
  }
  PaintWatch(ui::MainWindowModel& m, Control c, HWND h) : model(&m), control(c), hwnd(h) {
    self = this;
    old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaintWatch::Proc)));
  }
  ~PaintWatch() {
    // The old procedure goes back first, since Proc reads `self->old` without a check and would
    // fail on a null `self`.
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    self = nullptr;
  }
  static inline PaintWatch* self = nullptr;
  ui::MainWindowModel* model;
  Control control;
  HWND hwnd;
  WNDPROC old = nullptr;
  int paints = 0;
  int stale = 0;
};

TEST_F(GuiRuns, DeletionAndFolderRemovalThroughEveryPanelWithALiveWindow) {
  DeleteOnBackupSideAndRemoveFolders();
  PanelWatch watch_panels(g);
  std::optional<Control> panel_at_box;
  g.boxes.on_show = [&](const ScriptedBoxes::Shown&) { panel_at_box = g.ShownPanel(); };
  PaintWatch watch(g.window->model(), Control::CurrentFileLabel, g.H(Control::CurrentFileLabel));
  int yields = 0;
  bool minimised_during_run = false;
  int paints_before_minimising = 0;
  g.window->on_yield = [&] {
    ++yields;
    // The round at yield 5 gives the label a chance to paint before the count is taken here. The
    // minimise command is posted, to be handled in the round that the true below asks for.
    if (yields == 10) {
      paints_before_minimising = watch.paints;
      PostMessageW(g.window->hwnd(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    }
    if (yields > 10 && IsIconic(g.window->hwnd())) minimised_during_run = true;
    return yields == 5 || yields == 10;  // rounds of message handling at once
  };
  g.Click(Control::RunButton);
  ShowWindow(g.window->hwnd(), SW_RESTORE);

  // The select panel shown at the start is not listed, because the watch begins empty and adds a
  // panel only on a show or hide.
  EXPECT_EQ(watch_panels.panels,
            (std::vector<Control>{Control::ProgressPanel, Control::FolderPanel,
                                  Control::ProgressPanel, Control::SelectPanel}));
  EXPECT_EQ(g.ShownPanel(), Control::SelectPanel);
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_EQ(g.boxes.shown[0].title, tandrel::text::Texts(text::Language::Japanese).finished_title);
  EXPECT_EQ(panel_at_box, Control::ProgressPanel);
  EXPECT_TRUE(minimised_during_run);
  EXPECT_GT(paints_before_minimising, 0);
  EXPECT_EQ(watch.stale, 0);

  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(t.Exists(L"B\\same" + std::to_wstring(i) + L".txt"));
    EXPECT_TRUE(t.Exists(L"O\\same" + std::to_wstring(i) + L".txt"));
  }
  EXPECT_FALSE(t.Exists(L"B\\sub"));
  EXPECT_FALSE(t.Exists(L"B\\e3"));
  EXPECT_TRUE(t.Exists(L"B\\d.txt"));
  EXPECT_TRUE(t.Exists(L"B\\extra\\e.txt"));
  EXPECT_EQ(S().counters.deleted, 22);
  EXPECT_EQ(S().counters.missing, 1);
  EXPECT_EQ(S().counters.different, 1);
  // These are e1 to e5, sub\deep and then sub, which is empty once deep has gone; extra stays
  // because it still holds e.txt.
  EXPECT_EQ(S().counters.removed_folders, 7);
  EXPECT_EQ(g.clipboard.text, S().report_text);

  // What is left on the screen is what the model holds.
  for (Control c :
       {Control::MissingCountLabel, Control::DifferentCountLabel, Control::ReadErrorCountLabel,
        Control::DeletedCountLabel, Control::CurrentFolderLabel, Control::CurrentFileLabel,
        Control::FolderStatusLabel, Control::FolderPathLabel, Control::OriginalRootLabel,
        Control::BackupRootLabel})
    EXPECT_EQ(Utf8(g.Text(c)), g.window->model().Text(c)) << ui::Design(c).name;
  EXPECT_EQ(g.Text(Control::FolderPathLabel), t.Path(L"B\\e1\\"));  // the last folder tried
  EXPECT_EQ(g.Text(Control::FolderStatusLabel), L"比較元のファイル名を取得中です");
  EXPECT_EQ(g.Text(Control::OriginalRootLabel), t.Path(L"O"));
}

TEST_F(GuiRuns, StopDuringTheWalk) {
  DeleteOnBackupSideAndRemoveFolders();
  int yields = 0;
  g.window->on_yield = [&] {
    // Acts once, at the third yield. The click is posted rather than sent, so it reaches the
    // button through the run's own message handling, which returning true asks for.
    if (++yields != 3) return false;
    EXPECT_EQ(g.ShownPanel(), Control::ProgressPanel);
    PostMessageW(g.H(Control::StopButton), BM_CLICK, 0, 0);
    return true;
  };
  g.Click(Control::RunButton);

  EXPECT_TRUE(HasStopNote());
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_EQ(g.boxes.shown[0].prompt, tandrel::text::Texts(text::Language::Japanese).stopped_box);
  EXPECT_EQ(g.boxes.shown[0].title, "");
  EXPECT_EQ(g.ShownPanel(), Control::SelectPanel);
  EXPECT_LT(S().counters.deleted, 20);
  // The folder removal was entered but listed nothing.
  EXPECT_EQ(S().counters.removed_folders, 0);
  EXPECT_TRUE(t.Exists(L"B\\e1"));
}

TEST_F(GuiRuns, StopDuringTheFolderRemoval) {
  DeleteOnBackupSideAndRemoveFolders();
  bool posted = false;
  g.window->on_yield = [&] {
    // Waits until sub\deep, the first folder the removal takes, is gone, and posts once only. An
    // earlier click could leave the count at 0 and a later one could let sub go as well, but
    // exactly 1 is expected.
    if (posted || !g.Shown(Control::FolderPanel) || t.Exists(L"B\\sub\\deep")) return false;
    EXPECT_FALSE(g.Shown(Control::StopButton));
    PostMessageW(g.H(Control::FolderStopButton), BM_CLICK, 0, 0);
    posted = true;
    return true;
  };
  g.Click(Control::RunButton);

  ASSERT_TRUE(posted);
  // The stop box appears, but the note belongs to a stopped walk, and here the walk had already
  // finished.
  EXPECT_FALSE(HasStopNote());
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_EQ(g.boxes.shown[0].prompt, tandrel::text::Texts(text::Language::Japanese).stopped_box);
  EXPECT_EQ(S().counters.removed_folders, 1);
  EXPECT_TRUE(t.Exists(L"B\\sub"));
  EXPECT_TRUE(t.Exists(L"B\\e1"));
  EXPECT_EQ(g.ShownPanel(), Control::SelectPanel);
}

TEST_F(GuiRuns, ExistenceOnlyWalksBothWaysAndPutsTheRootsBack) {
  g.Click(Control::SetOptionsButton);
  g.Click(Control::ExistenceOnlyBox);
  g.Click(Control::ApplyOptionsButton);
  PanelWatch watch_panels(g);
  std::vector<std::wstring> original_root_label_at_box, backup_root_label_at_box;
  // Each direction ends with a box, so reading the labels there catches the roots while they are
  // exchanged for the second walk.
  g.boxes.on_show = [&](const ScriptedBoxes::Shown&) {
    original_root_label_at_box.push_back(g.Text(Control::OriginalRootLabel));
    backup_root_label_at_box.push_back(g.Text(Control::BackupRootLabel));
  };
  g.Click(Control::RunButton);

  ASSERT_EQ(g.boxes.shown.size(), 2u);
  EXPECT_EQ(original_root_label_at_box, (std::vector<std::wstring>{t.Path(L"O"), t.Path(L"B")}));
  EXPECT_EQ(backup_root_label_at_box, (std::vector<std::wstring>{t.Path(L"B"), t.Path(L"O")}));
  EXPECT_EQ(watch_panels.panels,
            (std::vector<Control>{Control::ProgressPanel, Control::SelectPanel,
                                  Control::ProgressPanel, Control::SelectPanel}));
  // On the first walk only.txt is missing from B, on the second extra\e.txt from O. The latter is
  // reported under the place where it was looked for, O\extra\e.txt.
  EXPECT_EQ(S().counters.missing, 2);
  EXPECT_NE(S().report_text.find(Utf8(t.Path(L"O\\extra\\e.txt"))), std::string::npos);
  EXPECT_TRUE(t.Exists(L"B\\same0.txt"));
  EXPECT_EQ(g.Text(Control::OriginalRootLabel), t.Path(L"O"));
  EXPECT_EQ(g.Text(Control::BackupRootLabel), t.Path(L"B"));
  EXPECT_EQ(S().original_root, Utf8(t.Path(L"O\\")));
  EXPECT_EQ(g.ShownPanel(), Control::SelectPanel);
}

TEST_F(GuiRuns, NothingButStopReactsDuringARun) {
  int yields = 0;
  g.window->on_yield = [&] {
    if (++yields != 2) return false;
    for (Control c : {Control::RunButton, Control::SwapButton, Control::TopButton,
                      Control::ExitButton, Control::ChooseOriginalButton})
      PostMessageW(g.H(c), BM_CLICK, 0, 0);
    PostMessageW(g.H(Control::OriginalRootLabel), WM_DROPFILES,
                 reinterpret_cast<WPARAM>(MakeDrop({L"C:\\Other"})), 0);
    return true;
  };
  g.Click(Control::RunButton);
  // Handles whatever the run left in the queue, so that an exit or a second run that was merely
  // put off would show in the checks below.
  Gui::Pump();
  EXPECT_TRUE(IsWindow(g.window->hwnd()));
  EXPECT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_TRUE(g.dialog.calls.empty());
  EXPECT_EQ(g.Text(Control::TopButton), L"TOP");
  EXPECT_EQ(S().original_root, Utf8(t.Path(L"O\\")));
  EXPECT_FALSE(HasStopNote());
}

}  // namespace
}  // namespace tandrel::testing
