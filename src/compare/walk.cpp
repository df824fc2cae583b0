// The walk of the original tree: breadth first, one directory search open at a
// time, pending folders kept as paths in a queue.
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "run/engine.h"
#include "run/report.h"

namespace tandrel::run {

std::string CutAtTerminator(std::string_view text, std::string_view terminator) {
  const std::size_t pos = terminator.empty() ? std::string_view::npos : text.find(terminator);
  return std::string(pos == std::string_view::npos ? text : text.substr(0, pos));
}

void Engine::WalkOriginalTree(std::string root, std::string_view pattern_text) {
  std::string current = std::move(root);
  if (current.empty() || current.back() != sep_) current += sep_;

  std::vector<std::string> patterns;
  SplitPatternList(pattern_text, ";", patterns);
  bool match_all = false;
  for (const auto& p : patterns) match_all = match_all || p == "*";

  std::deque<std::string> queue;
  std::unique_ptr<platform::DirListing> search = p_.fs.List(current);
  platform::DirEntry entry;
  const std::string_view nul("\0", 1);
  std::string path;

  do {
    if (!queue.empty()) {
      current = std::move(queue.front());
      queue.pop_front();
      search.reset();
      search = p_.fs.List(current);
    }
    // A folder that cannot be searched is passed over, but its files went
    // unchecked: the report says so, and the run must not look clean.
    if (!search) {
      report::AppendUnchecked(s_.report_text, current);
      ++s_.skipped_count;
    }
    bool have = search && search->Next(entry);
    while (have && s_.run_flag) {
      p_.events.ProcessPendingEvents();
      if (entry.name.find('\0') != std::string::npos) entry.name = CutAtTerminator(entry.name, nul);
      const std::string& name = entry.name;
      if (name != "." && name != ".." && !name.empty()) {
        switch (entry.kind) {
          case platform::EntryKind::Folder: {
            std::string sub = current;
            sub += name;
            sub += sep_;
            p_.display.ShowFolderPath(sub);
            queue.push_back(std::move(sub));
            break;
          }
          case platform::EntryKind::FolderLink: {
            // A link to a folder leads out of the tree, or round in a loop:
            // it is not followed, and what lies behind it was not checked.
            std::string sub = current;
            sub += name;
            sub += sep_;
            report::AppendUnchecked(s_.report_text, sub);
            ++s_.skipped_count;
            break;
          }
          case platform::EntryKind::File:
          case platform::EntryKind::Other:
            if (match_all) {
              CheckFile(current, name);
            } else {
              path = current;
              path += name;
              if (FirstMatchingPattern(path, &patterns) != -1) CheckFile(current, name);
            }
            break;
        }
      }
      have = search->Next(entry);
    }
  } while (!queue.empty() && s_.run_flag);
  search.reset();
}

}  // namespace tandrel::run
