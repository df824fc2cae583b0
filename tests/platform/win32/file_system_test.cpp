// The file-system port on real temporary folders under Wine.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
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

  MakeFolder(WP(L"sub"));
  EXPECT_EQ(OpenError(*fs_, P(L"missing.txt")), kErrFileNotFound);
  EXPECT_EQ(OpenError(*fs_, P(L"no-such-folder\\x.txt")), kErrPathNotFound);
  EXPECT_EQ(OpenError(*fs_, P(L"sub")), kErrPathAccess);
  EXPECT_EQ(OpenError(*fs_, std::string("C:\\bad\xFF")), kErrPathNotFound);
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
  EXPECT_FALSE(fs_->Identity(P(L"missing")).has_value());

  // A change of contents shows in size and modification time.
  Sleep(20);
  PutFile(WP(L"Root\\File.TXT"), "longer");
  const auto after = fs_->Identity(P(L"Root\\File.TXT"));
  EXPECT_TRUE(after->SameFile(*a));
  EXPECT_NE(*after, *a);
  EXPECT_EQ(after->size, 6u);
}

TEST_F(Win32FileSystemTest, LookupIsExact) {
  MakeFolder(WP(L"sub"));
  PutFile(WP(L"a1.txt"), "1");
  PutFile(WP(L"sub\\inner.txt"), "22");

  EXPECT_EQ(fs_->Lookup(P(L"sub"))->kind, EntryKind::Folder);
  EXPECT_EQ(fs_->Lookup(P(L"sub\\"))->kind, EntryKind::Folder);
  EXPECT_EQ(fs_->Lookup(dir_.utf8())->kind, EntryKind::Folder);
  EXPECT_EQ(fs_->Lookup(P(L"sub\\inner.txt"))->size, 2u);
  EXPECT_FALSE(fs_->Lookup(P(L"a1.txt\\")).has_value());  // a file is no folder
  EXPECT_FALSE(fs_->Lookup(P(L"a?.txt")).has_value());    // no pattern matching
  EXPECT_FALSE(fs_->Lookup(P(L"a*")).has_value());
  EXPECT_FALSE(fs_->Lookup(P(L"missing")).has_value());
  EXPECT_FALSE(fs_->Lookup(P(L"missing\\deeper.txt")).has_value());
  EXPECT_FALSE(fs_->Lookup(P(L"a1.txt\\below")).has_value());  // a file on the way: not there
  EXPECT_FALSE(fs_->LookupFollowing(P(L"missing")).has_value());
  EXPECT_EQ(fs_->LookupFollowing(P(L"a1.txt"))->size, 1u);

  const auto root = fs_->Lookup("C:\\");
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->kind, EntryKind::Folder);
  EXPECT_EQ(root->size, 0u);
  EXPECT_EQ(fs_->Lookup(dir_.utf8().substr(0, 2) + "\\")->kind, EntryKind::Folder);
}

