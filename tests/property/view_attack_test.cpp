// Deleting runs over views (FUSE mounts that keep listings, stamps and pages
// of their own) and runs stopped between their decision and the removal,
// attacked with real mounts, real writers below the views and real leases.
// Each attack is one that a guard taken through a view, or a decision not
// asked again, lets through: the file the writer changed must survive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/mounts.h"
#include "platform/posix/posix_file_system.h"
#include "platform/system.h"
#include "property/sandbox.h"
#include "run/engine.h"
#include "support/fakes.h"

namespace tandrel::proof {
namespace {

using platform::RemoveStep;

constexpr int kFiles = 12;
// Two blocks of the comparison and a bit: a write after the first block
// lands in bytes already compared.
constexpr std::size_t kSize = 70000;

std::string Name(int i) { return "f" + std::to_string(i); }
bool Attacked(int i) { return i % 2 == 0; }
std::string Bytes(int i) { return std::string(kSize, static_cast<char>('a' + i)); }

void Write(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::string Read(const std::string& path) {
  std::string out;
  ReadAll(path, out);
  return out;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The name of a victim path's file, and its number (-1 for none of ours).
int NumberOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = path.substr(slash + 1);
  if (name.size() < 2 || name[0] != 'f') return -1;
  return std::stoi(std::string(name.substr(1)));
}

struct Folders {
  Folders() : dir(MakeTempDir("tandrel-view")) {
    for (const char* f : {"o", "b", "real", "view"}) ::mkdir((dir + "/" + f).c_str(), 0755);
  }
  ~Folders() { RemoveTree(dir); }
  std::string operator/(const std::string& rel) const { return dir + "/" + rel; }
  std::string dir;
};

class NamingDisplay : public testing::RecordingDisplay {
 public:
  void ShowCurrentFile(std::string_view text) override {
    RecordingDisplay::ShowCurrentFile(text);
    file = text;
  }
  std::string file;
};

// The deletion steps' hook, for the length of one test.
struct StepHook {
  explicit StepHook(std::function<void(RemoveStep, std::string_view)> hook) {
    platform::SetRemoveStepHook(std::move(hook));
  }
  ~StepHook() { platform::SetRemoveStepHook(nullptr); }
  StepHook(const StepHook&) = delete;
  StepHook& operator=(const StepHook&) = delete;
};

struct DeletingRun {
  run::Session s;
  testing::ScriptedBoxes boxes;
  testing::MemoryClipboard clipboard;
  testing::ScriptedPump pump;
  testing::FixedClock clock;
  NamingDisplay display;

  void Start(const std::string& original, const std::string& backup, bool deleting = true,
             int jobs = 1) {
    auto fs = platform::MakeFileSystem();
    s.original_root = original;
    s.backup_root = backup;
    if (deleting) s.options.delete_side = run::Side::Backup;
    ui::RunPresenter presenter(display, boxes, clipboard, text::Texts(text::Language::Japanese));
    run::Engine engine(s, run::Ports{*fs, pump, clock, presenter});
    engine.SetJobs(jobs);
    engine.Run();
  }
};

// A shared writable mapping of a file, its page made dirty once: later
// writes through it move no time stamp.
class DirtyMapping {
 public:
  explicit DirtyMapping(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) return;
    void* p = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) return;
    bytes_ = static_cast<char*>(p);
    bytes_[0] = bytes_[0];
  }
  ~DirtyMapping() {
    if (bytes_ != nullptr) ::munmap(bytes_, kSize);
    if (fd_ >= 0) ::close(fd_);
  }
  DirtyMapping(const DirtyMapping&) = delete;
  DirtyMapping& operator=(const DirtyMapping&) = delete;
  bool ok() const { return bytes_ != nullptr; }
  void Change() { bytes_[0] = '!'; }

