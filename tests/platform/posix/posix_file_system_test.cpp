// The POSIX file-system port on real temporary folders. The tests run as root
// in CI, so access failures are provoked by cases that fail for root too.
#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/temp_dir.h"
#include "platform/system.h"

namespace tandrel::platform {
namespace {

using testing::TempDir;

class PosixFsTest : public ::testing::Test {
 protected:
  std::map<std::string, EntryKind> ListAll(const std::string& folder) {
    std::map<std::string, EntryKind> out;
    auto listing = fs.List(folder);
    EXPECT_NE(listing, nullptr);
    if (!listing) return out;
    DirEntry e;
    while (listing->Next(e)) {
      if (e.name != "." && e.name != "..") out[e.name] = e.kind;
    }
    return out;
  }

  int OpenError(const std::string& path) {
    try {
      fs.Open(path);
    } catch (const FileError& e) {
      return e.number;
    }
    return 0;
  }

  TempDir dir;
  PosixFileSystem fs;
};

TEST_F(PosixFsTest, ListingTellsEachKindApart) {
  dir.File("file", "x");
  dir.Folder("folder");
  dir.Link("folder", "link-to-folder");
  dir.Link("file", "link-to-file");
  dir.Link("nowhere", "dangling");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);

  const std::map<std::string, EntryKind> expected = {
      {"file", EntryKind::File},
      {"folder", EntryKind::Folder},
      {"link-to-folder", EntryKind::FolderLink},
      {"link-to-file", EntryKind::Link},
      {"dangling", EntryKind::Link},
      {"fifo", EntryKind::Other},
  };
  EXPECT_EQ(ListAll(dir.path() + "/"), expected);
  EXPECT_TRUE(ListAll(dir / "folder/").empty());
}

TEST_F(PosixFsTest, ListingSomethingThatIsNoFolderGivesNothing) {
  dir.File("file", "x");
  EXPECT_EQ(fs.List(dir / "missing/"), nullptr);
  EXPECT_EQ(fs.List(dir / "file/"), nullptr);
  EXPECT_EQ(fs.List(dir / "file"), nullptr);
}

// A look-up is of that one name: characters that are wildcards elsewhere are
// plain characters, even when a file that such a pattern would match exists.
TEST_F(PosixFsTest, LookupIsExactForWildcardCharacters) {
  struct Case {
    const char* asked;
    const char* lookalike;  // exists; a wildcard match of `asked` would find it
  };
  const Case cases[] = {{"a*b", "aXYb"}, {"a?b", "aXb"}, {"[xy]", "x"}, {"c[!d]", "ce"}};
  for (const Case& c : cases) {
    dir.File(c.lookalike, "12345");
    EXPECT_FALSE(fs.Lookup(dir / c.asked)) << c.asked;
    dir.File(c.asked, "123");
    const auto info = fs.Lookup(dir / c.asked);
    ASSERT_TRUE(info) << c.asked;
    EXPECT_EQ(info->kind, EntryKind::File);
    EXPECT_EQ(info->size, 3u) << c.asked;
  }
}

// A link is looked at as itself (its text tells where it leads) unless it is
// followed or named as a folder; "not there" is nothing, anything else that
// keeps the look-up from being made is told as such.
TEST_F(PosixFsTest, LookupKinds) {
  dir.File("file", "hello");
  dir.Folder("folder");
  dir.File("folder/inner", "1");
  dir.Link("folder", "link-to-folder");
  dir.Link("file", "link-to-file");
  dir.Link("nowhere", "dangling");
  dir.Link("loop-b", "loop-a");
  dir.Link("loop-a", "loop-b");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);

