// What the main window and the results window do alike to set themselves
// up: the texts made wide, the screen's resolution, the window classes, the
// interface fonts, the child controls made in a font, and the measure of a
// caption.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <string_view>

namespace tandrel::ui::win32 {

// UTF-8 (WTF-8) as the wide APIs take it; a byte that is not part of a
// character becomes U+FFFD.
std::wstring Wide(std::string_view text);

// The screen's resolution, 96 where it cannot be told.
struct Dpi {
  int x = 96;
  int y = 96;
};
Dpi ScreenDpi();

// A window class with the arrow cursor and the dialog colour behind it; true
// when it is registered, now or before.
bool RegisterWindowClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc, HICON icon,
                         UINT style = 0);

// The interface's fonts, each size and weight made once at the resolution
// given, and deleted with this.
class Fonts {
 public:
  Fonts() = default;
  Fonts(const Fonts&) = delete;
  Fonts& operator=(const Fonts&) = delete;
  ~Fonts();
  // Before the first font.
  void SetDpi(int dpi_y) { dpi_y_ = dpi_y; }
  HFONT Get(double points, bool bold);

 private:
  int dpi_y_ = 96;
  std::map<int, HFONT> fonts_;  // by tenths of a point, bold in the sign
};

// A child control, `id` its identifier, in `font`. Null when it cannot be
// made.
HWND CreateControl(HINSTANCE instance, HWND parent, const wchar_t* cls, const std::wstring& text,
                   DWORD style, DWORD ex_style, int id, HFONT font, RECT place);

// The size of `text` in `font`, measured on the device context of `hwnd`.
SIZE TextSize(HWND hwnd, HFONT font, const std::wstring& text);

// The object a window's procedure hands its messages to, kept in the
// window's user data.
template <typename Owner>
Owner* OwnerOf(HWND hwnd) {
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}
template <typename Owner>
void SetOwner(HWND hwnd, Owner* owner) {
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
}

}  // namespace tandrel::ui::win32
