/*
 * Shows the model's results in a virtual list inside an owned top-level window, with a kind
 * filter, a text filter, a save button and a row count. The list stores no text: it is told a row
 * count and asks back through WM_NOTIFY for the cells it needs, so the rows live in
 * model_.results(). What the user changes goes into that object first, then Refresh brings the
 * list, count and save button in line with it. Show creates the window when there is none, and
 * closing merely hides it. The message loop has to offer messages to PreTranslate before
 * dispatching them, or the keys handled there do nothing.
 */
#include "ui/win32/results_window.h"

#include <commctrl.h>

#include <algorithm>

#include "platform/win32/wtf8.h"
#include "ui/win32/controls.h"

namespace tandrel::ui::win32 {

namespace {

constexpr wchar_t kClass[] = L"TandrelResults";
constexpr UINT kDropDownHeight = 200;  // at 96 dpi, the open list of the kind box
constexpr UINT kPrepareMessage = WM_APP + 1;

// GetKeyState answers for the moment the current message was queued, so a Ctrl released since then
// still counts as held.
bool CtrlDown() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }

// Column widths at 96 dpi, and which are numbers (right-aligned).
struct ColumnLook {
  int width;
  bool number;
};
// Indexed by ResultColumn, so the order must follow that enum. A missing entry would still compile
// and give a column of width 0. The widths add up to 886, more than the 760 of the new window, so
// the list starts out scrolling sideways.
constexpr ColumnLook kColumns[kResultColumnCount] = {
    {70, false}, {56, false}, {360, false}, {100, true}, {100, true}, {200, false},
};

}  // namespace

// The font is used by the controls but not deleted here, so its owner must keep it until they are
// gone.
ResultsWindow::ResultsWindow(HINSTANCE instance, MainWindowModel& model,
                             platform::ResultsShell& shell, HFONT font, int dpi)
    : instance_(instance), model_(model), shell_(shell), font_(font), dpi_(dpi > 0 ? dpi : 96) {}

// DestroyWindow runs WindowProc once more for WM_NCDESTROY, while the members still exist. If the
// owner window went first, it took this one along and hwnd_ is already null.
ResultsWindow::~ResultsWindow() {
  if (hwnd_) DestroyWindow(hwnd_);
}

