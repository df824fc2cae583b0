// The results window over a real run, driven as the user drives it: keys and
// clicks posted to the focused control and handled by the window's own
// message loop; the list read back through the list view's own messages.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <commctrl.h>

#include <algorithm>

#include "gui_support.h"
#include "platform/win32/ui/win32_ui_services.h"
#include "run/report.h"

namespace tandrel::testing {
namespace {

using ui::Control;
using RW = ui::win32::ResultsWindow;

LPARAM KeyData(UINT vk, bool up) {
  LPARAM data = 1 | static_cast<LPARAM>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC)) << 16;
  if (up) data |= static_cast<LPARAM>(3u) << 30;
  return data;
}

// Records of the report, counted by their first lines.
int ReportRecords(const std::string& report) {
  int n = 0;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find("\r\n", at);
    if (end == std::string::npos) end = report.size();
    const std::string_view line(report.data() + at, end - at);
    for (std::string_view head : {"該当無：", "未確認：", "削除失敗：", "削除予定："})
      if (line.substr(0, head.size()) == head) ++n;
    if (line == "サイズ" || line == "内容" || line == "読込") ++n;
    at = end + 2;
  }
  return n;
}

struct ResultsGui : ::testing::Test {
  explicit ResultsGui(text::Language language = text::Language::Japanese)
      : g(SW_SHOWNORMAL, language) {}

