// Deep real trees: a chain of folders as deep as full paths allow is walked,
// listed and removed in full; a chain that goes on past PATH_MAX cannot be
// reached by full paths, the report says where the walk had to stop, and
// whatever lies down there is left exactly as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/system.h"
#include "property/expect.h"
#include "property/sandbox.h"
#include "run/engine.h"
#include "support/fakes.h"

namespace tandrel::proof {
namespace {

// Makes `levels` folders `folder` inside one another under `top` and a file
// `name` with `data` at the bottom, by relative steps (no full path is used).
void MakeChain(const std::string& top, int levels, const std::string& name, const std::string& data,
               const std::string& folder = "d") {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < levels; ++i) {
    ASSERT_EQ(::mkdirat(fd, folder.c_str(), 0755), 0) << "level " << i;
    const int next = ::openat(fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    ASSERT_GE(next, 0);
    fd = next;
  }
  const int f = ::openat(fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(f, 0);
  ASSERT_EQ(::write(f, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(f);
  ::close(fd);
}

// The levels of the chain under `top` and the bytes of the file at its bottom.
int ChainDepth(const std::string& top, const std::string& name, std::string& data,
               const std::string& folder = "d") {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int levels = 0;
  for (;;) {
    const int next = ::openat(fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) break;
    ::close(fd);
    fd = next;
    ++levels;
  }
  data.clear();
  const int f = ::openat(fd, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (f >= 0) {
    char buf[256];
    const ssize_t n = ::read(f, buf, sizeof buf);
    if (n > 0) data.assign(buf, static_cast<std::size_t>(n));
    ::close(f);
  }
  ::close(fd);
  return levels;
}

struct DeepRun {
  std::string sandbox = MakeTempDir("tandrel-deep");
  run::Session s;
  testing::ScriptedBoxes boxes;
  ~DeepRun() { RemoveTree(sandbox); }

  void Run(bool delete_backup) {
    auto fs = platform::MakeFileSystem();
    testing::MemoryClipboard clipboard;
    testing::ScriptedPump pump;
    testing::FixedClock clock;
    testing::RecordingDisplay display;
    s.original_root = sandbox + "/o/";
    s.backup_root = sandbox + "/b/";
    if (delete_backup) {
      s.options.delete_side = run::Side::Backup;
      s.options.remove_folders = true;
    }
    ui::RunPresenter presenter(display, boxes, clipboard, text::Texts(text::Language::Japanese));
    run::Engine engine(s, run::Ports{*fs, pump, clock, presenter});
    engine.Run();
  }
};

TEST(DeepRealTree, AsDeepAsFullPathsAllowIsWalkedListedAndRemoved) {
  DeepRun r;
  ::mkdir((r.sandbox + "/o").c_str(), 0755);
  ::mkdir((r.sandbox + "/b").c_str(), 0755);
  // Deepest file path: root, "d/" per level, and the name, within PATH_MAX.
  const int levels = static_cast<int>((PATH_MAX - 1 - (r.sandbox.size() + 3) - 8) / 2);
  ASSERT_GT(levels, 1800);
  MakeChain(r.sandbox + "/o", levels, "deep", "bottom");
  MakeChain(r.sandbox + "/b", levels, "deep", "bottom");

  r.Run(/*delete_backup=*/true);

  EXPECT_EQ(r.s.first_pass_file_count, 1);
  EXPECT_EQ(r.s.counters.deleted, 1);
  EXPECT_EQ(r.s.counters.removed_folders, levels);
  EXPECT_EQ(r.s.report_text.find("削除失敗"), std::string::npos);
  EXPECT_EQ(r.s.report_text.find("未確認"), std::string::npos);
  EXPECT_EQ(r.s.counters.unchecked, 0);
  std::string data;
  EXPECT_EQ(ChainDepth(r.sandbox + "/b", "deep", data), 0);
  EXPECT_EQ(ChainDepth(r.sandbox + "/o", "deep", data), levels);
  EXPECT_EQ(data, "bottom");
}

TEST(DeepRealTree, WhatLiesBeyondPathMaxIsLeftAsItWas) {
  DeepRun r;
  ::mkdir((r.sandbox + "/o").c_str(), 0755);
  ::mkdir((r.sandbox + "/b").c_str(), 0755);
  // Folders with names of 250 bytes: a few levels go past PATH_MAX.
  const std::string name(250, 'n');
  const int levels = PATH_MAX / 251 + 3;
  MakeChain(r.sandbox + "/o", levels, "deep", "bottom", name);
  MakeChain(r.sandbox + "/b", levels, "deep", "bottom", name);

  r.Run(/*delete_backup=*/true);

  // The folders down there cannot be searched by their full paths: the file
  // is not reached, so it is neither compared nor deleted, and the folders
  // that hold it are not empty and stay. The first folder whose full path
  // is too long is the one the report names as not checked.
  EXPECT_EQ(r.s.first_pass_file_count, 0);
  EXPECT_EQ(r.s.counters.deleted, 0);
  EXPECT_EQ(r.s.counters.removed_folders, 0);
  std::string unlisted = r.sandbox + "/o/";
  while (unlisted.size() < PATH_MAX) unlisted += name + "/";
  EXPECT_EQ(AfterLegend(r.s.report_text),
            UncheckedRecord(unlisted) + DeletionNote(r.sandbox + "/b/", 0));
  EXPECT_EQ(r.s.counters.unchecked, 1);
  std::string data;
  EXPECT_EQ(ChainDepth(r.sandbox + "/b", "deep", data, name), levels);
  EXPECT_EQ(data, "bottom");
  EXPECT_EQ(ChainDepth(r.sandbox + "/o", "deep", data, name), levels);
  EXPECT_EQ(data, "bottom");
}

}  // namespace
}  // namespace tandrel::proof