  struct Case {
    std::string path;
    std::optional<EntryKind> kind, followed;
    std::uint64_t size;  // of the followed entry
    const char* link;    // of the entry itself
  };
  const auto F = EntryKind::File;
  const auto D = EntryKind::Folder;
  const auto L = EntryKind::Link;
  const auto DL = EntryKind::FolderLink;
  const Case cases[] = {
      {dir / "file", F, F, 5, ""},
      {dir / "file/", std::nullopt, std::nullopt, 0, ""},
      {dir / "folder", D, D, 0, ""},
      {dir / "folder/", D, D, 0, ""},
      {dir / "link-to-folder", L, DL, 0, "folder"},
      {dir / "link-to-folder/", DL, DL, 0, ""},
      {dir / "link-to-file", L, F, 5, "file"},
      {dir / "dangling", L, L, 0, "nowhere"},
      {dir / "loop-a", L, L, 0, "loop-b"},
      {dir / "fifo", EntryKind::Other, EntryKind::Other, 0, ""},
      {dir / "missing", std::nullopt, std::nullopt, 0, ""},
      {dir / "file/below", std::nullopt, std::nullopt, 0, ""},
      {dir / "missing/below", std::nullopt, std::nullopt, 0, ""},
      {"/", D, D, 0, ""},
  };
  for (const Case& c : cases) {
    const auto info = fs.Lookup(c.path);
    ASSERT_EQ(info.has_value(), c.kind.has_value()) << c.path;
    if (info) {
      EXPECT_EQ(info->kind, *c.kind) << c.path;
      EXPECT_EQ(info->link, info->kind == L ? c.link : "") << c.path;
      if (info->kind != L) {
        EXPECT_EQ(info->size, c.size) << c.path;
      }
    }
    const auto followed = fs.LookupFollowing(c.path);
    ASSERT_EQ(followed.has_value(), c.followed.has_value()) << c.path;
    if (followed) {
      EXPECT_EQ(followed->kind, *c.followed) << c.path;
      EXPECT_EQ(followed->size, c.size) << c.path;
    }
  }
  // Special files of one kind and devices of one number are alike.
  const auto null_device = fs.Lookup("/dev/null");
  ASSERT_TRUE(null_device);
  EXPECT_EQ(null_device->kind, EntryKind::Other);
  EXPECT_NE(null_device->device, 0u);
  EXPECT_NE(null_device->special, fs.Lookup(dir / "fifo")->special);
}

TEST_F(PosixFsTest, OpenFailuresCarryTheirNumbers) {
  dir.File("file", "x");
  dir.Folder("folder");
  dir.Link("loop-b", "loop-a");
  dir.Link("loop-a", "loop-b");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);

  struct Case {
    std::string path;
    int number;
  };
  const Case cases[] = {
      {dir / "missing", kErrFileNotFound},
      {dir / "no-such-folder/file", kErrPathNotFound},
      {dir / "file/below", kErrPathNotFound},  // a file used as a folder
      {dir / "loop-a", kErrPathNotFound},
      {dir / std::string(300, 'n'), kErrPathNotFound},
      {dir / "folder", kErrPathAccess},
      {dir / "fifo", kErrPathAccess},  // refused at once, not waited on
  };
  for (const Case& c : cases) EXPECT_EQ(OpenError(c.path), c.number) << c.path;
}

TEST_F(PosixFsTest, ReadsWholeFileInPiecesUpToTheEnd) {
  // Beyond the sequential read-ahead threshold, with bytes that show any shift.
  std::string data(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + i / 977);
  dir.File("big", data);

  auto f = fs.Open(dir / "big");
  EXPECT_EQ(f->Length(), data.size());
  std::string back;
  std::vector<char> buf(1000 * 1000);
  std::size_t n;
  while ((n = f->Read(buf.data(), buf.size())) > 0) {
    back.append(buf.data(), n);
    if (n < buf.size()) break;
  }
  EXPECT_EQ(back.size(), data.size());
  EXPECT_TRUE(back == data);
  EXPECT_EQ(f->Read(buf.data(), buf.size()), 0u);
}

