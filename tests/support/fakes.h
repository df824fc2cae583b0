// Fakes for the ports other than the file system: they record what the engine
// did and answer what a test scripted.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"
#include "ui/run_presenter.h"

namespace tandrel::testing {

class RecordingDisplay : public ui::RunDisplay {
 public:
  void SetPanelVisible(ui::Panel panel, bool visible) override;
  void SetCaption(ui::Label label, std::string_view text, bool repaint_now) override;
  std::string Caption(ui::Label label) const override;
  void ShowCurrentFolder(std::string_view text) override;
  void ShowCurrentFile(std::string_view text) override;
  void ShowFolderPath(std::string_view text) override;
  void SetProgressMax(std::int64_t max) override;
  void SetProgressValue(std::int64_t value) override;
  void HideMainWindow() override;
  void ShowMainWindow() override;

  // The one visible panel, or "none"/"several".
  std::string VisiblePanel() const;

  std::map<ui::Panel, bool> panels{{ui::Panel::Select, true},
                                   {ui::Panel::Progress, false},
                                   {ui::Panel::Folders, false},
                                   {ui::Panel::Options, false}};
  std::map<ui::Label, std::string> captions;
  std::int64_t progress_max = 100;
  std::int64_t progress_value = 0;
  std::vector<std::int64_t> progress_values;  // every value set, in order
  std::vector<std::string> log;               // every write, in order
  bool window_visible = true;
};

class ScriptedBoxes : public platform::MessageBoxes {
 public:
  struct Shown {
    std::string prompt;
    int style;
    std::optional<std::string> title;
  };
  int ShowMessage(std::string_view prompt, int style,
                  const std::optional<std::string>& title) override;

  std::deque<int> answers;  // taken in order; kAnswerOk / Ignore when empty
  std::vector<Shown> shown;
  std::function<void(const Shown&)> on_show;
};

class MemoryClipboard : public platform::Clipboard {
 public:
  bool Clear() override;
  bool SetText(std::string_view text) override;

  std::string text;
  int clears = 0;
  int sets = 0;
  bool fail = false;
};

class ScriptedPump : public platform::EventPump {
 public:
  void ProcessPendingEvents() override;
  std::int64_t calls = 0;
  std::function<void(std::int64_t call)> on_call;  // runs inside the k-th call
};

class FixedClock : public platform::Clock {
 public:
  std::string DateText() override { return "2024/05/01 "; }
  std::string TimeText() override { return "10:15:30"; }
};

}  // namespace tandrel::testing
