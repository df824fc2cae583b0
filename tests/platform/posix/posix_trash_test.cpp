// Moving files to the trash, into a trash under a temporary home. GIO works out
// the home folder and $XDG_DATA_HOME once per process and keeps them, so they
// are set before anything in this program asks GIO; that is why these tests
// are a program of their own.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "platform/posix/posix_file_system.h"
#include "platform/posix/temp_dir.h"

namespace tandrel::platform {
namespace {

using testing::TempDir;

// Home and data folder of this process, on the same file system as the test
// folders so that GIO picks the home trash.
class TrashHome : public ::testing::Environment {
 public:
  void SetUp() override {
    home_ = std::make_unique<TempDir>();
    home_->Folder("data");
    ::setenv("HOME", home_->path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (*home_ / "data").c_str(), 1);
  }
  void TearDown() override { home_.reset(); }

  static std::unique_ptr<TempDir> home_;
};
std::unique_ptr<TempDir> TrashHome::home_;

const auto* const kHome = ::testing::AddGlobalTestEnvironment(new TrashHome);

class PosixTrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // If anything had asked GIO before the environment was set, the real
    // trash would be used: refuse to run then.
    ASSERT_EQ(std::string(g_get_user_data_dir()), *TrashHome::home_ / "data");
    ASSERT_EQ(std::string(g_get_home_dir()), TrashHome::home_->path());
  }
  const TempDir& home() const { return *TrashHome::home_; }

  TempDir dir;
  PosixFileSystem fs;
};

TEST_F(PosixTrashTest, RecycledFileLandsInTheTrash) {
  dir.File("doc.txt", "contents");
  EXPECT_TRUE(fs.RemoveFile(dir / "doc.txt", true));
  EXPECT_FALSE(dir.Exists("doc.txt"));
  EXPECT_EQ(home().Read("data/Trash/files/doc.txt"), "contents");
  EXPECT_TRUE(home().Exists("data/Trash/info/doc.txt.trashinfo"));
}

TEST_F(PosixTrashTest, RecycledLinkToFolderGoesAsTheLinkAlone) {
  dir.Folder("target");
  dir.File("target/keep", "k");
  dir.Link("target", "link");
  EXPECT_FALSE(fs.RemoveFile(dir / "target", true));
  EXPECT_TRUE(fs.RemoveFile(dir / "link", true));
  EXPECT_FALSE(dir.Exists("link"));
  EXPECT_EQ(dir.Read("target/keep"), "k");
}

TEST_F(PosixTrashTest, FailedRecycleLeavesTheFileAndSaysSo) {
  // A trash that cannot be made: the file must stay, never deleted instead.
  home().Folder("blocked");
  home().File("blocked/Trash", "not a folder");
  const std::string trash_dir = home() / "blocked";
  dir.File("precious", "only copy");

  // GIO keeps the data folder it found first, so the blocked trash is put at
  // that place for the duration of this test.
  const std::string data = home() / "data";
  const std::string moved = home() / "data-aside";
  ASSERT_EQ(::rename(data.c_str(), moved.c_str()), 0);
  ASSERT_EQ(::rename(trash_dir.c_str(), data.c_str()), 0);
  const bool result = fs.RemoveFile(dir / "precious", true);
  ASSERT_EQ(::rename(data.c_str(), trash_dir.c_str()), 0);
  ASSERT_EQ(::rename(moved.c_str(), data.c_str()), 0);

  EXPECT_FALSE(result);
  EXPECT_EQ(dir.Read("precious"), "only copy");
}

}  // namespace
}  // namespace tandrel::platform
