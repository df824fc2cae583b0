// Deleting a compared file, attacked: folders swapped with links and files
// swapped with decoys by racing threads, kept copies that are not what was
// compared, and two views of one folder (overlay, bind and FUSE mounts).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <tuple>

#include "platform/posix/mounts.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/temp_dir.h"

namespace tandrel::platform {
namespace {

using testing::Mount;
using testing::Names;
using testing::TempDir;

class PosixRemoveTest : public ::testing::Test {
 protected:
  // Opens both files of a pair as the engine does and asks for the deletion
  // of the one under `del_root`.
  DeleteOutcome Remove(const std::string& del_root, const std::string& del_rel,
                       const std::string& keep_root, const std::string& keep_rel,
                       bool recycle = false) {
    auto victim = fs.OpenGuarded(del_root + del_rel);
    auto kept = fs.OpenGuarded(keep_root + keep_rel);
    return Remove(*victim, del_root, del_rel, *kept, keep_root, keep_rel, recycle);
  }
  DeleteOutcome Remove(FileHandle& victim, const std::string& del_root, const std::string& del_rel,
                       FileHandle& kept, const std::string& keep_root, const std::string& keep_rel,
                       bool recycle = false) {
    const std::string vpath = del_root + del_rel;
    const std::string kpath = keep_root + keep_rel;
    return fs.RemoveCompared(CheckedFile{&victim, del_root, vpath, nullptr},
                             CheckedFile{&kept, keep_root, kpath, nullptr}, recycle);
  }

  // A pair o/<rel>, b/<rel> with equal contents.
  void Pair(const std::string& rel, const std::string& data = "same bytes") {
    dir.File("o/" + rel, data);
    dir.File("b/" + rel, data);
  }
  std::string O() const { return dir / "o/"; }
  std::string B() const { return dir / "b/"; }

  void SetUp() override {
    dir.Folder("o");
    dir.Folder("b");
  }

