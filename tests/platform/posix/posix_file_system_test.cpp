// The POSIX file-system port on real temporary folders. The tests run as root
// in CI, so access failures are provoked by cases that fail for root too.
#include "platform/posix/posix_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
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
    EXPECT_EQ(fs.OpenIfFile(dir / "fifo", guarded).found, OpenedFile::Found::LookUp);
    EXPECT_EQ(fs.OpenIfFile("/dev/null", guarded).found, OpenedFile::Found::LookUp);
  }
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
