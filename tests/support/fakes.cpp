/*
 * Turns calls on the display, message box, clipboard and event pump ports into plain fields a test
 * can read back. The display writes both the latest state, such as captions and panels, and a
 * running text log that keeps the order of calls. The boxes, the clipboard and the pump are
 * steered from outside through an answer queue, a failure flag and callbacks.
 */
#include "support/fakes.h"

namespace tandrel::testing {

namespace {
const char* PanelName(ui::Panel p) {
  switch (p) {
    case ui::Panel::Select:
      return "SelectPanel";
    case ui::Panel::Progress:
      return "ProgressPanel";
    case ui::Panel::Folders:
      return "FolderPanel";
    case ui::Panel::Options:
      return "OptionsPanel";
  }
  return "?";
}
}  // namespace

void RecordingDisplay::SetPanelVisible(ui::Panel panel, bool visible) {
  panels[panel] = visible;
  log.push_back(std::string(visible ? "show " : "hide ") + PanelName(panel));
}

void RecordingDisplay::SetCaption(ui::Label label, std::string_view text, bool repaint_now) {
  captions[label] = std::string(text);
  // The label is logged by its number, and "!" marks an immediate repaint: label 3 with text "x"
  // gives "caption 3! x", or "caption 3 x" without it.
  log.push_back("caption " + std::to_string(static_cast<int>(label)) + (repaint_now ? "! " : " ") +
                std::string(text));
}

std::string RecordingDisplay::Caption(ui::Label label) const {
  auto it = captions.find(label);
  return it == captions.end() ? std::string() : it->second;
}

// The three live texts share the caption map with SetCaption but stay out of the log.
void RecordingDisplay::ShowCurrentFolder(std::string_view text) {
  captions[ui::Label::CurrentFolder] = std::string(text);
}
void RecordingDisplay::ShowCurrentFile(std::string_view text) {
  captions[ui::Label::CurrentFile] = std::string(text);
}
void RecordingDisplay::ShowFolderPath(std::string_view text) {
  captions[ui::Label::FolderPath] = std::string(text);
}

void RecordingDisplay::SetProgressMax(std::int64_t max) {
  progress_max = max;
  log.push_back("max " + std::to_string(max));
}

void RecordingDisplay::SetProgressValue(std::int64_t value) {
  progress_value = value;
  progress_values.push_back(value);
}

void RecordingDisplay::HideMainWindow() {
  window_visible = false;
  log.push_back("hide window");
}

void RecordingDisplay::ShowMainWindow() {
  window_visible = true;
  log.push_back("show window");
}

std::string RecordingDisplay::VisiblePanel() const {
  std::string found = "none";
  int n = 0;
  for (auto& [p, v] : panels)
    if (v) {
      found = PanelName(p);
      ++n;
    }
  return n > 1 ? "several" : found;
}

int ScriptedBoxes::ShowMessage(std::string_view prompt, int style,
                               const std::optional<std::string>& title) {
  shown.push_back({std::string(prompt), style, title});
  // Runs before an answer is taken, so the callback can still queue the answer for this very box.
  if (on_show) on_show(shown.back());
  if (!answers.empty()) {
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  // The low four bits of the style hold the button set, so icon and default-button bits do not
  // disturb the choice.
  if ((style & 0xF) == platform::kMbAbortRetryIgnore) return platform::kAnswerIgnore;
  if ((style & 0xF) == platform::kMbYesNo) return platform::kAnswerYes;
  return platform::kAnswerOk;
}

bool MemoryClipboard::Clear() {
  // Counted before the failure check, so failed attempts count too.
  ++clears;
  if (fail) return false;
  text.clear();
  return true;
}

bool MemoryClipboard::SetText(std::string_view t) {
  ++sets;
  if (fail) return false;
  text = std::string(t);
  return true;
}

void ScriptedPump::ProcessPendingEvents() {
  // Counted first, so the callback sees 1 on the first call.
  ++calls;
  if (on_call) on_call(calls);
}

}  // namespace tandrel::testing