  RW& W() { return *g.window->results_window(); }
  HWND List() { return W().Item(RW::kList); }
  int Count() { return static_cast<int>(SendMessageW(List(), LVM_GETITEMCOUNT, 0, 0)); }
  std::wstring CellText(int row, int column) {
    wchar_t buf[1024] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = 1024;
    SendMessageW(List(), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return buf;
  }
  std::vector<std::wstring> Column(int column) {
    std::vector<std::wstring> out;
    for (int i = 0; i < Count(); ++i) out.push_back(CellText(i, column));
    return out;
  }
  // A press and release of `vk` sent to the control with the focus (the
  // results window made the active one first), Ctrl held if asked.
  void Key(UINT vk, bool ctrl = false) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE was = keys[VK_CONTROL];
    keys[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(keys);
    for (bool up : {false, true}) {
      if (GetActiveWindow() != W().hwnd()) SetActiveWindow(W().hwnd());
      PostMessageW(GetFocus(), up ? WM_KEYUP : WM_KEYDOWN, vk, KeyData(vk, up));
      g.RunLoopUntilIdle();
    }
    GetKeyboardState(keys);
    keys[VK_CONTROL] = was;
    SetKeyboardState(keys);
  }
  void Type(const std::wstring& text) {
    for (wchar_t ch : text) PostMessageW(GetFocus(), WM_CHAR, ch, 1);
    g.RunLoopUntilIdle();
  }
  void ClickHeader(int column) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(List(), LVM_GETHEADER, 0, 0));
    RECT r{};
    SendMessageW(header, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    PostMessageW(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(header, WM_LBUTTONUP, 0, at);
    g.RunLoopUntilIdle();
  }
  HWND Focus() { return GetFocus(); }

  TempTree t;
  Gui g;
};

struct EnglishResultsGui : ResultsGui {
  EnglishResultsGui() : ResultsGui(text::Language::English) {}
};

// An English window's run: its box, notice, report and results window.
TEST_F(EnglishResultsGui, TheRunAndItsListAreInEnglish) {
  t.File(L"O\\only.txt", "o");
  t.File(L"O\\same.txt", "s");
  t.File(L"B\\same.txt", "s");
  t.File(L"O\\size.txt", "12");
  t.File(L"B\\size.txt", "1");
  g.Drop(Control::OriginalRootLabel, {t.Path(L"O")});
  g.Drop(Control::BackupRootLabel, {t.Path(L"B")});
  g.MouseClick(Control::RunButton);
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_EQ(g.boxes.shown[0].title, "Finished.");
  EXPECT_EQ(g.Text(Control::NoticeLabel), L"The comparison is finished.");
  EXPECT_NE(g.clipboard.text.find("\r\nMissing: "), std::string::npos) << g.clipboard.text;
  EXPECT_NE(g.clipboard.text.find("\r\nSize\r\n"), std::string::npos) << g.clipboard.text;

  g.MouseClick(Control::ResultsButton);
  ASSERT_NE(g.window->results_window(), nullptr);
  EXPECT_EQ(WindowText(W().hwnd()), L"Findings");
  std::vector<std::wstring> kinds = Column(0);
  std::sort(kinds.begin(), kinds.end());
  EXPECT_EQ(kinds, (std::vector<std::wstring>{L"Missing", L"Size"}));
  EXPECT_EQ(WindowText(W().Item(RW::kCountLabel)), L"2 shown");
  EXPECT_EQ(WindowText(W().Item(RW::kCloseButton)), L"Close");
}

TEST_F(ResultsGui, ARunWithEveryKindListsItsFindingsSortsFiltersOpensCopiesAndSaves) {
  t.File(L"O\\same.txt", "1");
  t.File(L"B\\same.txt", "1");
  t.File(L"O\\size.txt", "abc");
  t.File(L"B\\size.txt", "ab");
  t.File(L"O\\Content.txt", "abc");
  t.File(L"B\\Content.txt", "abd");
  t.File(L"O\\held.txt", "h");
  t.File(L"B\\held.txt", "h");
  t.File(L"O\\locked.txt", "l");
  t.File(L"B\\locked.txt", "l");
  t.File(L"O\\sub\\only.txt", "o");
  t.Folder(L"B\\sub");
  t.Folder(L"Elsewhere");
  // The original of one pair cannot be opened at all (left unchecked after
  // the error box), the backup of another is open without delete sharing
  // (compared, but not deleted).
  HANDLE locked = CreateFileW(t.Path(L"O\\locked.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  HANDLE held = CreateFileW(t.Path(L"B\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  g.Drop(Control::OriginalRootLabel, {t.Path(L"O")});
  g.Drop(Control::BackupRootLabel, {t.Path(L"B")});
  g.Click(Control::SetOptionsButton);
  g.Click(Control::DeleteBackupOption);
  g.Click(Control::UseRecycleBox);  // for good
  g.boxes.answers = {platform::kAnswerYes};
  g.Click(Control::ApplyOptionsButton);
  EXPECT_FALSE(g.Enabled(Control::ResultsButton));
  EXPECT_TRUE(g.Shown(Control::ResultsButton));

  g.MouseClick(Control::RunButton);  // the error box is answered Ignore
  CloseHandle(locked);
  CloseHandle(held);
  ASSERT_EQ(g.ShownPanel(), Control::SelectPanel);
  const std::string report = g.clipboard.text;
  ASSERT_EQ(report, g.window->model().session().report_text);
  ASSERT_TRUE(g.Enabled(Control::ResultsButton));
  EXPECT_EQ(g.Text(Control::NoticeLabel), L"比較を終えました。");

  g.MouseClick(Control::ResultsButton);
  ASSERT_NE(g.window->results_window(), nullptr);
  EXPECT_TRUE(IsWindowVisible(W().hwnd()));
  EXPECT_EQ(GetWindow(W().hwnd(), GW_OWNER), g.window->hwnd());
  EXPECT_EQ(Focus(), List());

  // One row a record of the report, and one for each deleted file.
  EXPECT_EQ(Count(), ReportRecords(report) + g.window->model().session().counters.deleted);
  std::vector<std::wstring> kinds = Column(0);
  std::sort(kinds.begin(), kinds.end());
  std::vector<std::wstring> want = {L"サイズ", L"内容", L"削除", L"削除失敗", L"未確認", L"該当無"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(W().Item(RW::kCountLabel) ? WindowText(W().Item(RW::kCountLabel)) : L"", L"6 件");

  // A click on the path column's heading sorts by path, letter case aside;
  // a second turns the order round.
  ClickHeader(2);
  EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"Content.txt", L"held.txt", L"locked.txt",
                                                  L"same.txt", L"size.txt", L"sub\\only.txt"}));
  ClickHeader(2);
  EXPECT_EQ(CellText(0, 2), L"sub\\only.txt");
  ClickHeader(2);
  EXPECT_EQ(CellText(0, 1), L"比較元");  // Content.txt, on the original side
  EXPECT_EQ(CellText(4, 3), L"3");       // size.txt's sizes
  EXPECT_EQ(CellText(4, 4), L"2");
  EXPECT_NE(CellText(1, 5), L"");  // held.txt: why it was not deleted

  // Tab goes round the window's controls; the kind box takes the arrow keys.
  Key(VK_TAB);
  EXPECT_EQ(Focus(), W().Item(RW::kKindBox));
  Key(VK_DOWN);  // 該当無
  EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"sub\\only.txt"}));
  Key(VK_DOWN);  // size or contents
  EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"Content.txt", L"size.txt"}));
  Key(VK_TAB);
  EXPECT_EQ(Focus(), W().Item(RW::kFilterEdit));
  Type(L"SIZE");
  EXPECT_EQ(Column(2), (std::vector<std::wstring>{L"size.txt"}));
  EXPECT_EQ(WindowText(W().Item(RW::kCountLabel)), L"1 件（全 6 件）");
  Key(VK_BACK);
  Key(VK_BACK);
  Key(VK_BACK);
  Key(VK_BACK);
  Key(VK_TAB, false);
  Key(VK_TAB, false);
  Key(VK_TAB, false);
  ASSERT_EQ(Focus(), List());
  EXPECT_EQ(Count(), 2);

  // Enter shows the file of the focused row in its folder; for the missing
  // counterpart the original that is there.
  Key(VK_HOME);
  Key(VK_RETURN);
  ASSERT_EQ(g.shell.shown.size(), 1u);
  EXPECT_EQ(g.shell.shown[0], Utf8(t.Path(L"O\\Content.txt")));
  SetFocus(W().Item(RW::kKindBox));
  Key(VK_UP);  // 該当無
  SetFocus(List());
  Key(VK_HOME);
  Key(VK_RETURN);
  ASSERT_EQ(g.shell.shown.size(), 2u);
  EXPECT_EQ(g.shell.shown[1], Utf8(t.Path(L"O\\sub\\only.txt")));

  // Ctrl+C: the full paths of the selected rows.
  SetFocus(W().Item(RW::kKindBox));
  Key(VK_HOME);  // every kind
  SetFocus(List());
  Key('A', true);
  Key('C', true);
  EXPECT_EQ(g.clipboard.text,
            Utf8(t.Path(L"O\\Content.txt")) + "\r\n" + Utf8(t.Path(L"B\\held.txt")) + "\r\n" +
                Utf8(t.Path(L"O\\locked.txt")) + "\r\n" + Utf8(t.Path(L"B\\same.txt")) + "\r\n" +
                Utf8(t.Path(L"O\\size.txt")) + "\r\n" + Utf8(t.Path(L"B\\sub\\only.txt")));

  // Save: refused inside a root; elsewhere the report as it went to the
  // clipboard, in UTF-8, through the real write.
  platform::win32::Win32ResultsShell real;
  g.shell.write_through = &real;
  g.boxes.shown.clear();
  g.shell.save_path = Utf8(t.Path(L"B\\sub\\report.txt"));
  SetFocus(W().Item(RW::kSaveButton));
  Key(VK_RETURN);
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_TRUE(g.shell.written.empty());
  EXPECT_FALSE(t.Exists(L"B\\sub\\report.txt"));
  g.shell.save_path = Utf8(t.Path(L"Elsewhere\\report.txt"));
  SetFocus(W().Item(RW::kSaveButton));
  Key(VK_RETURN);
  ASSERT_EQ(g.shell.written.size(), 1u);
  HANDLE f = CreateFileW(t.Path(L"Elsewhere\\report.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  std::string saved(report.size() + 16, '\0');
  DWORD got = 0;
  ReadFile(f, saved.data(), static_cast<DWORD>(saved.size()), &got, nullptr);
  CloseHandle(f);
  saved.resize(got);
  EXPECT_EQ(saved, report);
  EXPECT_NE(saved.find("該当無："), std::string::npos);  // UTF-8, not the code page

  // Alt and the underlined letter go to the control named beside it.
  for (auto [letter, id] : {std::pair{L'f', RW::kFilterEdit}, std::pair{L'k', RW::kKindBox}}) {
    SetFocus(List());
    PostMessageW(GetFocus(), WM_SYSCHAR, letter, 1 | (1 << 29));
    g.RunLoopUntilIdle();
    EXPECT_EQ(Focus(), W().Item(id)) << static_cast<char>(letter);
  }

  // Esc hides the window; shown again it has kept its place and size.
  SetFocus(List());
  RECT before{};
  MoveWindow(W().hwnd(), 40, 50, 700, 380, TRUE);
  GetWindowRect(W().hwnd(), &before);
  Key(VK_ESCAPE);
  EXPECT_FALSE(IsWindowVisible(W().hwnd()));
  g.MouseClick(Control::ResultsButton);
  EXPECT_TRUE(IsWindowVisible(W().hwnd()));
  RECT after{};
  GetWindowRect(W().hwnd(), &after);
  EXPECT_TRUE(EqualRect(&before, &after));
}

TEST_F(ResultsGui, AMillionFindingsOpenAndScrollToTheEndWithTheWindowAnswering) {
  auto& m = g.window->model();
  auto& r = m.results();
  m.session().original_root = "C:\\O\\";
  m.session().backup_root = "C:\\B\\";
  r.Start();
  std::string path = "C:\\B\\folder000\\file0000000.txt";
  for (int i = 0; i < 1000000; ++i) {
    std::snprintf(path.data() + 5, path.size() - 4, "folder%03d\\file%07d.txt", i % 1000, i);
    r.Missing(path);
  }
  m.ResultsButtonClicked();
  g.RunLoopUntilIdle();
  ASSERT_NE(g.window->results_window(), nullptr);
  EXPECT_EQ(Count(), 1000000);
  ASSERT_EQ(Focus(), List());
  Key(VK_END);
  EXPECT_EQ(SendMessageW(List(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 999999);
  const int top = static_cast<int>(SendMessageW(List(), LVM_GETTOPINDEX, 0, 0));
  const int page = static_cast<int>(SendMessageW(List(), LVM_GETCOUNTPERPAGE, 0, 0));
  EXPECT_GE(top + page, 999999);
  EXPECT_EQ(CellText(999999, 2), L"folder999\\file0999999.txt");
  // Sorted by path, turned round: the last file first.
  ClickHeader(2);
  ClickHeader(2);
  EXPECT_EQ(CellText(0, 2), L"folder999\\file0999999.txt");
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutW(W().hwnd(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer), 0);
}

}  // namespace
}  // namespace tandrel::testing
