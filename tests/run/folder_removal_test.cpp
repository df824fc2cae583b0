// Empty-folder removal as the run makes it (run/folder_removal.cpp over
// compare/folders.h): what goes, in which order, and what always stays.
#include <gtest/gtest.h>

#include "support/engine_pieces.h"
#include "support/rig.h"
#include "text/text.h"

namespace tandrel::testing {
namespace {

// Checks how folders are listed, sorted and removed, on an in-memory file system. A removal test
// builds a tree, calls RemoveEmptyFolders on its root, then reads the order of removals from the
// file system's record and the list and counts from the shared state. The run flag is raised here
// because the tests call the engine's pieces directly instead of going through Run(). Faults and
// the pump's callback stand for folders that refuse and for a STOP, and the last test calls the
// comparison and the sort alone.
struct Folders : Rig {
  explicit Folders(char sep = '/') : Rig(sep) { s.run_flag = true; }
  std::vector<std::string> Removed() const {
    std::vector<std::string> out;
    for (const auto& m : fs.removals) out.push_back(m.path);
    return out;
  }
};

// The list is walked from its end, so a child is tried before its parent. Sorted, it is the root,
// A, A\B, A\B\C, K, K\gone, K\keep; backwards, K\keep is filled, K\gone goes, K still holds keep,
// and then C, B and A each go once the folder inside them has gone.
TEST(Folders, NestedEmptyFoldersGoDeepestFirstAndFilledOnesStay) {
  Folders r('\\');
  r.fs.AddFolder("E:\\b\\A\\B\\C");
  r.fs.AddFile("E:\\b\\K\\keep\\file", "");
  r.fs.AddFolder("E:\\b\\K\\gone");
  r.fs.AddFile("E:\\b\\top.txt", "");
  run::EnginePieces(r.engine).RemoveEmptyFolders("E:\\b\\");
  EXPECT_EQ(r.Removed(), (std::vector<std::string>{"E:\\b\\K\\gone\\", "E:\\b\\A\\B\\C\\",
                                                   "E:\\b\\A\\B\\", "E:\\b\\A\\"}));
  EXPECT_EQ(r.s.counters.removed_folders, 4);
  EXPECT_TRUE(r.fs.Exists("E:\\b\\K\\keep"));
  EXPECT_TRUE(r.fs.Exists("E:\\b"));
  // The root heads the list with its separator, while the folders found below it are listed
  // without one.
  EXPECT_EQ(r.s.folder_list.front(), "E:\\b\\");
  // Seven counts the root too: A, B, C, K, gone and keep are the other six.
  EXPECT_EQ(r.s.folder_count, 7);
  EXPECT_EQ(r.display.VisiblePanel(), "ProgressPanel");
}

// A blank (0x20) is less than a backslash (0x5C), so "A B" comes between "A" and "A\X". Children
// need not directly follow their parent; removal relies only on their coming later in the list.
TEST(Folders, SiblingWithABlankSortsBetweenAFolderAndItsChildren) {
  Folders r('\\');
  r.fs.AddFolder("E:\\b\\A\\X");
  r.fs.AddFolder("E:\\b\\A B");
  run::EnginePieces(r.engine).RemoveEmptyFolders("E:\\b\\");
  EXPECT_EQ(r.s.folder_list,
            (std::vector<std::string>{"E:\\b\\", "E:\\b\\A", "E:\\b\\A B", "E:\\b\\A\\X"}));
  EXPECT_EQ(r.Removed(), (std::vector<std::string>{"E:\\b\\A\\X\\", "E:\\b\\A B\\", "E:\\b\\A\\"}));
  // Each folder tried is shown in full with its separator, repainted at once.
  EXPECT_NE(std::find(r.display.log.begin(), r.display.log.end(),
                      "caption " + std::to_string(static_cast<int>(ui::Label::FolderPath)) +
                          "! E:\\b\\A B\\"),
            r.display.log.end());
}

TEST(Folders, RootAloneOrMissingRemovesNothing) {
  Folders r;
  r.fs.AddFolder("/b");
  run::EnginePieces(r.engine).RemoveEmptyFolders("/b/");
  EXPECT_EQ(r.s.counters.removed_folders, 0);
  EXPECT_TRUE(r.fs.Exists("/b"));
  // The count of 1 is the root itself, which is listed but not removed although it is empty.
  EXPECT_EQ(r.s.folder_count, 1);
  run::EnginePieces(r.engine).RemoveEmptyFolders("/nowhere/");
  EXPECT_EQ(r.s.folder_count, 0);
  // For a missing root the count is 0, yet the list still holds one empty string, so its size must
  // not be taken for the count.
  EXPECT_EQ(r.s.folder_list, std::vector<std::string>{""});
  EXPECT_TRUE(r.fs.removals.empty());
}

TEST(Folders, LinksToFoldersAreNeverListedOrRemoved) {
  Folders r;
  r.fs.AddFolderLink("/b/link");
  r.fs.AddFolder("/b/real");
  run::EnginePieces(r.engine).RemoveEmptyFolders("/b/");
  EXPECT_EQ(r.Removed(), std::vector<std::string>{"/b/real/"});
  EXPECT_TRUE(r.fs.Exists("/b/link"));
}

TEST(Folders, AnUnsearchableFolderStaysListedWithNothingBelowIt) {
  Folders r;
  r.fs.AddFolder("/b/locked/inner");
  // The listing of "locked" fails, so "inner" is not found, but "locked" itself was already seen
  // in the listing of /b.
  r.fs.FaultsAt("/b/locked").list_fails = true;
  run::EnginePieces(r.engine).CollectFolders("/b/");
  EXPECT_EQ(r.s.folder_list, (std::vector<std::string>{"/b/", "/b/locked"}));
}

TEST(Folders, StopDuringTheListingRemovesNothing) {
  Folders r;
  r.fs.AddFolder("/b/x/y");
  r.fs.AddFolder("/b/z");
  // STOP arrives at the third yield, before any removal; folders already collected by then are not
  // removed either.
  r.pump.on_call = [&](std::int64_t k) {
    if (k == 3) r.engine.Stop();
  };
  run::EnginePieces(r.engine).RemoveEmptyFolders("/b/");
  EXPECT_TRUE(r.fs.removals.empty());
  EXPECT_EQ(r.s.counters.removed_folders, 0);
}

// Going backwards, q is tried first and fails; p is still tried after it, and only the success is
// counted.
TEST(Folders, AFailedRemovalIsPassedOver) {
  Folders r;
  r.fs.AddFolder("/b/p");
  r.fs.AddFolder("/b/q");
  r.fs.FaultsAt("/b/q").remove_fails = true;
  run::EnginePieces(r.engine).RemoveEmptyFolders("/b/");
  EXPECT_EQ(r.Removed(), std::vector<std::string>{"/b/p/"});
  EXPECT_EQ(r.s.counters.removed_folders, 1);
}

TEST(Folders, AVeryDeepTreeListsAndRemovesWithoutRecursion) {
  Folders r;
  std::string path = "/b";
  // Builds 1200 nested folders below /b, which is why 1200 removals are expected, the deepest
  // first.
  for (int i = 0; i < 1200; ++i) path += "/d";
  r.fs.AddFolder(path);
  run::EnginePieces(r.engine).RemoveEmptyFolders("/b/");
  EXPECT_EQ(r.s.counters.removed_folders, 1200);
  EXPECT_EQ(r.Removed().front(), path + "/");
}

TEST(Folders, SortIsOrdinalInUtf16UnitsAndYieldsAfterEveryMove) {
  // U+FF5E (one UTF-16 unit, 0xFF5E) sorts after U+1F600 (surrogates from
  // 0xD83D), unlike in code-point or UTF-8 byte order.
  const std::string fullwidth = "\xEF\xBD\x9E";
  const std::string emoji = "\xF0\x9F\x98\x80";
  EXPECT_TRUE(text::Utf16Less("/b/" + emoji, "/b/" + fullwidth));
  EXPECT_FALSE(text::Utf16Less("/b/" + fullwidth, "/b/" + emoji));
  EXPECT_TRUE(text::Utf16Less("/b/A", "/b/A B"));
  // The paths first differ at the blank and the slash, so their order is that of these two
  // characters.
  EXPECT_TRUE(text::Utf16Less("/b/A B", "/b/A/X") == (' ' < '/'));

  std::vector<std::string> list = {"/b/", "c", "b", "a"};
  ScriptedPump pump;
  compare::SortFolderList(list, &pump);
  EXPECT_EQ(list, (std::vector<std::string>{"/b/", "a", "b", "c"}));
  EXPECT_EQ(pump.calls, 3);  // h = 1 only: "b" moves once, "a" twice
  std::vector<std::string> one = {"x"};
  compare::SortFolderList(one, &pump);
  // The pump's count carries over from the first sort: still 3, because a list of one has nothing
  // to move.
  EXPECT_EQ(pump.calls, 3);
}

}  // namespace
}  // namespace tandrel::testing