 private:
  int fd_ = -1;
  char* bytes_ = nullptr;
};

// Every attacked file's victim survives, under its own name, and the others
// were deleted: the views do not stop deleting altogether.
void ExpectAttackedKept(const DeletingRun& r, const std::string& victims,
                        const std::function<std::string(int)>& victim_bytes) {
  for (int i = 0; i < kFiles; ++i) {
    SCOPED_TRACE(Name(i));
    if (Attacked(i)) {
      EXPECT_TRUE(Read(victims + Name(i)) == victim_bytes(i));
    } else {
      EXPECT_FALSE(Exists(victims + Name(i)));
    }
  }
  EXPECT_EQ(r.s.counters.deleted, kFiles / 2) << r.s.report_text;
  EXPECT_EQ(r.s.counters.delete_failed, kFiles / 2) << r.s.report_text;
}

std::set<std::string> Leftovers(const std::string& folder) {
  std::set<std::string> out;
  for (const auto& [name, _] : TakeSnapshot(folder, false)) {
    if (name.find(".tandrel-") != std::string::npos) out.insert(name);
  }
  return out;
}

// The original root is a view of the backup folder itself that the user
// listed a moment before: the probe file, the moved-aside name and the kept
// name's disappearance all go unseen in its listing. Only opening the kept
// copy again shows that it went with the move.
TEST(Views, AViewOfTheBackupItselfThatKeepsItsListingDeletesNothing) {
  Folders f;
  for (int i = 0; i < kFiles; ++i) Write(f / ("b/" + Name(i)), Bytes(i));
  testing::Mount view;
  const std::string why = view.Rclone(f / "b", f / "view");
  if (!why.empty()) GTEST_SKIP() << why;
  for (int i = 0; i < kFiles; ++i) ASSERT_TRUE(Read(f / ("view/" + Name(i))) == Bytes(i));

  DeletingRun r;
  r.Start(f / "view/", f / "b/");
  for (int i = 0; i < kFiles; ++i) EXPECT_TRUE(Read(f / ("b/" + Name(i))) == Bytes(i)) << Name(i);
  EXPECT_EQ(r.s.counters.deleted, 0) << r.s.report_text;
  EXPECT_EQ(r.s.counters.delete_failed, kFiles) << r.s.report_text;
  EXPECT_TRUE(Leftovers(f / "b").empty());
}

// The kept copy behind a view that keeps stamps and sizes: a same-size write
// below the view, between the decision and the removal, breaks no lease
// taken through the view and moves no stamp the view shows.
TEST(Views, AWriteBelowAViewOfTheKeptCopyKeepsTheVictim) {
  Folders f;
  for (int i = 0; i < kFiles; ++i) {
    Write(f / ("real/" + Name(i)), Bytes(i));
    Write(f / ("b/" + Name(i)), Bytes(i));
  }
  testing::Mount view;
  const std::string why = view.Rclone(f / "real", f / "view");
  if (!why.empty()) GTEST_SKIP() << why;
  const std::string changed(kSize, '#');
  StepHook hook([&](RemoveStep step, std::string_view victim) {
    const int i = NumberOf(victim);
    if (step != RemoveStep::BeforeMoveAside || i < 0 || !Attacked(i)) return;
    const int fd = ::open((f / ("real/" + Name(i))).c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, changed.data(), changed.size(), 0), static_cast<ssize_t>(kSize));
    ::close(fd);
  });
  DeletingRun r;
  r.Start(f / "view/", f / "b/");
  ExpectAttackedKept(r, f / "b/", Bytes);
  EXPECT_TRUE(Leftovers(f / "b").empty());
}

