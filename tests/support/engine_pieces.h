// The pieces of a run, for the tests that drive them one at a time: the walk,
// the per-file check, the comparison of one pair and the folder removal.
#pragma once

#include <string>
#include <string_view>

#include "run/engine.h"

namespace tandrel::run {

class EnginePieces {
 public:
  explicit EnginePieces(Engine& engine) : e_(engine) {}
  void WalkOriginalTree(std::string root) { e_.WalkOriginalTree(std::move(root)); }
  void CheckFile(std::string_view folder, std::string_view file_name,
                 platform::EntryKind listed = platform::EntryKind::File) {
    e_.CheckFile(folder, file_name, listed);
  }
  bool ComparePair(std::string_view original_path, std::string_view counterpart_path) {
    return e_.ComparePair(original_path, counterpart_path);
  }
  void RemoveEmptyFolders(const std::string& root) { e_.RemoveEmptyFolders(root); }
  void CollectFolders(const std::string& root) { e_.CollectFolders(root); }

 private:
  Engine& e_;
};

}  // namespace tandrel::run
