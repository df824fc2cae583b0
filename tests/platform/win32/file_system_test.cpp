// The file-system port on real temporary folders under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_system.h"
#include "temp_folder.h"

namespace tandrel::platform::win32 {
namespace {

using testing::Exists;
using testing::Ext;
using testing::MakeFolder;
using testing::PutFile;
using testing::TempFolder;
using testing::U8;
using testing::W;

std::set<std::string> Names(FileSystem& fs, const std::string& folder) {
  std::set<std::string> out;
  auto listing = fs.List(folder);
  if (!listing) {
    ADD_FAILURE() << "cannot list " << folder;
    return out;
  }
  DirEntry e;
  while (listing->Next(e)) out.insert(e.name);
  return out;
}

std::string ReadAll(FileSystem& fs, const std::string& path) {
  auto f = fs.Open(path);
  std::string out(static_cast<std::size_t>(f->Length()), '\0');
  EXPECT_EQ(f->Read(out.data(), out.size()), out.size());
  char extra;
  EXPECT_EQ(f->Read(&extra, 1), 0u);  // at the end
  return out;
}

int OpenError(FileSystem& fs, const std::string& path) {
  try {
    fs.Open(path);
  } catch (const FileError& e) {
    return e.number;
  }
  return 0;
}

class Win32FileSystemTest : public ::testing::Test {
 protected:
  std::string P(std::wstring_view rel) const { return dir_.utf8() + U8(rel); }
  std::wstring WP(std::wstring_view rel) const { return dir_.path() + std::wstring(rel); }

  // Deletes the file at `path` below `root` as the engine deletes a compared
  // file: it and a kept copy in the folder `kept_folder_` (below dir_) opened
  // guarded, and let go of once the port has acted.
  DeleteOutcome Remove(const std::string& root, const std::string& path, bool recycle) {
    if (!Exists(WP(kept_folder_))) MakeFolder(WP(kept_folder_));
    PutFile(WP(kept_folder_ + L"\\k"), "kept");
    const std::string kroot = P(kept_folder_ + L"\\");
    const std::string kpath = kroot + "k";
    auto victim = fs_->OpenGuarded(path);
    auto kept = fs_->OpenGuarded(kpath);
    return fs_->RemoveCompared({victim.get(), root, path, nullptr},
                               {kept.get(), kroot, kpath, nullptr}, recycle);
  }
  DeleteOutcome Remove(const std::string& path, bool recycle) {
    return Remove(dir_.utf8(), path, recycle);
  }

  // Whether `s` is of the file that `path` leads to now.
  bool IsFileAt(const FileStamp& s, const std::string& path) {
    const auto id = fs_->Identity(path);
    return id && id->volume == s.volume && id->index == s.index;
  }