// Reads at offsets from several threads on one handle at once, as the
// ranges of a long pair do: each gets its own bytes, short only at the end,
// and the position of Read stays where it was.
TEST_F(PosixFsTest, ReadAtFromSeveralThreadsOnOneHandle) {
  std::string data(3 * 1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + i / 977);
  dir.File("big", data);
  auto f = fs.Open(dir / "big");
  char head[10];
  ASSERT_EQ(f->Read(head, sizeof head), sizeof head);

  constexpr std::size_t kPiece = 128000;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<char> buf(kPiece);
      for (int round = 0; round < 5; ++round) {
        for (std::size_t at = static_cast<std::size_t>(t) * 1000; at < data.size(); at += kPiece) {
          const std::size_t want = std::min(kPiece, data.size() - at);
          if (f->ReadAt(at, buf.data(), kPiece) != want ||
              std::memcmp(buf.data(), data.data() + at, want) != 0) {
            ++wrong;
          }
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0);
  char buf[10];
  EXPECT_EQ(f->ReadAt(data.size(), buf, sizeof buf), 0u);
  ASSERT_EQ(f->Read(buf, sizeof buf), sizeof buf);
  EXPECT_EQ(std::string(buf, sizeof buf), data.substr(sizeof head, sizeof buf));
}

TEST_F(PosixFsTest, SizesBeyondFourGibAreKeptWhole) {
  constexpr std::uint64_t kSize = (5ull << 30) + 3;
  const std::string path = dir / "sparse";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kSize)), 0);
  ::close(fd);

  const auto info = fs.Lookup(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->size, kSize);
  EXPECT_EQ(fs.Identity(path)->size, kSize);
  EXPECT_EQ(fs.Open(path)->Length(), kSize);
  char tail[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(fs.Open(path)->ReadAt(kSize - 3, tail, sizeof tail), 3u);
  EXPECT_EQ(std::string(tail, 3), std::string(3, '\0'));
  DirEntry e;
  auto listing = fs.List(dir.path() + "/");
  while (listing->Next(e) && e.name != "sparse") {
  }
  EXPECT_EQ(e.name, "sparse");
}

