// The file-system port on POSIX systems: opendir/readdir, stat, open/read,
// read leases, deletion and folder removal through verified folder
// descriptors (unlinkat), and the freedesktop.org trash.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tandrel::platform {

// The steps of a deletion at which a test may act (stop the run, kill it,
// race a writer): after the decision, just before the file is moved aside,
// and just after it was.
enum class RemoveStep : std::uint8_t { BeforeMoveAside, AfterMoveAside };
// For tests only: called at each step of every deletion of this process,
// with the path of the file to be deleted.
void SetRemoveStepHook(std::function<void(RemoveStep, std::string_view)> hook);

class PosixFileSystem : public FileSystem {
 public:
  PosixFileSystem() = default;
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  char Separator() const override { return '/'; }
  std::unique_ptr<DirListing> List(std::string_view folder) override;
  std::optional<EntryInfo> Lookup(std::string_view path) override;
  std::optional<EntryInfo> LookupFollowing(std::string_view path) override;
  std::unique_ptr<FileHandle> Open(std::string_view path) override;
  std::unique_ptr<FileHandle> OpenGuarded(std::string_view path) override;
  OpenedFile OpenIfFile(std::string_view path, bool guarded, bool listed_as_file) override;
  std::optional<FolderIdentity> ResolveFolder(std::string_view path) override;
  std::optional<StorageInfo> Storage(std::string_view folder) override;
  std::int64_t NowNs() override;
  void Sleep(std::int64_t ns) override;
  std::optional<bool> SameFolderSeenTwice(std::string_view root,
                                          std::string_view other_root) override;
  DeleteOutcome RemoveCompared(const CheckedFile& victim, const CheckedFile& kept,
                               bool recycle) override;
  void GiveBackSetAside(std::vector<std::string> roots) override;
  std::vector<SetAsideFile> TakeSetAside() override;
  std::unique_ptr<FileSystem> ForAnotherThread() override {
    auto fs = std::make_unique<PosixFileSystem>();
    fs->set_aside_ = set_aside_;
    return fs;
  }
  std::unique_ptr<BatchReader> NewBatchReader() override;
  std::optional<FileId> Identity(std::string_view path) override;
  bool RemoveEmptyFolderBelow(std::string_view root, std::string_view path) override;

 private:
  std::optional<EntryInfo> LookUp(std::string_view path, bool follow);
  // The path with its terminating NUL, in a buffer kept from call to call:
  // the look-ups and opens run for every file of a run, on one thread.
  const char* CPath(std::string_view path);
  std::string path_;

  // The last few folders whose files were looked up or opened, held open so
  // that each file costs a one-name look-up instead of a walk of its whole
  // path. Both sides of a pair sit in one folder each for a whole folder of
  // the walk.
  struct FolderSlot {
    std::string path;  // ends with '/'
    int fd = -1;
    std::uint64_t used = 0;
  };
  int FolderOf(std::string_view path, std::string_view& leaf);
  void ForgetFolders();
  std::array<FolderSlot, 4> folders_;
  std::uint64_t clock_ = 0;

  // The files moved aside by runs no longer alive, given back folder by
  // folder; shared with the file systems for other threads.
  struct SetAsideSearch;
  std::shared_ptr<SetAsideSearch> set_aside_;
  // Runs `search` (under the search's lock) when `folder` (ends with '/') is
  // to be searched and has not been yet; from then on it counts as searched.
  // True when something was given back there, by this search or an earlier
  // one (its answer: whether it gave anything back).
  template <typename Search>
  bool SearchOnce(std::string_view folder, Search search);
  // After a look-up of `path` (the name `leaf` in the folder `at`) found
  // nothing: true when something given back there, now or by another
  // thread meanwhile, may be what it sought.
  bool GiveBackBeside(int at, std::string_view path, std::string_view leaf);
  // Gives back what lies aside among `names` in the folder `dirfd` (which
  // any *at call may use), recording it; the names given back. Called under
  // the search's lock.
  std::vector<std::string> GiveBackAmong(int dirfd, std::string_view folder,
                                         const std::vector<std::string>& names);
};

}  // namespace tandrel::platform