  TempDir dir;
  PosixFileSystem fs;
};

// Each case leaves the victim exactly where it was, under its own name,
// with nothing else left in its folder.
TEST_F(PosixRemoveTest, RefusalsPutTheFileBackUnderItsOwnName) {
  struct Case {
    const char* what;
    void (*attack)(const TempDir&);  // after both files were opened
    DeleteReason reason;
  };
  const Case cases[] = {
      {"victim replaced by a decoy of the same size",
       [](const TempDir& d) {
         ::rename((d / "b/f").c_str(), (d / "b/f.real").c_str());
         d.File("b/f", "decoy byte");
       },
       DeleteReason::Changed},
      {"victim replaced by a link to its own file",
       [](const TempDir& d) {
         ::rename((d / "b/f").c_str(), (d / "b/f.real").c_str());
         d.Link("f.real", "b/f");
       },
       DeleteReason::LinkInPath},
      {"victim gone",
       [](const TempDir& d) { ::rename((d / "b/f").c_str(), (d / "b/f.real").c_str()); },
       DeleteReason::Changed},
      {"kept copy replaced by another file",
       [](const TempDir& d) {
         ::rename((d / "o/f").c_str(), (d / "o/f.real").c_str());
         d.File("o/f", "same bytes");
       },
       DeleteReason::Changed},
      {"kept copy replaced by a link to itself",
       [](const TempDir& d) {
         ::rename((d / "o/f").c_str(), (d / "o/f.real").c_str());
         d.Link("f.real", "o/f");
       },
       DeleteReason::LinkInPath},
      {"kept copy vanished", [](const TempDir& d) { ::unlink((d / "o/f").c_str()); },
       DeleteReason::Alias},
      // The root is reached as the user named it (it may lie behind a link
      // of theirs), and what it leads to then holds another file.
      {"kept root swapped with a link",
       [](const TempDir& d) {
         d.Folder("elsewhere");
         d.File("elsewhere/f", "same bytes");
         ::rename((d / "o").c_str(), (d / "o.real").c_str());
         d.Link(d / "elsewhere", "o");
       },
       DeleteReason::Changed},
  };
  for (const Case& c : cases) {
    TempDir d;
    d.Folder("o");
    d.Folder("b");
    d.File("o/f", "same bytes");
    d.File("b/f", "same bytes");
    auto victim = fs.OpenGuarded(d / "b/f");
    auto kept = fs.OpenGuarded(d / "o/f");
    c.attack(d);
    const auto after_attack = Names(d / "b");
    const std::string vp = d / "b/f", kp = d / "o/f";
    const DeleteOutcome out = fs.RemoveCompared({victim.get(), d / "b/", vp, nullptr},
                                                {kept.get(), d / "o/", kp, nullptr}, false);
    EXPECT_FALSE(out.removed) << c.what;
    EXPECT_EQ(out.reason, c.reason) << c.what;
    EXPECT_EQ(Names(d / "b"), after_attack) << c.what;
    // The compared file is still there, under the name the attack left it.
    EXPECT_EQ(d.Read(d.Exists("b/f.real") ? "b/f.real" : "b/f"), "same bytes") << c.what;
  }
}

// A run stopped after its decision for longer than the system keeps a lease
// for a waiting writer: the lease is gone and the writer's line is in when
// the deletion goes on. Asked again before the removal, the guard and the
// stamps keep the file.
TEST_F(PosixRemoveTest, ALeaseLostAndAWriteMadeSinceTheDecisionKeepTheFile) {
  for (const bool lease_lost : {true, false}) {
    SCOPED_TRACE(lease_lost ? "lease lost" : "stamps moved");
    Pair("f");
    auto victim = fs.OpenGuarded(dir / "b/f");
    auto kept = fs.OpenGuarded(dir / "o/f");
    ASSERT_EQ(victim->Guard(), WriteGuard::Lease);
    const auto compared = victim->Stamp();
    victim->ReleaseGuard();
    {
      std::FILE* w = std::fopen((dir / "b/f").c_str(), "ab");
      ASSERT_NE(w, nullptr);
      std::fputs(" and a line", w);
      std::fclose(w);
    }
    // Without a lease to ask, only the stamps tell.
    if (!lease_lost) victim = fs.Open(dir / "b/f");
    const std::string vp = dir / "b/f", kp = dir / "o/f";
    const DeleteOutcome out = fs.RemoveCompared({victim.get(), B(), vp, nullptr, &*compared},
                                                {kept.get(), O(), kp, nullptr}, false);
    EXPECT_FALSE(out.removed);
    EXPECT_EQ(out.reason, lease_lost ? DeleteReason::InUse : DeleteReason::Changed);
    EXPECT_EQ(dir.Read("b/f"), "same bytes and a line");
    EXPECT_EQ(Names(dir / "b"), std::set<std::string>{"f"});
  }
}

// Files a deleting run that ended halfway left moved aside: given back their
// names when the run first lists their folder or a look-up there finds
// nothing, never over another file; those of a run still going stay as they
// are; one whose name was not kept is listed as it stands.
TEST_F(PosixRemoveTest, FilesLeftAsideByARunNoLongerAliveAreGivenBack) {
  const std::string gone = ".tandrel-del-4999999-0123456789abcdef";
  const std::string alive = ".tandrel-del-" + std::to_string(::getpid()) + "-0123456789abcdef-h";
  dir.File("o/" + gone + "-f", "its bytes");
  dir.File("o/" + gone + "-g", "old bytes");
  dir.File("o/g", "new bytes");
  dir.File("o/" + alive, "in use");
  dir.File("o/" + gone, "name unknown");
  dir.Folder("b/sub");
  dir.File("b/sub/" + gone + "-x", "x bytes");
  dir.Folder("elsewhere");
  dir.File("elsewhere/" + gone + "-y", "not a root of the run");

  fs.GiveBackSetAside({O(), B()});
  std::set<std::string> listed;
  auto l = fs.List(O());
  ASSERT_TRUE(l);
  for (DirEntry e; l->Next(e);) {
    if (e.name != "." && e.name != "..") listed.insert(e.name);
  }
  EXPECT_EQ(listed, (std::set<std::string>{"f", "g", gone}));
  EXPECT_EQ(dir.Read("o/f"), "its bytes");
  EXPECT_EQ(dir.Read("o/g"), "new bytes");
  EXPECT_EQ(dir.Read("o/" + gone + "-g"), "old bytes");
  EXPECT_EQ(dir.Read("o/" + alive), "in use");

  EXPECT_TRUE(fs.Lookup(dir / "b/sub/x"));
  EXPECT_EQ(dir.Read("b/sub/x"), "x bytes");
  EXPECT_FALSE(fs.Lookup(dir / "elsewhere/y"));

  std::set<std::tuple<std::string, std::string, bool>> found;
  for (const SetAsideFile& f : fs.TakeSetAside()) found.emplace(f.path, f.aside, f.restored);
  EXPECT_EQ(found, (std::set<std::tuple<std::string, std::string, bool>>{
                       {dir / "o/f", dir / ("o/" + gone + "-f"), true},
                       {dir / "o/g", dir / ("o/" + gone + "-g"), false},
                       {dir / "b/sub/x", dir / ("b/sub/" + gone + "-x"), true}}));
}

// A folder on the way replaced by a link that leads to the very file that
// was compared: removing it by path would work, and is still refused, for
// the name removed would not be the one in the tree. The root itself may be
// reached through a link the user chose.
TEST_F(PosixRemoveTest, ALinkOnTheWayDownIsRefusedEvenToTheSameFile) {
  dir.Folder("b/sub");
  dir.Folder("o/sub");
  Pair("sub/f");
  auto victim = fs.OpenGuarded(dir / "b/sub/f");
  auto kept = fs.OpenGuarded(dir / "o/sub/f");
  ASSERT_EQ(::rename((dir / "b/sub").c_str(), (dir / "b/real").c_str()), 0);
  dir.Link("real", "b/sub");
  EXPECT_EQ(Remove(*victim, B(), "sub/f", *kept, O(), "sub/f").reason, DeleteReason::LinkInPath);
  EXPECT_EQ(dir.Read("b/real/f"), "same bytes");
  EXPECT_EQ(Names(dir / "b/real"), std::set<std::string>{"f"});

  // The same on the kept side: its copy behind a link is not a kept copy.
  ASSERT_EQ(::rename((dir / "o/sub").c_str(), (dir / "o/real").c_str()), 0);
  dir.Link("real", "o/sub");
  EXPECT_EQ(Remove(*victim, dir / "b/real/", "f", *kept, O(), "sub/f").reason,
            DeleteReason::LinkInPath);
  EXPECT_EQ(Names(dir / "b/real"), std::set<std::string>{"f"});
  ASSERT_EQ(::unlink((dir / "o/sub").c_str()), 0);
  ASSERT_EQ(::rename((dir / "o/real").c_str(), (dir / "o/sub").c_str()), 0);

  dir.Link(dir / "b/real", "chosen");
  EXPECT_TRUE(Remove(*victim, dir / "chosen/", "f", *kept, O(), "sub/f").removed);
  EXPECT_FALSE(dir.Exists("b/real/f"));
}

// A racing thread that swaps two names back and forth with
// renameat2(RENAME_EXCHANGE) for as long as it runs; paused (and the names
// put straight) between the rounds of a test.
class Swapper {
 public:
  Swapper(std::string a, std::string b) : a_(std::move(a)), b_(std::move(b)) {
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        if (pause_.load()) {
          paused_.store(true);
          while (pause_.load() && !stop_.load()) std::this_thread::yield();
          paused_.store(false);
          continue;
        }
        if (::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE) == 0) {
          swaps_.fetch_add(1);
        }
      }
    });
  }
  ~Swapper() {
    stop_.store(true);
    thread_.join();
  }
  // Stops swapping and puts the names back as they were at the start when
  // an odd number of swaps is done.
  void Pause() {
    pause_.store(true);
    while (!paused_.load()) std::this_thread::yield();
    if (swaps_.load() % 2 == 1) {
      ::renameat2(AT_FDCWD, a_.c_str(), AT_FDCWD, b_.c_str(), RENAME_EXCHANGE);
      swaps_.fetch_add(1);
    }
  }
  void Resume() { pause_.store(false); }
  long swaps() const { return swaps_.load(); }

 private:
  std::string a_, b_;
  std::atomic<bool> stop_{false}, pause_{true}, paused_{false};
  std::atomic<long> swaps_{0};
  std::thread thread_;
};

