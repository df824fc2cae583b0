// The window-level state that a run reads and writes. The main window (or the
// command-line front end) owns one Session; the engine works on it by reference.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tandrel::run {

// The side a run deletes identical files on.
enum class Side : std::uint8_t { Original, Backup };

// The option controls as they stand. No delete side is "Do Not Delete"; the
// UI keeps that and the other rules true.
struct RunOptions {
  std::optional<Side> delete_side;
  bool use_recycle_bin = false;
  bool remove_folders = false;
  bool existence_only = false;
  // Not in the window: everything as with the delete options, except that
  // nothing is deleted, moved or removed; what would be is recorded.
  bool dry_run = false;
};

// What a run counted. Reset as a whole when a run starts.
struct Counters {
  std::int32_t missing = 0;
  std::int32_t different = 0;
  std::int32_t read_errors = 0;
  // Identical files deleted or moved to the recycle bin.
  std::int32_t deleted = 0;
  std::int32_t removed_folders = 0;
  // Not shown in the window: identical files whose deletion did not happen,
  // and files left unchecked (after the error box, or in a folder that could
  // not be searched). A front end that reports an outcome (an exit status)
  // needs them.
  std::int32_t delete_failed = 0;
  std::int32_t unchecked = 0;
  // Identical files a dry run would have deleted.
  std::int32_t would_delete = 0;
  // Files that a deleting run had moved aside and left so when it ended
  // halfway: given back their names, or left under the private name because
  // another file had taken theirs.
  std::int32_t restored = 0;
  std::int32_t not_restored = 0;
};

struct Session {
  std::string original_root;  // empty, or ends with the separator
  std::string backup_root;    // empty, or ends with the separator
  RunOptions options;
  bool compare_contents = true;
  bool run_flag = false;

  Counters counters;
  // A run that deletes, as asked at RUN: either root lies on a view, where a
  // dry run cannot see all that the real run will refuse.
  bool roots_on_view = false;

  std::string report_text;  // UTF-8, CR LF line ends

  std::vector<std::string> folder_list;
  std::int32_t folder_count = 0;

  // Original files handed to the per-file check during the first pass; fills
  // the count slot of the report header when the report is first published.
  std::int64_t first_pass_file_count = 0;
};

}  // namespace tandrel::run
