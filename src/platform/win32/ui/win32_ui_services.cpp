/*
 * Carries out the main window's ports with GDI, the window manager, the common dialogs and the
 * shell. Texts are widened for the system calls and narrowed again on the way back. The fitter
 * needs Attach before it can measure; until then it returns zero or the text unchanged. The folder
 * browser and ShowInFolder both get their item-id lists from ItemIdListFromPath and free them
 * after use. The report is written through SystemPath, while no prefix is added to the paths given
 * to the shell.
 */
#include "platform/win32/ui/win32_ui_services.h"

#include <windows.h>
// After windows.h:
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {

bool UiLanguageJapanese() { return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_JAPANESE; }

// ---------------------------------------------------------------------------
// Text fitting.

Win32TextFitter::~Win32TextFitter() {
  // A font cannot be deleted while a device context has it selected, so the base font goes back in
  // first. The base font itself belongs to the caller and is not deleted.
  if (dc_ && base_font_) SelectObject(static_cast<HDC>(dc_), static_cast<HFONT>(base_font_));
  for (auto& [size, font] : fonts_) DeleteObject(static_cast<HFONT>(font));
}

void Win32TextFitter::Attach(void* dc, void* base_font) {
  dc_ = dc;
  base_font_ = base_font;
  if (dc_ && base_font_) SelectObject(static_cast<HDC>(dc_), static_cast<HFONT>(base_font_));
}

void Win32TextFitter::SetFontSize(double points) {
  if (!dc_ || !base_font_) return;
  // Fonts are kept by tenths of a point, so each size is made once: 8.25 gives 83, and at 96 dpi a
  // height of -MulDiv(83, 96, 720) = -11. The 720 is 72 points to the inch times ten; the minus
  // sign asks for character height, without internal leading.
  const int tenths = static_cast<int>(points * 10 + 0.5);
  auto it = fonts_.find(tenths);
  if (it == fonts_.end()) {
    LOGFONTW lf{};
    GetObjectW(static_cast<HFONT>(base_font_), sizeof lf, &lf);
    lf.lfHeight = -MulDiv(tenths, GetDeviceCaps(static_cast<HDC>(dc_), LOGPIXELSY), 720);
    lf.lfWidth = 0;
    it = fonts_.emplace(tenths, CreateFontIndirectW(&lf)).first;
  }
  SelectObject(static_cast<HDC>(dc_), static_cast<HFONT>(it->second));
}

double Win32TextFitter::TextHeight(std::string_view sample) {
  if (!dc_) return 0;
  const std::wstring w = WideFromWtf8Lossy(sample);
  SIZE size{};
  GetTextExtentPoint32W(static_cast<HDC>(dc_), w.c_str(), static_cast<int>(w.size()), &size);
  return size.cy;
}

int Win32TextFitter::TextWidth(std::string_view text) {
  if (!dc_) return 0;
  const std::wstring w = WideFromWtf8Lossy(text);
  SIZE size{};
  GetTextExtentPoint32W(static_cast<HDC>(dc_), w.c_str(), static_cast<int>(w.size()), &size);
  return size.cx;
}

// DrawTextW does the shortening and, by DT_MODIFYSTRING, writes the outcome into the buffer, which
// is then read up to its first NUL. The text is really drawn on `dc`, with the font selected there
// at the time.
std::wstring FitPathOnDc(void* dc, std::wstring_view text, int width, int height) {
  // Room for the text, the up to four characters the ellipsis may add, and
  // the terminating NUL.
  std::vector<wchar_t> buffer(text.size() + 5, L'\0');
  std::copy(text.begin(), text.end(), buffer.begin());
  RECT box{0, 0, width, height};
  // No prefix processing: a path is shown as it is, '&' included, and is
  // measured the same way.
  DrawTextW(static_cast<HDC>(dc), buffer.data(), -1, &box,
            DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_MODIFYSTRING | DT_NOPREFIX);
  return std::wstring(buffer.data());
}

std::string Win32TextFitter::FitToWidth(std::string_view text, int width, int height) {
  if (!dc_ || text.empty()) return std::string(text);
  return Wtf8FromWide(FitPathOnDc(dc_, WideFromWtf8Lossy(text), width, height));
}

// ---------------------------------------------------------------------------
// Window manager.

void Win32WindowManager::DisableCloseCommand() {
  HWND hwnd = static_cast<HWND>(hwnd_);
  // FALSE gives the window's own copy of the menu; TRUE would put the default menu back. The text
  // is read first because ModifyMenuW replaces the whole item.
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  wchar_t text[256] = {};
  GetMenuStringW(menu, SC_CLOSE, text, 256, MF_BYCOMMAND);
  // Same text, grayed, and no longer carrying the close command.
  ModifyMenuW(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED | MF_STRING, 0, text);
  DrawMenuBar(hwnd);
}

void Win32WindowManager::SetTopmost(bool topmost) {
  SetWindowPos(static_cast<HWND>(hwnd_), topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE);
}

namespace {
double TwipsPerPixel(int index) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, index);
  ReleaseDC(nullptr, screen);
  // 96 dpi gives 15 twips to a pixel, 144 dpi gives 10; 15 is also the answer when no resolution
  // can be read.
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}
}  // namespace

double Win32WindowManager::TwipsPerPixelX() const { return TwipsPerPixel(LOGPIXELSX); }
double Win32WindowManager::TwipsPerPixelY() const { return TwipsPerPixel(LOGPIXELSY); }

void Win32WindowManager::EndProgram() {
  // A handler replaces the default, so it has to see to the window itself. With neither handler
  // nor window nothing happens.
  if (on_end_)
    on_end_();
  else if (hwnd_)
    DestroyWindow(static_cast<HWND>(hwnd_));
}

