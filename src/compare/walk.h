// The walk of a folder tree: breadth first, one directory search open at a
// time, pending folders kept as paths in a queue. The walk yields one step per
// directory entry (and one per folder that cannot be searched or is not
// entered); whoever drives it decides what each step means and when to stop.
// What the walk's exclusion names is passed over: an excluded folder is not
// entered, an excluded file not yielded. Links are entries like files unless
// they are followed; then a link to a folder is walked as a folder. Either way no folder is entered
// whose identity is already that of a folder above it.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compare/filter.h"
#include "platform/file_system.h"

namespace tandrel::compare {

struct WalkStep {
  enum class Kind {
    Unsearchable,  // `path`: a folder whose entries cannot be listed
    File,          // `folder` + `name`: a file, link or special file to check
    Folder,        // `path`: a subfolder, queued to be walked
    Loop,          // `path`: a folder that is one of the folders above it, not entered
  };
  Kind kind = Kind::File;
  std::string_view folder;  // the folder being searched, ending with the separator
  std::string_view name;    // the entry's name
  std::string_view path;    // a folder's path, ending with the separator
  // For File: what the listing said the entry is (File, Link, FolderLink
  // when links are not followed, or Other).
  platform::EntryKind entry = platform::EntryKind::File;
};

class TreeWalk {
 public:
  // `keep_going` is asked before each entry and before each queued folder;
  // once it says no, the walk ends.
  TreeWalk(platform::FileSystem& fs, std::string root, std::function<bool()> keep_going);
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // The next step, valid until the next call; false when the walk is over.
  bool Next(WalkStep& step);
  // Neither yielded nor entered from now on: what `excluded` names.
  void Exclude(Exclusion excluded) { excluded_ = std::move(excluded); }
  // Links to folders are walked as folders from now on.
  void FollowLinks(bool follow) { follow_links_ = follow; }
  // The folders above the root (the identities of its parent, its parent's
  // parent...): none of them is entered either.
  void SetAncestors(const std::vector<platform::FileStamp>& above);

 private:
  enum class State { Start, CheckSearch, FirstEntry, Entries, Advance, Done };
  // A folder walked, and the folders above it.
  struct Lineage {
    platform::FileStamp id;
    mutable std::shared_ptr<const Lineage> up;
    // A chain as deep as the tree goes one folder at a time, not by
    // recursion: the walk runs on small stacks too.
    ~Lineage() {
      std::shared_ptr<const Lineage> next = std::move(up);
      while (next && next.use_count() == 1) next = std::move(next->up);
    }
  };
  struct Pending {
    std::string path;
    std::shared_ptr<const Lineage> up;  // the folder it was found in
  };
  // Whether the search just started is of a folder above it; else it
  // becomes the lineage of what it holds.
  bool EntersLoop();

  platform::FileSystem& fs_;
  std::function<bool()> keep_going_;
  char sep_;
  std::size_t root_size_;  // the root's length, with its separator
  Exclusion excluded_;
  std::deque<Pending> queue_;
  std::string current_;
  std::shared_ptr<const Lineage> current_up_, current_lineage_;
  bool follow_links_ = false;
  std::unique_ptr<platform::DirListing> search_;
  platform::DirEntry entry_;
  bool have_ = false;
  std::string sub_, path_;
  State state_ = State::Start;
};

}  // namespace tandrel::compare
