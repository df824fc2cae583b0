// The real window: its frame, every control of the layout, the Close command,
// TOP, the roots chosen by dialog and by drop, the options and the fitted
// path labels.
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <gtest/gtest.h>

#include "gui_support.h"
#include "platform/win32/ui/win32_ui_services.h"
#include "ui/layout.h"

namespace tandrel::testing {
namespace {

using ui::Control;
using ui::Kind;

// Converts UTF-8 to UTF-16 in two calls: the first, given no buffer, returns the length needed,
// and the second fills a string of that size. The byte count is passed explicitly, so no
// terminator is counted and the view need not end in one. "閉じる" is 9 bytes and becomes 3 wide
// characters; an empty view gives length 0 and an empty string.
std::wstring W(std::string_view s) {
  std::wstring w(static_cast<std::size_t>(MultiByteToWideChar(
                     CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0)),
                 L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(),
                      static_cast<int>(w.size()));
  return w;
}

// GetWindowRect answers in screen coordinates, while the design gives places relative to the
// parent. Mapping the RECT as two POINTs moves both corners into the parent's client area, so the
// result can be compared with PixelsX and PixelsY directly.
RECT RectInParent(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

TEST(Window, FixedBorderMinimizeBoxOnlyCentredAtItsSize) {
  Gui g;
  HWND w = g.window->hwnd();
  EXPECT_EQ(WindowText(w), L"Tandrel Ver 107");
  const LONG style = GetWindowLongW(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_TRUE(style & WS_CAPTION);
  RECT r;
  GetWindowRect(w, &r);
  // The expected size goes through the window's own unit conversion, so the check is not tied to
  // one pixel count.
  EXPECT_EQ(r.right - r.left, g.window->PixelsX(6870));
  EXPECT_EQ(r.bottom - r.top, g.window->PixelsY(1650));
  // Halving an odd sum drops half a pixel, on the window's side and on the screen's, so one pixel
  // of difference is allowed.
  EXPECT_NEAR((r.left + r.right) / 2, GetSystemMetrics(SM_CXSCREEN) / 2, 1);
  EXPECT_NEAR((r.top + r.bottom) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 1);
  // Maximising is refused by the frame itself.
  SendMessageW(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_FALSE(IsZoomed(w));
}

TEST(Window, EveryControlHasItsPlaceCaptionAndFont) {
  Gui g;
  HDC screen = GetDC(nullptr);
  const int dpi_y = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  for (const auto& d : ui::Designs()) {
    SCOPED_TRACE(std::string(d.name));
    HWND h = g.H(d.id);
    ASSERT_TRUE(h);
    // A design without a panel must sit directly on the main window. The parent matters for the
    // checks below too, as each place is measured inside it.
    EXPECT_EQ(GetParent(h), d.panel ? g.H(*d.panel) : g.window->hwnd());
    const RECT r = RectInParent(h);
    // The options panel's first row may be laid out by its captions (below).
    const bool row = d.top == ui::Design(Control::UseRecycleBox).top && d.panel &&
                     *d.panel == Control::OptionsPanel;
    // Only the left edge and the width are let off for that row; its top and height are still
    // checked like those of other controls.
    if (!row) {
      EXPECT_EQ(r.left, g.window->PixelsX(d.left));
    }
    EXPECT_EQ(r.top, g.window->PixelsY(d.top));
    // A control sized to its text has no fixed extent to compare. For the rest the height must
    // match exactly, but the width may exceed the design, so only a lower bound is set.
    if (!d.sized_to_text) {
      if (!row) {
        EXPECT_GE(r.right - r.left, g.window->PixelsX(d.width));
      }
      EXPECT_EQ(r.bottom - r.top, g.window->PixelsY(d.height));
    }
    if (d.kind != Kind::Panel && d.kind != Kind::ProgressBar && d.kind != Kind::Picture) {
      EXPECT_EQ(g.Text(d.id), W(ui::Caption(d.id, text::Texts(text::Language::Japanese))));
    }

    wchar_t cls[64] = {};
    GetClassNameW(h, cls, 64);
    switch (d.kind) {
      case Kind::Label:
        // Window class names are compared without regard to case, as Windows itself treats them.
        EXPECT_EQ(_wcsicmp(cls, L"Static"), 0);
        // Without SS_NOPREFIX a static control takes "&" as a mnemonic mark, and a folder named
        // "A&B" would be shown with the ampersand missing.
        EXPECT_TRUE(GetWindowLongW(h, GWL_STYLE) & SS_NOPREFIX);
        EXPECT_EQ((GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_STATICEDGE) != 0, d.bordered);
        break;
      case Kind::Button:
        EXPECT_EQ(_wcsicmp(cls, L"Button"), 0);
        EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);
        break;
      case Kind::CheckBox:
        // BS_CHECKBOX, unlike BS_AUTOCHECKBOX, does not tick itself when clicked. The program sets
        // the mark, which lets its option rules refuse a click or clear other boxes. The same
        // holds for BS_RADIOBUTTON below.
        EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK, BS_CHECKBOX);
        break;
      case Kind::OptionButton:
        EXPECT_EQ(GetWindowLongW(h, GWL_STYLE) & BS_TYPEMASK, BS_RADIOBUTTON);
        break;
      case Kind::ProgressBar:
        EXPECT_EQ(_wcsicmp(cls, PROGRESS_CLASSW), 0);
        // With FALSE as wParam, PBM_GETRANGE returns the high limit of the range; TRUE would
        // return the low one.
        EXPECT_EQ(SendMessageW(h, PBM_GETRANGE, FALSE, 0), 100);
        EXPECT_EQ(SendMessageW(h, PBM_GETPOS, 0, 0), 0);
        break;
      default:
        break;
    }
    if (d.kind == Kind::Panel || d.kind == Kind::Picture) continue;
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
    ASSERT_TRUE(font);
    LOGFONTW lf{};
    GetObjectW(font, sizeof lf, &lf);
    EXPECT_STREQ(lf.lfFaceName, L"ＭＳ Ｐゴシック");
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    // The point size is taken to tenths and divided by 720, that is 72 points to the inch times
    // 10. At 96 dpi, 9 points give 90 * 96 / 720 = 12, so lfHeight is -12. The minus sign asks for
    // character height, without the internal leading.
    EXPECT_EQ(lf.lfHeight, -MulDiv(static_cast<int>(d.points * 10 + 0.5), dpi_y, 720));
    EXPECT_EQ(lf.lfWeight >= FW_BOLD, d.bold);
  }
}

// In the window's language: every tooltip, the notice and the options
// panel's confirmation box.
TEST(Window, TooltipsNoticeAndBoxesAreInTheWindowsLanguage) {
  for (const auto language : {text::Language::Japanese, text::Language::English}) {
    const auto& t = text::Texts(language);
    SCOPED_TRACE(language == text::Language::Japanese ? "ja" : "en");
    Gui g(SW_SHOWNOACTIVATE, language);
    HWND tip = g.window->tooltip();
    // Counts the designs that have a tip. Compared with the tooltip control's own tool count after
    // the loop, it also catches a tool registered for a control that should have none.
    int expected = 0;
    for (const auto& d : ui::Designs()) {
      const std::string_view tooltip = ui::Tooltip(d.id, t);
      if (tooltip.empty()) continue;
      ++expected;
      SCOPED_TRACE(std::string(d.name));
      wchar_t text[512] = {};
      TTTOOLINFOW ti{};
      ti.cbSize = TTTOOLINFOW_V2_SIZE;
      // The tooltip control finds a tool by the pair of hwnd and uId. Both must be what the window
      // registered, the parent and the control's own handle, or the text buffer stays empty.
      ti.hwnd = GetParent(g.H(d.id));
      ti.uId = reinterpret_cast<UINT_PTR>(g.H(d.id));
      ti.lpszText = text;
      SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&ti));
      EXPECT_EQ(std::wstring(text), W(tooltip));
    }
    EXPECT_EQ(SendMessageW(tip, TTM_GETTOOLCOUNT, 0, 0), expected);
    EXPECT_EQ(g.Text(Control::NoticeLabel), W(t.notice_idle));
    EXPECT_EQ(g.Text(Control::FolderStatusLabel), W(t.folders_idle));

    // Two different roots are needed first, since Set Options is disabled until both are chosen
    // and differ.
    g.Drop(Control::OriginalRootLabel, {L"C:\\"});
    g.Drop(Control::BackupRootLabel, {L"C:\\windows"});
    g.Click(Control::SetOptionsButton);
    g.Click(Control::DeleteBackupOption);
    g.boxes.answers.push_back(platform::kAnswerNo);
    g.Click(Control::ApplyOptionsButton);
    ASSERT_EQ(g.boxes.shown.size(), 1u);
    EXPECT_EQ(g.boxes.shown[0].title, t.confirm_title);
    // rfind with start position 0 can match only at the beginning, so this checks that the prompt
    // starts with the lead line.
    EXPECT_EQ(g.boxes.shown[0].prompt.rfind(std::string(t.confirm_lead) + "\r\n", 0), 0u);
  }
  // The English tips are not the Japanese ones.
  EXPECT_NE(ui::Tooltip(Control::RunButton, text::Texts(text::Language::English)),
            ui::Tooltip(Control::RunButton, text::Texts(text::Language::Japanese)));
}

TEST(Window, ColoursOfTheValueLabelsAndTheDeletionControls) {
  Gui g;
  HDC dc = CreateCompatibleDC(nullptr);
  // Asks for the colours as a static control does when it paints: the parent receives
  // WM_CTLCOLORSTATIC, sets the text colour in the DC and returns the background brush. Nothing
  // has to be drawn, so controls on hidden panels can be tested as well.
  auto colour = [&](Control c, COLORREF& text, COLORREF& back) {
    // A colour that none of the checks expects. If the parent leaves the text colour alone, this
    // one is read back, not a value left over from the control before.
    SetTextColor(dc, RGB(1, 2, 3));
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(GetParent(g.H(c)), WM_CTLCOLORSTATIC,
                                                       reinterpret_cast<WPARAM>(dc),
                                                       reinterpret_cast<LPARAM>(g.H(c))));
    LOGBRUSH lb{};
    GetObjectW(brush, sizeof lb, &lb);
    text = GetTextColor(dc);
    back = lb.lbColor;
  };
  COLORREF text, back;
  for (Control c :
       {Control::OriginalRootLabel, Control::BackupRootLabel, Control::ReadErrorCountLabel,
        Control::DifferentCountLabel, Control::MissingCountLabel, Control::DeletedCountLabel,
        Control::CurrentFolderLabel, Control::CurrentFileLabel}) {
    colour(c, text, back);
    EXPECT_EQ(back, RGB(224, 224, 224)) << ui::Design(c).name;
  }
  for (Control c :
       {Control::DoNotDeleteOption, Control::UseRecycleBox, Control::DeleteOriginalOption,
        Control::DeleteBackupOption, Control::DeleteHeading}) {
    colour(c, text, back);
    EXPECT_EQ(text, RGB(0, 0, 128)) << ui::Design(c).name;
  }
  for (Control c : {Control::ExistenceOnlyBox, Control::RemoveFoldersBox}) {
    colour(c, text, back);
    EXPECT_EQ(text, RGB(64, 0, 0)) << ui::Design(c).name;
  }
  colour(Control::DeleteOriginalLabel, text, back);
  // This label shows a root path too, but has the plain dialog background in place of the grey of
  // the value labels.
  EXPECT_EQ(back, GetSysColor(COLOR_BTNFACE));
  DeleteDC(dc);
}

