// The live progress line on a terminal's standard error, and what it reads:
// the engine's display calls, kept as they come.
#pragma once

#include <cstdint>
#include <string>

#include "cli/cli.h"
#include "run/display.h"
#include "run/session.h"

namespace tandrel::cli {

// What the engine shows while it runs, kept as it comes: the progress line
// reads it when it redraws. Called for every file, so nothing is formatted.
class CliDisplay : public run::Display {
 public:
  void SetPanelVisible(run::Panel panel, bool visible) override;
  void SetCaption(run::Label label, std::string_view text, bool) override;
  std::string Caption(run::Label label) const override;
  void ShowCurrentFolder(std::string_view text) override { folder.assign(text); }
  void ShowCurrentFile(std::string_view text) override {
    file.assign(text);
    ++files;
    checking = true;
    progress_max = 0;
    progress_value = 0;
  }
  void ShowFolderPath(std::string_view text) override { folder_path_label.assign(text); }
  void SetProgressMax(std::int64_t max) override { progress_max = max; }
  void SetProgressValue(std::int64_t value) override { progress_value = value; }
  void HideMainWindow() override {}
  void ShowMainWindow() override {}

  std::string original_root_label, backup_root_label, folder_status_label, folder_path_label,
      folder, file;
  std::int64_t files = 0;  // taken up by the check, the one under way included
  bool checking = false;   // the last one taken up is under way: its pass goes on
  // The files whose check is done.
  std::int64_t FilesDone() const { return files - (checking ? 1 : 0); }
  std::int64_t progress_max = 0, progress_value = 0;  // of the file being compared
  bool removing = false;
};

class ProgressLine {
 public:
  ProgressLine(CliEnv& env, const run::Session& s, const CliDisplay& d);

  // Redraws now and then; nothing when standard error is no terminal.
  void Tick();
  // Takes the line off the terminal, before anything else is written there.
  void Clear();
  void AddBytes(std::uint64_t n) { bytes_ += n; }

 private:
  void Draw(std::int64_t now);

  CliEnv& env_;
  const run::Session& s_;
  const CliDisplay& d_;
  const bool enabled_;
  const std::int64_t start_;
  bool drawn_ = false;
  std::int64_t last_ = 0;
  int shown_ = 0;  // columns of the line now on the terminal
  std::string last_line_;
  std::uint64_t bytes_ = 0;
  std::int64_t file_seen_ = -1;  // the file whose start time is in file_start_
  std::int64_t file_start_ = 0;
};

// "1.5 MB": bytes in decimal units, three figures.
std::string HumanBytes(std::uint64_t n);

}  // namespace tandrel::cli