TEST_F(PosixFsTest, IdentityNamesTheFileNotThePath) {
  dir.File("file", "same");
  dir.File("copy", "same");
  ASSERT_EQ(::link((dir / "file").c_str(), (dir / "hard").c_str()), 0);
  dir.Link("file", "soft");

  const auto file = fs.Identity(dir / "file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind, EntryKind::File);
  EXPECT_EQ(file->size, 4u);
  EXPECT_EQ(fs.Identity(dir / "hard"), file);
  EXPECT_FALSE(file->is_link);
  // A symbolic link resolves to the same file, and says it is a link.
  const auto soft = fs.Identity(dir / "soft");
  ASSERT_TRUE(soft);
  EXPECT_TRUE(soft->SameFile(*file));
  EXPECT_TRUE(soft->is_link);
  EXPECT_EQ(soft->size, file->size);
  EXPECT_FALSE(fs.Identity(dir / "copy")->SameFile(*file));
  EXPECT_FALSE(fs.Identity(dir / "missing"));

  // A change of the modification time alone is seen.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 123}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "file").c_str(), times, 0), 0);
  const auto touched = fs.Identity(dir / "file");
  EXPECT_TRUE(touched->SameFile(*file));
  EXPECT_NE(touched, file);
  EXPECT_EQ(touched->mtime_ns, 1'000'000'000'000'000'123);
}

TEST_F(PosixFsTest, RemoveComparedPermanently) {
  dir.Folder("o");
  dir.Folder("b");
  dir.File("o/file", "x");
  dir.File("b/file", "x");
  auto victim = fs.OpenGuarded(dir / "b/file");
  auto kept = fs.OpenGuarded(dir / "o/file");
  const std::string vroot = dir / "b/", kroot = dir / "o/";
  const std::string vp = dir / "b/file", kp = dir / "o/file";
  const CheckedFile v{victim.get(), vroot, vp, nullptr};
  const CheckedFile k{kept.get(), kroot, kp, nullptr};
  EXPECT_TRUE(fs.RemoveCompared(v, k, false).removed);
  EXPECT_FALSE(dir.Exists("b/file"));
  // Nothing there any more.
  EXPECT_EQ(fs.RemoveCompared(v, k, false).reason, DeleteReason::Changed);
}

// Whatever takes the victim's name once the pair is open (a folder, a link
// to a folder, a link to a file elsewhere) is no compared file: it stays, and
// so does what a link leads to.
TEST_F(PosixFsTest, RemoveComparedNeverTakesAFolderOrALinksTarget) {
  const struct {
    const char* what;
    void (*take_the_name)(const TempDir&);
    DeleteReason reason;
  } cases[] = {
      {"a folder",
       [](const TempDir& d) {
         d.Folder("b/f");
         d.File("b/f/keep", "k");
       },
       DeleteReason::Changed},
      {"a link to a folder", [](const TempDir& d) { d.Link(d / "folder", "b/f"); },
       DeleteReason::LinkInPath},
      {"a link to a file", [](const TempDir& d) { d.Link(d / "target", "b/f"); },
       DeleteReason::LinkInPath},
  };
  for (const auto& c : cases) {
    TempDir d;
    d.Folder("o");
    d.Folder("b");
    d.Folder("folder");
    d.File("folder/keep", "k");
    d.File("target", "x");
    d.File("b/f", "x");
    d.File("o/f", "x");
    auto victim = fs.OpenGuarded(d / "b/f");
    auto kept = fs.OpenGuarded(d / "o/f");
    ASSERT_EQ(::rename((d / "b/f").c_str(), (d / "f.compared").c_str()), 0);
    c.take_the_name(d);
    const std::string vroot = d / "b/", kroot = d / "o/";
    const std::string vp = d / "b/f", kp = d / "o/f";
    const DeleteOutcome out = fs.RemoveCompared({victim.get(), vroot, vp, nullptr},
                                                {kept.get(), kroot, kp, nullptr}, false);
    EXPECT_FALSE(out.removed) << c.what;
    EXPECT_EQ(out.reason, c.reason) << c.what;
    EXPECT_TRUE(d.Exists("b/f")) << c.what;
    EXPECT_EQ(d.Read("folder/keep"), "k") << c.what;
    EXPECT_EQ(d.Read("target"), "x") << c.what;
    EXPECT_EQ(d.Read("f.compared"), "x") << c.what;
  }
}

TEST_F(PosixFsTest, RemoveEmptyFolderBelowTakesOnlyEmptyRealFolders) {
  dir.Folder("empty");
  dir.Folder("full");
  dir.File("full/file", "x");
  dir.Folder("target");
  dir.Link("target", "link");
  dir.File("file", "x");
  const std::string root = dir / "";

  const struct {
    const char* path;
    const char* stays;  // still there after the refusal
  } refused[] = {
      {"full/", "full/file"}, {"link/", "target"}, {"link", "link"},
      {"file", "file"},       {"file/", "file"},   {"missing/", nullptr},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(fs.RemoveEmptyFolderBelow(root, dir / r.path)) << r.path;
    if (r.stays) {
      EXPECT_TRUE(dir.Exists(r.stays)) << r.path;
    }
  }

  EXPECT_TRUE(fs.RemoveEmptyFolderBelow(root, dir / "empty/"));
  EXPECT_FALSE(dir.Exists("empty"));
}

TEST_F(PosixFsTest, RemovalBelowARootNeverFollowsAFolderSwappedForALink) {
  // The run listed b/d/s as a folder; by the time it is removed, b/d has been
  // swapped for a link to a folder outside, which holds an empty s of its own.
  dir.Folder("b");
  dir.Folder("outside");
  dir.Folder("outside/s");
  dir.Link("../outside", "b/d");
  const std::string root = dir / "b/";
  EXPECT_FALSE(fs.RemoveEmptyFolderBelow(root, dir / "b/d/s/"));
  EXPECT_TRUE(dir.Exists("outside/s"));
  // Removal by the path text alone would have followed the link.
  EXPECT_EQ(::rmdir((dir / "b/d/s").c_str()), 0);
  EXPECT_FALSE(dir.Exists("outside/s"));

  // A real chain of folders is removed as before, the root never.
  dir.Folder("b/e");
  dir.Folder("b/e/s");
  EXPECT_TRUE(fs.RemoveEmptyFolderBelow(root, dir / "b/e/s/"));
  EXPECT_FALSE(dir.Exists("b/e/s"));
  EXPECT_FALSE(fs.RemoveEmptyFolderBelow(root, root));
  EXPECT_TRUE(dir.Exists("b"));
}

TEST(PosixSystemTest, ClockTextsHaveTheirFormats) {
  auto clock = MakeClock();
  EXPECT_TRUE(std::regex_match(clock->DateText(), std::regex(R"(\d{4}/\d{2}/\d{2} )")));
  EXPECT_TRUE(std::regex_match(clock->TimeText(), std::regex(R"(\d{2}:\d{2}:\d{2})")));
}

TEST(PosixSystemTest, FactoriesGiveThePorts) {
  EXPECT_EQ(MakeFileSystem()->Separator(), '/');
  // No clipboard here: it must never claim to hold the report.
  auto clipboard = MakeClipboard();
  EXPECT_FALSE(clipboard->SetText("report"));
}

}  // namespace
}  // namespace tandrel::platform
