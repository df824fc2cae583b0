// The results window: the findings of the last run in a virtual list view
// (the rows are asked for as they are drawn, so a million open at once), with
// a filter by kind and by a text in the path, sorting by a column, and the
// file shown in its folder, the paths copied, the report saved. Owned by the
// main window; closing it hides it, so that its size and place stay for the
// session.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui_services.h"
#include "ui/main_window_model.h"

namespace tandrel::ui::win32 {

class ResultsWindow {
 public:
  // The child controls' identifiers.
  enum Id : int {
    kList = 100,
    kKindLabel,
    kKindBox,
    kFilterLabel,
    kFilterEdit,
    kSaveButton,
    kCloseButton,
    kCountLabel,
  };

  ResultsWindow(HINSTANCE instance, MainWindowModel& model, platform::ResultsShell& shell,
                HFONT font, int dpi);
  ResultsWindow(const ResultsWindow&) = delete;
  ResultsWindow& operator=(const ResultsWindow&) = delete;
  ~ResultsWindow();

  // Creates the window the first time (owned by `owner`), then shows and
  // activates it with the list focused. False when it cannot be created.
  bool Show(HWND owner);
  void Hide();

  HWND hwnd() const { return hwnd_; }
  HWND Item(Id id) const { return hwnd_ ? GetDlgItem(hwnd_, id) : nullptr; }

  // Brings the list up to date with the findings; during a run at most a
  // few times a second, unless `now`.
  void Refresh(bool now = true);
  // The run's first pass began: the old rows are gone.
  void Restarted();

  // Handles a message of the message loop meant for this window: its keys
  // (Enter, Ctrl+C, Ctrl+A, Esc, Tab and the mnemonics). True when handled.
  bool PreTranslate(MSG& msg);

  // The records of the selected rows, top to bottom.
  std::vector<std::size_t> SelectedRecords() const;
  // Opens the folder of the focused row's file (else the first selected).
  void OpenFocusedRow();
  void CopySelected();
  void Save();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool Create(HWND owner);
  // Where each control goes in a client area of that size, by its Id less
  // kList.
  using Places = std::array<RECT, kCountLabel - kList + 1>;
  Places PlacesFor(const RECT& client) const;
  // Places the controls anew, unless the size is the one they were placed for.
  void Layout();
  void OnNotify(NMHDR* header);
  void OnCommand(int id, int code);
  void ShowSortArrow();
  void UpdateCount();
  int Px(int at96) const { return MulDiv(at96, dpi_, 96); }

  HINSTANCE instance_;
  MainWindowModel& model_;
  platform::ResultsShell& shell_;
  HFONT font_;
  int dpi_;
  HWND hwnd_ = nullptr;
  HWND focus_ = nullptr;   // given back when the window is active again
  SIZE laid_out_{-1, -1};  // the client size the controls were placed for
  std::size_t shown_rows_ = static_cast<std::size_t>(-1);
  std::uint64_t last_refresh_ms_ = 0;
  bool prepare_posted_ = false;  // the order by path is to be made ahead
  std::wstring cell_;            // the text handed to the list for one cell
};

}  // namespace tandrel::ui::win32