TEST(Window, StartsOnTheSelectPanelWithTheNoticeBelowIt) {
  Gui g;
  EXPECT_EQ(g.ShownPanel(), Control::SelectPanel);
  EXPECT_FALSE(g.Enabled(Control::RunButton));
  EXPECT_FALSE(g.Enabled(Control::SetOptionsButton));
  EXPECT_TRUE(g.Enabled(Control::SwapButton));
  EXPECT_FALSE(g.Shown(Control::MeasureBox));
  EXPECT_TRUE(g.Shown(Control::NoticeLabel));
  EXPECT_EQ(g.Text(Control::ReadErrorCountLabel), L"0");
  EXPECT_EQ(g.Text(Control::DifferentCountLabel), L"");
  EXPECT_TRUE(g.Checked(Control::DoNotDeleteOption));
  EXPECT_FALSE(g.Checked(Control::UseRecycleBox));
  // The notice lies under every panel: the options panel covers it.
  bool notice_below = false;
  // GW_HWNDNEXT steps down the z-order among siblings, so meeting the notice on the way from the
  // options panel proves that it lies beneath.
  for (HWND h = g.H(Control::OptionsPanel); h; h = GetWindow(h, GW_HWNDNEXT))
    if (h == g.H(Control::NoticeLabel)) notice_below = true;
  EXPECT_TRUE(notice_below);
  RECT notice, options;
  GetWindowRect(g.H(Control::NoticeLabel), &notice);
  GetWindowRect(g.H(Control::OptionsPanel), &options);
  RECT both;
  // The intersection equals the notice only when the notice lies wholly within the options panel,
  // so no edge of it shows past the panel.
  EXPECT_TRUE(IntersectRect(&both, &notice, &options) && EqualRect(&both, &notice));
}