// ---------------------------------------------------------------------------
// Folder dialog.

void* ItemIdListFromPath(std::wstring_view path) {
  if (path.empty()) return nullptr;
  const std::wstring p(path);
  PIDLIST_ABSOLUTE pidl = nullptr;
  if (SUCCEEDED(SHParseDisplayName(p.c_str(), nullptr, &pidl, 0, nullptr)) && pidl) return pidl;
  return ILCreateFromPathW(p.c_str());
}

namespace {

int CALLBACK BrowseDialogCallback(HWND hwnd, UINT message, LPARAM, LPARAM data) {
  // Once the dialog is up, select the folder chosen last (an item-id list).
  if (message == BFFM_INITIALIZED && data) SendMessageW(hwnd, BFFM_SETSELECTIONW, FALSE, data);
  return 0;
}

}  // namespace

std::string Win32FolderDialog::BrowseForFolderFrom(std::string_view preselect,
                                                   std::string_view prompt) {
  const std::wstring title = WideFromWtf8Lossy(prompt);
  const auto wide_preselect = WideFromWtf8(preselect);
  // The list must live until the browser returns, since the callback gets it through lParam; hence
  // it is freed only at the end.
  void* start = wide_preselect ? ItemIdListFromPath(*wide_preselect) : nullptr;

  BROWSEINFOW info{};
  info.hwndOwner = static_cast<HWND>(owner_);
  info.pidlRoot = nullptr;
  info.pszDisplayName = nullptr;
  info.lpszTitle = title.c_str();
  info.ulFlags = 0;
  info.lpfn = BrowseDialogCallback;
  info.lParam = reinterpret_cast<LPARAM>(start);
  info.iImage = 0;

  std::string result;
  if (PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info)) {
    wchar_t path[MAX_PATH] = {};
    // With no flags set, the user can choose an item that has no path, such as a virtual folder;
    // the conversion then fails and the result stays empty, as on cancel.
    if (SHGetPathFromIDListW(chosen, path)) result = Wtf8FromWide(path);
    CoTaskMemFree(chosen);
  }
  CoTaskMemFree(start);
  return result;
}

// ---------------------------------------------------------------------------
// The results window's shell.

namespace {

std::string SystemErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the text, so LocalFree has to release it. Marks such as %1 are left
  // alone, as no arguments are passed for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ')) w.pop_back();
  std::string out = Wtf8FromWide(w);
  if (out.empty()) out = "error " + std::to_string(code);
  return out;
}

}  // namespace

bool Win32ResultsShell::ShowInFolder(std::string_view path) {
  // The shell takes ordinary paths only.
  const auto wide = WideFromWtf8(path);
  if (!wide || wide->empty()) return false;
  std::wstring plain = *wide;
  // The length test keeps the backslash of a drive root such as C:\, which needs it.
  if (plain.size() > 3 && plain.back() == L'\\') plain.pop_back();  // a folder: itself selected
  auto* pidl = static_cast<PIDLIST_ABSOLUTE>(ItemIdListFromPath(plain));
  if (!pidl) return false;
  // With no items given, the one item of the list is selected in its folder.
  const HRESULT hr = SHOpenFolderAndSelectItems(pidl, 0, nullptr, 0);
  CoTaskMemFree(pidl);
  return SUCCEEDED(hr);
}

void Win32ResultsShell::SetFileTypes(std::string_view text_files, std::string_view all_files) {
  filter_ = WideFromWtf8Lossy(text_files);
  // NULs are added as single characters, because appending a literal would stop at the first one
  // in it.
  filter_ += L'\0';
  filter_ += L"*.txt";
  filter_ += L'\0';
  filter_ += WideFromWtf8Lossy(all_files);
  filter_ += L'\0';
  filter_ += L"*.*";
  filter_ += L'\0';  // the string's own terminator ends the list
}

std::string Win32ResultsShell::AskSavePath(std::string_view suggested_name) {
  std::vector<wchar_t> buffer(32768, L'\0');
  const std::wstring name = WideFromWtf8Lossy(suggested_name);
  name.copy(buffer.data(), std::min<std::size_t>(name.size(), buffer.size() - 1));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = static_cast<HWND>(owner_);
  ofn.lpstrFilter = filter_.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = buffer.data();
  ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  ofn.lpstrDefExt = L"txt";
  // Without OFN_NOCHANGEDIR the dialog could leave the process in another current directory, and
  // relative paths would then resolve differently.
  ofn.Flags =
      OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
  if (!GetSaveFileNameW(&ofn)) return {};
  return Wtf8FromWide(buffer.data());
}

bool Win32ResultsShell::WriteFile(std::string_view path, std::string_view bytes,
                                  std::string& error) {
  const auto system = SystemPath(path);
  if (!system) {
    error = "the path cannot name a file";
    return false;
  }
  HANDLE h = CreateFileW(system->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = SystemErrorText(GetLastError());
    return false;
  }
  bool ok = true;
  std::size_t at = 0;
  while (ok && at < bytes.size()) {
    // At most 1 MiB goes out at a time, which keeps the count within a DWORD: 2.5 MiB takes three
    // writes. Empty `bytes` skips the loop and leaves an empty file.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - at, 1u << 20));
    DWORD written = 0;
    ok = ::WriteFile(h, bytes.data() + at, chunk, &written, nullptr) && written == chunk;
    at += written;
  }
  if (!ok) error = SystemErrorText(GetLastError());
  // A failed close counts too, but only when the writes went well, so that an earlier error is the
  // one reported.
  if (!CloseHandle(h) && ok) {
    ok = false;
    error = SystemErrorText(GetLastError());
  }
  return ok;
}

}  // namespace tandrel::platform::win32
