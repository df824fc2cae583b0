// The results window with a million findings (or --findings N): the time to
// open it (beside a bare window of its size, the floor), to scroll to the
// end, to sort by path (and by size, and back again), to filter by a text,
// and the memory the findings take. Printed, never asserted. Run by
// bench/results-window under Wine.
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "ui/win32/main_window.h"

namespace {

double NowMs() {
  static LARGE_INTEGER f = [] {
    LARGE_INTEGER q;
    QueryPerformanceFrequency(&q);
    return q;
  }();
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(f.QuadPart);
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

double WorkingSetMiB() {
  PROCESS_MEMORY_COUNTERS_EX pmc{};
  pmc.cb = sizeof pmc;
  GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&pmc),
                       sizeof pmc);
  return static_cast<double>(pmc.WorkingSetSize) / (1024.0 * 1024.0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int count = 1000000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::wcscmp(argv[i], L"--findings") == 0) count = _wtoi(argv[i + 1]);

  using namespace tandrel;
  ui::win32::InitialiseUiThread();
  ui::win32::MainWindow window(GetModuleHandleW(nullptr));
  window.SetQuitOnDestroy(false);
  if (!window.Create(SW_SHOWNORMAL)) return 1;
  Pump();
  // The pointer off the windows (the main window is centred, the results go
  // below it): resting on a control of the main window while the findings
  // are made, it would pop that control's tip up in the middle of a figure.
  // Moved once the window is there: Wine moves it for a program with a
  // window only.
  SetCursorPos(0, 0);
  Pump();
  auto& m = window.model();
  m.session().original_root = "C:\\Original\\Photos\\";
  m.session().backup_root = "D:\\Backup\\Photos\\";
  ui::Results alone(m.session(), '\\', m.texts());  // the model without a window
  auto& r = m.results();
  // Findings of the mixture a large backup check gives: mostly missing
  // counterparts, some of other sizes and contents.
  char path[160];
  auto fill = [&](ui::Results& r) {
    r.Start();
    for (int i = 0; i < count; ++i) {
      if (i % 10 == 7) {
        std::snprintf(path, sizeof path, "C:\\Original\\Photos\\%04d\\%02d\\IMG_%07d.JPG",
                      2000 + i % 25, 1 + i % 12, i);
        r.SizeDiffers(path, 1000u + static_cast<unsigned>(i % 9973), path,
                      2000u + static_cast<unsigned>(i % 7919));
      } else if (i % 10 == 3) {
        std::snprintf(path, sizeof path, "C:\\Original\\Photos\\%04d\\%02d\\IMG_%07d.JPG",
                      2000 + i % 25, 1 + i % 12, i);
        r.ContentDiffers(path, path);
      } else {
        std::snprintf(path, sizeof path, "D:\\Backup\\Photos\\%04d\\%02d\\IMG_%07d.JPG",
                      2000 + i % 25, 1 + i % 12, i);
        r.Missing(path);
      }
    }
  };
  fill(alone);
  const double before_mib = WorkingSetMiB();
  const double fill_start = NowMs();
  fill(r);
  const double fill_ms = NowMs() - fill_start;
  // The model alone, before the window: each column once, both ways.
  double model_ms[ui::kResultColumnCount][2] = {};
  for (int c = 0; c < ui::kResultColumnCount; ++c) {
    for (int way = 0; way < 2; ++way) {
      const double s = NowMs();
      alone.SortBy(static_cast<ui::ResultColumn>(c), way == 0);
      alone.Update();
      model_ms[c][way] = NowMs() - s;
    }
  }
  const double findings_mib = static_cast<double>(r.MemoryBytes()) / (1024.0 * 1024.0);
  const double process_mib = WorkingSetMiB() - before_mib;

