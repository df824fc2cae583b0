// The live progress line on a terminal's standard error, and what it reads:
// the run's progress as the observer hears it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/cli.h"
#include "run/session.h"
#include "text/catalogue.h"

namespace tandrel::cli {

// What the run has told of its progress, kept as it comes: the progress line
// reads it when it redraws. Written for every file, so nothing is formatted.
struct ProgressState {
  // A file's check begins.
  void Checking(std::string_view in_folder, std::string_view name) {
    folder.assign(in_folder);
    file.assign(name);
    ++files;
    checking = true;
    progress_max = 0;
    progress_value = 0;
  }

  std::string folder, file;  // of the file being checked
  // The folder the walk entered last, or the one being removed.
  std::string folder_path;
  std::string folder_status;  // what the folder removal is doing
  std::int64_t files = 0;     // taken up by the check, the one under way included
  bool checking = false;      // the last one taken up is under way: its pass goes on
  // The files whose check is done.
  std::int64_t FilesDone() const { return files - (checking ? 1 : 0); }
  std::int64_t progress_max = 0, progress_value = 0;  // of the file being compared
  bool removing = false;                              // the empty folders are being removed
};

class ProgressLine {
 public:
  ProgressLine(CliEnv& env, const run::Session& s, const ProgressState& d,
               const text::Catalogue& t);

  // Redraws now and then; nothing when standard error is no terminal.
  void Tick();
  // Takes the line off the terminal, before anything else is written there.
  void Clear();
  void AddBytes(std::uint64_t n) { bytes_ += n; }

 private:
  void Draw(std::int64_t now);

  CliEnv& env_;
  const run::Session& s_;
  const ProgressState& d_;
  const text::Catalogue& t_;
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
