#include "ui/win32/main_window.h"

#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>
#include <uxtheme.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/system.h"
#include "platform/win32/wtf8.h"
#include "ui/win32/controls.h"

namespace tandrel::ui::win32 {

namespace {

constexpr wchar_t kWindowClass[] = L"TandrelMainWindow";
constexpr wchar_t kPanelClass[] = L"TandrelPanel";
constexpr wchar_t kPictureClass[] = L"TandrelPicture";
constexpr wchar_t kOwnerProp[] = L"TandrelWindow";
constexpr wchar_t kOldProcProp[] = L"TandrelOldProc";
constexpr int kFirstId = 1000;
constexpr UINT kAutoRunMessage = WM_APP + 1;
constexpr UINT kClickMessage = WM_APP + 2;  // wparam: the control

constexpr std::uint8_t kDirty = 1;
constexpr std::uint8_t kRepaint = 2;

COLORREF Colour(Rgb c) { return RGB(c.r, c.g, c.b); }

std::size_t Index(Control c) { return static_cast<std::size_t>(c); }

bool IdToControl(int id, Control& out) {
  if (id < kFirstId || id >= kFirstId + static_cast<int>(kControlCount)) return false;
  out = static_cast<Control>(id - kFirstId);
  return true;
}

}  // namespace

void InitialiseUiThread() {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES |
                                           ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
}

MainWindow::MainWindow(HINSTANCE instance, WindowPorts ports) : instance_(instance) {
  if (!ports.fs) own_fs_ = platform::MakeFileSystem();
  if (!ports.clock) own_clock_ = platform::MakeClock();
  LARGE_INTEGER f;
  QueryPerformanceFrequency(&f);
  qpc_frequency_ = std::max<std::int64_t>(1, f.QuadPart);
  shell_ = ports.results_shell ? ports.results_shell : &own_shell_;
  const auto& t = text::Texts(ports.language);
  own_shell_.SetFileTypes(t.save_text_files, t.save_all_files);
  run::EngineTexts texts;
  texts.language = ports.language;
  model_ = std::make_unique<MainWindowModel>(
      UiPorts{
          ports.fs ? *ports.fs : *own_fs_,
          ports.clipboard ? *ports.clipboard : own_clipboard_,
          ports.boxes ? *ports.boxes : own_boxes_,
          *this,
          ports.clock ? *ports.clock : *own_clock_,
          fitter_,
          window_manager_,
          ports.folders ? *ports.folders : own_folders_,
      },
      texts);
}

MainWindow::~MainWindow() {
  results_window_.reset();
  if (hwnd_) {
    quit_on_destroy_ = false;
    DestroyWindow(hwnd_);
  }
  if (grey_brush_) DeleteObject(grey_brush_);
}

std::int64_t MainWindow::NowMs() const {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart * 1000 / qpc_frequency_;
}

// ---------------------------------------------------------------------------
// Creation.

bool MainWindow::RegisterClasses() {
  HICON icon = LoadIconW(instance_, MAKEINTRESOURCEW(1));
  if (!icon) icon = LoadIconW(nullptr, IDI_APPLICATION);
  // The measuring surface keeps its own device context, so the fitting can
  // hold on to it.
  return RegisterWindowClass(instance_, kWindowClass, WindowProc, icon) &&
         RegisterWindowClass(instance_, kPanelClass, PanelProc, nullptr) &&
         RegisterWindowClass(instance_, kPictureClass, DefWindowProcW, nullptr, CS_OWNDC);
}

bool MainWindow::Create(int show_command) {
  if (!RegisterClasses()) return false;
  const Dpi dpi = ScreenDpi();
  dpi_x_ = dpi.x;
  dpi_y_ = dpi.y;
  fonts_.SetDpi(dpi_y_);
  grey_brush_ = CreateSolidBrush(Colour(kLightGrey));

  // Fixed single border, minimize box only, centred on the screen.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
  const int width = PixelsX(kWindowWidthTwips);
  const int height = PixelsY(kWindowHeightTwips);
  const int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
  const int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  const std::wstring caption = Wide(kWindowCaption);
  hwnd_ = CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, caption.c_str(), style, x, y, width,
                          height, nullptr, nullptr, instance_, this);
  if (!hwnd_) return false;

