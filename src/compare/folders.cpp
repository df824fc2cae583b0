// Removal of the folders left empty under one root: list every folder, sort
// the list so that each folder comes before everything inside it, then try
// them from the end. Only the file system's own rule decides what is empty.
#include <string>
#include <string_view>
#include <vector>

#include "run/engine.h"
#include "text/text.h"

namespace tandrel::run {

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
        if (j < h) break;
      }
      list[j] = std::move(v);
    }
    if (h == 1) break;
  }
}

void Engine::RemoveEmptyFolders(const std::string& root) {
  p_.display.SetCaption(Label::FolderStatus, "フォルダのリストを取得中です。", false);
  p_.display.SetPanelVisible(Panel::Options, false);
  p_.display.SetPanelVisible(Panel::Select, false);
  p_.display.SetPanelVisible(Panel::Progress, false);
  p_.display.SetPanelVisible(Panel::Folders, true);
  CollectFolders(root);
  SortFolderList(s_.folder_list, &p_.events);
  RemoveListedFolders();
  p_.display.SetCaption(Label::FolderStatus, "比較元のファイル名を取得中です", false);
  p_.display.SetPanelVisible(Panel::Options, false);
  p_.display.SetPanelVisible(Panel::Select, false);
  p_.display.SetPanelVisible(Panel::Folders, false);
  p_.display.SetPanelVisible(Panel::Progress, true);
}

void Engine::CollectFolders(const std::string& root) {
  s_.folder_list.assign(1, std::string());
  s_.folder_count = 0;
  if (!p_.fs.Lookup(root)) return;
  s_.folder_list[0] = root;
  s_.folder_count = 1;

  // Depth-first pre-order without recursion and with one search open at a
  // time: each folder's subfolder names are read in full, then visited in
  // turn. Links to folders are not listed, so nothing outside the root's own
  // tree is ever reached.
  const std::string_view nul("\0", 1);
  auto read_subfolders = [&](const std::string& folder) {
    std::vector<std::string> names;
    auto search = p_.fs.List(folder);
    if (!search) return names;
    platform::DirEntry e;
    while (s_.run_flag && search->Next(e)) {
      p_.events.ProcessPendingEvents();
      if (e.kind != platform::EntryKind::Folder) continue;
      if (e.name.find('\0') != std::string::npos) e.name = CutAtTerminator(e.name, nul);
      const std::string_view name(e.name);
      if (name != "." && name != ".." && !name.empty()) names.emplace_back(name);
    }
    return names;
  };

  struct Level {
    std::string path;  // the folder's entry, without a trailing separator
    std::vector<std::string> names;
    std::size_t next = 0;
  };
  std::string prefix = root;
  if (prefix.empty() || prefix.back() != sep_) prefix += sep_;
  std::vector<Level> stack;
  stack.push_back({std::string(), read_subfolders(prefix), 0});
  while (!stack.empty()) {
    Level& top = stack.back();
    if (top.next == top.names.size()) {
      stack.pop_back();
      continue;
    }
    std::string entry = stack.size() == 1 ? prefix : top.path + sep_;
    entry += top.names[top.next++];
    s_.folder_list.push_back(entry);
    ++s_.folder_count;
    std::vector<std::string> below;
    if (s_.run_flag) below = read_subfolders(entry + sep_);
    stack.push_back({std::move(entry), std::move(below), 0});
  }
}

void Engine::RemoveListedFolders() {
  s_.removed_folder_count = 0;
  for (std::size_t i = s_.folder_list.size(); i-- > 1;) {
    p_.events.ProcessPendingEvents();
    if (!s_.run_flag) break;
    const std::string path = s_.folder_list[i] + sep_;
    p_.display.SetCaption(Label::FolderPath, path, true);
    if (p_.fs.RemoveEmptyFolder(path)) ++s_.removed_folder_count;
  }
}

}  // namespace tandrel::run