  TempFolder dir_;
  std::wstring kept_folder_ = L"kept";
  std::unique_ptr<FileSystem> fs_ = MakeFileSystem();
};

TEST_F(Win32FileSystemTest, NamesOutsideTheCodePage) {
  const std::wstring names[] = {
      L"\xD55C\xAD6D\xC5B4.txt",  // Korean
      L"\xD83D\xDE00.bin",        // emoji
      L"\x65E5\x672C\x8A9E",      // Japanese
  };
  for (const std::wstring& n : names) PutFile(WP(n), "contents of " + U8(n));
  MakeFolder(WP(L"\xD55C\xAD6D-folder"));

  EXPECT_EQ(fs_->Separator(), '\\');
  std::set<std::string> expected = {".", "..", "\xED\x95\x9C\xEA\xB5\xAD-folder"};
  for (const std::wstring& n : names) expected.insert(U8(n));
  EXPECT_EQ(Names(*fs_, dir_.utf8()), expected);

  for (const std::wstring& n : names) {
    const std::string path = P(n);
    const auto info = fs_->Lookup(path);
    ASSERT_TRUE(info.has_value()) << path;
    EXPECT_EQ(info->kind, EntryKind::File);
    EXPECT_EQ(info->size, ("contents of " + U8(n)).size());
    EXPECT_EQ(ReadAll(*fs_, path), "contents of " + U8(n));
  }
  EXPECT_FALSE(fs_->Identity(P(names[0]))->SameFile(*fs_->Identity(P(names[1]))));
  // Nothing is squeezed into a code page on the way: '?' names nothing.
  EXPECT_FALSE(fs_->Lookup(P(L"???.txt")).has_value());

  kept_folder_ = L"\xD55C\xAD6D-folder";
  EXPECT_TRUE(Remove(P(names[0]), false).removed);
  EXPECT_TRUE(Remove(P(names[1]), true).removed);
  EXPECT_FALSE(Exists(WP(names[0])));
  EXPECT_FALSE(Exists(WP(names[1])));
  EXPECT_TRUE(Exists(WP(names[2])));
  EXPECT_EQ(Names(*fs_, dir_.utf8()).size(), 4u);
}

TEST_F(Win32FileSystemTest, UnpairedSurrogateName) {
  const std::wstring lone = L"lone\xD800.txt";
  const std::wstring replaced = L"lone\xFFFD.txt";
  HANDLE h =
      CreateFileW(Ext(WP(lone)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    GTEST_SKIP() << "this file system cannot store a lone surrogate (error " << GetLastError()
                 << "); Wine keeps names as UTF-8";
  }
  DWORD written;
  ::WriteFile(h, "lone", 4, &written, nullptr);
  CloseHandle(h);
  PutFile(WP(replaced), "other");

  const std::string name = "lone\xED\xA0\x80.txt";  // WTF-8
  EXPECT_EQ(Names(*fs_, dir_.utf8()).count(name), 1u);
  EXPECT_EQ(fs_->Lookup(P(lone))->size, 4u);
  EXPECT_EQ(ReadAll(*fs_, dir_.utf8() + name), "lone");
  EXPECT_FALSE(fs_->Identity(dir_.utf8() + name)->SameFile(*fs_->Identity(P(replaced))));
  EXPECT_TRUE(Remove(dir_.utf8() + name, false).removed);
  EXPECT_FALSE(Exists(WP(lone)));
  EXPECT_EQ(testing::ReadWholeFile(WP(replaced)), "other");
}

TEST_F(Win32FileSystemTest, TreeDeeperThanMaxPath) {
  std::vector<std::wstring> folders;
  std::wstring path = dir_.path();
  while (path.size() < 300) {
    path += std::wstring(40, L'd') + std::to_wstring(folders.size()) + L"\\";
    MakeFolder(path);
    folders.push_back(path);
  }
  const std::wstring file = path + L"deep-file.txt";
  const std::wstring copy = path + L"deep-copy.txt";
  PutFile(file, "far below");
  PutFile(copy, "far below");
  ASSERT_GT(file.size(), static_cast<std::size_t>(MAX_PATH));

  EXPECT_EQ(Names(*fs_, U8(path)),
            (std::set<std::string>{".", "..", "deep-file.txt", "deep-copy.txt"}));
  const auto info = fs_->Lookup(U8(file));
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->size, 9u);
  EXPECT_EQ(fs_->Lookup(U8(path))->kind, EntryKind::Folder);
  EXPECT_EQ(ReadAll(*fs_, U8(file)), "far below");
  EXPECT_FALSE(fs_->Identity(U8(file))->SameFile(*fs_->Identity(U8(copy))));

  // The shell cannot take a path this long, so recycling it is refused and
  // the file stays; a permanent deletion goes ahead.
  EXPECT_FALSE(Remove(U8(copy), true).removed);
  EXPECT_TRUE(Exists(copy));
  EXPECT_TRUE(Remove(U8(copy), false).removed);
  EXPECT_TRUE(Remove(U8(file), false).removed);
  EXPECT_FALSE(Exists(file));

  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    EXPECT_TRUE(fs_->RemoveEmptyFolderBelow(dir_.utf8(), U8(*it))) << U8(*it);
    EXPECT_FALSE(Exists(*it));
  }
}

TEST_F(Win32FileSystemTest, PermanentDeletionAndRecycleBin) {
  const std::wstring trash = testing::Env(L"XDG_DATA_HOME");
  const std::wstring unique =
      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  const std::wstring gone_for_good = L"permanent-" + unique + L".txt";
  const std::wstring to_bin = L"recycled-" + unique + L"-\xD55C.txt";
  PutFile(WP(gone_for_good), "same bytes");
  PutFile(WP(to_bin), "same bytes");

  EXPECT_TRUE(Remove(P(gone_for_good), false).removed);
  EXPECT_FALSE(Exists(WP(gone_for_good)));

  EXPECT_TRUE(Remove(P(to_bin), true).removed);
  EXPECT_FALSE(Exists(WP(to_bin)));
  if (trash.empty()) GTEST_SKIP() << "XDG_DATA_HOME unset: the trash cannot be checked";
  // Wine's shell moves recycled files into the desktop trash.
  const std::wstring in_trash = testing::FromUnixPath(trash) + L"\\Trash\\files\\";
  EXPECT_EQ(testing::ReadWholeFile(in_trash + to_bin), "same bytes");
  EXPECT_FALSE(Exists(in_trash + gone_for_good));
}

// The port deletes the compared file at exactly the path it is given, and
// only when that path is a clean one of the file below its root: never a
// folder, a pattern's matches, a name the path rules would change, or a path
// that would first have to be resolved.
TEST_F(Win32FileSystemTest, DeletionNeverReachesFoldersOrPatterns) {
  MakeFolder(WP(L"folder"));
  PutFile(WP(L"a1.txt"), "1");
  PutFile(WP(L"a2.txt"), "2");
  PutFile(WP(L"name.txt"), "n");
  MakeFolder(WP(L"kept"));
  PutFile(WP(L"kept\\k"), "n");
  const std::string root = dir_.utf8(), kroot = P(L"kept\\"), kpath = P(L"kept\\k");
  auto victim = fs_->OpenGuarded(P(L"name.txt"));
  auto kept = fs_->OpenGuarded(kpath);
  for (bool recycle : {false, true}) {
    for (const std::string& path :
         {P(L"folder"), P(L"folder\\"), P(L"a?.txt"), P(L"a*"), P(L"*"), P(L"a<.txt"),
          P(L"missing.txt"), P(L"name.txt\\"),
          // A name with a trailing dot is not the same file without it.
          P(L"name.txt."),
          // Paths that would first have to be resolved are not deleted.
          P(L"folder\\..\\name.txt"), P(L"folder/../name.txt"), std::string("name.txt")}) {
      EXPECT_FALSE(fs_->RemoveCompared({victim.get(), root, path, nullptr},
                                       {kept.get(), kroot, kpath, nullptr}, recycle)
                       .removed)
          << path << " " << recycle;
    }
  }
  victim.reset();
  kept.reset();
  for (const wchar_t* n : {L"folder", L"a1.txt", L"a2.txt", L"name.txt"}) {
    EXPECT_TRUE(Exists(WP(n))) << U8(n);
  }
}

TEST_F(Win32FileSystemTest, NamesTheOrdinaryPathRulesWouldChange) {
  // Created through the extended form; the shell would reach "dot" and a device.
  PutFile(WP(L"dot"), "plain");
  PutFile(WP(L"dot."), "trailing dot");
  PutFile(WP(L"CON"), "not the console");
  EXPECT_EQ(ReadAll(*fs_, P(L"dot.")), "trailing dot");
  EXPECT_EQ(fs_->Lookup(P(L"CON"))->size, 15u);
  EXPECT_FALSE(fs_->Identity(P(L"dot."))->SameFile(*fs_->Identity(P(L"dot"))));

  EXPECT_FALSE(Remove(P(L"dot."), true).removed);  // the shell cannot address it
  EXPECT_TRUE(Exists(WP(L"dot.")));
  EXPECT_TRUE(Remove(P(L"dot."), false).removed);
  EXPECT_TRUE(Remove(P(L"CON"), false).removed);
  EXPECT_FALSE(Exists(WP(L"dot.")));
  EXPECT_FALSE(Exists(WP(L"CON")));
  EXPECT_EQ(testing::ReadWholeFile(WP(L"dot")), "plain");
}

TEST_F(Win32FileSystemTest, NoRecycleBinMeansTheFileStays) {
  const std::wstring drive = testing::Env(L"TANDREL_TEST_REMOVABLE_DRIVE");
  if (drive.empty() || GetDriveTypeW(drive.c_str()) != DRIVE_REMOVABLE) {
    GTEST_SKIP() << "no removable drive set up";
  }
  const std::wstring file = drive + L"no-bin-" + std::to_wstring(GetCurrentProcessId()) + L".txt";
  PutFile(file, "only copy");
  const RecycleFacts facts = GatherRecycleFacts(Ext(file), 9);
  EXPECT_EQ(facts.drive_type, static_cast<unsigned>(DRIVE_REMOVABLE));
  EXPECT_FALSE(Remove(U8(drive), U8(file), true).removed);
  EXPECT_EQ(testing::ReadWholeFile(file), "only copy");
  EXPECT_TRUE(Remove(U8(drive), U8(file), false).removed);
  EXPECT_FALSE(Exists(file));
}

TEST_F(Win32FileSystemTest, OrdinaryFixedDriveHasABin) {
  PutFile(WP(L"f.txt"), "x");
  const RecycleFacts facts = GatherRecycleFacts(Ext(WP(L"f.txt")), 1);
  EXPECT_TRUE(facts.shell_can_address);
  EXPECT_EQ(facts.drive_type, static_cast<unsigned>(DRIVE_FIXED));
  EXPECT_TRUE(facts.bin_answers);
  EXPECT_TRUE(RecycleBinCanTake(facts));
}

TEST_F(Win32FileSystemTest, OpenErrors) {
  PutFile(WP(L"held.txt"), "locked");
  HANDLE held = CreateFileW(Ext(WP(L"held.txt")).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(OpenError(*fs_, P(L"held.txt")), kErrPathAccess);
  CloseHandle(held);
  EXPECT_EQ(ReadAll(*fs_, P(L"held.txt")), "locked");

  // A name that is no WTF-8 cannot name a file. (The numbers every port
  // gives are in file_system_contract_test.cpp.)
  EXPECT_EQ(OpenError(*fs_, std::string("C:\\bad\xFF")), kErrPathNotFound);
}

// A name opened as a file in the folder held open for it finds what the
// whole path would have: the same file whatever its name (beyond MAX_PATH,
// outside the code page, names the ordinary path rules would change, in
// another letter case), nothing where nothing is, and a look-up for
// anything that is no plain file; guarded or not.
TEST_F(Win32FileSystemTest, OpenIfFileFindsWhatTheWholePathWould) {
  using Found = OpenedFile::Found;
  std::wstring deep = dir_.path();
  while (deep.size() < 300) {
    deep += std::wstring(40, L'd') + L"\\";
    MakeFolder(deep);
  }
  const std::wstring below = deep.substr(dir_.path().size());
  struct Case {
    std::wstring rel;
    Found found;
    std::string data;  // of a file found
  };
  const std::vector<Case> cases = {
      {L"plain.txt", Found::File, "plain"},
      {L"PLAIN.TXT", Found::File, "plain"},
      {L"\xD55C\xAD6D\xC5B4.txt", Found::File, "Korean"},
      {L"\xD83D\xDE00", Found::File, "emoji"},
      {L"dot.", Found::File, "trailing dot"},
      {L"blank ", Found::File, "trailing blank"},
      {L"CON", Found::File, "not the console"},
      {L"empty", Found::File, ""},
      {below + L"far.txt", Found::File, "far below"},
      {below + L"missing.txt", Found::Nothing, ""},
      {L"missing.txt", Found::Nothing, ""},
      {L"no-such-folder\\f.txt", Found::Nothing, ""},
      {L"plain.txt\\f.txt", Found::Nothing, ""},  // a file where a folder should be
      {L"a-folder", Found::LookUp, ""},
      {below.substr(0, below.size() - 1), Found::LookUp, ""},
  };
  MakeFolder(WP(L"a-folder"));
  for (const Case& c : cases) {
    if (c.found == Found::File && !Exists(WP(c.rel))) PutFile(WP(c.rel), c.data);
  }
  for (bool guarded : {false, true}) {
    for (const Case& c : cases) {
      OpenedFile f = fs_->OpenIfFile(P(c.rel), guarded, false);
      EXPECT_EQ(f.found, c.found) << U8(c.rel) << " guarded " << guarded;
      ASSERT_EQ(f.handle != nullptr, f.found == Found::File) << U8(c.rel);
      if (!f.handle) continue;
      EXPECT_EQ(f.handle->Length(), c.data.size()) << U8(c.rel);
      std::string read(c.data.size() + 1, '\0');
      read.resize(f.handle->Read(read.data(), read.size()));
      EXPECT_EQ(read, c.data) << U8(c.rel);
      // The very file its whole path names, with the guard OpenGuarded gets.
      const auto stamp = f.handle->Stamp();
      ASSERT_TRUE(stamp.has_value());
      EXPECT_TRUE(IsFileAt(*stamp, P(c.rel))) << U8(c.rel);
      EXPECT_EQ(f.handle->Guard(), guarded ? WriteGuard::ShareLock : WriteGuard::None);
      // A share lock on a file opened this way keeps writers off too.
      HANDLE w = CreateFileW(Ext(WP(c.rel)).c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
      EXPECT_EQ(w == INVALID_HANDLE_VALUE, guarded) << U8(c.rel);
      if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
    }
  }
}

// The folders held for opens stand in nobody's way: a folder emptied can be
// removed, a held folder renamed; and one replaced since it was held (its
// files then come from the folder it was) can only make a deletion refused.
TEST_F(Win32FileSystemTest, FoldersHeldForOpensStandInNobodysWay) {
  MakeFolder(WP(L"o"));
  MakeFolder(WP(L"b"));
  MakeFolder(WP(L"b\\sub"));
  PutFile(WP(L"o\\f"), "same");
  PutFile(WP(L"b\\sub\\f"), "same");
  {
    OpenedFile f = fs_->OpenIfFile(P(L"b\\sub\\f"), false, true);
    ASSERT_EQ(f.found, OpenedFile::Found::File);
  }
  ASSERT_TRUE(DeleteFileW(Ext(WP(L"b\\sub\\f")).c_str()));
  EXPECT_TRUE(fs_->RemoveEmptyFolderBelow(P(L"b\\"), P(L"b\\sub\\")));
  EXPECT_FALSE(Exists(WP(L"b\\sub")));

  MakeFolder(WP(L"b\\sub"));
  PutFile(WP(L"b\\sub\\f"), "same");
  auto kept = fs_->OpenIfFile(P(L"o\\f"), true, true);
  ASSERT_EQ(kept.found, OpenedFile::Found::File);
  {
    OpenedFile f = fs_->OpenIfFile(P(L"b\\sub\\f"), true, true);
    ASSERT_EQ(f.found, OpenedFile::Found::File);
  }
  // Moved while held, and another folder of the same contents put in its place.
  ASSERT_TRUE(MoveFileExW(Ext(WP(L"b\\sub")).c_str(), Ext(WP(L"b\\was")).c_str(), 0))
      << GetLastError();
  MakeFolder(WP(L"b\\sub"));
  PutFile(WP(L"b\\sub\\f"), "same");
  OpenedFile victim = fs_->OpenIfFile(P(L"b\\sub\\f"), true, true);
  ASSERT_EQ(victim.found, OpenedFile::Found::File);
  // Opened in the folder held, which is now b\was.
  EXPECT_FALSE(IsFileAt(*victim.handle->Stamp(), P(L"b\\sub\\f")));
  EXPECT_TRUE(IsFileAt(*victim.handle->Stamp(), P(L"b\\was\\f")));
  const DeleteOutcome out =
      fs_->RemoveCompared({victim.handle.get(), P(L"b\\"), P(L"b\\sub\\f"), nullptr},
                          {kept.handle.get(), P(L"o\\"), P(L"o\\f"), nullptr}, false);
  EXPECT_FALSE(out.removed);
  EXPECT_EQ(out.reason, DeleteReason::Changed);
  victim = {};
  kept = {};
  EXPECT_EQ(testing::ReadWholeFile(WP(L"b\\was\\f")), "same");
  EXPECT_EQ(testing::ReadWholeFile(WP(L"b\\sub\\f")), "same");
  EXPECT_EQ(testing::ReadWholeFile(WP(L"o\\f")), "same");

  // A pass's end lets go of every folder held: one deleted since is gone.
  {
    OpenedFile f = fs_->OpenIfFile(P(L"b\\was\\f"), false, true);
    ASSERT_EQ(f.found, OpenedFile::Found::File);
  }
  ASSERT_TRUE(DeleteFileW(Ext(WP(L"b\\was\\f")).c_str()));
  RemoveDirectoryW(Ext(WP(L"b\\was")).c_str());
  fs_->TakeSetAside();
  EXPECT_FALSE(Exists(WP(L"b\\was")));
}

TEST_F(Win32FileSystemTest, OpenFileStaysReadableWhileOthersWriteAndDelete) {
  PutFile(WP(L"shared.txt"), "abcdef");
  auto f = fs_->Open(P(L"shared.txt"));
  // Opening for reading shares everything: another program may still write.
  HANDLE w = CreateFileW(Ext(WP(L"shared.txt")).c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(w, INVALID_HANDLE_VALUE);
  if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
  char buf[4];
  EXPECT_EQ(f->Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  EXPECT_EQ(f->Read(buf, 4), 2u);
}

TEST_F(Win32FileSystemTest, SameFileThroughLetterCase) {
  MakeFolder(WP(L"Root"));
  PutFile(WP(L"Root\\File.TXT"), "one");
  PutFile(WP(L"Root\\other.txt"), "one");
  const auto a = fs_->Identity(P(L"Root\\File.TXT"));
  const auto b = fs_->Identity(P(L"root\\file.txt"));
  const auto c = fs_->Identity(P(L"Root\\other.txt"));
  ASSERT_TRUE(a && b && c);
  EXPECT_TRUE(a->SameFile(*b));
  EXPECT_FALSE(a->SameFile(*c));
  EXPECT_EQ(a->size, 3u);
  EXPECT_EQ(a->kind, EntryKind::File);
  // Folders have identities too, with or without the trailing backslash.
  EXPECT_TRUE(fs_->Identity(P(L"Root\\"))->SameFile(*fs_->Identity(P(L"ROOT"))));
  EXPECT_EQ(fs_->Identity(P(L"Root\\"))->kind, EntryKind::Folder);
}

// A listing holds "." and ".." (but that of a drive's root), which the
// caller skips.
TEST_F(Win32FileSystemTest, ListingsHoldTheDots) {
  MakeFolder(WP(L"empty"));
  MakeFolder(WP(L"full"));
  PutFile(WP(L"full\\f.txt"), "f");
  MakeFolder(WP(L"full\\inner"));

  EXPECT_EQ(Names(*fs_, P(L"empty\\")), (std::set<std::string>{".", ".."}));
  auto listing = fs_->List(P(L"full\\"));
  ASSERT_NE(listing, nullptr);
  DirEntry e;
  std::set<std::pair<std::string, EntryKind>> seen;
  while (listing->Next(e)) seen.insert({e.name, e.kind});
  EXPECT_EQ(seen, (std::set<std::pair<std::string, EntryKind>>{{".", EntryKind::Folder},
                                                               {"..", EntryKind::Folder},
                                                               {"f.txt", EntryKind::File},
                                                               {"inner", EntryKind::Folder}}));
  EXPECT_EQ(fs_->List(std::string("C:\\bad\xFF\\")), nullptr);
}

// Whatever the storage stack answers (Wine's has no seek-penalty query), the
// port gives an answer for every reachable folder, the same device for
// folders on one volume, and nothing for a folder that is not there.
TEST_F(Win32FileSystemTest, StorageAnswersForReachableFolders) {
  const auto name = [](StorageInfo::Seek s) {
    return s == StorageInfo::Seek::Penalty ? "seek penalty"
           : s == StorageInfo::Seek::None  ? "no seek penalty"
                                           : "unknown";
  };
  MakeFolder(WP(L"sub"));
  std::wstring deep = dir_.path();
  while (deep.size() < 300) {
    deep += std::wstring(40, L'd') + L"\\";
    MakeFolder(deep);
  }
  for (const std::string& folder : {std::string("C:\\"), dir_.utf8(), P(L"sub\\"), U8(deep)}) {
    const auto info = fs_->Storage(folder);
    ASSERT_TRUE(info) << folder;
    std::printf("storage of %s: device %llx, %s\n", folder.substr(0, 60).c_str(),
                static_cast<unsigned long long>(info->device), name(info->seek));
  }
  EXPECT_EQ(fs_->Storage(P(L"sub\\"))->device, fs_->Storage(dir_.utf8())->device);
  EXPECT_EQ(fs_->Storage(U8(deep))->device, fs_->Storage(dir_.utf8())->device);
  EXPECT_FALSE(fs_->Storage(P(L"missing\\")));
  PutFile(WP(L"file"), "f");
  EXPECT_FALSE(fs_->Storage(P(L"file")));
}

}  // namespace
}  // namespace tandrel::platform::win32