  own_boxes_.SetOwnerWindow(hwnd_);
  own_clipboard_.SetOwnerWindow(hwnd_);
  own_folders_.SetOwnerWindow(hwnd_);
  own_shell_.SetOwnerWindow(hwnd_);
  window_manager_.SetWindow(hwnd_);

  CreateControls();
  fitter_.Attach(GetDC(Handle(Control::MeasureBox)), Font(9, false));

  created_ = true;
  model_->SetView(this);
  model_->Load();
  for (auto& d : dirty_) d |= kDirty;
  any_dirty_ = true;
  Flush();

  ShowWindow(hwnd_, show_command);
  UpdateWindow(hwnd_);
  return true;
}

HFONT MainWindow::Font(double points, bool bold) { return fonts_.Get(points, bold); }

void MainWindow::CreateControls() {
  // The tooltip window has no owner: a window that owns one is not made
  // topmost by SetWindowPos under Wine (the owned tip is placed instead), so
  // TOP would change nothing. Being topmost itself, and placed at the top of
  // the topmost windows each time it shows, the tip still shows over the
  // window when the window is topmost. Without an owner it neither hides
  // with the window nor goes with it: the window pops it and destroys it.
  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                             WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance_, nullptr);
  if (tooltip_) {
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 480);
    // The tips in the interface font, not the system's (Japanese needs it).
    SendMessageW(tooltip_, WM_SETFONT, reinterpret_cast<WPARAM>(Font(9, false)), FALSE);
  }

  for (const auto& d : Designs()) {
    HWND parent = d.panel ? Handle(*d.panel) : hwnd_;
    const std::wstring caption = Wide(Caption(d.id, model_->texts()));
    const wchar_t* cls = L"STATIC";
    DWORD style = WS_CHILD | WS_VISIBLE;
    DWORD ex = 0;
    switch (d.kind) {
      case Kind::Panel:
        cls = kPanelClass;
        style = WS_CHILD | WS_CLIPSIBLINGS;  // shown by the model's state
        ex = WS_EX_CONTROLPARENT;
        break;
      case Kind::Label:
        // Paths are shown as they are: no '&' mnemonics. SS_NOTIFY lets the
        // label see the mouse, for its tooltip and for drops.
        style |= SS_CENTER | SS_NOPREFIX | SS_NOTIFY;
        if (d.bordered) ex |= WS_EX_STATICEDGE;
        break;
      case Kind::Button:
        cls = L"BUTTON";
        style |= WS_TABSTOP | BS_PUSHBUTTON;
        break;
      case Kind::CheckBox:
        cls = L"BUTTON";
        style |= WS_TABSTOP | BS_CHECKBOX;  // the model decides the state
        break;
      case Kind::OptionButton:
        cls = L"BUTTON";
        style |= WS_TABSTOP | BS_RADIOBUTTON;
        break;
      case Kind::ProgressBar:
        cls = PROGRESS_CLASSW;
        break;
      case Kind::Picture:
        cls = kPictureClass;
        style = WS_CHILD;  // never visible
        break;
    }
    const RECT place{PixelsX(d.left), PixelsY(d.top), PixelsX(d.left) + PixelsX(d.width),
                     PixelsY(d.top) + PixelsY(d.height)};
    HWND h = CreateControl(instance_, parent, cls, caption, style, ex,
                           kFirstId + static_cast<int>(Index(d.id)), Font(d.points, d.bold), place);
    handles_[Index(d.id)] = h;
    if (!h) continue;
    shown_text_[Index(d.id)] = caption;
    if (d.kind == Kind::Panel) SetOwner(h, this);
    if (d.kind == Kind::ProgressBar) SendMessageW(h, PBM_SETRANGE32, 0, 100);
    // Themed check boxes and option buttons ignore the text colour.
    if (d.text_colour && (d.kind == Kind::CheckBox || d.kind == Kind::OptionButton))
      SetWindowTheme(h, L"", L"");
    if (d.sized_to_text) SizeToText(d.id);
    if (d.kind == Kind::Button || d.kind == Kind::CheckBox || d.kind == Kind::OptionButton)
      WidenToCaption(d.id);

    if (const auto tooltip = Tooltip(d.id, model_->texts()); tooltip_ && !tooltip.empty()) {
      std::wstring tip = Wide(tooltip);
      TTTOOLINFOW ti{};
      ti.cbSize = TTTOOLINFOW_V2_SIZE;
      ti.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
      ti.hwnd = parent;
      ti.uId = reinterpret_cast<UINT_PTR>(h);
      ti.lpszText = tip.data();
      SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
  }

  // The root labels take files dropped from the file manager.
  for (Control c : {Control::OriginalRootLabel, Control::BackupRootLabel}) {
    HWND h = Handle(c);
    if (!h) continue;
    SetPropW(h, kOwnerProp, this);
    SetPropW(h, kOldProcProp,
             reinterpret_cast<HANDLE>(SetWindowLongPtrW(
                 h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MainWindow::DropLabelProc))));
    DragAcceptFiles(h, TRUE);
  }

  FitOptionsRow();

  // The notice lies under the panels: the options panel covers it.
  if (HWND notice = Handle(Control::NoticeLabel))
    SetWindowPos(notice, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int MainWindow::CaptionWidth(Control c) {
  // The caption's width in the control's font, with the button's edges or
  // the box's check mark.
  const auto& d = Design(c);
  const std::wstring& text = shown_text_[Index(c)];
  if (text.empty()) return 0;
  const SIZE size = TextSize(Handle(c), Font(d.points, d.bold), text);
  const int margin = d.kind == Kind::Button ? 2 * GetSystemMetrics(SM_CXEDGE) + 6
                                            : GetSystemMetrics(SM_CXMENUCHECK) + 6;
  return size.cx + margin;
}

void MainWindow::FitOptionsRow() {
  // The options panel's first row holds four captions side by side, the
  // designer's places leaving no room between them: with a font a little
  // wider than the designer's (or at a higher resolution) "Don't Compare"
  // runs into the box of "Remove Folders", and that one past the frame.
  // Where a caption would touch the next control (or the frame), the row
  // is laid out again from its first control's place to its last one's
  // right end: each control as wide as its caption, the room left shared
  // out in proportion to the designer's widths.
  const Control row[] = {Control::DoNotDeleteOption, Control::UseRecycleBox,
                         Control::ExistenceOnlyBox, Control::RemoveFoldersBox};
  constexpr int kCount = 4;
  const int gap = PixelsX(90);
  const auto& last = Design(row[kCount - 1]);
  const int right = std::max(PixelsX(last.left + last.width),
                             PixelsX(Design(Control::OptionsPanel).width) - PixelsX(60));
  int need[kCount], left[kCount], width[kCount];
  bool fits = true;
  for (int i = 0; i < kCount; ++i) {
    const auto& d = Design(row[i]);
    need[i] = CaptionWidth(row[i]);
    left[i] = PixelsX(d.left);
    width[i] = PixelsX(d.width);
  }
  for (int i = 0; i < kCount; ++i) {
    const int limit = i + 1 < kCount ? left[i + 1] - gap : right;
    if (left[i] + need[i] > limit) fits = false;
  }
  if (fits) return;
  int spare = right - left[0] - (kCount - 1) * gap;
  int designed = 0;
  for (int i = 0; i < kCount; ++i) {
    spare -= need[i];
    designed += width[i];
  }
  spare = std::max(0, spare);
  int x = left[0];
  for (int i = 0; i < kCount; ++i) {
    const auto& d = Design(row[i]);
    const int w = need[i] + MulDiv(spare, width[i], designed);
    SetWindowPos(Handle(row[i]), nullptr, x, PixelsY(d.top), w, PixelsY(d.height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    x += w + gap;
  }
}

void MainWindow::WidenToCaption(Control c) {
  // Where the font at hand is wider than the designer's, a caption would be
  // cut off: the control then grows to the right, up to its neighbour on the
  // same row or its panel's edge.
  const auto& d = Design(c);
  if (shown_text_[Index(c)].empty() || !d.panel) return;
  HWND h = Handle(c);
  const int needed = CaptionWidth(c);
  const int width = PixelsX(d.width);
  if (needed <= width) return;
  int limit = PixelsX(Design(*d.panel).width) - 3 - PixelsX(d.left);
  for (const auto& o : Designs()) {
    if (o.panel != d.panel || o.id == c || o.kind == Kind::Picture) continue;
    const bool same_row = o.top < d.top + d.height && d.top < o.top + o.height;
    if (same_row && o.left >= d.left + d.width)
      limit = std::min(limit, PixelsX(o.left) - PixelsX(d.left));
  }
  const int grown = std::min(needed, limit);
  if (grown > width)
    SetWindowPos(h, nullptr, 0, 0, grown, PixelsY(d.height),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::SizeToText(Control c) {
  HWND h = Handle(c);
  const auto& d = Design(c);
  const SIZE size = TextSize(h, Font(d.points, d.bold), shown_text_[Index(c)]);
  // One pixel to spare, so that the centred text never wraps.
  SetWindowPos(h, nullptr, 0, 0, size.cx + 1, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A label grown for a new text repaints only the strip it gained; the
  // centred text moves, so all of it is drawn again.
  InvalidateRect(h, nullptr, TRUE);
}

// ---------------------------------------------------------------------------
// Keeping the controls in step with the model.

void MainWindow::ControlChanged(Control c, bool repaint_now) {
  dirty_[Index(c)] |= kDirty | (repaint_now ? kRepaint : 0);
  any_dirty_ = true;
  if (!created_) return;
  // Outside a run every change shows at once. During a run the per-file
  // writes are gathered and shown at the next round of message handling;
  // a panel switch shows at once, with current texts.
  if (!model_->Running() || Design(c).kind == Kind::Panel) Flush();
}

void MainWindow::WindowVisibilityChanged(bool visible) {
  if (!created_) return;
  Flush();
  if (!visible && tooltip_) SendMessageW(tooltip_, TTM_POP, 0, 0);
  ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
}

void MainWindow::BeforeModal() {
  if (!created_) return;
  Flush();
  // The box takes the focus away; the window gives it back to this control
  // when it is active again, if that control can still hold it.
  if (HWND f = GetFocus(); CanHoldFocus(f)) focus_ = f;
}

void MainWindow::ShowResults() {
  if (!created_) return;
  if (!results_window_)
    results_window_ =
        std::make_unique<ResultsWindow>(instance_, *model_, *shell_, Font(9, false), dpi_y_);
  if (results_window_->Show(hwnd_)) own_shell_.SetOwnerWindow(results_window_->hwnd());
}

void MainWindow::ResultsRestarted() {
  if (results_window_) results_window_->Restarted();
}

void MainWindow::Flush() {
  if (!created_ || !any_dirty_) return;
  any_dirty_ = false;
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const std::uint8_t d = dirty_[i];
    if (!d) continue;
    dirty_[i] = 0;
    Apply(static_cast<Control>(i), (d & kRepaint) != 0);
  }
  SettleFocus();
}

// ---------------------------------------------------------------------------
// The keyboard focus. It is always on a control of the panel showing (or on
// nothing while the window is not active): a focus left on a control of a
// hidden panel sends the dialog-key handling into an endless search for a
// mnemonic at the next character key, on Windows as under Wine.

bool MainWindow::CanHoldFocus(HWND h) const {
  if (!h || !hwnd_ || h == hwnd_ || !IsChild(hwnd_, h)) return false;
  if (!(GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP)) return false;
  // The window itself may be hidden or not yet shown; what counts is the
  // control and its panel.
  for (HWND p = h; p && p != hwnd_; p = GetParent(p)) {
    const LONG style = GetWindowLongW(p, GWL_STYLE);
    if (!(style & WS_VISIBLE) || (style & WS_DISABLED)) return false;
  }
  return true;
}

HWND MainWindow::FocusTarget() const {
  const auto panel = model_->VisiblePanel();
  if (!panel) return nullptr;
  Control first = Control::ApplyOptionsButton;  // Set, on the options panel
  if (*panel == Control::SelectPanel)
    first = CanHoldFocus(Handle(Control::RunButton)) ? Control::RunButton
                                                     : Control::ChooseOriginalButton;
  else if (*panel == Control::ProgressPanel)
    first = Control::StopButton;
  else if (*panel == Control::FolderPanel)
    first = Control::FolderStopButton;
  if (CanHoldFocus(Handle(first))) return Handle(first);
  // Otherwise the panel's first control that can hold it, in tab order.
  for (const auto& d : Designs())
    if (d.panel == panel && CanHoldFocus(Handle(d.id))) return Handle(d.id);
  return nullptr;
}

void MainWindow::SettleFocus() {
  if (!hwnd_) return;
  const bool active = GetActiveWindow() == hwnd_;
  const auto panel = model_->VisiblePanel();
  if (panel && panel != focus_panel_) {
    focus_panel_ = panel;
    focus_ = FocusTarget();
    if (active && focus_) SetFocus(focus_);
    return;
  }
  if (!CanHoldFocus(focus_)) focus_ = FocusTarget();
  if (!active) return;
  HWND now = GetFocus();
  if (CanHoldFocus(now))
    focus_ = now;
  else if (focus_)
    SetFocus(focus_);
}

void MainWindow::FocusOnActivation() {
  HWND target = CanHoldFocus(focus_) ? focus_ : FocusTarget();
  if (target) SetFocus(target);
}

bool MainWindow::PreTranslateKey(const MSG& msg) {
  if (msg.message < WM_KEYFIRST || msg.message > WM_KEYLAST || !hwnd_) return false;
  if (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)) return false;
  if (!CanHoldFocus(msg.hwnd)) {
    // Aimed at a control that a panel switch or a disabling took away, or at
    // the window or a panel itself: dropped, and the focus put where it
    // belongs, for the next key.
    FocusOnActivation();
    return true;
  }
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB) {
    // The window walks its own tab order: the designer's order within the
    // panel showing, round and round, over the controls that can hold the
    // focus; of the three option buttons only the selected one, so that
    // Tab never selects another by giving it the focus.
    const bool back = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    std::vector<HWND> stops;
    std::size_t at = 0;
    for (const auto& d : Designs()) {
      HWND h = Handle(d.id);
      if (!ShownWith(d.id) || !CanHoldFocus(h)) continue;
      if (d.kind == Kind::OptionButton && !model_->Value(d.id) && h != msg.hwnd) continue;
      if (h == msg.hwnd) at = stops.size();
      stops.push_back(h);
    }
    if (!stops.empty()) SetFocus(stops[(at + (back ? stops.size() - 1 : 1)) % stops.size()]);
    return true;
  }
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
    // Enter presses the focused button (the window has no default button);
    // on the other controls it does nothing.
    Control c;
    const int id = GetDlgCtrlID(msg.hwnd);
    if (IdToControl(id, c) && Design(c).kind == Kind::Button)
      OnCommand(MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(msg.hwnd));
    return true;
  }
  return false;
}

void MainWindow::Handle(MSG& msg) {
  if (results_window_ && results_window_->PreTranslate(msg)) return;
  if (PreTranslateKey(msg)) return;
  if (!hwnd_ || !IsDialogMessageW(hwnd_, &msg)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void MainWindow::Apply(Control c, bool repaint_now) {
  HWND h = Handle(c);
  if (!h) return;
  const auto& d = Design(c);
  const auto& m = *model_;

  if (d.kind == Kind::Panel || !d.panel) {
    // Panels, and the controls outside them (the results button shows with
    // the select panel).
    const bool shown = (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0;
    if (shown != m.Visible(c)) ShowWindow(h, m.Visible(c) ? SW_SHOWNA : SW_HIDE);
    if (d.kind == Kind::Panel) return;
  }
  if (d.kind == Kind::ProgressBar) {
    std::int64_t max = std::max<std::int64_t>(0, m.ProgressMax());
    std::int64_t value = std::clamp<std::int64_t>(m.ProgressValue(), 0, max);
    while (max > INT_MAX) {  // the control counts in 32 bits
      max /= 2;
      value /= 2;
    }
    SendMessageW(h, PBM_SETRANGE32, 0, static_cast<LPARAM>(max));
    SendMessageW(h, PBM_SETPOS, static_cast<WPARAM>(value), 0);
  } else if (d.kind != Kind::Picture) {
    std::wstring text = Wide(m.Text(c));
    if (text != shown_text_[Index(c)]) {
      SetWindowTextW(h, text.c_str());
      shown_text_[Index(c)] = std::move(text);
      if (d.sized_to_text) SizeToText(c);
    }
  }
  if (d.kind == Kind::CheckBox || d.kind == Kind::OptionButton) {
    const WPARAM want = m.Value(c) ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(SendMessageW(h, BM_GETCHECK, 0, 0)) != want)
      SendMessageW(h, BM_SETCHECK, want, 0);
  }
  if ((IsWindowEnabled(h) != FALSE) != m.Enabled(c)) EnableWindow(h, m.Enabled(c));
  if (repaint_now) UpdateWindow(h);
}

// ---------------------------------------------------------------------------
// The event pump of a run.

void MainWindow::ProcessPendingEvents() {
  const bool force = on_yield && on_yield();
  const std::int64_t now = NowMs();
  if (!force && now - last_pump_ms_ < pump_interval_ms_) return;
  last_pump_ms_ = now;
  Flush();
  if (results_window_) results_window_->Refresh(false);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Handed back to the message loop once the run is over.
      quit_seen_ = true;
      quit_code_ = static_cast<int>(msg.wParam);
      break;
    }
    Handle(msg);
  }
}

int MainWindow::RunMessageLoop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) Handle(msg);
  return static_cast<int>(msg.wParam);
}