TEST(Window, CloseIsGrayedWithItsTextAndNothingButExitCloses) {
  Gui g;
  HWND w = g.window->hwnd();
  HMENU menu = GetSystemMenu(w, FALSE);
  bool found = false;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    // The Close entry must not keep the SC_CLOSE identifier, so it has to be found by its text
    // below.
    EXPECT_NE(GetMenuItemID(menu, i), static_cast<UINT>(SC_CLOSE));
    wchar_t text[256] = {};
    GetMenuStringW(menu, i, text, 256, MF_BYPOSITION);
    // The system menu's wording follows the language of Windows, not that of the program, so
    // either caption is accepted. The found flag fails the test if neither turns up.
    if (wcsstr(text, L"Close") || wcsstr(text, L"閉じる")) {
      found = true;
      EXPECT_TRUE(GetMenuState(menu, i, MF_BYPOSITION) & MF_GRAYED);
    }
  }
  EXPECT_TRUE(found);
  // Two ways to ask for closing are tried, the system command and a bare WM_CLOSE. Messages are
  // then pumped, so that a destruction merely posted would have happened before IsWindow is asked.
  SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
  SendMessageW(w, WM_CLOSE, 0, 0);
  Gui::Pump();
  EXPECT_TRUE(IsWindow(w));
  g.Click(Control::ExitButton);
  Gui::Pump();
  EXPECT_FALSE(IsWindow(w));
}

