/*
 * Wraps the Win32 calls that set up windows: resolution, window classes, fonts, child controls and
 * text measurement. Fonts come from a cache that owns them, so controls and measurements only
 * borrow a handle. The resolution must be set before the first font is requested, since cached
 * fonts are not rebuilt.
 */
#include "ui/win32/controls.h"

#include "platform/win32/wtf8.h"
#include "ui/layout.h"

namespace tandrel::ui::win32 {

std::wstring Wide(std::string_view text) { return platform::win32::WideFromWtf8Lossy(text); }

Dpi ScreenDpi() {
  Dpi dpi;
  HDC screen = GetDC(nullptr);
  dpi.x = GetDeviceCaps(screen, LOGPIXELSX);
  dpi.y = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  if (dpi.x <= 0) dpi.x = 96;
  if (dpi.y <= 0) dpi.y = 96;
  return dpi;
}

bool RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HICON icon,
                         UINT style) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = style;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // A system colour used as a class brush is passed as its index plus one.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hIcon = icon;
  return RegisterClassExW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

Fonts::~Fonts() {
  for (auto& [key, font] : fonts_) DeleteObject(font);
}

HFONT Fonts::Get(double points, bool bold) {
  // Rounds to tenths of a point, then doubles to leave the low bit for bold: 9 points bold gives
  // 90 and key 181.
  const int tenths = static_cast<int>(points * 10 + 0.5);
  const int key = tenths * 2 + (bold ? 1 : 0);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  LOGFONTW lf{};
  // Negative asks for character height, not cell height; 720 is 72 points times ten, so 90 tenths
  // at 96 dpi give -12.
  lf.lfHeight = -MulDiv(tenths, dpi_y_, 720);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  const std::wstring face = Wide(kFontFace);
  // One place short, so the zeroed structure keeps its terminator.
  face.copy(lf.lfFaceName, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&lf);
  fonts_.emplace(key, font);
  return font;
}

HWND CreateControl(HINSTANCE instance, HWND parent, const wchar_t* cls, const std::wstring& text,
                   DWORD style, DWORD ex_style, int id, HFONT font, RECT place) {
  HWND h = CreateWindowExW(ex_style, cls, text.c_str(), style, place.left, place.top,
                           place.right - place.left, place.bottom - place.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  // The control does not take ownership of the font, which must outlive its use there.
  if (h) SendMessageW(h, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return h;
}

SIZE TextSize(HWND hwnd, HFONT font, const std::wstring& text) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  // The font must leave the context before its release.
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return size;
}

}  // namespace tandrel::ui::win32
