// An in-memory file system behind the file-system port, for the tests of the
// engine, the compare units and the front ends: entries listed in the order
// they were added, faults at chosen places, files of any size whose bytes are
// generated instead of stored.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tandrel::testing {

struct Faults {
  std::optional<std::uint64_t> read_fail_at;  // a read covering this offset fails
  int read_error = platform::kErrPathAccess;
  std::string read_error_text;  // the system's message a failing read carries
  // Reads find the end here though the length says more, as with a file cut
  // short after it was opened.
  std::optional<std::uint64_t> ends_at;
  // ReadAhead brings at most this many bytes a call (as a network file
  // system may), though the rest is there.
  std::optional<std::size_t> read_ahead_at_most;
  std::optional<int> open_error;  // Open throws this number
  // Looking at the entry fails (as for a folder that may not be searched):
  // Lookup says Unreadable with this message.
  std::optional<std::string> lookup_error;
  bool vanish_on_open = false;  // the file disappears just before it is opened
  bool remove_fails = false;    // RemoveCompared / RemoveEmptyFolderBelow report failure
  bool list_fails = false;      // List returns nullptr
  bool no_recycle_bin = false;  // RemoveCompared(recycle=true) refuses it
  // What OpenGuarded gets on this file (WriteGuard::None unless set).
  platform::WriteGuard guard = platform::WriteGuard::None;
  platform::Metadata metadata;  // extended attributes or named streams
};

class MemoryFs : public platform::FileSystem {
 public:
  explicit MemoryFs(char separator = '/', bool case_insensitive = false);
  ~MemoryFs() override;

  // Builders: parents are created as needed.
  void AddFolder(std::string_view path);
  void AddFile(std::string_view path, std::string data);
  // A file of `size` bytes whose byte at offset i is gen(i); nothing stored.
  void AddGeneratedFile(std::string_view path, std::uint64_t size,
                        std::function<unsigned char(std::uint64_t)> gen);
  // A large file of one repeated byte, optionally with one byte changed:
  // fast to read, nothing stored.
  void AddFilledFile(std::string_view path, std::uint64_t size, unsigned char fill,
                     std::optional<std::pair<std::uint64_t, unsigned char>> odd = std::nullopt);
  // A link to a folder elsewhere (empty, outside every tree), whose text is
  // `text`.
  void AddFolderLink(std::string_view path, std::string_view text = "/elsewhere");
  // A symbolic link whose text is `text`, leading to what stands at
  // `target` now (nothing there: a dangling link).
  void AddLink(std::string_view path, std::string_view text, std::string_view target);
  // A special file (a pipe unless `special` says another kind; a device with
  // its number).
  void AddOther(std::string_view path, std::uint32_t special = 1, std::uint64_t device = 0);
  // A second name for an existing file or folder (same identity).
  void AddAlias(std::string_view existing, std::string_view new_path);
  // A symbolic link to another file, with the target's path as its text.
  void AddFileLink(std::string_view target, std::string_view link_path);
  Faults& FaultsAt(std::string_view path);
  // Replaces a file's contents (its modification time moves on, or stays
  // with `keep_stamps`, as a write within one tick of the stamp clock does).
  void Rewrite(std::string_view path, std::string data, bool keep_stamps = false);
  // A writer opens the file: a lease on it breaks.
  void BreakGuard(std::string_view path);
  // Sets both time stamps of a file (ns on the file-system clock).
  void Touch(std::string_view path, std::int64_t ns);
  void Remove(std::string_view path);
  // Moves an entry (file, folder or link) to another name, whatever stood
  // there going; it stays the same file.
  void Rename(std::string_view from, std::string_view to);

  bool Exists(std::string_view path) const;
  std::optional<std::string> Contents(std::string_view path) const;

  // Called at the start of every port operation with its name and path.
  std::function<void(std::string_view op, std::string_view path)> on_operation;

