/*
 * Decides whether two roots may be run over together, first by comparing folder identities and
 * then, for a deleting run only, by asking the file system whether one folder shows through both
 * paths.
 */
#include "run/roots.h"

#include <algorithm>

namespace tandrel::run {

bool RootsNested(const platform::FolderIdentity& a, const platform::FolderIdentity& b) {
  const auto inside = [](const platform::FolderIdentity& inner,
                         const platform::FolderIdentity& outer) {
    // An empty chain has no first element to read, and proves nothing.
    if (inner.chain.empty()) return false;
    // A chain starts with the folder itself and goes on with those above it, so /a/b holds /a, but
    // /a does not hold /a/b; hence both directions are tried.
    return std::any_of(outer.chain.begin(), outer.chain.end(),
                       [&](const platform::FileStamp& f) { return f.SameFile(inner.chain[0]); });
  };
  return inside(a, b) || inside(b, a);
}

RootsVerdict CheckRoots(platform::FileSystem& fs, std::string_view original_root,
                        std::string_view backup_root,
                        const std::optional<platform::FolderIdentity>& original_id,
                        const std::optional<platform::FolderIdentity>& backup_id,
                        std::optional<Side> delete_side) {
  // Decided by identity, whatever way the paths were spelled ("..", links,
  // bind mounts).
  if (original_id && backup_id) {
    // Tested before nesting, because RootsNested is also true for one and the same folder.
    if (!original_id->chain.empty() && !backup_id->chain.empty() &&
        original_id->chain.front().SameFile(backup_id->chain.front())) {
      return RootsVerdict::SameFolder;
    }
    if (delete_side && RootsNested(*original_id, *backup_id)) return RootsVerdict::Nested;
  }
  if (!delete_side) return RootsVerdict::Ok;
  const bool on_original = *delete_side == Side::Original;
  const auto seen_twice = fs.SameFolderSeenTwice(on_original ? original_root : backup_root,
                                                 on_original ? backup_root : original_root);
  // No answer from the probe counts as Ok.
  return seen_twice && *seen_twice ? RootsVerdict::SeenTwice : RootsVerdict::Ok;
}

}  // namespace tandrel::run
