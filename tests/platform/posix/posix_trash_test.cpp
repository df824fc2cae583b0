// Moving compared files to the freedesktop.org trash: the home trash under a
// temporary $XDG_DATA_HOME, a volume's own trash on a mounted file system,
// and a file that no trash can take, which stays.
#include "platform/posix/posix_trash.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <regex>
#include <set>
#include <string>

#include "platform/posix/mounts.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/temp_dir.h"

namespace tandrel::platform {
namespace {

using testing::Mount;
using testing::Names;
using testing::TempDir;

class PosixTrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home.Folder("data");
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    dir.Folder("o");
    dir.Folder("b");
  }

  // Opens the pair <root>/<rel> in b/ and o/ and recycles the one in b/.
  DeleteOutcome Recycle(const std::string& b_root, const std::string& rel) {
    const std::string vp = b_root + rel;
    const std::string kp = dir / ("o/" + rel);
    auto victim = fs.OpenGuarded(vp);
    auto kept = fs.OpenGuarded(kp);
    const std::string kroot = dir / "o/";
    return fs.RemoveCompared({victim.get(), b_root, vp, nullptr}, {kept.get(), kroot, kp, nullptr},
                             true);
  }

  // What a .trashinfo file must hold for `original`.
  static std::regex InfoFor(const std::string& original) {
    return std::regex("\\[Trash Info\\]\nPath=" + posix::EscapeTrashPath(original) +
                      "\nDeletionDate=\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\n");
  }

  TempDir home;
  TempDir dir;
  PosixFileSystem fs;
};

TEST_F(PosixTrashTest, RecycledFileLandsInTheHomeTrashWithItsOriginalPath) {
  dir.Folder("b/sub dir");
  dir.Folder("o/sub dir");
  for (const char* side : {"b/", "o/"}) dir.File(std::string(side) + "sub dir/doc 100%.txt", "doc");
  const DeleteOutcome out = Recycle(dir / "b/", "sub dir/doc 100%.txt");
  EXPECT_TRUE(out.removed);
  EXPECT_FALSE(dir.Exists("b/sub dir/doc 100%.txt"));
  EXPECT_EQ(home.Read("data/Trash/files/doc 100%.txt"), "doc");
  const std::string info = home.Read("data/Trash/info/doc 100%.txt.trashinfo");
  EXPECT_TRUE(std::regex_match(info, InfoFor(dir / "b/sub dir/doc 100%.txt"))) << info;
  EXPECT_NE(info.find("/sub%20dir/doc%20100%25.txt\n"), std::string::npos) << info;

  // A second file of the same name takes a name of its own.
  dir.File("b/sub dir/doc 100%.txt", "doc");
  EXPECT_TRUE(Recycle(dir / "b/", "sub dir/doc 100%.txt").removed);
  EXPECT_EQ(home.Read("data/Trash/files/doc 100%.txt.2"), "doc");
  EXPECT_TRUE(home.Exists("data/Trash/info/doc 100%.txt.2.trashinfo"));
}

// A long name is shortened in the trash so that its .trashinfo name still
// fits: to whole characters only, every one that fits kept.
TEST_F(PosixTrashTest, ALongNameIsShortenedToWholeCharacters) {
  std::string kanji;
  for (int i = 0; i < 66; ++i) kanji += "\xE6\x97\xA5";  // 198 bytes
  const std::string name = "ab" + kanji + "tail.txt";    // the first 200 bytes end a character
  dir.File("b/" + name, "long");
  dir.File("o/" + name, "long");
  EXPECT_TRUE(Recycle(dir / "b/", name).removed);
  const std::string shortened = name.substr(0, 200);
  EXPECT_EQ(Names(home / "data/Trash/files"), std::set<std::string>{shortened});
  EXPECT_EQ(home.Read("data/Trash/files/" + shortened), "long");
  EXPECT_TRUE(home.Exists("data/Trash/info/" + shortened + ".trashinfo"));

  // One byte more before the characters: the last one no longer fits whole.
  const std::string shifted = "abc" + kanji + "tail.txt";
  dir.File("b/" + shifted, "long");
  dir.File("o/" + shifted, "long");
  EXPECT_TRUE(Recycle(dir / "b/", shifted).removed);
  EXPECT_EQ(home.Read("data/Trash/files/" + shifted.substr(0, 198)), "long");
}

TEST_F(PosixTrashTest, ARelativeRootIsRecordedAsAnAbsolutePath) {
  dir.File("b/f", "x");
  dir.File("o/f", "x");
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  auto victim = fs.OpenGuarded("b/f");
  auto kept = fs.OpenGuarded("o/f");
  const DeleteOutcome out = fs.RemoveCompared({victim.get(), "b/", "b/f", nullptr},
                                              {kept.get(), "o/", "o/f", nullptr}, true);
  ASSERT_EQ(::chdir(cwd), 0);
  std::free(cwd);
  EXPECT_TRUE(out.removed);
  EXPECT_TRUE(std::regex_match(home.Read("data/Trash/info/f.trashinfo"), InfoFor(dir / "b/f")));
}