// Leaves the window hidden, so the controls are filled before Show puts anything on the screen.
bool ResultsWindow::Create(HWND owner) {
  if (!RegisterWindowClass(instance_, kClass, WindowProc,
                           LoadIconW(instance_, MAKEINTRESOURCEW(1))))
    return false;

  // Beside the main window, which is short: below it where the screen has
  // room, else above.
  RECT o{};
  GetWindowRect(owner, &o);
  const int width = Px(760), height = Px(440);
  int y = o.bottom + Px(8);
  // At 96 dpi on a screen 1080 high, an owner from 500 to 700 gives y = 708; 708 + 440 is past
  // 1080, so y becomes 500 - 440 = 60. With the owner's top at 300 the result would be -140, and
  // max holds it at 0, overlapping the owner.
  if (y + height > GetSystemMetrics(SM_CYSCREEN)) y = std::max(0, static_cast<int>(o.top) - height);
  const int x = std::max(0, static_cast<int>(o.left));
  const auto& t = model_.texts();
  const std::wstring title = Wide(t.results_title);
  // Passing `this` lets WindowProc set hwnd_ during this call, before it returns.
  // WS_EX_CONTROLPARENT lets IsDialogMessageW move the focus among the children.
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kClass, title.c_str(),
                          WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, width, height, owner,
                          nullptr, instance_, this);
  if (!hwnd_) return false;

  // Each control is made where it belongs: moved afterwards, each would be
  // drawn and measured again.
  RECT client{};
  GetClientRect(hwnd_, &client);
  const Places places = PlacesFor(client);
  laid_out_ = SIZE{client.right, client.bottom};
  // Places are indexed by id - kList, so kList must be the lowest id and the others follow it
  // without gaps.
  auto child = [this, &places](const wchar_t* cls, const std::wstring& text, DWORD style, int id,
                               DWORD ex = 0) {
    return CreateControl(instance_, hwnd_, cls, text, WS_CHILD | WS_VISIBLE | style, ex, id, font_,
                         places[static_cast<std::size_t>(id - kList)]);
  };
  // Creation order is the tab order: filters, buttons, then the list.
  child(L"STATIC", Wide(t.results_kind_label), SS_LEFT | SS_CENTERIMAGE, kKindLabel);
  HWND kinds = child(L"COMBOBOX", L"", WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, kKindBox);
  // Each entry's position is its KindFilter value, which OnCommand casts back; a sorted box would
  // break that.
  for (int k = 0; k < kKindFilterCount; ++k)
    SendMessageW(
        kinds, CB_ADDSTRING, 0,
        reinterpret_cast<LPARAM>(Wide(KindFilterText(static_cast<KindFilter>(k), t)).c_str()));
  // CB_SETCURSEL sends no CBN_SELCHANGE, so this does not set the filter again.
  SendMessageW(kinds, CB_SETCURSEL, static_cast<WPARAM>(model_.results().kind_filter()), 0);
  child(L"STATIC", Wide(t.results_filter_label), SS_LEFT | SS_CENTERIMAGE, kFilterLabel);
  child(L"EDIT", Wide(model_.results().text_filter()), WS_TABSTOP | ES_AUTOHSCROLL, kFilterEdit,
        WS_EX_CLIENTEDGE);
  child(L"BUTTON", Wide(t.results_save), WS_TABSTOP | BS_PUSHBUTTON, kSaveButton);
  child(L"BUTTON", Wide(t.results_close), WS_TABSTOP | BS_PUSHBUTTON, kCloseButton);
  child(L"STATIC", L"", SS_RIGHT | SS_CENTERIMAGE | SS_NOPREFIX, kCountLabel);
  // LVS_OWNERDATA makes the list virtual; OnNotify must supply its text. LVS_SHOWSELALWAYS keeps
  // the selection visible while the focus is in a filter.
  HWND list = child(WC_LISTVIEWW, L"", WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                    kList, WS_EX_CLIENTEDGE);
  // Not drawn nor measured for each column and the count: once, when shown.
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  // A zero mask in wParam applies the whole set of extended styles given.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
               LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER | LVS_EX_LABELTIP);
  for (int c = 0; c < kResultColumnCount; ++c) {
    std::wstring caption = Wide(ColumnText(static_cast<ResultColumn>(c), t));
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT | LVCF_SUBITEM;
    col.fmt = kColumns[c].number ? LVCFMT_RIGHT : LVCFMT_LEFT;
    col.cx = Px(kColumns[c].width);
    col.pszText = caption.data();
    col.iSubItem = c;
    SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&col));
  }
  focus_ = list;
  // A new header shows no arrow: only a column already chosen needs one.
  if (model_.results().sort_column()) ShowSortArrow();
  Refresh(true);
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
  return true;
}

// Refreshes even when the window already exists, since throttled refreshes may have left it behind
// the model. A minimised window needs SW_RESTORE, as SW_SHOW would leave it minimised.
bool ResultsWindow::Show(HWND owner) {
  if (!hwnd_ && !Create(owner)) return false;
  Refresh(true);
  ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
  SetForegroundWindow(hwnd_);
  SetActiveWindow(hwnd_);
  SetFocus(focus_ && IsWindowEnabled(focus_) ? focus_ : Item(kList));
  return true;
}

void ResultsWindow::Hide() {
  if (!hwnd_) return;
  // Noted before hiding, which takes the focus away; Show gives it back.
  if (HWND f = GetFocus(); f && IsChild(hwnd_, f)) focus_ = f;
  ShowWindow(hwnd_, SW_HIDE);
  // The owner gets the activation back.
  if (HWND owner = GetWindow(hwnd_, GW_OWNER)) SetActiveWindow(owner);
}

