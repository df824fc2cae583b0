/*
 * Gathers a tree's folders into a flat list, orders it, and removes from its end whatever the file
 * system lets go. The three functions share nothing but that list, whose slot 0 is the root and is
 * never a candidate for removal. Because a parent stands before its children, walking backwards
 * lets a folder emptied by its children's removal go in the same pass.
 */
#include "compare/folders.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/pattern.h"
#include "text/text.h"

namespace tandrel::compare {

// A Shell sort in place: with 6 entries the gap starts at 4 (13 would exceed the last index, 5),
// then 4 / 3 gives 1, a plain insertion sort that finishes the order.
void SortFolderList(std::vector<std::string>& list, platform::EventPump* events) {
  if (list.size() < 2) return;
  const std::size_t hi = list.size() - 1;
  std::size_t h = 1;
  while (h * 3 + 1 <= hi) h = h * 3 + 1;
  for (;; h /= 3) {
    for (std::size_t i = h; i <= hi; ++i) {
      std::string v = std::move(list[i]);
      std::size_t j = i;
      while (text::Utf16Less(v, list[j - h])) {
        list[j] = std::move(list[j - h]);
        j -= h;
        if (events) events->ProcessPendingEvents();
        // The indices are unsigned, so this must stop the loop before `j - h` wraps around.
        if (j < h) break;
      }
      list[j] = std::move(v);
    }
    if (h == 1) break;
  }
}

void CollectFolders(platform::FileSystem& fs, const std::string& root, const Pacing& pacing,
                    std::vector<std::string>& list, std::int32_t& count, const Exclusion& excluded,
                    const std::vector<platform::FileStamp>& not_entered) {
  const char sep = fs.Separator();
  list.assign(1, std::string());
  count = 0;
  if (!fs.Lookup(root)) return;
  list[0] = root;
  count = 1;

  // Depth-first pre-order without recursion and with one search open at a
  // time: each folder's subfolder names are read in full, then visited in
  // turn. Links to folders are not listed, so nothing outside the root's own
  // tree is ever reached.
  std::string prefix = root;
  if (prefix.empty() || prefix.back() != sep) prefix += sep;
  const std::string_view nul("\0", 1);
  std::string relative;
  // A search that could not be opened gives no names, so its folder is still listed, just without
  // subfolders.
  auto read_subfolders = [&](const std::string& folder,
                             std::unique_ptr<platform::DirListing> search) {
    std::vector<std::string> names;
    if (!search) return names;
    platform::DirEntry e;
    while (pacing.keep_going() && search->Next(e)) {
      pacing.yield();
      if (e.kind != platform::EntryKind::Folder) continue;
      if (e.name.find('\0') != std::string::npos) e.name = CutAtTerminator(e.name, nul);
      const std::string_view name(e.name);
      if (name == "." || name == ".." || name.empty()) continue;
      if (excluded) {
        // Every folder passed in starts with `prefix`: below "/a/", the folder "/a/b/" and the
        // name "c" give "b/c".
        relative.assign(folder, prefix.size());
        relative += name;
        if (excluded(relative, true)) continue;
      }
      names.emplace_back(name);
    }
    return names;
  };

  struct Level {
    std::string path;  // the folder's entry, without a trailing separator
    std::vector<std::string> names;
    std::size_t next = 0;
    std::optional<platform::FileStamp> id;  // of the folder, as listed
  };
  std::vector<Level> stack;
  // Whether the folder being listed is one that must not be entered.
  const auto known = [&](const std::optional<platform::FileStamp>& id) {
    // Without an identity nothing can be matched, so the folder is entered. The stack holds just
    // the chain of folders above the one being looked at.
    if (!id) return false;
    for (const Level& l : stack)
      if (l.id && l.id->SameFile(*id)) return true;
    for (const platform::FileStamp& f : not_entered)
      if (f.SameFile(*id)) return true;
    return false;
  };
  {
    auto search = fs.List(prefix);
    // The identity has to be read before the search is moved away on the next line.
    auto id = search ? search->Identity() : std::nullopt;
    stack.push_back({std::string(), read_subfolders(prefix, std::move(search)), 0, id});
  }
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.names.size()) {
      stack.pop_back();
      continue;
    }
    std::string entry = stack.size() == 1 ? prefix : top.path + sep;
    entry += top.names[top.next++];
    std::vector<std::string> below;
    std::optional<platform::FileStamp> id;
    // After a stop, names already read are still listed, but no further folder is opened.
    if (pacing.keep_going()) {
      auto search = fs.List(entry + sep);
      id = search ? search->Identity() : std::nullopt;
      if (known(id)) continue;
      below = read_subfolders(entry + sep, std::move(search));
    }
    list.push_back(entry);
    ++count;
    // This may reallocate the stack, so `top` must not be used after it.
    stack.push_back({std::move(entry), std::move(below), 0, id});
  }
}

std::int32_t RemoveListedFolders(platform::FileSystem& fs, const std::vector<std::string>& list,
                                 const Pacing& pacing,
                                 const std::function<void(std::string_view)>& before_removing,
                                 const std::function<void(std::string_view)>& removed_one) {
  std::int32_t removed = 0;
  const char sep = fs.Separator();
  // Three entries are tried as 2, then 1; an empty list ends at once.
  for (std::size_t i = list.size(); i-- > 1;) {
    pacing.yield();
    if (!pacing.keep_going()) break;
    const std::string path = list[i] + sep;
    before_removing(path);
    if (fs.RemoveEmptyFolderBelow(list[0], path)) {
      ++removed;
      if (removed_one) removed_one(path);
    }
  }
  return removed;
}

}  // namespace tandrel::compare
