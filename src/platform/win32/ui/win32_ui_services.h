// Win32 implementations of the window's ports (platform/ui_services.h).
// Handles are passed as void* so that this header needs no <windows.h>.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "platform/ui_services.h"

namespace tandrel::platform::win32 {

// The user's UI language is Japanese.
bool UiLanguageJapanese();

// Fits paths by drawing them with DrawTextW and a path ellipsis on a device
// context (the hidden picture box's) and reading back the text as drawn.
class Win32TextFitter : public TextFitter {
 public:
  Win32TextFitter() = default;
  Win32TextFitter(const Win32TextFitter&) = delete;
  Win32TextFitter& operator=(const Win32TextFitter&) = delete;
  ~Win32TextFitter() override;

  // The surface (an HDC that stays valid, such as a CS_OWNDC window's) and
  // the font whose face, weight and character set the fitting uses (HFONT).
  void Attach(void* dc, void* base_font);

  void SetFontSize(double points) override;
  double TextHeight(std::string_view sample) override;
  int TextWidth(std::string_view text) override;
  std::string FitToWidth(std::string_view text, int width, int height) override;

 private:
  void* dc_ = nullptr;
  void* base_font_ = nullptr;
  std::map<int, void*> fonts_;  // by size in tenths of a point
};

// The fitting itself: `text` shortened into (0, 0, width, height) on `dc`.
std::wstring FitPathOnDc(void* dc, std::wstring_view text, int width, int height);

class Win32WindowManager : public WindowManager {
 public:
  void SetWindow(void* hwnd) { hwnd_ = hwnd; }
  // What ending the program does; by default the window is destroyed.
  void SetOnEnd(std::function<void()> on_end) { on_end_ = std::move(on_end); }

  void DisableCloseCommand() override;
  void SetTopmost(bool topmost) override;
  double TwipsPerPixelX() const override;
  double TwipsPerPixelY() const override;
  void EndProgram() override;

 private:
  void* hwnd_ = nullptr;
  std::function<void()> on_end_;
};

// The shell's folder browser (SHBrowseForFolderW), opened at a pre-selected
// folder through its callback. The thread must have initialised COM.
class Win32FolderDialog : public FolderDialog {
 public:
  void SetOwnerWindow(void* hwnd) { owner_ = hwnd; }
  std::string BrowseForFolderFrom(std::string_view preselect, std::string_view prompt) override;

 private:
  void* owner_ = nullptr;
};

// The file manager through SHOpenFolderAndSelectItems, the standard save
// dialog (GetSaveFileNameW) and a plain file write. The thread must have
// initialised COM.
class Win32ResultsShell : public ResultsShell {
 public:
  Win32ResultsShell() { SetFileTypes("Text files (*.txt)", "All files (*.*)"); }
  void SetOwnerWindow(void* hwnd) { owner_ = hwnd; }
  // The save dialog's names of its two file types (UTF-8).
  void SetFileTypes(std::string_view text_files, std::string_view all_files);
  bool ShowInFolder(std::string_view path) override;
  std::string AskSavePath(std::string_view suggested_name) override;
  bool WriteFile(std::string_view path, std::string_view bytes, std::string& error) override;

 private:
  void* owner_ = nullptr;
  std::wstring filter_;  // the names and patterns, each ended by a NUL
};

// An item-id list for a path (to be freed with CoTaskMemFree), or nullptr.
void* ItemIdListFromPath(std::wstring_view path);

}  // namespace tandrel::platform::win32