  double t = NowMs();
  m.ResultsButtonClicked();
  auto* w = window.results_window();
  if (!w) return 1;
  HWND list = w->Item(ui::win32::ResultsWindow::kList);
  UpdateWindow(w->hwnd());
  Pump();
  const double open_ms = NowMs() - t;
  const int items = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));

  t = NowMs();
  SendMessageW(list, WM_KEYDOWN, VK_END, 0);
  SendMessageW(list, WM_KEYUP, VK_END, 0);
  UpdateWindow(list);
  Pump();
  const double end_ms = NowMs() - t;
  const int focused =
      static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));

  auto sort = [&](int column) {
    NMLISTVIEW nm{};
    nm.hdr.hwndFrom = list;
    nm.hdr.idFrom = ui::win32::ResultsWindow::kList;
    nm.hdr.code = LVN_COLUMNCLICK;
    nm.iItem = -1;
    nm.iSubItem = column;
    const double s = NowMs();
    SendMessageW(w->hwnd(), WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
    UpdateWindow(list);
    Pump();
    return NowMs() - s;
  };
  const double sort_path_ms = sort(static_cast<int>(ui::ResultColumn::Path));
  const double reverse_ms = sort(static_cast<int>(ui::ResultColumn::Path));
  const double sort_size_ms = sort(static_cast<int>(ui::ResultColumn::OriginalSize));
  const double back_to_path_ms = sort(static_cast<int>(ui::ResultColumn::Path));

  t = NowMs();
  SetWindowTextW(w->Item(ui::win32::ResultsWindow::kFilterEdit), L"img_09");
  UpdateWindow(list);
  Pump();
  const double filter_ms = NowMs() - t;
  const int filtered = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));

  // The list view's own share of a new order: its rows emptied and given back.
  t = NowMs();
  SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
  SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(filtered), LVSICF_NOSCROLL);
  UpdateWindow(list);
  const double recount_ms = NowMs() - t;
  // The floor: a bare window of the results window's size and place, made,
  // shown (over it) and drawn in the same way: Wine's own share of any
  // window, which grows with the load the machine is under. The opening is
  // best read against it.
  double floor_ms = 0;
  {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"TandrelBenchFloor";
    RegisterClassExW(&wc);
    RECT place;
    GetWindowRect(w->hwnd(), &place);
    t = NowMs();
    HWND bare = CreateWindowExW(WS_EX_CONTROLPARENT, wc.lpszClassName, L"floor",
                                WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, place.left, place.top,
                                place.right - place.left, place.bottom - place.top, window.hwnd(),
                                nullptr, wc.hInstance, nullptr);
    ShowWindow(bare, SW_SHOW);
    UpdateWindow(bare);
    Pump();
    floor_ms = NowMs() - t;
    DestroyWindow(bare);
    Pump();
  }
  DWORD_PTR answer = 0;
  const bool answering =
      SendMessageTimeoutW(w->hwnd(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer) != 0;

  std::printf("findings: %d (list items %d, focused after End: %d, answering: %s)\n", count, items,
              focused, answering ? "yes" : "NO");
  std::printf("  filling the findings        %8.1f ms (the run's share: each finding as made)\n",
              fill_ms);
  std::printf("  open the window             %8.1f ms   (target <= 100)\n", open_ms);
  std::printf("  a bare window, the floor     %8.1f ms   (the opening is %.1f times it)\n",
              floor_ms, floor_ms > 0 ? open_ms / floor_ms : 0.0);
  std::printf("  scroll to the end (End)     %8.1f ms   (target <= 100)\n", end_ms);
  std::printf(
      "  sort by path, first time    %8.1f ms   (target <= 100; the order is made ahead\n"
      "                                          once the window is drawn, this waits for\n"
      "                                          the rest; made on demand: column 2 below)\n",
      sort_path_ms);
  std::printf("  same column again (reverse) %8.1f ms\n", reverse_ms);
  std::printf("  sort by original size       %8.1f ms\n", sort_size_ms);
  std::printf("  back to path                %8.1f ms\n", back_to_path_ms);
  std::printf("  text filter (%d rows)    %8.1f ms\n", filtered, filter_ms);
  std::printf("  the list's rows renewed      %8.1f ms (the list view's share of a click)\n",
              recount_ms);
  for (int c = 0; c < ui::kResultColumnCount; ++c)
    std::printf("  model alone: sort by column %d  %8.1f ms, turned round %8.1f ms\n", c,
                model_ms[c][0], model_ms[c][1]);
  std::printf(
      "  memory of the findings      %8.1f MiB (%.1f bytes a finding; the working set grew %.1f "
      "MiB)\n",
      findings_mib, findings_mib * 1024 * 1024 / (count ? count : 1), process_mib);
  std::fflush(stdout);
  return 0;
}
