// Pairs that workers compared ahead of a deleting run's controller hold their
// files, under leases, until the controller decides them. Real folders, a real
// writer process side and the real leases: the controller is held up (as by a
// box or a window being dragged) inside the event pump.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/system.h"
#include "property/sandbox.h"
#include "run/engine.h"
#include "support/fakes.h"

namespace tandrel::proof {
namespace {

constexpr int kFiles = 8;
constexpr int kJobs = 4;

std::string Name(int i) { return "f" + std::to_string(i); }

void Write(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::uint64_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether any process holds a lease on the file with this inode.
bool Leased(std::uint64_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string tail = ":" + std::to_string(inode) + " ";
  while (std::getline(locks, line)) {
    if (line.find("LEASE") != std::string::npos && line.find(tail) != std::string::npos)
      return true;
  }
  return false;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds at_most) {
  const auto end = std::chrono::steady_clock::now() + at_most;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

struct Tree {
  Tree() : dir(MakeTempDir("tandrel-held")) {
    ::mkdir((dir + "/o").c_str(), 0755);
    ::mkdir((dir + "/b").c_str(), 0755);
    for (int i = 0; i < kFiles; ++i) {
      const std::string data(64 << 10, static_cast<char>('a' + i));
      Write(dir + "/o/" + Name(i), data);
      Write(dir + "/b/" + Name(i), data);
    }
  }
  ~Tree() { RemoveTree(dir); }
  std::string dir;
};

struct HeldRun {
  run::Session s;
  testing::ScriptedBoxes boxes;
  testing::MemoryClipboard clipboard;
  testing::ScriptedPump pump;
  testing::FixedClock clock;
  testing::RecordingDisplay display;
};

void Start(HeldRun& r, const Tree& t) {
  auto fs = platform::MakeFileSystem();
  r.s.original_root = t.dir + "/o/";
  r.s.backup_root = t.dir + "/b/";
  r.s.options.delete_side = run::Side::Backup;
  ui::RunPresenter presenter(r.display, r.boxes, r.clipboard,
                             text::Texts(text::Language::Japanese));
  run::Engine engine(r.s, run::Ports{*fs, r.pump, r.clock, presenter});
  engine.SetJobs(kJobs);
  engine.Run();
}

TEST(HeldPairs, AWriterOfAHeldFileGoesOnWhileTheRunIsHeldUp) {
  int caught = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Tree t;
    const std::string target = t.dir + "/b/" + Name(kFiles - 1);
    const std::uint64_t inode = Inode(target);
    HeldRun r;
    bool tried = false;
    std::atomic<bool> written{false};
    bool written_while_held_up = false;
    r.pump.on_call = [&](std::int64_t) {
      // Once the last pair is leased, the controller stops here for as long
      // as a box might keep it: the writer must get through meanwhile.
      if (tried || !Leased(inode)) return;
      tried = true;
      std::thread writer([&] {
        const int fd = ::open(target.c_str(), O_WRONLY);  // waits while the lease is held
        if (fd >= 0) {
          ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
          ::close(fd);
        }
        written = true;
      });
      written_while_held_up = WaitFor([&] { return written.load(); }, std::chrono::seconds(10));
      writer.join();
    };
    Start(r, t);
    if (!tried) continue;  // the run was over before the lease was seen
    ++caught;
    EXPECT_TRUE(written_while_held_up) << "the writer waited for the held-up run";
    // The written file stays, and so does its original; the others went.
    std::string now;
    ASSERT_TRUE(ReadAll(target, now));
    EXPECT_EQ(now[0], 'X');
    EXPECT_TRUE(ReadAll(t.dir + "/o/" + Name(kFiles - 1), now));
    for (int i = 0; i + 1 < kFiles; ++i) EXPECT_EQ(Inode(t.dir + "/b/" + Name(i)), 0u) << i;
    EXPECT_EQ(r.s.counters.deleted, kFiles - 1) << r.s.report_text;
  }
  EXPECT_GT(caught, 0) << "no round caught the last pair leased";
}

TEST(HeldPairs, APairGivenUpWhileTheRunWasHeldUpIsComparedAgain) {
  int caught = 0;
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Tree t;
    // Changed in place while nothing holds it, after the worker compared it
    // equal: deleting it on the worker's word would lose the change.
    const std::string changed = t.dir + "/b/" + Name(kFiles - 1);
    const std::uint64_t inode = Inode(changed);
    HeldRun r;
    bool tried = false, let_go = false;
    r.pump.on_call = [&](std::int64_t) {
      if (tried || !Leased(inode)) return;
      tried = true;
      let_go = WaitFor([&] { return !Leased(inode); }, std::chrono::seconds(10));
      const int fd = ::open(changed.c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, "X", 1, 0), 1);
      ::close(fd);
    };
    Start(r, t);
    if (!tried) continue;
    ++caught;
    EXPECT_TRUE(let_go) << "the pool kept the lease while the run was held up";
    std::string now;
    ASSERT_TRUE(ReadAll(changed, now));
    EXPECT_EQ(now[0], 'X');
    EXPECT_NE(r.s.report_text.find("内容\r\n" + t.dir + "/o/" + Name(kFiles - 1)),
              std::string::npos)
        << r.s.report_text;
    EXPECT_EQ(r.s.counters.deleted, kFiles - 1) << r.s.report_text;
  }
  EXPECT_GT(caught, 0) << "no round caught the last pair leased";
}

}  // namespace
}  // namespace tandrel::proof
