// Fakes for the window's own ports and a fixture that builds the model over
// the in-memory file system, for the model's tests.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui_services.h"
#include "support/fakes.h"
#include "support/memory_fs.h"
#include "ui/main_window_model.h"
#include "ui/path_fitting.h"

namespace tandrel::testing {

// Each call is recorded before an answer is taken from the front of the queue, so a test can check
// the arguments even of a cancelled call. With one answer queued, a second call returns an empty
// string.
class ScriptedFolderDialog : public platform::FolderDialog {
 public:
  struct Call {
    std::string preselect;
    std::string prompt;
  };
  std::string BrowseForFolderFrom(std::string_view preselect, std::string_view prompt) override {
    calls.push_back({std::string(preselect), std::string(prompt)});
    if (answers.empty()) return {};  // cancelled
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
  std::deque<std::string> answers;
  std::vector<Call> calls;
};

class FakeWindowManager : public platform::WindowManager {
 public:
  void DisableCloseCommand() override { ++close_disabled; }
  void SetTopmost(bool t) override { topmost_calls.push_back(t); }
  double TwipsPerPixelX() const override { return tpp_x; }
  double TwipsPerPixelY() const override { return tpp_y; }
  void EndProgram() override { ++ended; }

  int close_disabled = 0;
  std::vector<bool> topmost_calls;
  // 1440 twips make an inch, so 15 per pixel stands for a 96 dpi screen.
  double tpp_x = 15, tpp_y = 15;
  int ended = 0;
};

// Remembers what the results window asked of the shell; a write goes to
// `write_through` when set (the real one), else is only remembered.
class RecordingShell : public platform::ResultsShell {
 public:
  bool ShowInFolder(std::string_view path) override {
    shown.emplace_back(path);
    return show_ok;
  }
  std::string AskSavePath(std::string_view) override { return save_path; }
  // The attempt is recorded before the outcome is decided, so `written` also holds writes that
  // failed. `write_ok` is tested first: when it is false, `write_through` is not called.
  bool WriteFile(std::string_view path, std::string_view bytes, std::string& error) override {
    written.emplace_back(std::string(path), std::string(bytes));
    if (!write_ok) {
      error = "disk full";
      return false;
    }
    return write_through ? write_through->WriteFile(path, bytes, error) : true;
  }
  std::vector<std::string> shown;
  bool show_ok = true;
  std::string save_path;
  std::vector<std::pair<std::string, std::string>> written;
  bool write_ok = true;
  // Not owned: whoever sets it keeps it alive for as long as writes may come.
  platform::ResultsShell* write_through = nullptr;
};

// Remembers what the model told its view.
class RecordingView : public ui::MainWindowView {
 public:
  explicit RecordingView(const ui::MainWindowModel& m) : m_(m) {}
  // The model is asked for its visible panel after each change. An empty answer adds nothing and
  // repeated changes under one panel add it once, while progress, folder, progress gives three
  // entries.
  void ControlChanged(ui::Control c, bool repaint_now) override {
    changes.emplace_back(c, repaint_now);
    const auto panel = m_.VisiblePanel();
    if (panel && (panels.empty() || panels.back() != *panel)) panels.push_back(*panel);
  }
  void WindowVisibilityChanged(bool visible) override { window.push_back(visible); }
  void BeforeModal() override { ++before_modal; }

  std::vector<std::pair<ui::Control, bool>> changes;
  std::vector<ui::Control> panels;  // the sequence of single visible panels
  std::vector<bool> window;
  int before_modal = 0;

 private:
  const ui::MainWindowModel& m_;
};

struct UiFixture {
  // Japanese unless a test asks for another language.
  explicit UiFixture(bool load = true, text::Language language = text::Language::Japanese)
      : texts(In(language)) {
    // Set before loading, so that changes the model reports from Load are recorded too.
    model.SetView(&view);
    if (load) model.Load();
  }

  ui::MainWindowModel& m() { return model; }
  std::string Text(ui::Control c) const { return model.Text(c); }

  // Static because the constructor calls it for the first member, before the rest of the fixture
  // exists.
  static run::EngineTexts In(text::Language language) {
    run::EngineTexts t;
    t.language = language;
    return t;
  }

  run::EngineTexts texts;
  MemoryFs fs{'\\', true};
  MemoryClipboard clipboard;
  ScriptedBoxes boxes;
  ScriptedPump pump;
  FixedClock clock;
  ui::FallbackTextFitter fitter;
  FakeWindowManager wm;
  ScriptedFolderDialog dialog;
  // Members are initialised in the order of declaration, so the model stands below the texts and
  // fakes it is built from, and the view below the model it refers to.
  ui::MainWindowModel model{ui::UiPorts{fs, clipboard, boxes, pump, clock, fitter, wm, dialog},
                            texts};
  RecordingView view{model};
};

}  // namespace tandrel::testing