// The same through a view that passes stamps through, with a writable
// mapping below it: no stamp moves, and the view's cached pages still hold
// the old bytes. The view is the root, or mounted in a folder below a local
// root.
TEST(Views, AWritableMappingBelowAViewOfTheKeptCopyKeepsTheVictim) {
  for (const bool below_root : {false, true}) {
    SCOPED_TRACE(below_root ? "view below a local root" : "view as the root");
    Folders f;
    const std::string kept_root = below_root ? f / "o/" : f / "view/";
    const std::string victims = below_root ? f / "b/view/" : f / "b/";
    const std::string mount_at = below_root ? f / "o/view" : f / "view";
    if (below_root) {
      ::mkdir(mount_at.c_str(), 0755);
      ::mkdir(victims.c_str(), 0755);
    }
    for (int i = 0; i < kFiles; ++i) {
      Write(f / ("real/" + Name(i)), Bytes(i));
      Write(victims + Name(i), Bytes(i));
    }
    testing::Mount view;
    const std::string why = view.Bindfs(f / "real", mount_at);
    if (!why.empty()) GTEST_SKIP() << why;
    std::vector<std::unique_ptr<DirtyMapping>> maps(kFiles);
    for (int i = 0; i < kFiles; i += 2) {
      maps[i] = std::make_unique<DirtyMapping>(f / ("real/" + Name(i)));
      ASSERT_TRUE(maps[i]->ok());
    }
    StepHook hook([&](RemoveStep step, std::string_view victim) {
      const int i = NumberOf(victim);
      if (step == RemoveStep::BeforeMoveAside && i >= 0 && Attacked(i)) maps[i]->Change();
    });
    DeletingRun r;
    r.Start(kept_root, f / "b/");
    ExpectAttackedKept(r, victims, Bytes);
    EXPECT_EQ(Read(f / "real/f0")[0], '!');
  }
}

// The file to be deleted behind a view: a write below it through a mapping
// while the pair is compared breaks no lease taken through the view and
// moves no stamp. Only the second read, past the view's cached pages, sees
// it.
TEST(Views, AWritableMappingBelowAViewOfTheVictimWhileComparingKeepsIt) {
  Folders f;
  for (int i = 0; i < kFiles; ++i) {
    Write(f / ("real/" + Name(i)), Bytes(i));
    Write(f / ("o/" + Name(i)), Bytes(i));
  }
  testing::Mount view;
  const std::string why = view.Bindfs(f / "real", f / "view");
  if (!why.empty()) GTEST_SKIP() << why;
  std::vector<std::unique_ptr<DirtyMapping>> maps(kFiles);
  for (int i = 0; i < kFiles; i += 2) {
    maps[i] = std::make_unique<DirtyMapping>(f / ("real/" + Name(i)));
    ASSERT_TRUE(maps[i]->ok());
  }
  DeletingRun r;
  std::set<std::string> done;
  // Inside the comparison, after its first block: the bytes changed are
  // ones already compared.
  r.pump.on_call = [&](std::int64_t) {
    if (r.display.file.empty() || done.count(r.display.file) != 0) return;
    const int i = NumberOf("/" + r.display.file);
    if (i < 0 || !Attacked(i) || r.display.progress_value < 1) return;
    done.insert(r.display.file);
    maps[i]->Change();
  };
  r.Start(f / "o/", f / "view/");
  ExpectAttackedKept(r, f / "real/", [](int i) {
    std::string b = Bytes(i);
    b[0] = '!';
    return b;
  });
  EXPECT_EQ(done.size(), static_cast<std::size_t>(kFiles / 2));
}

