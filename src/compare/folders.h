// The folders under one root, for the removal of the empty ones: list every
// folder, sort the list so that each folder comes before everything inside it,
// then try them from the end. Only the file system's own rule decides what is
// empty.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/filter.h"
#include "platform/file_system.h"
#include "platform/services.h"

namespace tandrel::compare {

// When to stop and when to let pending events through.
struct Pacing {
  std::function<bool()> keep_going;
  std::function<void()> yield;
};

// Lists `root` and every folder under it (links to folders are not
// followed), but what `excluded` names (by the path relative to `root`), nor
// anything under it: `list` becomes {root, folders...} without trailing separators
// beyond the root's, `count` the number listed; {""} and 0 when the root is
// not there.
// A folder that is one of the folders above it (a bind mount inside itself),
// or one of `not_entered` (the other tree's root, the folders above either
// root: a mount of those shows the other tree), is neither listed nor
// entered: what lies in it is not the root's own tree.
void CollectFolders(platform::FileSystem& fs, const std::string& root, const Pacing& pacing,
                    std::vector<std::string>& list, std::int32_t& count,
                    const Exclusion& excluded = {},
                    const std::vector<platform::FileStamp>& not_entered = {});

// Sorts in UTF-16 ordinal order, so each folder precedes its subfolders.
void SortFolderList(std::vector<std::string>& list, platform::EventPump* events);

// Tries to remove every listed folder but the root, from the end, and gives
// the number of those that went. `before_removing` sees each path (with its
// separator) just before its removal is tried, `removed_one` each that went.
std::int32_t RemoveListedFolders(platform::FileSystem& fs, const std::vector<std::string>& list,
                                 const Pacing& pacing,
                                 const std::function<void(std::string_view)>& before_removing,
                                 const std::function<void(std::string_view)>& removed_one = {});

}  // namespace tandrel::compare
