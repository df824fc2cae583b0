// One thread's view of a shared in-memory file system, for a run or a pool
// with several workers over it.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "support/memory_fs.h"

namespace tandrel::testing {

// One worker's view of a shared in-memory file system, whose bookkeeping
// takes one caller at a time; reading open handles needs no lock.
class LockedView : public platform::FileSystem {
 public:
  LockedView(MemoryFs& fs, std::mutex& mutex) : fs_(fs), mutex_(mutex) {}
  char Separator() const override { return fs_.Separator(); }
  std::unique_ptr<platform::DirListing> List(std::string_view f) override {
    std::lock_guard lock(mutex_);
    return fs_.List(f);
  }
  std::optional<platform::EntryInfo> Lookup(std::string_view p) override {
    std::lock_guard lock(mutex_);
    return fs_.Lookup(p);
  }
  std::optional<platform::EntryInfo> LookupFollowing(std::string_view p) override {
    std::lock_guard lock(mutex_);
    return fs_.LookupFollowing(p);
  }
  std::unique_ptr<platform::FileHandle> Open(std::string_view p) override {
    std::lock_guard lock(mutex_);
    return fs_.Open(p);
  }
  std::unique_ptr<platform::FileHandle> OpenGuarded(std::string_view p) override {
    std::lock_guard lock(mutex_);
    return fs_.OpenGuarded(p);
  }
  platform::OpenedFile OpenIfFile(std::string_view p, bool guarded, bool listed_as_file) override {
    std::lock_guard lock(mutex_);
    return fs_.OpenIfFile(p, guarded, listed_as_file);
  }
  std::optional<platform::FolderIdentity> ResolveFolder(std::string_view p) override {
    std::lock_guard lock(mutex_);
    return fs_.ResolveFolder(p);
  }
  std::int64_t NowNs() override {
    std::lock_guard lock(mutex_);
    return fs_.NowNs();
  }
  void Sleep(std::int64_t ns) override {
    std::lock_guard lock(mutex_);
    fs_.Sleep(ns);
  }
  std::optional<bool> SameFolderSeenTwice(std::string_view a, std::string_view b) override {
    std::lock_guard lock(mutex_);
    return fs_.SameFolderSeenTwice(a, b);
  }
  platform::DeleteOutcome RemoveCompared(const platform::CheckedFile& v,
                                         const platform::CheckedFile& k, bool r) override {
    std::lock_guard lock(mutex_);
    return fs_.RemoveCompared(v, k, r);
  }
  std::optional<platform::FileId> Identity(std::string_view p) override {
    std::lock_guard lock(mutex_);
    return fs_.Identity(p);
  }
  // Another view of the same file system, for another thread.
  std::unique_ptr<platform::FileSystem> ForAnotherThread() override {
    return std::make_unique<LockedView>(fs_, mutex_);
  }
  bool RemoveEmptyFolderBelow(std::string_view root, std::string_view p) override {
    std::lock_guard lock(mutex_);
    return fs_.RemoveEmptyFolderBelow(root, p);
  }

 private:
  MemoryFs& fs_;
  std::mutex& mutex_;
};

}  // namespace tandrel::testing
