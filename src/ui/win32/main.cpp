// Tandrel.exe: the main window and its message loop.
//
// The window is Japanese when the user's UI language is Japanese and English
// otherwise; /lang ja or /lang en chooses instead.
//
// A few switches exist for unattended use by the screenshot and benchmark
// scripts only:
//   --test-roots ORIGINAL BACKUP  sets the two roots as if dropped on their labels
//   --test-panel N                shows panel N (2 to 5) with sample contents
//   --test-autorun                runs, answers every box by itself (its text goes
//                                 to standard output), then exits
//   --test-click NAME             clicks the control NAME (RunButton, delete_backup,
//                                 ...) once the window is up; repeatable, in order
//   --test-results                runs, answers every box by itself, then opens the
//                                 results window and stays
#include <windows.h>
// After windows.h:
#include <commctrl.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/win32/ui/win32_ui_services.h"
#include "platform/win32/wtf8.h"
#include "ui/win32/main_window.h"

namespace {

using tandrel::ui::Control;

// Answers every box as its first button would be pressed, for unattended runs.
class AutoAnswerBoxes : public tandrel::platform::MessageBoxes {
 public:
  int ShowMessage(std::string_view prompt, int style,
                  const std::optional<std::string>& title) override {
    std::string text =
        (title ? *title : std::string("Tandrel")) + "\r\n" + std::string(prompt) + "\r\n";
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD written = 0;
    if (out && out != INVALID_HANDLE_VALUE)
      WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    switch (style & 0xF) {
      case tandrel::platform::kMbAbortRetryIgnore:
        return tandrel::platform::kAnswerIgnore;
      case tandrel::platform::kMbYesNo:
        return tandrel::platform::kAnswerYes;
      default:
        return tandrel::platform::kAnswerOk;
    }
  }
};

void ShowSample(tandrel::ui::win32::MainWindow& w, int panel) {
  auto& m = w.model();
  using tandrel::ui::Label;
  using tandrel::ui::Panel;
  if (m.session().original_root.empty())
    m.Drop(Control::OriginalRootLabel,
           {"C:\\Users\\太郎\\Documents\\写真\\2024年\\家族旅行の記録\\オリジナル"});
  if (m.session().backup_root.empty()) m.Drop(Control::BackupRootLabel, {"D:\\Backup\\写真"});
  m.SetCaption(Label::MissingCount, "3", true);
  m.SetCaption(Label::DifferentCount, "12", true);
  m.SetCaption(Label::ReadErrorCount, "0", true);
  m.SetCaption(Label::DeletedCount, "1024", true);
  m.ShowCurrentFolder("C:\\Users\\太郎\\Documents\\写真\\2024年\\家族旅行の記録\\オリジナル\\");
  m.ShowCurrentFile("とても長い名前のファイル_IMG_20240501_101530.jpg");
  m.ShowFolderPath("D:\\Backup\\写真\\2024年\\家族旅行の記録\\");
  m.SetProgressMax(100);
  m.SetProgressValue(40);
  const Panel panels[] = {Panel::Select, Panel::Progress, Panel::Folders, Panel::Options};
  for (int i = 0; i < 4; ++i) m.SetPanelVisible(panels[i], i + 2 == panel);
  w.Flush();
  // No tooltip over the picture, wherever the pointer happens to be.
  SendMessageW(w.tooltip(), TTM_ACTIVATE, FALSE, 0);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  tandrel::ui::win32::InitialiseUiThread();

  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::wstring> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  LocalFree(argv);

  std::wstring roots[2];
  int panel = 0;
  bool autorun = false;
  bool results = false;
  std::vector<Control> clicks;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--test-roots" && i + 2 < args.size()) {
      roots[0] = args[i + 1];
      roots[1] = args[i + 2];
      i += 2;
    } else if (args[i] == L"--test-panel" && i + 1 < args.size()) {
      panel = _wtoi(args[++i].c_str());
    } else if (args[i] == L"--test-autorun") {
      autorun = true;
    } else if (args[i] == L"--test-results") {
      results = true;
    } else if (args[i] == L"--test-click" && i + 1 < args.size()) {
      const std::string name = tandrel::platform::win32::Wtf8FromWide(args[++i]);
      for (const auto& d : tandrel::ui::Designs())
        if (d.name == name) clicks.push_back(d.id);
    }
  }

  std::vector<std::string> words;
  for (const auto& a : args) words.push_back(tandrel::platform::win32::Wtf8FromWide(a));

  AutoAnswerBoxes auto_boxes;
  tandrel::ui::win32::WindowPorts ports;
  ports.language =
      tandrel::ui::WindowLanguage(words, tandrel::platform::win32::UiLanguageJapanese());
  if (autorun || results) ports.boxes = &auto_boxes;
  if (panel) SetCursorPos(0, 0);
  tandrel::ui::win32::MainWindow window(instance, ports);
  if (!window.Create(show)) return 1;

  auto& m = window.model();
  // Each RUN chooses its workers from the storage of the folders it compares.
  m.engine().SetJobs(0);
  using tandrel::platform::win32::Wtf8FromWide;
  if (!roots[0].empty()) m.Drop(Control::OriginalRootLabel, {Wtf8FromWide(roots[0])});
  if (!roots[1].empty()) m.Drop(Control::BackupRootLabel, {Wtf8FromWide(roots[1])});
  if (panel >= 2 && panel <= 5) ShowSample(window, panel);
  for (Control c : clicks) window.PostClick(c);
  if (autorun) window.PostAutoRun();
  if (results) {
    m.Click(Control::RunButton);
    window.Flush();
    m.Click(Control::ResultsButton);
  }
  return window.RunMessageLoop();
}