// A run stopped after its decision (a debugger, a frozen machine) while a
// writer waits for its lease: by the time it goes on, the writer is let in.
// The guard asked again before the removal keeps the file and the writer's
// line.
TEST(Stops, AWriterWaitingWhileTheRunIsStoppedAfterItsDecisionKeepsTheFile) {
  Folders f;
  for (int i = 0; i < kFiles; ++i) {
    Write(f / ("o/" + Name(i)), Bytes(i));
    Write(f / ("b/" + Name(i)), Bytes(i));
  }
  std::vector<std::thread> writers;
  StepHook hook([&](RemoveStep step, std::string_view victim) {
    const int i = NumberOf(victim);
    if (step != RemoveStep::BeforeMoveAside || i < 0 || !Attacked(i)) return;
    const std::string path(victim);
    writers.emplace_back([path] {
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);  // waits for the lease
      if (fd < 0) return;
      const std::string line = "appended\n";
      EXPECT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      ::close(fd);
    });
    // The writer is waiting once its open has begun to break the lease.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  DeletingRun r;
  r.Start(f / "o/", f / "b/");
  for (auto& w : writers) w.join();
  ASSERT_EQ(writers.size(), static_cast<std::size_t>(kFiles / 2));
  ExpectAttackedKept(r, f / "b/", [](int i) { return Bytes(i) + "appended\n"; });
  EXPECT_TRUE(Leftovers(f / "b").empty());
}

// A deleting run killed (kill -9, a power cut) just after it moved the n-th
// file aside: the next run, deleting or not, gives every such file its name
// back before it looks at the folder, and says so; a name taken meanwhile
// is not overwritten, and both names are told.
TEST(Kills, AFileLeftAsideByAKilledRunIsGivenBackByTheNextRun) {
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const bool recycle = round % 2 == 1;
    const bool name_taken = round % 4 == 3;
    const bool next_deletes = round % 3 == 0;
    Folders f;
    ::mkdir((f / "o/sub").c_str(), 0755);
    ::mkdir((f / "b/sub").c_str(), 0755);
    for (int i = 0; i < kFiles; ++i) {
      Write(f / ("o/sub/" + Name(i)), Bytes(i));
      Write(f / ("b/sub/" + Name(i)), Bytes(i));
    }
    const int kill_at = round % kFiles;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int seen = 0;
      platform::SetRemoveStepHook([&](RemoveStep step, std::string_view) {
        if (step == RemoveStep::AfterMoveAside && seen++ == kill_at) ::raise(SIGKILL);
      });
      DeletingRun r;
      r.s.options.use_recycle_bin = recycle;
      // The trash of a throw-away home: nothing reaches the user's own.
      ::setenv("XDG_DATA_HOME", (f / "o").c_str(), 1);
      r.Start(f / "o/sub/", f / "b/sub/");
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run was not killed";
    const std::set<std::string> aside = Leftovers(f / "b/sub");
    ASSERT_EQ(aside.size(), 1u);
    const std::string name = [&] {
      std::string n = *aside.begin();
      return n.substr(n.rfind('-') + 1);
    }();
    ASSERT_FALSE(Exists(f / ("b/sub/" + name)));
    const int i = NumberOf("/" + name);
    if (name_taken) Write(f / ("b/sub/" + name), "someone else's");

    DeletingRun next;
    // Looked up by workers too: the folder is searched once, by whichever
    // thread comes first, and the others wait for it.
    next.Start(f / "o/sub/", f / "b/sub/", next_deletes, round % 2 == 0 ? 4 : 1);
    const std::string& report = next.s.report_text;
    if (name_taken) {
      EXPECT_EQ(next.s.counters.not_restored, 1) << report;
      EXPECT_EQ(Read(f / ("b/sub/" + name)), "someone else's");
      EXPECT_TRUE(Read(f / ("b/sub/" + *aside.begin())) == Bytes(i));
      EXPECT_NE(report.find("復元不可\r\n" + f / ("b/sub/" + *aside.begin()) + "\r\n" +
                            f / ("b/sub/" + name) + "\r\n"),
                std::string::npos)
          << report;
      continue;
    }
    EXPECT_EQ(next.s.counters.restored, 1) << report;
    EXPECT_NE(report.find("復元：" + f / ("b/sub/" + name) + "\r\n"), std::string::npos) << report;
    EXPECT_TRUE(Leftovers(f / "b/sub").empty());
    // Given back before its pair was looked at: not missing, and deleted
    // again by a deleting run, or there under its name.
    EXPECT_EQ(report.find("該当無：" + f / ("b/sub/" + name) + "\r\n"), std::string::npos)
        << report;
    if (next_deletes) {
      EXPECT_FALSE(Exists(f / ("b/sub/" + name)));
    } else {
      EXPECT_TRUE(Read(f / ("b/sub/" + name)) == Bytes(i));
    }
  }
}

}  // namespace
}  // namespace tandrel::proof