void MainWindow::AfterEvent() {
  if (model_->Running()) return;
  Flush();
  if (results_window_) results_window_->Refresh(true);
  if (quit_seen_) {
    quit_seen_ = false;
    PostQuitMessage(quit_code_);
  }
}

void MainWindow::PostAutoRun() { PostMessageW(hwnd_, kAutoRunMessage, 0, 0); }

void MainWindow::PostClick(Control c) { PostMessageW(hwnd_, kClickMessage, Index(c), 0); }

// ---------------------------------------------------------------------------
// Events.

void MainWindow::OnCommand(WPARAM wparam, LPARAM) {
  Control c;
  if (HIWORD(wparam) != BN_CLICKED || !IdToControl(LOWORD(wparam), c)) return;
  model_->Click(c);
  AfterEvent();
}

void MainWindow::OnDrop(Control c, HDROP drop) {
  std::vector<std::string> files;
  // Only the first entry counts; the others are not even read.
  if (DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) > 0) {
    const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    DragQueryFileW(drop, 0, name.data(), length + 1);
    name.resize(length);
    files.push_back(platform::win32::Wtf8FromWide(name));
  }
  DragFinish(drop);
  model_->Drop(c, files);
  AfterEvent();
}

LRESULT MainWindow::OnControlColour(HDC dc, HWND control) {
  Control c;
  if (!IdToControl(GetDlgCtrlID(control), c))
    return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
  const auto& d = Design(c);
  if (d.text_colour) SetTextColor(dc, Colour(*d.text_colour));
  if (d.back_colour) {
    SetBkColor(dc, Colour(*d.back_colour));
    return reinterpret_cast<LRESULT>(grey_brush_);
  }
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
}