// A folder of the delete side swapped with a link to a folder outside both
// trees, while the deletions run: an outside file is never removed, and
// each call either removes the compared file or leaves it in place.
TEST_F(PosixRemoveTest, AFolderSwappedWithALinkNeverLeadsTheDeletionOutside) {
  dir.Folder("outside");
  dir.Folder("b/sub");
  dir.Folder("o/sub");
  dir.Link(dir / "outside", "b/lnk");
  constexpr int kRounds = 400;
  std::map<DeleteReason, int> seen;
  Swapper swapper(dir / "b/sub", dir / "b/lnk");
  swapper.Pause();
  for (int i = 0; i < kRounds; ++i) {
    const std::string rel = "sub/f" + std::to_string(i);
    // The same name outside: every other round a file with bytes of the
    // same size, else a second name of the compared file itself, which a
    // check of the file's identity alone would let go.
    const std::string out_name = "outside/f" + std::to_string(i);
    const std::string bytes = "compare " + std::to_string(i % 10);
    dir.File("b/" + rel, bytes);
    dir.File("o/" + rel, bytes);
    if (i % 2 == 0) {
      dir.File(out_name, "outside " + std::to_string(i % 10));
    } else {
      ASSERT_EQ(::link((dir / ("b/" + rel)).c_str(), (dir / out_name).c_str()), 0);
    }
    const std::string out_bytes = dir.Read(out_name);
    auto victim = fs.OpenGuarded(dir / ("b/" + rel));
    auto kept = fs.OpenGuarded(dir / ("o/" + rel));
    swapper.Resume();
    const DeleteOutcome out = Remove(*victim, B(), rel, *kept, O(), rel);
    swapper.Pause();
    ++seen[out.reason];
    ASSERT_TRUE(dir.Exists(out_name)) << "outside file removed in round " << i;
    ASSERT_EQ(dir.Read(out_name), out_bytes);
    if (out.removed) {
      ASSERT_FALSE(dir.Exists("b/" + rel)) << i;
    } else {
      ASSERT_TRUE(out.reason == DeleteReason::LinkInPath || out.reason == DeleteReason::Changed)
          << static_cast<int>(out.reason);
      ASSERT_EQ(dir.Read("b/" + rel), bytes);
    }
  }
  EXPECT_EQ(Names(dir / "outside").size(), static_cast<std::size_t>(kRounds));
  // Only the compared files and no file moved aside are left behind.
  for (const std::string& n : Names(dir / "b/sub")) EXPECT_EQ(n.rfind("f", 0), 0u) << n;
  RecordProperty("swaps", std::to_string(swapper.swaps()));
  RecordProperty("removed", std::to_string(seen[DeleteReason::None]));
  RecordProperty("link_in_path", std::to_string(seen[DeleteReason::LinkInPath]));
  RecordProperty("changed", std::to_string(seen[DeleteReason::Changed]));
}

