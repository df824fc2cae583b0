// compare::CollectFolders and compare::RemoveListedFolders on their own, over
// the in-memory file system: what is listed and in which order, what an
// exclusion and keep_going leave out, and which listed folders go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/folders.h"
#include "support/memory_fs.h"

namespace tandrel::testing {
namespace {

using compare::Pacing;

// Lets a call run to its end: the first function is the keep-going question and says yes each
// time, the second does nothing.
const Pacing kAlways{[] { return true; }, [] {}};

// A tree with one folder kept by a file (b/inner), two that are empty (a, c/d), and one (c) that
// becomes empty only once its child is gone. The entries' order is deliberately not alphabetical.
struct FolderListTest : ::testing::Test {
  void SetUp() override {
    fs.AddFolder("/r/b/inner");
    fs.AddFile("/r/b/inner/file", "x");
    fs.AddFolder("/r/a");
    fs.AddFolderLink("/r/link");
    fs.AddFile("/r/file", "x");
    fs.AddFolder("/r/c/d");
  }
  MemoryFs fs;
  std::vector<std::string> list;
  // A value no listing here gives, so a call that left the count alone would fail the test.
  std::int32_t count = -1;
};

TEST_F(FolderListTest, EveryRealFolderDepthFirstInTheListingsOrder) {
  compare::CollectFolders(fs, "/r/", kAlways, list, count);
  EXPECT_EQ(list,
            (std::vector<std::string>{"/r/", "/r/b", "/r/b/inner", "/r/a", "/r/c", "/r/c/d"}));
  EXPECT_EQ(count, 6);

  // The list still holds six folders from the call above; a missing root replaces them with one
  // empty element, while the count is 0.
  compare::CollectFolders(fs, "/missing/", kAlways, list, count);
  EXPECT_EQ(list, std::vector<std::string>{""});
  EXPECT_EQ(count, 0);
}

TEST_F(FolderListTest, AnExcludedFolderIsLeftOutWithEverythingUnderIt) {
  compare::CollectFolders(fs, "/r/", kAlways, list, count,
                          [](std::string_view relative, bool folder) {
                            EXPECT_TRUE(folder);
                            // Paths come relative to the root, without a leading slash. Naming "b"
                            // is enough to drop b/inner too, and dropping c/d leaves c in the
                            // list.
                            return relative == "b" || relative == "c/d";
                          });
  EXPECT_EQ(list, (std::vector<std::string>{"/r/", "/r/a", "/r/c"}));
  EXPECT_EQ(count, 3);
}

TEST_F(FolderListTest, ListingStopsWhenKeepGoingSaysNo) {
  int asked = 0;
  const Pacing pacing{[&] { return ++asked <= 1; }, [] {}};
  compare::CollectFolders(fs, "/r/", pacing, list, count);
  // One entry of the root was read ("." of its listing): nothing was listed.
  EXPECT_EQ(list, std::vector<std::string>{"/r/"});
  EXPECT_EQ(count, 1);
}

TEST_F(FolderListTest, RemovalTriesFromTheEndAndOnlyEmptyFoldersGo) {
  compare::CollectFolders(fs, "/r/", kAlways, list, count);
  // Sorted, a parent stands before its children, so going from the end tries /r/c/d first and
  // /r/c, by then empty, after it.
  compare::SortFolderList(list, nullptr);
  std::vector<std::string> tried, gone;
  const std::int32_t removed = compare::RemoveListedFolders(
      fs, list, kAlways, [&](std::string_view p) { tried.emplace_back(p); },
      [&](std::string_view p) { gone.emplace_back(p); });
  // The list holds these paths without a final slash; the callbacks get them with one.
  EXPECT_EQ(tried, (std::vector<std::string>{"/r/c/d/", "/r/c/", "/r/b/inner/", "/r/b/", "/r/a/"}));
  EXPECT_EQ(gone, (std::vector<std::string>{"/r/c/d/", "/r/c/", "/r/a/"}));
  EXPECT_EQ(removed, 3);
  EXPECT_TRUE(fs.Exists("/r/"));  // the root is never tried
  EXPECT_TRUE(fs.Exists("/r/link"));
  EXPECT_TRUE(fs.Exists("/r/b/inner/file"));
}

TEST_F(FolderListTest, RemovalStopsWhenKeepGoingSaysNo) {
  compare::CollectFolders(fs, "/r/", kAlways, list, count);
  int asked = 0;
  const Pacing pacing{[&] { return ++asked <= 1; }, [] {}};
  std::vector<std::string> tried;
  // The second question is answered no, so /r/c stays although removing /r/c/d has just emptied
  // it.
  const std::int32_t removed = compare::RemoveListedFolders(
      fs, list, pacing, [&](std::string_view p) { tried.emplace_back(p); });
  EXPECT_EQ(tried, std::vector<std::string>{"/r/c/d/"});
  EXPECT_EQ(removed, 1);
  EXPECT_TRUE(fs.Exists("/r/c"));
}

}  // namespace
}  // namespace tandrel::testing
