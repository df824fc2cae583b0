#include "compare/walk.h"

#include "compare/pattern.h"

namespace tandrel::compare {

TreeWalk::TreeWalk(platform::FileSystem& fs, std::string root, std::string_view pattern_text,
                   std::function<bool()> keep_going)
    : fs_(fs), keep_going_(std::move(keep_going)), sep_(fs.Separator()), current_(std::move(root)) {
  if (current_.empty() || current_.back() != sep_) current_ += sep_;
  SplitPatternList(pattern_text, ";", patterns_);
  for (const auto& p : patterns_) match_all_ = match_all_ || p == "*";
}

bool TreeWalk::Next(WalkStep& step) {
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
        break;
      case State::FirstEntry:
        have_ = search_ && search_->Next(entry_);
        state_ = State::Entries;
        break;
      case State::Entries: {
        if (have_ && keep_going_()) {
          state_ = State::Advance;
          if (entry_.name.find('\0') != std::string::npos)
            entry_.name = CutAtTerminator(entry_.name, nul);
          const std::string& name = entry_.name;
          step = WalkStep{WalkStep::Kind::Skipped, current_, name, {}};
          if (name == "." || name == ".." || name.empty()) return true;
          switch (entry_.kind) {
            case platform::EntryKind::Folder:
            case platform::EntryKind::FolderLink:
              sub_ = current_;
              sub_ += name;
              sub_ += sep_;
              step.path = sub_;
              if (entry_.kind == platform::EntryKind::FolderLink) {
                step.kind = WalkStep::Kind::FolderLink;
              } else {
                step.kind = WalkStep::Kind::Folder;
                queue_.push_back(sub_);
              }
              return true;
            case platform::EntryKind::File:
            case platform::EntryKind::Other:
              if (!match_all_) {
                path_ = current_;
                path_ += name;
                if (FirstMatchingPattern(path_, &patterns_) == -1) return true;
              }
              step.kind = WalkStep::Kind::File;
              return true;
          }
          return true;
        }
        if (!queue_.empty() && keep_going_()) {
          current_ = std::move(queue_.front());
          queue_.pop_front();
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