// Lays one row of controls from left to right with the list below, in client coordinates. At 96
// dpi a kind label 34 wide spans 8 to 42, the box 48 to 218, and the extra gap starts the filter
// label at 230. hwnd_ must exist, as the text is measured with it.
ResultsWindow::Places ResultsWindow::PlacesFor(const RECT& client) const {
  const auto& t = model_.texts();
  const int m = Px(8), gap = Px(6), h = Px(24);
  auto text_width = [this](std::string_view text) {
    return static_cast<int>(TextSize(hwnd_, font_, Wide(text)).cx) + Px(4);
  };
  Places out{};
  int x = m;
  auto place = [&](Id id, int w, int height) {
    out[static_cast<std::size_t>(id - kList)] = RECT{x, m, x + w, m + height};
    x += w + gap;
  };
  place(kKindLabel, text_width(t.results_kind_label), h);
  // The height of a drop-down box includes its open list; the closed part takes its height from
  // the font.
  place(kKindBox, Px(170), Px(kDropDownHeight));
  x += gap;
  place(kFilterLabel, text_width(t.results_filter_label), h);
  place(kFilterEdit, Px(200), h);
  x += gap;
  place(kSaveButton, std::max(Px(84), text_width(t.results_save) + Px(12)), h);
  place(kCloseButton, std::max(Px(72), text_width(t.results_close) + Px(12)), h);
  // Takes the rest of the row: client width 744 and x = 600 leave 744 - 8 - 600 = 136. It keeps at
  // least 40, even if that runs past the right edge.
  place(kCountLabel, std::max(Px(40), static_cast<int>(client.right) - m - x), h);
  // At 96 dpi top is 8 + 24 + 8 = 40, so a client of 744 by 400 puts the list at 8, 40 to 736,
  // 392. The max calls keep its size from going negative when the client is tiny.
  const int top = m + h + m;
  out[static_cast<std::size_t>(kList - kList)] =
      RECT{m, top, m + std::max(0, static_cast<int>(client.right) - 2 * m),
           top + std::max(0, static_cast<int>(client.bottom) - top - m)};
  return out;
}

