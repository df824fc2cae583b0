// The file-system port on POSIX systems: opendir/readdir, stat, open/read,
// unlink, rmdir, and the freedesktop.org trash through GIO.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "platform/file_system.h"

namespace tandrel::platform {

class PosixFileSystem : public FileSystem {
 public:
  char Separator() const override { return '/'; }
  std::unique_ptr<DirListing> List(std::string_view folder) override;
  std::optional<EntryInfo> Lookup(std::string_view path) override;
  std::unique_ptr<FileHandle> Open(std::string_view path) override;
  std::optional<FileId> Identity(std::string_view path) override;
  bool RemoveFile(std::string_view path, bool recycle) override;
  bool RemoveEmptyFolder(std::string_view path) override;
};

}  // namespace tandrel::platform