// The compared file swapped with a decoy of the same size, by a racing
// thread, while the deletions run: the decoy is never removed.
TEST_F(PosixRemoveTest, AFileSwappedWithADecoyIsNeverTheOneRemoved) {
  constexpr int kRounds = 400;
  std::map<DeleteReason, int> seen;
  Swapper swapper(dir / "b/f", dir / "b/decoy");
  for (int i = 0; i < kRounds; ++i) {
    swapper.Pause();
    dir.File("decoy-template", "decoy " + std::to_string(i % 10));
    ::rename((dir / "decoy-template").c_str(), (dir / "b/decoy").c_str());
    Pair("f", "bytes " + std::to_string(i % 10));
    auto victim = fs.OpenGuarded(dir / "b/f");
    auto kept = fs.OpenGuarded(dir / "o/f");
    swapper.Resume();
    const DeleteOutcome out = Remove(*victim, B(), "f", *kept, O(), "f");
    swapper.Pause();
    ++seen[out.reason];
    // Wherever the swaps left the two names, the decoy's bytes are there.
    const std::set<std::string> names = Names(dir / "b");
    std::string decoy_at;
    for (const std::string& n : names) {
      if (dir.Read("b/" + n) == "decoy " + std::to_string(i % 10)) decoy_at = n;
    }
    ASSERT_FALSE(decoy_at.empty()) << "decoy removed in round " << i;
    if (out.removed) {
      ASSERT_EQ(names.size(), 1u);
    } else {
      ASSERT_TRUE(out.reason == DeleteReason::Changed || out.reason == DeleteReason::LinkInPath)
          << static_cast<int>(out.reason);
      ASSERT_EQ(names, (std::set<std::string>{"f", "decoy"}));
    }
    for (const std::string& n : names) ::unlink((dir / ("b/" + n)).c_str());
  }
  RecordProperty("removed", std::to_string(seen[DeleteReason::None]));
  RecordProperty("changed", std::to_string(seen[DeleteReason::Changed]));
}

// Two views of one folder, as mounts make them: the kept name vanishes with
// the move (or the moved name shows through the other view), so the file
// goes back and nothing is lost.
TEST_F(PosixRemoveTest, AViewOfTheOtherTreeIsAnAliasOverlay) {
  dir.Folder("upper");
  dir.Folder("work");
  dir.Folder("view");
  Mount overlay;
  const std::string why = overlay.Make(
      "overlay", "overlay", dir / "view", 0,
      "lowerdir=" + (dir / "o") + ",upperdir=" + (dir / "upper") + ",workdir=" + (dir / "work"));
  if (!why.empty()) GTEST_SKIP() << why;
  dir.File("o/f1", "one");
  dir.File("o/f2", "two");
  const std::string view = dir / "view/";
  // Looked at through the view first, as a run's walk would: its entries are
  // then cached.
  EXPECT_EQ(dir.Read("view/f1"), "one");
  EXPECT_EQ(fs.SameFolderSeenTwice(O(), view), true);
  const DeleteOutcome out = Remove(O(), "f1", view, "f1");
  EXPECT_FALSE(out.removed);
  EXPECT_EQ(out.reason, DeleteReason::Alias);
  EXPECT_EQ(dir.Read("o/f1"), "one");
  EXPECT_EQ(Names(dir / "o"), (std::set<std::string>{"f1", "f2"}));
}