// Reads at offsets from several threads on one handle at once: the system
// serialises them, each gets its own bytes, and the position of Read is
// left as the last one put it (ReadAt's callers never read both ways).
TEST_F(Win32FileSystemTest, ReadAtFromSeveralThreadsOnOneHandle) {
  std::string data(1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + i / 977);
  PutFile(WP(L"data.bin"), data);
  auto f = fs_->Open(P(L"data.bin"));
  constexpr std::size_t kPiece = 128000;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<char> buf(kPiece);
      for (std::size_t at = static_cast<std::size_t>(t) * 1000; at < data.size(); at += kPiece) {
        const std::size_t want = std::min(kPiece, data.size() - at);
        if (f->ReadAt(at, buf.data(), kPiece) != want ||
            std::memcmp(buf.data(), data.data() + at, want) != 0) {
          ++wrong;
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(Win32FileSystemTest, SizesBeyondFourGiB) {
  const std::wstring big = WP(L"big.bin");
  HANDLE h = CreateFileW(Ext(big).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD ignored;
  DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
  LARGE_INTEGER size;
  size.QuadPart = (5LL << 30) + 7;
  const bool sized = SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h);
  CloseHandle(h);
  if (!sized) GTEST_SKIP() << "no room for a sparse 5 GiB file";
  EXPECT_EQ(fs_->Lookup(P(L"big.bin"))->size, static_cast<std::uint64_t>(size.QuadPart));
  EXPECT_EQ(fs_->Open(P(L"big.bin"))->Length(), static_cast<std::uint64_t>(size.QuadPart));
  // An offset past 4 GiB reaches the end, read short there.
  char tail[16] = {1, 1, 1, 1, 1, 1, 1};
  auto f = fs_->Open(P(L"big.bin"));
  EXPECT_EQ(f->ReadAt(static_cast<std::uint64_t>(size.QuadPart) - 7, tail, sizeof tail), 7u);
  EXPECT_EQ(std::string(tail, 7), std::string(7, '\0'));
  EXPECT_EQ(f->ReadAt(static_cast<std::uint64_t>(size.QuadPart), tail, sizeof tail), 0u);
  EXPECT_EQ(fs_->Identity(P(L"big.bin"))->size, static_cast<std::uint64_t>(size.QuadPart));
}

TEST_F(Win32FileSystemTest, Listings) {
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
  EXPECT_FALSE(listing->Next(e));  // stays at the end
  EXPECT_EQ(fs_->List(P(L"missing\\")), nullptr);
  EXPECT_EQ(fs_->List(P(L"full\\f.txt\\")), nullptr);
  EXPECT_EQ(fs_->List(std::string("C:\\bad\xFF\\")), nullptr);
  EXPECT_NE(fs_->List("C:\\"), nullptr);
}

TEST_F(Win32FileSystemTest, EmptyFolderRemovalBelowTheVolumeRoot) {
  // The volume root is never removed, even as its own root; below it, the
  // walk goes down from the drive itself. (A full folder, a file and a
  // missing one below a root are refused in EmptyFolderRemovalBelowARoot.)
  EXPECT_FALSE(fs_->RemoveEmptyFolderBelow("C:\\", "C:\\"));
  EXPECT_TRUE(Exists(L"C:\\"));
  MakeFolder(WP(L"empty"));
  MakeFolder(WP(L"full"));
  PutFile(WP(L"full\\keep.txt"), "k");
  EXPECT_FALSE(fs_->RemoveEmptyFolderBelow("C:\\", P(L"full\\")));
  EXPECT_TRUE(fs_->RemoveEmptyFolderBelow("C:\\", P(L"empty\\")));
  EXPECT_FALSE(Exists(WP(L"empty")));
  EXPECT_TRUE(Exists(WP(L"full\\keep.txt")));
}

TEST_F(Win32FileSystemTest, EmptyFolderRemovalBelowARoot) {
  // The root is given as the run has it, with or without its separator.
  MakeFolder(WP(L"top"));
  MakeFolder(WP(L"top\\a"));
  MakeFolder(WP(L"top\\a\\b"));
  MakeFolder(WP(L"top\\full"));
  PutFile(WP(L"top\\full\\keep.txt"), "k");
  PutFile(WP(L"top\\file.txt"), "f");
  MakeFolder(WP(L"outside"));
  MakeFolder(WP(L"topper"));
  MakeFolder(WP(L"topper\\x"));
  for (const std::string& root : {P(L"top"), P(L"top\\")}) {
    SCOPED_TRACE(root);
    const struct {
      std::string path;
      std::wstring stays;
    } refused[] = {
        {P(L"top\\full\\"), L"top\\full\\keep.txt"},
        {P(L"top\\file.txt"), L"top\\file.txt"},
        {P(L"top\\file.txt\\"), L"top\\file.txt"},
        {P(L"top"), L"top"},
        {P(L"top\\"), L"top"},
        {P(L"top\\\\"), L"top"},
        {P(L"outside\\"), L"outside"},
        {P(L"top\\..\\outside\\"), L"outside"},
        {P(L"topper\\x\\"), L"topper\\x"},  // shares the root's text, not its tree
        {P(L"top\\missing\\"), L"top"},
        {P(L"top\\missing\\a\\"), L"top"},
    };
    for (const auto& r : refused) {
      EXPECT_FALSE(fs_->RemoveEmptyFolderBelow(root, r.path)) << r.path;
      EXPECT_TRUE(Exists(WP(r.stays))) << r.path;
    }
  }
  // Deepest first, as the run removes them; a folder with an empty one
  // inside it is not empty yet.
  EXPECT_FALSE(fs_->RemoveEmptyFolderBelow(P(L"top"), P(L"top\\a\\")));
  EXPECT_TRUE(Exists(WP(L"top\\a\\b")));
  EXPECT_TRUE(fs_->RemoveEmptyFolderBelow(P(L"top"), P(L"top\\a\\b\\")));
  EXPECT_FALSE(Exists(WP(L"top\\a\\b")));
  EXPECT_TRUE(fs_->RemoveEmptyFolderBelow(P(L"top\\"), P(L"top\\a")));
  EXPECT_FALSE(Exists(WP(L"top\\a")));
  EXPECT_FALSE(fs_->RemoveEmptyFolderBelow(P(L"top\\"), P(L"top\\a\\")));
  EXPECT_TRUE(Exists(WP(L"top\\full\\keep.txt")));
  EXPECT_TRUE(Exists(WP(L"top")));
}

TEST_F(Win32FileSystemTest, FolderLinksAreNeverRemovedOrEntered) {
  MakeFolder(WP(L"target"));
  CreateSymbolicLinkW(Ext(WP(L"link")).c_str(), Ext(WP(L"target")).c_str(),
                      SYMBOLIC_LINK_FLAG_DIRECTORY);
  const DWORD attrs = GetFileAttributesW(Ext(WP(L"link")).c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
    GTEST_SKIP() << "folder links cannot be made here (Wine has no reparse points)";
  }
  // Looked at as itself, a link says where it leads; named as a folder, or
  // followed, it is a link to a folder.
  const auto own = fs_->Lookup(P(L"link"));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->kind, EntryKind::Link);
  EXPECT_NE(own->link.find("target"), std::string::npos) << own->link;
  EXPECT_EQ(fs_->Lookup(P(L"link\\"))->kind, EntryKind::FolderLink);
  EXPECT_EQ(fs_->LookupFollowing(P(L"link"))->kind, EntryKind::FolderLink);
  std::set<std::pair<std::string, EntryKind>> seen;
  auto listing = fs_->List(dir_.utf8());
  DirEntry e;
  while (listing->Next(e)) seen.insert({e.name, e.kind});
  EXPECT_EQ(seen.count({"link", EntryKind::FolderLink}), 1u);
  EXPECT_FALSE(fs_->RemoveEmptyFolderBelow(dir_.utf8(), P(L"link\\")));
  // Nor is an empty folder reached through one.
  MakeFolder(WP(L"target\\s"));
  EXPECT_FALSE(fs_->RemoveEmptyFolderBelow(dir_.utf8(), P(L"link\\s\\")));
  EXPECT_TRUE(Exists(WP(L"target\\s")));
  // Not even when the link's name is given for a compared file.
  PutFile(WP(L"f"), "f");
  auto victim = fs_->OpenGuarded(P(L"f"));
  const std::string kp = P(L"target\\k");
  PutFile(WP(L"target\\k"), "f");
  auto kept = fs_->OpenGuarded(kp);
  EXPECT_FALSE(fs_->RemoveCompared({victim.get(), dir_.utf8(), P(L"link"), nullptr},
                                   {kept.get(), P(L"target\\"), kp, nullptr}, false)
                   .removed);
  EXPECT_TRUE(Exists(WP(L"link")));
  EXPECT_TRUE(Exists(WP(L"target")));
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
