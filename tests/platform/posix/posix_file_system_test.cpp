// The POSIX file-system port on real temporary folders. The tests run as root
// in CI, so access failures are provoked by cases that fail for root too.
#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <string>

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

// What only POSIX has: pipes and devices are Other, never opened (and a pipe
// is refused at once, not waited on); special files of one kind and devices
// of one number are alike. (The rest of the port's contract is in
// file_system_contract_test.cpp.)
TEST_F(PosixFsTest, SpecialFilesAreOtherAndNeverOpened) {
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(ListAll(dir.path() + "/"),
            (std::map<std::string, EntryKind>{{"fifo", EntryKind::Other}}));
  for (const auto& info : {fs.Lookup(dir / "fifo"), fs.LookupFollowing(dir / "fifo")}) {
    ASSERT_TRUE(info);
    EXPECT_EQ(info->kind, EntryKind::Other);
    EXPECT_EQ(info->size, 0u);
  }
  EXPECT_EQ(OpenError(dir / "fifo"), kErrPathAccess);
  for (bool guarded : {false, true}) {
    for (bool listed : {false, true}) {
      EXPECT_EQ(fs.OpenIfFile(dir / "fifo", guarded, listed).found, OpenedFile::Found::LookUp);
      EXPECT_EQ(fs.OpenIfFile("/dev/null", guarded, listed).found, OpenedFile::Found::LookUp);
    }
  }
  // A name no listing called a file is looked at, not opened, to learn that
  // it is none: opening a device acts on it, and a pipe's writer waiting for
  // a reader would be let go. (The open is seen through inotify; a name
  // listed as a file is opened, which shows the watch would see one.)
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, (dir / "fifo").c_str(), IN_OPEN), 0);
  const auto opens_seen = [watch] {
    alignas(inotify_event) char events[4096];
    int n = 0;
    for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        n += (e->mask & IN_OPEN) != 0 ? 1 : 0;
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return n;
  };
  for (bool guarded : {false, true}) {
    EXPECT_EQ(fs.OpenIfFile(dir / "fifo", guarded, false).found, OpenedFile::Found::LookUp);
  }
  EXPECT_EQ(opens_seen(), 0);
  EXPECT_EQ(fs.OpenIfFile(dir / "fifo", false, true).found, OpenedFile::Found::LookUp);
  EXPECT_EQ(opens_seen(), 1);
  ::close(watch);
  const auto null_device = fs.Lookup("/dev/null");
  ASSERT_TRUE(null_device);
  EXPECT_EQ(null_device->kind, EntryKind::Other);
  EXPECT_NE(null_device->device, 0u);
  EXPECT_NE(null_device->special, fs.Lookup(dir / "fifo")->special);
}

// A link looked at as itself tells where it leads by its text, as written.
TEST_F(PosixFsTest, ALinksTextIsAsWritten) {
  dir.File("file", "hello");
  dir.Folder("folder");
  dir.Link("folder", "link-to-folder");
  dir.Link("file", "link-to-file");
  dir.Link("nowhere", "dangling");
  dir.Link("loop-b", "loop-a");
  dir.Link("loop-a", "loop-b");
  for (const char* name : {"link-to-folder", "link-to-file", "dangling", "loop-a"}) {
    const auto info = fs.Lookup(dir / name);
    ASSERT_TRUE(info) << name;
    EXPECT_EQ(info->kind, EntryKind::Link) << name;
    char text[256] = {};
    ASSERT_GT(::readlink((dir / name).c_str(), text, sizeof text - 1), 0);
    EXPECT_EQ(info->link, text) << name;
  }
  EXPECT_EQ(fs.Lookup(dir / "dangling")->link, "nowhere");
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