TEST(Window, TopTogglesTheTopmostStyleAndTheCaption) {
  Gui g;
  HWND w = g.window->hwnd();
  EXPECT_EQ(g.Text(Control::TopButton), L"TOP");
  g.Click(Control::TopButton);
  EXPECT_EQ(g.Text(Control::TopButton), L"noTop");
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  g.Click(Control::TopButton);
  // The caption starts as "TOP" but comes back as "Top", and from then on alternates between
  // "noTop" and "Top".
  EXPECT_EQ(g.Text(Control::TopButton), L"Top");
  EXPECT_FALSE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
  g.Click(Control::TopButton);
  EXPECT_EQ(g.Text(Control::TopButton), L"noTop");
  EXPECT_TRUE(GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST(Window, DropsSetTheRootsAndTheRunEnableRuleComparesExactly) {
  // Only identical spelling counts as the same folder: "C:\Data" and "C:\data" differ in one
  // letter's case and still enable RUN, as does a root lying inside the other.
  struct Case {
    const wchar_t* from;
    const wchar_t* to;
    bool enabled;
  } cases[] = {
      {L"C:\\Data", L"C:\\Data", false},
      {L"C:\\Data", L"C:\\data", true},
      {L"C:\\Data", L"C:\\Data\\Inner", true},
  };
  for (const auto& c : cases) {
    // A fresh window for each case, so that the first drop always meets an empty backup root and
    // RUN is still disabled after it.
    Gui g;
    g.Drop(Control::OriginalRootLabel, {c.from});
    EXPECT_FALSE(g.Enabled(Control::RunButton));
    g.Drop(Control::BackupRootLabel, {c.to});
    EXPECT_EQ(g.Enabled(Control::RunButton), c.enabled) << Utf8(c.to);
    EXPECT_EQ(g.Enabled(Control::SetOptionsButton), c.enabled) << Utf8(c.to);
  }
  Gui g;
  // Of several dropped names the first is taken, even one that looks like a file. The root label
  // shows it as dropped, while the session and the options panel's label hold it with a closing
  // backslash.
  g.Drop(Control::OriginalRootLabel, {L"C:\\x\\a.txt", L"C:\\y", L"C:\\z"});
  EXPECT_EQ(g.Text(Control::OriginalRootLabel), L"C:\\x\\a.txt");
  EXPECT_EQ(g.Text(Control::DeleteOriginalLabel), L"C:\\x\\a.txt\\");
  EXPECT_EQ(g.window->model().session().original_root, "C:\\x\\a.txt\\");
  g.Drop(Control::OriginalRootLabel, {});  // no file names: refused
  EXPECT_EQ(g.Text(Control::OriginalRootLabel), L"C:\\x\\a.txt");
  g.Drop(Control::BackupRootLabel, {L"D:\\日本語のフォルダ"});
  EXPECT_EQ(g.Text(Control::BackupRootLabel), L"D:\\日本語のフォルダ");
  EXPECT_TRUE(g.Enabled(Control::RunButton));
}

TEST(Window, FolderButtonsShowTheChosenFolderAndSwapExchangesThem) {
  Gui g;
  g.dialog.answers = {"C:\\Data\\Orig", "D:\\"};
  g.Click(Control::ChooseOriginalButton);
  g.Click(Control::ChooseBackupButton);
  EXPECT_EQ(g.Text(Control::OriginalRootLabel), L"C:\\Data\\Orig");
  EXPECT_EQ(g.Text(Control::DeleteOriginalLabel), L"C:\\Data\\Orig\\");
  EXPECT_EQ(g.Text(Control::BackupRootLabel), L"D:\\");
  ASSERT_EQ(g.dialog.calls.size(), 2u);
  // The second dialog opens at the folder just chosen with the other button.
  EXPECT_EQ(g.dialog.calls[1].preselect, "C:\\Data\\Orig");
  EXPECT_TRUE(g.Enabled(Control::RunButton));
  // Both prepared answers are used up, so this third dialog counts as cancelled. It was opened at
  // the last choice, "D:\", passed without its backslash. The root stays the same, but its label
  // now shows the closing backslash.
  g.Click(Control::ChooseOriginalButton);  // cancelled
  EXPECT_EQ(g.dialog.calls[2].preselect, "D:");
  EXPECT_EQ(g.Text(Control::OriginalRootLabel), L"C:\\Data\\Orig\\");

  g.Click(Control::SwapButton);
  EXPECT_EQ(g.Text(Control::OriginalRootLabel), L"D:\\");
  EXPECT_EQ(g.Text(Control::BackupRootLabel), L"C:\\Data\\Orig\\");
  EXPECT_EQ(g.Text(Control::DeleteOriginalLabel), L"D:\\");
  EXPECT_EQ(g.Text(Control::DeleteBackupLabel), L"C:\\Data\\Orig\\");
}

TEST(Window, OptionRulesAndTheConfirmationThroughTheRealControls) {
  Gui g;
  g.Drop(Control::OriginalRootLabel, {L"C:\\Orig"});
  g.Drop(Control::BackupRootLabel, {L"C:\\Back"});
  g.Click(Control::SetOptionsButton);
  EXPECT_EQ(g.ShownPanel(), Control::OptionsPanel);
  g.Click(Control::RemoveFoldersBox);  // refused without a delete side
  EXPECT_FALSE(g.Checked(Control::RemoveFoldersBox));
  g.Click(Control::DeleteBackupOption);
  EXPECT_TRUE(g.Checked(Control::DeleteBackupOption));
  EXPECT_FALSE(g.Checked(Control::DoNotDeleteOption));
  // Choosing a side to delete from ticks the recycle box without a click of its own.
  EXPECT_TRUE(g.Checked(Control::UseRecycleBox));
  g.Click(Control::RemoveFoldersBox);
  EXPECT_TRUE(g.Checked(Control::RemoveFoldersBox));

  // The answers are used in order: No for the first Apply, which leaves the options panel showing,
  // and Yes for the second, further down.
  g.boxes.answers = {platform::kAnswerNo, platform::kAnswerYes};
  g.Click(Control::ApplyOptionsButton);
  ASSERT_EQ(g.boxes.shown.size(), 1u);
  EXPECT_EQ(g.boxes.shown[0].prompt,
            "両方のフォルダに同一のファイルが存在した場合、\r\nC:\\Back\\\r\n"
            "の配下に存在する方のファイルを「ごみ箱」へ移動します。\r\n");
  EXPECT_EQ(g.boxes.shown[0].style, 68);
  EXPECT_EQ(g.boxes.shown[0].title, "同じ内容のファイルを削除するオプションが選択されました。");
  EXPECT_EQ(g.ShownPanel(), Control::OptionsPanel);

  // Deleting needs contents compared, so the two choices exclude each other. Existence only clears
  // the delete side and both boxes that depend on it; choosing a delete side afterwards clears
  // existence only and compares contents again.
  g.Click(Control::ExistenceOnlyBox);  // existence only: back to Do Not Delete
  EXPECT_TRUE(g.Checked(Control::ExistenceOnlyBox));
  EXPECT_TRUE(g.Checked(Control::DoNotDeleteOption));
  EXPECT_FALSE(g.Checked(Control::DeleteBackupOption));
  EXPECT_FALSE(g.Checked(Control::RemoveFoldersBox));
  EXPECT_FALSE(g.Checked(Control::UseRecycleBox));
  EXPECT_FALSE(g.window->model().session().compare_contents);
  g.Click(Control::DeleteOriginalOption);
  EXPECT_FALSE(g.Checked(Control::ExistenceOnlyBox));
  EXPECT_TRUE(g.window->model().session().compare_contents);
  // Choosing the delete side had ticked this box again, so one click clears it. The next
  // confirmation must then warn that the files cannot be restored.
  g.Click(Control::UseRecycleBox);
  EXPECT_FALSE(g.Checked(Control::UseRecycleBox));

  g.Click(Control::ApplyOptionsButton);  // answered Yes
  ASSERT_EQ(g.boxes.shown.size(), 2u);
  EXPECT_NE(g.boxes.shown[1].prompt.find("「ゴミ箱」への移動でないためファイルを元へ戻せません。"),
            std::string::npos);
  EXPECT_EQ(g.ShownPanel(), Control::SelectPanel);
}

// What the label shows must fit its box, keep both ends and, for a path
// whose last component fits, keep that component whole.
void ExpectFitted(Gui& g, Control c, const std::wstring& full, const std::wstring& tail) {
  SCOPED_TRACE(std::string(ui::Design(c).name));
  g.window->Flush();
  const std::wstring shown = g.Text(c);
  // Stops here if the label shows the whole path: then nothing was shortened and the checks below
  // would prove nothing about fitting.
  ASSERT_NE(shown, full);
  EXPECT_NE(shown.find(L"..."), std::wstring::npos) << Utf8(shown);
  EXPECT_EQ(shown.substr(0, 3), full.substr(0, 3)) << Utf8(shown);
  // Guards the subtraction in the next check, which would wrap round for a text shorter than the
  // tail and make substr throw.
  ASSERT_GE(shown.size(), tail.size());
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail) << Utf8(shown);
  HWND h = g.H(c);
  HDC dc = GetDC(h);
  // A window's DC starts with the system font, so the label's own font is selected before
  // measuring; otherwise the width would belong to other glyphs. The old font goes back before the
  // DC is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  EXPECT_LE(size.cx, g.window->model().BoxWidth(c));
}

TEST(Window, TheSevenPathLabelsShowShortPathsWholeAndLongOnesFitted) {
  Gui g;
  auto& m = g.window->model();
  g.Drop(Control::OriginalRootLabel, {L"C:\\短い"});
  g.Drop(Control::BackupRootLabel, {L"D:\\B"});
  EXPECT_EQ(g.Text(Control::OriginalRootLabel), L"C:\\短い");
  EXPECT_EQ(g.Text(Control::DeleteOriginalLabel), L"C:\\短い\\");
  EXPECT_EQ(g.Text(Control::BackupRootLabel), L"D:\\B");
  EXPECT_EQ(g.Text(Control::DeleteBackupLabel), L"D:\\B\\");
  m.ShowCurrentFolder("C:\\短い\\");
  m.ShowCurrentFile("a.txt");
  m.ShowFolderPath("C:\\短い\\sub\\");
  g.window->Flush();
  EXPECT_EQ(g.Text(Control::CurrentFolderLabel), L"C:\\短い\\");
  EXPECT_EQ(g.Text(Control::CurrentFileLabel), L"a.txt");
  EXPECT_EQ(g.Text(Control::FolderPathLabel), L"C:\\短い\\sub\\");

  const std::wstring deep =
      L"C:\\Users\\太郎\\Documents\\写真\\2024年\\家族旅行の記録\\とても長いフォルダ名\\最終";
  g.Drop(Control::OriginalRootLabel, {deep});
  // The suffix keeps the two roots different and gives each a last component of its own to look
  // for.
  g.Drop(Control::BackupRootLabel, {deep + L"の控え"});
  ExpectFitted(g, Control::OriginalRootLabel, deep, L"\\最終");
  ExpectFitted(g, Control::BackupRootLabel, deep + L"の控え", L"\\最終の控え");
  // The labels on the options panel show the root with its closing backslash, so only that last
  // character is required as the tail here.
  ExpectFitted(g, Control::DeleteOriginalLabel, deep + L"\\", L"\\");
  ExpectFitted(g, Control::DeleteBackupLabel, deep + L"の控え\\", L"\\");
  m.ShowCurrentFolder(Utf8(deep + L"\\"));
  ExpectFitted(g, Control::CurrentFolderLabel, deep + L"\\", L"\\");
  m.ShowFolderPath(Utf8(deep + L"\\さらに深い階層のフォルダ\\"));
  ExpectFitted(g, Control::FolderPathLabel, deep + L"\\さらに深い階層のフォルダ\\", L"\\");
  const std::wstring name = L"とても長い名前のファイル_IMG_20240501_101530.jpg";
  m.ShowCurrentFile(Utf8(name));
  // A file name has no folders to drop, so it is shortened within the name; its start and its
  // extension must survive.
  ExpectFitted(g, Control::CurrentFileLabel, name, L".jpg");
}

TEST(Window, TheOptionsRowShowsEveryCaptionWholeWithRoomBetween) {
  // Four captions side by side: none cut off, none running into the next
  // control or past the frame, the row starting where the designer put it.
  Gui g;
  const Control row[] = {Control::DoNotDeleteOption, Control::UseRecycleBox,
                         Control::ExistenceOnlyBox, Control::RemoveFoldersBox};
  RECT panel;
  // A client rectangle starts at 0,0, so its right edge is in the same coordinates as those
  // RectInParent gives for the controls on the panel.
  GetClientRect(g.H(Control::OptionsPanel), &panel);
  EXPECT_EQ(RectInParent(g.H(row[0])).left, g.window->PixelsX(ui::Design(row[0]).left));
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(std::string(ui::Design(row[i]).name));
    HWND h = g.H(row[i]);
    const RECT r = RectInParent(h);
    HDC dc = GetDC(h);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
    const std::wstring text = g.Text(row[i]);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(h, dc);
    // The control must hold its caption as measured in its own font, plus the width of a check
    // mark and 6 pixels of spacing.
    EXPECT_GE(r.right - r.left, size.cx + GetSystemMetrics(SM_CXMENUCHECK) + 6);
    if (i < 3) {
      // At least 3 pixels must separate a control from the next one; the last has no neighbour and
      // must end 2 pixels or more before the panel's edge.
      EXPECT_LE(r.right + 3, RectInParent(g.H(row[i + 1])).left);
    } else {
      EXPECT_LE(r.right, panel.right - 2);
    }
  }
}

}  // namespace
}  // namespace tandrel::testing
