// The file-system port on the wide Windows calls. Paths arrive as WTF-8 with
// backslashes and are handed to the system in their extended (\\?\) form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tandrel::platform::win32 {

// Whether the file or folder a handle (a HANDLE) has open lies on a view: a
// network volume, or a file system not known to keep its files on this
// machine's own disks (NTFS, ReFS, FAT, exFAT, CDFS, UDF).
bool HandleOnView(void* handle);

// The port's error number for a system error code (GetLastError).
int ErrorNumberFor(unsigned long system_error);

// True for a reparse tag whose point leads to another name (symbolic links,
// junctions and mount points): bit 29 of the tag, IsReparseTagNameSurrogate.
bool IsNameSurrogate(unsigned long reparse_tag);

// The kind of an entry by its attributes and, for a reparse point, its tag
// (WIN32_FIND_DATAW.dwReserved0, FILE_ATTRIBUTE_TAG_INFO.ReparseTag). Only a
// name surrogate leads elsewhere: such a folder is a FolderLink (never entered
// or removed unless links are followed), and such a file a Link. A reparse
// point of any other tag (cloud placeholder, deduplicated or tiered storage)
// is the folder or file it looks like.
EntryKind KindFromAttributes(unsigned long attributes, unsigned long reparse_tag);

// Where a reparse point leads, from its reparse data (REPARSE_DATA_BUFFER as
// FSCTL_GET_REPARSE_POINT gives it): the tag, and for symbolic links and
// junctions their substitute name (a symbolic link also says whether it is
// relative); for any other layout its data in hex. Two points that lead to
// the same place give the same text.
std::string LinkFromReparseData(const unsigned char* data, std::size_t size);

// What decides whether the recycle bin takes a file instead of the shell
// destroying it on the spot (which it does without a word when asked to be
// silent and the bin cannot take the file).
struct RecycleFacts {
  bool shell_can_address = false;         // short and unchanged by the path rules
  unsigned drive_type = 0;                // GetDriveTypeW of the file's volume
  bool bin_answers = false;               // SHQueryRecycleBinW on that volume succeeded
  bool deletes_immediately = false;       // the bin is switched off for the volume or by policy
  std::optional<std::uint64_t> capacity;  // the bin's size limit on that volume, when known
  std::uint64_t size = 0;                 // size of the file
};

// True only when every fact says the file goes into the recycle bin.
bool RecycleBinCanTake(const RecycleFacts& facts);

// The facts for the file at `extended` (extended form) of `size` bytes.
RecycleFacts GatherRecycleFacts(std::wstring_view extended, std::uint64_t size);

class Win32FileSystem : public FileSystem {
 public:
  Win32FileSystem() = default;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;
  ~Win32FileSystem() override;

  // The window that owns whatever the shell shows while deleting (an HWND).
  void SetOwnerWindow(void* owner) { owner_ = owner; }

  char Separator() const override { return '\\'; }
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
  // A pass takes what was given back when it ends: the folders held for
  // opens are let go of then too (see FolderHeld).
  std::vector<SetAsideFile> TakeSetAside() override;
  std::unique_ptr<FileSystem> ForAnotherThread() override {
    auto fs = std::make_unique<Win32FileSystem>();
    fs->set_aside_ = set_aside_;
    return fs;
  }
  std::optional<FileId> Identity(std::string_view path) override;
  bool RemoveEmptyFolderBelow(std::string_view root, std::string_view path) override;

 private:
  bool ShellDelete(const std::wstring& extended, bool recycle);

  // The last few folders whose files were opened by OpenIfFile, held open
  // (a HANDLE each) so that each file is opened by its name in its folder
  // instead of by its whole path, which the system would walk again folder
  // by folder. Both sides of a pair sit in one folder each for a whole
  // folder of the walk. A held folder shares everything, so that it can be
  // renamed or deleted by anyone meanwhile; but a folder deleted while it is
  // held stays until it is let go of (and a folder above an open one may
  // refuse to be renamed): the folders are let go of when a listing starts,
  // before a folder is removed, when a deleting run starts and when a pass
  // ends.
  struct HeldFolder {
    std::string path;  // ends with the separator
    void* handle = nullptr;
    std::uint64_t used = 0;
  };
  enum class Held : std::uint8_t { Open, Missing, Unknown };
  // The handle of `folder` (ends with the separator), held from now on;
  // Missing when no such folder is there (nor a folder on the way),
  // Unknown when it could not be opened as a folder otherwise.
  Held FolderHeld(std::string_view folder, void*& handle);
  void ForgetFolders();
  std::array<HeldFolder, 4> folders_;
  std::uint64_t clock_ = 0;

  void* owner_ = nullptr;

  // The files moved aside by runs no longer alive, given back folder by
  // folder; shared with the file systems for other threads.
  struct SetAsideSearch;
  std::shared_ptr<SetAsideSearch> set_aside_;
  // Searches `folder` the first time it is reached under a root of the run:
  // true when something was given back there.
  bool GiveBackIn(std::string_view folder);
};

}  // namespace tandrel::platform::win32
