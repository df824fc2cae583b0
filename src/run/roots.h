// What stands in the way of a run over two roots, decided once for both front
// ends: the window shows its box for the verdict, the command line its
// refusal.
#pragma once

#include <optional>
#include <string_view>

#include "platform/file_system.h"
#include "run/session.h"

namespace tandrel::run {

enum class RootsVerdict {
  Ok,
  // Both roots are one folder: every file would be compared with itself.
  SameFolder,
  // One root lies inside the other (deleting only): the copy kept for one
  // pair is walked again as the original of the next and deleted in its turn.
  Nested,
  // One folder seen through two views, a mirror mount, an overlay, a share of
  // a local folder (deleting only): the identities differ, but a file made
  // on one side shows on the other.
  SeenTwice,
};

// The roots as given (absolute, ending with the separator) and as resolved;
// a root that could not be resolved is left to the walk to report, and
// nothing is decided by identity for it. The views are probed only for a
// run that deletes, in its victim's root.
RootsVerdict CheckRoots(platform::FileSystem& fs, std::string_view original_root,
                        std::string_view backup_root,
                        const std::optional<platform::FolderIdentity>& original_id,
                        const std::optional<platform::FolderIdentity>& backup_id,
                        std::optional<Side> delete_side);

// True when one folder lies inside the other, or they are one folder: the
// first folder of either chain is a folder of the other chain. Decided by
// identity, whatever way the paths were spelled.
bool RootsNested(const platform::FolderIdentity& a, const platform::FolderIdentity& b);

}  // namespace tandrel::run
