// compare::TreeWalk on its own, over the in-memory file system: the steps it
// yields and their order, a folder that cannot be searched, a link to a
// folder, the exclusion, and keep_going.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/walk.h"
#include "support/memory_fs.h"

namespace tandrel::testing {
namespace {

using compare::TreeWalk;
using compare::WalkStep;

// Every step as "<kind> <path>", the files' paths put together from folder
// and name.
std::vector<std::string> Steps(TreeWalk& walk) {
  std::vector<std::string> out;
  WalkStep s;
  while (walk.Next(s)) {
    switch (s.kind) {
      case WalkStep::Kind::Unsearchable:
        out.push_back("unsearchable " + std::string(s.path));
        break;
      case WalkStep::Kind::File:
        out.push_back((s.entry == platform::EntryKind::File ? "file " : "entry ") +
                      std::string(s.folder) + std::string(s.name));
        break;
      case WalkStep::Kind::Folder:
        out.push_back("folder " + std::string(s.path));
        break;
      case WalkStep::Kind::Loop:
        out.push_back("loop " + std::string(s.path));
        break;
    }
  }
  return out;
}

struct TreeWalkTest : ::testing::Test {
  void SetUp() override {
    fs.AddFile("/r/a", "");
    fs.AddFolder("/r/s");
    fs.AddFile("/r/s/x.txt", "");
    fs.AddFolder("/r/s/t");
    fs.AddFile("/r/s/t/y", "");
    fs.AddFile("/r/b.txt", "");
    fs.AddFolderLink("/r/link");
    fs.AddFolder("/r/u");
    fs.AddFile("/r/u/z", "");
    fs.AddOther("/r/odd");
    fs.on_operation = [this](std::string_view op, std::string_view path) {
      if (op == "list") listed.emplace_back(path);
    };
  }
  MemoryFs fs;
  std::vector<std::string> listed;
};

TEST_F(TreeWalkTest, BreadthFirstInTheListingsOrderWithoutEnteringLinks) {
  TreeWalk walk(fs, "/r", [] { return true; });
  EXPECT_EQ(Steps(walk), (std::vector<std::string>{
                             "file /r/a", "folder /r/s/", "file /r/b.txt", "entry /r/link",
                             "folder /r/u/", "entry /r/odd",       // the root's entries
                             "file /r/s/x.txt", "folder /r/s/t/",  // then its subfolders in turn
                             "file /r/u/z", "file /r/s/t/y"}));
  // One search per real folder; the link is never listed.
  EXPECT_EQ(listed, (std::vector<std::string>{"/r/", "/r/s/", "/r/u/", "/r/s/t/"}));
  WalkStep s;
  EXPECT_FALSE(walk.Next(s));  // and stays over
}

TEST_F(TreeWalkTest, AFolderThatCannotBeSearchedIsOneStepAndTheWalkGoesOn) {
  fs.FaultsAt("/r/s").list_fails = true;
  TreeWalk walk(fs, "/r/", [] { return true; });
  const auto steps = Steps(walk);
  EXPECT_EQ(std::vector<std::string>(steps.begin() + 6, steps.end()),
            (std::vector<std::string>{"unsearchable /r/s/", "file /r/u/z"}));

  TreeWalk missing(fs, "/gone/", [] { return true; });
  EXPECT_EQ(Steps(missing), std::vector<std::string>{"unsearchable /gone/"});
}

// "." and ".." are never steps, nor asked about; what the exclusion names
// (by the path below the root) is no step either, and an excluded folder is
// not entered.
TEST_F(TreeWalkTest, DotEntriesAndWhatTheExclusionNamesArePassedOver) {
  TreeWalk walk(fs, "/r/", [] { return true; });
  std::vector<std::string> asked;
  walk.Exclude([&](std::string_view relative, bool folder) {
    asked.push_back(std::string(relative) + (folder ? " (folder)" : ""));
    return relative == "s" || relative == "b.txt" || relative == "u/z";
  });
  EXPECT_EQ(Steps(walk), (std::vector<std::string>{"file /r/a", "entry /r/link", "folder /r/u/",
                                                   "entry /r/odd"}));
  EXPECT_EQ(listed, (std::vector<std::string>{"/r/", "/r/u/"}));
  EXPECT_EQ(asked, (std::vector<std::string>{"a", "s (folder)", "b.txt", "link", "u (folder)",
                                             "odd", "u/z"}));
}

TEST_F(TreeWalkTest, KeepGoingIsAskedBeforeEachEntryAndEachQueuedFolder) {
  // The root's listing holds 8 entries ("." and ".." included): answers
  // 1 to 8 let them through, the 9th is asked before the first queued folder.
  const struct {
    int yes;  // answers "go on" this many times, then "stop"
    std::size_t steps;
    std::vector<std::string> listed;
  } cases[] = {
      {0, 0, {"/r/"}},
      {3, 1, {"/r/"}},
      {8, 6, {"/r/"}},
      {9, 6, {"/r/", "/r/s/"}},
  };
  for (const auto& c : cases) {
    listed.clear();
    int asked = 0;
    TreeWalk walk(fs, "/r/", [&] { return ++asked <= c.yes; });
    EXPECT_EQ(Steps(walk).size(), c.steps) << c.yes;
    EXPECT_EQ(listed, c.listed) << c.yes;
    const int after = asked;
    WalkStep s;
    EXPECT_FALSE(walk.Next(s)) << c.yes;
    EXPECT_EQ(asked, after) << "asked again after the walk ended";
  }
}

// Followed, a link to a folder is walked as one; no folder is entered that is
// one of the folders above it, whichever way it was reached, and a dangling
// link stays an entry of its own.
TEST_F(TreeWalkTest, FollowedLinksAreWalkedButNoFolderAboveIsEnteredAgain) {
  MemoryFs t;
  t.AddFolder("/top/r/s/deep");
  t.AddFile("/top/r/s/deep/f", "x");
  t.AddFolder("/top/elsewhere");
  t.AddFile("/top/elsewhere/e", "y");
  t.AddLink("/top/r/out", "../elsewhere", "/top/elsewhere");
  t.AddLink("/top/r/s/deep/back", "../..", "/top/r");  // the root again
  t.AddLink("/top/r/s/up", "../../..", "/top");        // above the root
  t.AddLink("/top/r/dangling", "nowhere", "/top/nowhere");
  std::vector<std::string> listed_here;
  t.on_operation = [&](std::string_view op, std::string_view path) {
    if (op == "list") listed_here.emplace_back(path);
  };

  TreeWalk plain(t, "/top/r/", [] { return true; });
  EXPECT_EQ(Steps(plain), (std::vector<std::string>{
                              "folder /top/r/s/", "entry /top/r/out", "entry /top/r/dangling",
                              "folder /top/r/s/deep/", "entry /top/r/s/up", "file /top/r/s/deep/f",
                              "entry /top/r/s/deep/back"}));

  TreeWalk followed(t, "/top/r/", [] { return true; });
  followed.FollowLinks(true);
  const auto above = t.ResolveFolder("/top/");
  ASSERT_TRUE(above);
  followed.SetAncestors(above->chain);
  listed_here.clear();
  EXPECT_EQ(
      Steps(followed),
      (std::vector<std::string>{"folder /top/r/s/", "folder /top/r/out/", "entry /top/r/dangling",
                                "folder /top/r/s/deep/", "folder /top/r/s/up/", "file /top/r/out/e",
                                "file /top/r/s/deep/f", "folder /top/r/s/deep/back/",
                                "loop /top/r/s/up/", "loop /top/r/s/deep/back/"}));
  // Each folder is listed once, and what is not entered is listed only to
  // tell what it is.
  EXPECT_EQ(listed_here,
            (std::vector<std::string>{"/top/r/", "/top/r/s/", "/top/r/out/", "/top/r/s/deep/",
                                      "/top/r/s/up/", "/top/r/s/deep/back/"}));
}

}  // namespace
}  // namespace tandrel::testing