void MainWindow::PaintFrame(HWND panel) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(panel, &ps);
  const auto& d = Design(Control::OptionsPanel);
  const std::wstring caption = Wide(Caption(d.id, model_->texts()));
  HGDIOBJ old = SelectObject(dc, Font(d.points, d.bold));
  SIZE size{};
  GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  RECT frame;
  GetClientRect(panel, &frame);
  frame.top += size.cy / 2;
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  const int x = PixelsX(120);
  RECT back{x - 2, 0, x + size.cx + 2, size.cy};
  SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  ExtTextOutW(dc, x, 0, ETO_OPAQUE, &back, caption.c_str(), static_cast<UINT>(caption.size()),
              nullptr);
  SelectObject(dc, old);
  EndPaint(panel, &ps);
}

LRESULT MainWindow::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      OnCommand(wparam, lparam);
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return OnControlColour(reinterpret_cast<HDC>(wparam), reinterpret_cast<HWND>(lparam));
    case WM_SYSCOMMAND:
      // The Close command is unavailable (Alt+F4 arrives here as well), and
      // the fixed window is neither maximised nor resized, whatever asks.
      switch (wparam & 0xFFF0) {
        case SC_CLOSE:
        case SC_MAXIMIZE:
        case SC_SIZE:
          return 0;
        case SC_MINIMIZE:
          // The tip has no owner to hide with.
          if (tooltip_) SendMessageW(tooltip_, TTM_POP, 0, 0);
          break;
        default:
          break;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        if (HWND f = GetFocus(); CanHoldFocus(f)) focus_ = f;
        return 0;
      }
      // Not the window itself, as by default: the control that had the
      // focus, or the panel's target.
      if (!HIWORD(wparam)) {
        FocusOnActivation();
        return 0;
      }
      break;
    case WM_SETFOCUS:
      FocusOnActivation();
      return 0;
    case WM_CLOSE:
      return 0;  // only Exit ends the program
    case kAutoRunMessage:
      model_->Click(Control::RunButton);
      AfterEvent();
      model_->Click(Control::ExitButton);
      return 0;
    case kClickMessage:
      if (wparam < kControlCount) {
        model_->Click(static_cast<Control>(wparam));
        AfterEvent();
      }
      return 0;
    case WM_DESTROY:
      created_ = false;
      if (tooltip_) {
        DestroyWindow(tooltip_);
        tooltip_ = nullptr;
      }
      if (quit_on_destroy_) PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->hwnd_ = hwnd;
    SetOwner(hwnd, self);
  }
  MainWindow* self = OwnerOf<MainWindow>(hwnd);
  if (!self) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    SetOwner<MainWindow>(hwnd, nullptr);
    self->hwnd_ = nullptr;
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return self->OnMessage(message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::PanelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_NOTIFY:
      // The controls' notifications belong to the main window.
      return SendMessageW(GetParent(hwnd), message, wparam, lparam);
    case WM_SETFOCUS:
      // A panel never holds the focus (hidden, it would send the dialog-key
      // handling into an endless loop): the window passes it on to a control.
      if (MainWindow* self = OwnerOf<MainWindow>(hwnd); self && self->hwnd_) SetFocus(self->hwnd_);
      return 0;
    case WM_PAINT:
      if (MainWindow* self = OwnerOf<MainWindow>(hwnd);
          self && GetDlgCtrlID(hwnd) == kFirstId + static_cast<int>(Index(Control::OptionsPanel))) {
        self->PaintFrame(hwnd);
        return 0;
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::DropLabelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  auto old = reinterpret_cast<WNDPROC>(GetPropW(hwnd, kOldProcProp));
  if (message == WM_DROPFILES) {
    Control c;
    auto* self = static_cast<MainWindow*>(GetPropW(hwnd, kOwnerProp));
    if (self && IdToControl(GetDlgCtrlID(hwnd), c)) {
      self->OnDrop(c, reinterpret_cast<HDROP>(wparam));
      return 0;
    }
  }
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropW(hwnd, kOwnerProp);
    RemovePropW(hwnd, kOldProcProp);
  }
  return CallWindowProcW(old, hwnd, message, wparam, lparam);
}

}  // namespace tandrel::ui::win32
