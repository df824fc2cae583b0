// The removal of the folders left empty under the delete side's root, as the
// run tells it: the listing, then each folder as it is tried.
#include "compare/folders.h"
#include "run/engine.h"

namespace tandrel::run {

compare::Pacing Engine::FolderPacing() {
  return {[this] { return s_.run_flag; }, [this] { p_.events.ProcessPendingEvents(); }};
}

void Engine::RemoveEmptyFolders(const std::string& root) {
  p_.observer.FolderRemovalStarted();
  CollectFolders(root);
  compare::SortFolderList(s_.folder_list, &p_.events);
  RemoveListedFolders();
  p_.observer.FolderRemovalFinished();
}

void Engine::CollectFolders(const std::string& root) {
  // An excluded folder is never removed, nor anything under it. Nor is a folder entered that shows
  // the other tree, or a folder above either root (a bind mount of one in the tree): its empty
  // folders are not this side's to remove.
  std::vector<platform::FileStamp> not_entered;
  const bool original_side = root == s_.original_root;
  const auto& own = original_side ? original_root_id_ : backup_root_id_;
  const auto& other = original_side ? backup_root_id_ : original_root_id_;
  if (own && !own->chain.empty())
    not_entered.insert(not_entered.end(), own->chain.begin() + 1, own->chain.end());
  if (other) not_entered.insert(not_entered.end(), other->chain.begin(), other->chain.end());
  compare::CollectFolders(p_.fs, root, FolderPacing(), s_.folder_list, s_.folder_count,
                          compare::ExclusionOf(filter_, sep_), not_entered);
}

void Engine::RemoveListedFolders() {
  s_.counters.removed_folders += compare::RemoveListedFolders(
      p_.fs, s_.folder_list, FolderPacing(),
      [this](std::string_view path) { p_.observer.RemovingFolder(path); },
      [this](std::string_view path) { p_.observer.FolderRemoved(path); });
}

}  // namespace tandrel::run