void ResultsWindow::Layout() {
  RECT rc;
  GetClientRect(hwnd_, &rc);
  // The first showing tells the size the controls were made for.
  if (rc.right == laid_out_.cx && rc.bottom == laid_out_.cy) return;
  laid_out_ = SIZE{rc.right, rc.bottom};
  const Places places = PlacesFor(rc);
  for (int id = kList; id <= kCountLabel; ++id) {
    const RECT& p = places[static_cast<std::size_t>(id - kList)];
    SetWindowPos(Item(static_cast<Id>(id)), nullptr, p.left, p.top, p.right - p.left,
                 p.bottom - p.top, SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// With `now` false, calls during a run may be dropped, and a dropped call is not made up later: it
// takes another call to show the newest rows. Outside a run the throttle does not apply.
void ResultsWindow::Refresh(bool now) {
  if (!hwnd_) return;
  if (!now && model_.Running()) {
    // During a run the findings come by the thousand: the list follows a few
    // times a second.
    const std::uint64_t ms = GetTickCount64();
    // After a refresh at 1000 ms, calls at 1100 and 1249 return here and one at 1250 goes through.
    // Forced refreshes do not move this clock.
    if (ms - last_refresh_ms_ < 250) return;
    last_refresh_ms_ = ms;
  }
  auto& r = model_.results();
  // Comes before Rows() is read; its result is what gets the rows redrawn when their number stays
  // the same.
  const bool reordered = r.Update();
  HWND list = Item(kList);
  if (r.Rows() != shown_rows_) {
    // LVSICF_NOSCROLL keeps the user's scroll position while rows are added.
    SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(r.Rows()), LVSICF_NOSCROLL);
    InvalidateRect(list, nullptr, FALSE);
    shown_rows_ = r.Rows();
  } else if (reordered) {
    // As many rows as before, in another order: they are drawn again. A new
    // count would redraw the scroll bars too, which costs more under Wine
    // than the rows.
    InvalidateRect(list, nullptr, FALSE);
  }
  UpdateCount();
  // No findings are coming: the order by path is made while the user looks,
  // once the window is drawn.
  if (!model_.Running() && !prepare_posted_)
    prepare_posted_ = PostMessageW(hwnd_, kPrepareMessage, 0, 0) != FALSE;
  const bool can_save = model_.CanSaveReport();
  if ((IsWindowEnabled(Item(kSaveButton)) != FALSE) != can_save) {
    // The focus moves first, because a disabled button that still held it would swallow the
    // keyboard.
    if (!can_save && GetFocus() == Item(kSaveButton)) SetFocus(list);
    EnableWindow(Item(kSaveButton), can_save);
  }
}

void ResultsWindow::Restarted() {
  if (!hwnd_) return;
  HWND list = Item(kList);
  // What the old rows had selected means nothing now.
  SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
  // Must match the zero just sent. If 50 old rows were followed by 50 new ones, Refresh would
  // otherwise see no change and leave the list empty.
  shown_rows_ = 0;
  Refresh(true);
}

void ResultsWindow::UpdateCount() {
  auto& r = model_.results();
  const auto& t = model_.texts();
  std::wstring text = std::to_wstring(r.Rows()) + Wide(t.results_rows_tail);
  // The total is added only when filters hide something, as with 12 rows out of 50.
  if (r.Rows() != r.Size())
    text += Wide(t.results_total_lead) + std::to_wstring(r.Size()) + Wide(t.results_total_tail);
  wchar_t now[128];
  GetWindowTextW(Item(kCountLabel), now, 128);
  // Setting the same text again would repaint the label for nothing.
  if (text != now) SetWindowTextW(Item(kCountLabel), text.c_str());
}

void ResultsWindow::ShowSortArrow() {
  HWND header = reinterpret_cast<HWND>(SendMessageW(Item(kList), LVM_GETHEADER, 0, 0));
  if (!header) return;
  const auto& r = model_.results();
  // Goes through all columns, since the arrow must also leave the one that had it.
  for (int c = 0; c < kResultColumnCount; ++c) {
    HDITEMW item{};
    item.mask = HDI_FORMAT;
    SendMessageW(header, HDM_GETITEMW, c, reinterpret_cast<LPARAM>(&item));
    // Only the arrow bits change; the format is read first so that the caption's alignment and
    // text flags survive.
    item.fmt &= ~(HDF_SORTUP | HDF_SORTDOWN);
    if (r.sort_column() && static_cast<int>(*r.sort_column()) == c)
      item.fmt |= r.ascending() ? HDF_SORTUP : HDF_SORTDOWN;
    SendMessageW(header, HDM_SETITEMW, c, reinterpret_cast<LPARAM>(&item));
  }
}

// Returns record numbers, not row numbers, in the order shown. Each search starts after the row
// found last, and -1 starts at the top.
std::vector<std::size_t> ResultsWindow::SelectedRecords() const {
  std::vector<std::size_t> out;
  if (!hwnd_) return out;
  const auto& r = model_.results();
  HWND list = Item(kList);
  int i = -1;
  while ((i = static_cast<int>(
              SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(i), LVNI_SELECTED))) >= 0) {
    // The list may still hold more rows than the results do until the next Refresh.
    if (static_cast<std::size_t>(i) < r.Rows())
      out.push_back(r.Record(static_cast<std::size_t>(i)));
  }
  return out;
}

// With rows 3 to 7 selected and the focus on 5, row 5 is opened. If Ctrl and the arrows moved the
// focus to unselected row 9, the first selected row, 3, is opened. Without a selection nothing
// happens.
void ResultsWindow::OpenFocusedRow() {
  const auto& r = model_.results();
  HWND list = Item(kList);
  int row = static_cast<int>(
      SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
  if (row < 0)
    row = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  if (row < 0 || static_cast<std::size_t>(row) >= r.Rows()) return;
  model_.ShowResultInFolder(shell_, r.Record(static_cast<std::size_t>(row)));
}

void ResultsWindow::CopySelected() { model_.CopyResultPaths(SelectedRecords()); }

void ResultsWindow::Save() {
  if (model_.CanSaveReport()) model_.SaveReport(shell_);
  // Looked at after SaveReport returns, so a window hidden or destroyed meanwhile is not
  // activated.
  if (hwnd_ && IsWindowVisible(hwnd_)) SetActiveWindow(hwnd_);
}

// True means the message is finished with and must not be dispatched again.
bool ResultsWindow::PreTranslate(MSG& msg) {
  if (!hwnd_ || !IsWindowVisible(hwnd_)) return false;
  if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) return false;
  HWND list = Item(kList);
  if (msg.message == WM_KEYDOWN) {
    switch (msg.wParam) {
      case VK_RETURN:
        if (msg.hwnd == list) {
          OpenFocusedRow();
        } else if (msg.hwnd == Item(kSaveButton) || msg.hwnd == Item(kCloseButton)) {
          // BM_CLICK comes back as BN_CLICKED, so Enter takes the same path through OnCommand as
          // the mouse.
          SendMessageW(msg.hwnd, BM_CLICK, 0, 0);
        }
        return true;  // no default button: Enter elsewhere does nothing
      case VK_ESCAPE:
        if (msg.hwnd == Item(kKindBox) && SendMessageW(msg.hwnd, CB_GETDROPPEDSTATE, 0, 0))
          break;  // closes the open list first
        Hide();
        return true;
      case 'C':
        // Limited to the list, so that Ctrl+C in the filter box still copies its own text.
        if (msg.hwnd == list && CtrlDown()) {
          CopySelected();
          return true;
        }
        break;
      case 'A':
        if (msg.hwnd == list && CtrlDown()) {
          LVITEMW item{};
          item.stateMask = LVIS_SELECTED;
          item.state = LVIS_SELECTED;
          // Index -1 addresses all rows in one message.
          SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                       reinterpret_cast<LPARAM>(&item));
          return true;
        }
        break;
      default:
        break;
    }
  }
  // Setting bit 0x20 folds capitals to small letters, as K (0x4B) to k (0x6B), so Shift and Caps
  // Lock do not matter.
  if (msg.message == WM_SYSCHAR) {
    // The underlined letters: Alt+K the kind, Alt+F the text, Alt+S Save.
    switch (static_cast<wchar_t>(msg.wParam) | 0x20) {
      case L'k':
        SetFocus(Item(kKindBox));
        return true;
      case L'f':
        SetFocus(Item(kFilterEdit));
        // Selects the whole filter, so typing replaces it.
        SendMessageW(Item(kFilterEdit), EM_SETSEL, 0, -1);
        return true;
      case L's':
        if (IsWindowEnabled(Item(kSaveButton))) Save();
        return true;
      default:
        break;
    }
  }
  // Handles Tab and the other dialog keys, and itself dispatches the messages it accepts.
  return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

void ResultsWindow::OnNotify(NMHDR* header) {
  if (static_cast<int>(header->idFrom) != kList) return;
  auto& r = model_.results();
  switch (header->code) {
    case LVN_GETDISPINFOW: {
      auto* di = reinterpret_cast<NMLVDISPINFOW*>(header);
      if (!(di->item.mask & LVIF_TEXT)) return;
      const auto row = static_cast<std::size_t>(di->item.iItem);
      const int column = di->item.iSubItem;
      cell_.clear();
      // A row that a filter has just removed may still be asked for; it gets empty text.
      if (row < r.Rows() && column >= 0 && column < kResultColumnCount)
        cell_ = Wide(r.Cell(r.Record(row), static_cast<ResultColumn>(column)));
      if (di->item.pszText && di->item.cchTextMax > 0) {
        // cchTextMax counts the terminator: a buffer of 260 takes at most 259 characters and the
        // null.
        const std::size_t n =
            std::min(cell_.size(), static_cast<std::size_t>(di->item.cchTextMax - 1));
        std::copy_n(cell_.data(), n, di->item.pszText);
        di->item.pszText[n] = L'\0';
      }
      return;
    }
    case LVN_COLUMNCLICK: {
      const auto* nm = reinterpret_cast<NMLISTVIEW*>(header);
      if (nm->iSubItem < 0 || nm->iSubItem >= kResultColumnCount) return;
      // The selection stays on its rows, which now show other records: what
      // is highlighted is what Enter and Ctrl+C act on. Clearing it costs as
      // many steps as the list has rows.
      r.SortBy(static_cast<ResultColumn>(nm->iSubItem));
      Refresh(true);
      // After SortBy, because the arrow is read from the column and direction it sets.
      ShowSortArrow();
      return;
    }
    case LVN_ITEMACTIVATE:  // a double click
      OpenFocusedRow();
      return;
    default:
      return;
  }
}

void ResultsWindow::OnCommand(int id, int code) {
  auto& r = model_.results();
  switch (id) {
    case kKindBox:
      if (code == CBN_SELCHANGE) {
        const auto k = SendMessageW(Item(kKindBox), CB_GETCURSEL, 0, 0);
        // CB_GETCURSEL gives -1 when nothing is chosen; the filter then stays as it is.
        if (k >= 0 && k < kKindFilterCount) r.SetKindFilter(static_cast<KindFilter>(k));
        Refresh(true);
      }
      return;
    case kFilterEdit:
      if (code == EN_CHANGE) {
        HWND edit = Item(kFilterEdit);
        // One more than the length, for the terminator GetWindowTextW writes. For "abc" the buffer
        // is 4 long, 3 is returned, and the text is cut to 3.
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
        r.SetTextFilter(platform::win32::Wtf8FromWide(text));
        Refresh(true);
      }
      return;
    case kSaveButton:
      if (code == BN_CLICKED) Save();
      return;
    case kCloseButton:
    // IsDialogMessageW turns Escape into IDCANCEL, which has no button here to send it.
    case IDCANCEL:
      if (code == BN_CLICKED || id == IDCANCEL) Hide();
      return;
    default:
      return;
  }
}

LRESULT ResultsWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_GETMINMAXINFO: {
      auto* mm = reinterpret_cast<MINMAXINFO*>(lparam);
      mm->ptMinTrackSize.x = Px(560);
      mm->ptMinTrackSize.y = Px(200);
      return 0;
    }
    case WM_NOTIFY:
      OnNotify(reinterpret_cast<NMHDR*>(lparam));
      return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        if (HWND f = GetFocus(); f && IsChild(hwnd_, f)) focus_ = f;
      } else if (!HIWORD(wparam)) {
        SetFocus(focus_ && IsWindowEnabled(focus_) ? focus_ : Item(kList));
      }
      return 0;
    case WM_CLOSE:
      Hide();  // kept, with its size and place, for the session
      return 0;
    case kPrepareMessage:
      // Cleared first, so that later refreshes can post again. Running is asked again below,
      // because a run may have started after the message was posted.
      prepare_posted_ = false;
      UpdateWindow(hwnd_);  // drawn first: the threads would slow the drawing
      if (!model_.Running()) model_.results().PrepareSortByPath();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

LRESULT CALLBACK ResultsWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<ResultsWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    // Set here because OnMessage needs hwnd_ for messages that arrive while CreateWindowExW is
    // still running.
    self->hwnd_ = hwnd;
    SetOwner(hwnd, self);
  }
  ResultsWindow* self = OwnerOf<ResultsWindow>(hwnd);
  // Messages sent before WM_NCCREATE, such as the first WM_GETMINMAXINFO, have no object yet.
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  // The last message a window gets. Clearing both links keeps the destructor and the methods that
  // test hwnd_ from using a dead handle.
  if (message == WM_NCDESTROY) {
    SetOwner<ResultsWindow>(hwnd, nullptr);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return self->OnMessage(message, wparam, lparam);
}

}  // namespace tandrel::ui::win32