TEST_F(PosixRemoveTest, AViewOfTheOtherTreeIsAnAliasBindfs) {
  dir.Folder("view");
  dir.File("o/f1", "one");
  dir.File("o/f2", "two");
  Mount fuse;
  const std::string why = fuse.Bindfs(dir / "o", dir / "view");
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string view = dir / "view/";
  EXPECT_EQ(dir.Read("view/f1"), "one");
  EXPECT_EQ(dir.Read("view/f2"), "two");
  EXPECT_EQ(fs.SameFolderSeenTwice(O(), view), true);
  EXPECT_EQ(fs.SameFolderSeenTwice(view, O()), true);
  // Either side chosen for deletion: the other name is the same file.
  DeleteOutcome out = Remove(O(), "f1", view, "f1");
  EXPECT_EQ(out.reason, DeleteReason::Alias);
  out = Remove(view, "f2", O(), "f2");
  EXPECT_EQ(out.reason, DeleteReason::Alias);
  EXPECT_EQ(dir.Read("o/f1"), "one");
  EXPECT_EQ(dir.Read("o/f2"), "two");
  EXPECT_EQ(Names(dir / "o"), (std::set<std::string>{"f1", "f2"}));
}

TEST_F(PosixRemoveTest, ABindMountIsOneFolderAndItsFilesOneFile) {
  dir.Folder("b/inner");
  dir.File("o/f", "one");
  dir.Folder("o/sub");
  Mount bind;
  const std::string why = bind.Make(nullptr, dir / "o", dir / "b/inner", MS_BIND, "");
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_EQ(fs.SameFolderSeenTwice(O(), dir / "b/inner/"), true);
  EXPECT_EQ(Remove(dir / "b/inner/", "f", O(), "f").reason, DeleteReason::SameFile);
  EXPECT_EQ(dir.Read("o/f"), "one");
  // The chain of a folder below the mount holds the original folder.
  const auto o = fs.ResolveFolder(O());
  const auto below = fs.ResolveFolder(dir / "b/inner/sub");
  ASSERT_TRUE(o && below);
  ASSERT_GE(below->chain.size(), 3u);
  EXPECT_TRUE(below->chain[1].SameFile(o->chain[0]));
  EXPECT_EQ(below->resolved, dir / "b/inner/sub/");
}

TEST_F(PosixRemoveTest, ResolvedFoldersChainUpAcrossMountsToTheTop) {
  dir.Folder("o/real");
  dir.Link("real", "o/lnk");
  dir.File("o/file", "x");
  const auto viaLink = fs.ResolveFolder(dir / "b/../o/lnk");
  ASSERT_TRUE(viaLink);
  EXPECT_EQ(viaLink->resolved, dir / "o/real/");
  const auto o = fs.ResolveFolder(O());
  EXPECT_TRUE(viaLink->chain[1].SameFile(o->chain[0]));
  EXPECT_FALSE(fs.ResolveFolder(dir / "o/file"));
  EXPECT_FALSE(fs.ResolveFolder(dir / "o/missing"));

  dir.Folder("mnt");
  Mount tmpfs;
  const std::string why = tmpfs.Make("tmpfs", "none", dir / "mnt", 0, "size=1m");
  if (!why.empty()) GTEST_SKIP() << why;
  dir.Folder("mnt/x");
  const auto x = fs.ResolveFolder(dir / "mnt/x");
  ASSERT_TRUE(x);
  struct stat top, mnt;
  ASSERT_EQ(::stat("/", &top), 0);
  ASSERT_EQ(::stat(dir.path().c_str(), &mnt), 0);
  EXPECT_EQ(x->chain.back().index, top.st_ino);
  EXPECT_EQ(x->chain.back().volume, top.st_dev);
  EXPECT_NE(x->chain[0].volume, x->chain[2].volume);  // tmpfs, then the disk
  EXPECT_EQ(x->chain[2].index, mnt.st_ino);
}

}  // namespace
}  // namespace tandrel::platform
