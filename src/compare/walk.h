// The walk of a folder tree: breadth first, one directory search open at a
// time, pending folders kept as paths in a queue. The walk yields one step per
// directory entry (and one per folder that cannot be searched); whoever drives
// it decides what each step means and when to stop.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tandrel::compare {

struct WalkStep {
  enum class Kind {
    Unsearchable,  // `path`: a folder whose entries cannot be listed
    Skipped,       // ".", "..", an empty name, or a file no pattern matches
    File,          // `folder` + `name`: a file (or other non-folder) to check
    Folder,        // `path`: a subfolder, queued to be walked
    FolderLink,    // `path`: a link to a folder, not followed
  };
  Kind kind = Kind::Skipped;
  std::string_view folder;  // the folder being searched, ending with the separator
  std::string_view name;    // the entry's name
  std::string_view path;    // a folder's path, ending with the separator
};

class TreeWalk {
 public:
  // `keep_going` is asked before each entry and before each queued folder;
  // once it says no, the walk ends.
  TreeWalk(platform::FileSystem& fs, std::string root, std::string_view pattern_text,
           std::function<bool()> keep_going);
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // The next step, valid until the next call; false when the walk is over.
  bool Next(WalkStep& step);
  // After a Folder step: that folder is not walked after all.
  void DoNotEnter() {
    if (!queue_.empty()) queue_.pop_back();
  }

 private:
  enum class State { Start, CheckSearch, FirstEntry, Entries, Advance, Done };

  platform::FileSystem& fs_;
  std::function<bool()> keep_going_;
  char sep_;
  std::vector<std::string> patterns_;
  bool match_all_ = false;
  std::deque<std::string> queue_;
  std::string current_;
  std::unique_ptr<platform::DirListing> search_;
  platform::DirEntry entry_;
  bool have_ = false;
  std::string sub_, path_;
  State state_ = State::Start;
};

}  // namespace tandrel::compare