TEST_F(PosixTrashTest, WhenNoTrashCanTakeItTheFileStays) {
  // The home trash cannot be made: a file stands where it would go.
  home.File("data/Trash", "not a folder");
  dir.File("b/precious", "only copy");
  dir.File("o/precious", "only copy");
  const DeleteOutcome out = Recycle(dir / "b/", "precious");
  EXPECT_FALSE(out.removed);
  EXPECT_EQ(out.reason, DeleteReason::TrashRefused);
  EXPECT_EQ(dir.Read("b/precious"), "only copy");
  EXPECT_EQ(Names(dir / "b").size(), 1u);
}

TEST_F(PosixTrashTest, AnotherFileSystemUsesTheTrashAtTheTopOfItsVolume) {
  dir.Folder("vol");
  Mount tmpfs;
  const std::string why = tmpfs.Make("tmpfs", "none", dir / "vol", 0, "size=1m,mode=0755");
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string uid = std::to_string(::geteuid());
  dir.Folder("vol/deep");
  dir.File("vol/deep/f", "on the volume");
  dir.File("o/f", "on the volume");
  EXPECT_TRUE(Recycle(dir / "vol/deep/", "f").removed);
  EXPECT_EQ(dir.Read("vol/.Trash-" + uid + "/files/f"), "on the volume");
  EXPECT_TRUE(std::regex_match(dir.Read("vol/.Trash-" + uid + "/info/f.trashinfo"),
                               InfoFor(dir / "vol/deep/f")));
  EXPECT_FALSE(home.Exists("data/Trash"));

  // An administrator's $topdir/.Trash with the sticky bit: each user's own
  // folder in it.
  dir.Folder("vol/.Trash");
  ASSERT_EQ(::chmod((dir / "vol/.Trash").c_str(), 01777), 0);
  dir.File("vol/deep/f", "second");
  dir.File("o/f", "second");
  EXPECT_TRUE(Recycle(dir / "vol/deep/", "f").removed);
  EXPECT_EQ(dir.Read("vol/.Trash/" + uid + "/files/f"), "second");

  // Without the sticky bit it is not used; a .Trash-$uid that is a link
  // (or anything else than this user's own folder) is not used either.
  ASSERT_EQ(::chmod((dir / "vol/.Trash").c_str(), 0777), 0);
  ASSERT_EQ(::rename((dir / ("vol/.Trash-" + uid)).c_str(), (dir / "vol/elsewhere").c_str()), 0);
  dir.Link("elsewhere", "vol/.Trash-" + uid);
  dir.File("vol/deep/f", "third");
  dir.File("o/f", "third");
  const DeleteOutcome out = Recycle(dir / "vol/deep/", "f");
  EXPECT_EQ(out.reason, DeleteReason::TrashRefused);
  EXPECT_EQ(dir.Read("vol/deep/f"), "third");
  EXPECT_FALSE(dir.Exists("vol/elsewhere/files/f.2"));
}

// A folder or a link to one that took the compared file's name is never
// recycled, nor what the link leads to.
TEST_F(PosixTrashTest, NeitherAFolderNorALinkInTheFilesPlaceIsRecycled) {
  dir.Folder("target");
  dir.File("target/keep", "k");
  for (const bool link : {false, true}) {
    dir.File("b/f", "x");
    dir.File("o/f", "x");
    auto victim = fs.OpenGuarded(dir / "b/f");
    auto kept = fs.OpenGuarded(dir / "o/f");
    ASSERT_EQ(::rename((dir / "b/f").c_str(), (dir / "f.compared").c_str()), 0);
    if (link) {
      dir.Link(dir / "target", "b/f");
    } else {
      dir.Folder("b/f");
      dir.File("b/f/keep", "k");
    }
    const std::string vroot = dir / "b/", kroot = dir / "o/";
    const std::string vp = dir / "b/f", kp = dir / "o/f";
    const DeleteOutcome out = fs.RemoveCompared({victim.get(), vroot, vp, nullptr},
                                                {kept.get(), kroot, kp, nullptr}, true);
    EXPECT_FALSE(out.removed) << link;
    EXPECT_EQ(dir.Read(link ? "target/keep" : "b/f/keep"), "k") << link;
    EXPECT_TRUE(Names(home / "data/Trash/files").empty()) << link;
    if (link) {
      ASSERT_EQ(::unlink((dir / "b/f").c_str()), 0);
    } else {
      ASSERT_EQ(::unlink((dir / "b/f/keep").c_str()), 0);
      ASSERT_EQ(::rmdir((dir / "b/f").c_str()), 0);
    }
    ASSERT_EQ(::unlink((dir / "f.compared").c_str()), 0);
  }
}

}  // namespace
}  // namespace tandrel::platform
