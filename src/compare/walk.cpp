/*
 * Walks a folder tree as a state machine that can stop and resume: Next runs through the states
 * until it has a step to yield, having already set the state in which the following call goes on.
 * Subfolders are queued with the lineage of the folder they were found in, and EntersLoop checks
 * each opened folder against that lineage before its entries are read. SetAncestors has to come
 * before the first Next, since it sets what the root is checked against.
 */
#include "compare/walk.h"

#include "compare/pattern.h"

namespace tandrel::compare {

TreeWalk::TreeWalk(platform::FileSystem& fs, std::string root, std::function<bool()> keep_going)
    : fs_(fs), keep_going_(std::move(keep_going)), sep_(fs.Separator()), current_(std::move(root)) {
  if (current_.empty() || current_.back() != sep_) current_ += sep_;
  root_size_ = current_.size();
}

// Built from the far end, so that the parent, first in `above`, becomes the head of the chain.
void TreeWalk::SetAncestors(const std::vector<platform::FileStamp>& above) {
  std::shared_ptr<const Lineage> up;
  for (auto it = above.rbegin(); it != above.rend(); ++it)
    up = std::make_shared<const Lineage>(Lineage{*it, up});
  current_up_ = std::move(up);
}

// Compares with the folders above only, so a folder reached through two sibling links is walked
// twice when links are followed.
bool TreeWalk::EntersLoop() {
  const std::optional<platform::FileStamp> id = search_->Identity();
  if (!id) {
    // Nothing to tell it by: it stands for no folder in the lineage.
    current_lineage_ = current_up_;
    return false;
  }
  for (const Lineage* l = current_up_.get(); l != nullptr; l = l->up.get()) {
    if (l->id.SameFile(*id)) return true;
  }
  current_lineage_ = std::make_shared<const Lineage>(Lineage{*id, current_up_});
  return false;
}

bool TreeWalk::Next(WalkStep& step) {
  // The length is given because a view made from "\0" alone would be empty, and CutAtTerminator
  // would then cut nothing.
  const std::string_view nul("\0", 1);
  for (;;) {
    switch (state_) {
      case State::Start:
        search_ = fs_.List(current_);
        state_ = State::CheckSearch;
        break;
      case State::CheckSearch:
        state_ = State::FirstEntry;
        if (!search_) {
          step = WalkStep{WalkStep::Kind::Unsearchable, current_, {}, current_};
          return true;
        }
        if (EntersLoop()) {
          // Without a search, FirstEntry finds no entry and the walk goes on to the queue.
          search_.reset();
          step = WalkStep{WalkStep::Kind::Loop, current_, {}, current_};
          return true;
        }
        break;
      case State::FirstEntry:
        have_ = search_ && search_->Next(entry_);
        state_ = State::Entries;
        break;
      case State::Entries: {
        if (have_ && keep_going_()) {
          // Set first, so that an entry skipped below still leads on to the next one. After a
          // yield the advance waits for the next call, because the step's name is a view of this
          // entry.
          state_ = State::Advance;
          if (entry_.name.find('\0') != std::string::npos)
            entry_.name = CutAtTerminator(entry_.name, nul);
          const std::string& name = entry_.name;
          if (name == "." || name == ".." || name.empty()) break;
          const bool folder = entry_.kind == platform::EntryKind::Folder ||
                              (follow_links_ && entry_.kind == platform::EntryKind::FolderLink);
          if (folder) {
            sub_ = current_;
            sub_ += name;
            sub_ += sep_;
            if (excluded_ &&
                excluded_(std::string_view(sub_).substr(root_size_, sub_.size() - root_size_ - 1),
                          true)) {
              break;
            }
            step = WalkStep{WalkStep::Kind::Folder, current_, name, sub_};
            // Copied, not moved: the step's path is a view of sub_.
            queue_.push_back(Pending{sub_, current_lineage_});
            return true;
          }
          // Anything else is checked by what it is: a file, a link (to a
          // folder too, when links are not followed), a special file.
          if (excluded_) {
            path_ = current_;
            path_ += name;
            if (excluded_(std::string_view(path_).substr(root_size_), false)) break;
          }
          step = WalkStep{WalkStep::Kind::File, current_, name, {}, entry_.kind};
          return true;
        }
        if (!queue_.empty() && keep_going_()) {
          current_ = std::move(queue_.front().path);
          current_up_ = std::move(queue_.front().up);
          queue_.pop_front();
          // Closes the old listing before List opens the next; the assignment alone would hold
          // both open for a moment.
          search_.reset();
          search_ = fs_.List(current_);
          state_ = State::CheckSearch;
          break;
        }
        search_.reset();
        state_ = State::Done;
        return false;
      }
      case State::Advance:
        have_ = search_->Next(entry_);
        state_ = State::Entries;
        break;
      case State::Done:
        return false;
    }
  }
}

}  // namespace tandrel::compare