  // What the run did.
  struct Removal {
    std::string path;
    bool recycle;
    bool folder;
  };
  std::vector<Removal> removals;
  int opens = 0;
  // The file-system clock (ns) and the stamp tick of every file.
  std::int64_t now_ns = 1'000'000'000'000;
  std::int64_t stamp_tick_ns = 0;
  std::int64_t slept_ns = 0;
  // Called on every Sleep (after the clock moved on), e.g. to race a write.
  std::function<void()> on_sleep;
  // Every probe file shows up in the other root as well, as with a mirror
  // mount of one folder: the two roots are one folder seen twice.
  bool views_of_one_folder = false;
  std::uint64_t bytes_read = 0;  // under count_mutex while handles are read
  std::mutex count_mutex;
  std::vector<std::string> opened_paths;
  // Off where a run's own memory is measured: the list above grows with
  // every file opened.
  bool keep_opened_paths = true;

  // What Storage answers for a folder under `prefix` (the longest prefix
  // set wins); nullopt, the answer everywhere else, is "cannot say".
  void SetStorage(std::string_view prefix, std::optional<platform::StorageInfo> answer) {
    storage_[std::string(prefix)] = answer;
  }
  // The folders Storage was asked about, in order.
  std::vector<std::string> storage_asked;
  // How often a file system for another thread was asked for (none is
  // given: the run then goes one pair at a time).
  int other_threads_asked = 0;

  // The port.
  char Separator() const override { return sep_; }
  std::unique_ptr<platform::DirListing> List(std::string_view folder) override;
  std::optional<platform::EntryInfo> Lookup(std::string_view path) override;
  std::optional<platform::EntryInfo> LookupFollowing(std::string_view path) override;
  std::unique_ptr<platform::FileHandle> Open(std::string_view path) override;
  std::unique_ptr<platform::FileHandle> OpenGuarded(std::string_view path) override;
  // A fault set on the file (a failing look-up or open, a file that vanishes)
  // sends the caller to its look-up and open, where the fault is met.
  platform::OpenedFile OpenIfFile(std::string_view path, bool guarded,
                                  bool listed_as_file) override;
  std::optional<platform::FolderIdentity> ResolveFolder(std::string_view path) override;
  std::optional<platform::StorageInfo> Storage(std::string_view folder) override;
  std::int64_t NowNs() override { return now_ns; }
  void Sleep(std::int64_t ns) override;
  std::optional<bool> SameFolderSeenTwice(std::string_view root,
                                          std::string_view other_root) override;
  platform::DeleteOutcome RemoveCompared(const platform::CheckedFile& victim,
                                         const platform::CheckedFile& kept, bool recycle) override;
  std::optional<platform::FileId> Identity(std::string_view path) override;
  bool RemoveEmptyFolderBelow(std::string_view root, std::string_view path) override;
  std::unique_ptr<platform::FileSystem> ForAnotherThread() override {
    ++other_threads_asked;
    return nullptr;
  }

  struct Node;

 private:
  std::vector<std::string> Split(std::string_view path) const;
  // What the path leads to, every link followed; FindEntry leaves a link at
  // the last name as it is.
  std::shared_ptr<Node> Find(std::string_view path) const;
  std::shared_ptr<Node> FindEntry(std::string_view path) const;
  std::optional<platform::EntryInfo> LookUp(std::string_view path, bool follow);
  std::shared_ptr<Node> FindParent(std::string_view path, std::string* leaf) const;
  std::shared_ptr<Node> Make(std::string_view path, int type);
  std::unique_ptr<platform::FileHandle> OpenNode(std::string_view path, bool guarded);
  std::unique_ptr<platform::FileHandle> OpenFound(std::shared_ptr<Node> n, std::string_view path,
                                                  bool guarded);
  // The node at `path` when every folder from `root` down is a real folder;
  // `link` is set when a link stands on the way or at the name.
  std::shared_ptr<Node> FindBelow(std::string_view root, std::string_view path,
                                  bool* link = nullptr) const;
  std::optional<platform::StorageInfo> StorageAt(std::string_view folder) const;
  bool NameEq(std::string_view a, std::string_view b) const;
  std::string Key(std::string_view name) const;
  void Note(std::string_view op, std::string_view path);

  std::map<std::string, std::optional<platform::StorageInfo>> storage_;
  char sep_;
  bool ci_;
  std::shared_ptr<Node> top_;
  std::uint64_t next_id_ = 1;
  std::int64_t clock_ = 1;
};

}  // namespace tandrel::testing
