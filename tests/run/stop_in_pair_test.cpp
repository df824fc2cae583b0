// STOP in the middle of a long pair, with one worker and with several. STOP
// (the window's button) lets the pair being shown complete: its outcome is
// recorded, nothing after it is looked at. StopNow (the command line's
// Ctrl+C) gives that pair up: it is recorded as not checked instead, and
// nothing after it is looked at either.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "run/engine.h"
#include "support/locked_view.h"
#include "support/memory_fs.h"
#include "support/rig.h"

namespace tandrel::testing {
namespace {

// Long enough to be split into ranges among the workers.
constexpr std::uint64_t kBig = std::uint64_t{12} << 20;

// Reading the second half of the big pair waits, on any thread but the
// controller's, until the stop has been given: the stop lands inside the pair
// however the threads are scheduled. No pair comes before the big one: a
// worker that took such a pair helps with the big pair's ranges before its
// own, and held here it would keep the pair shown from ever completing, the
// stop waiting for "big" to be shown.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  std::thread::id controller = std::this_thread::get_id();
  void Pass() {
    if (std::this_thread::get_id() == controller) return;
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return open; });
  }
  void Open() {
    {
      std::lock_guard lock(mutex);
      open = true;
    }
    cv.notify_all();
  }
};

struct Outcome {
  std::string report;
  std::int64_t different = 0, unchecked = 0;
};

// A run's fakes over `fs` seen through `mutex`, its roots /o/ and /b/.
struct ViewedRun : RunFakes {
  ViewedRun(MemoryFs& fs, std::mutex& mutex) : view(fs, mutex) {
    s.original_root = "/o/";
    s.backup_root = "/b/";
  }
  run::Ports Ports() { return run::Ports{view, pump, clock, presenter}; }

  LockedView view;
};

Outcome StopInTheBigPair(int jobs, bool now) {
  MemoryFs fs;
  Gate gate;
  std::mutex mutex;
  for (const char* side : {"/o/big", "/b/big"}) {
    const bool backup = side[1] == 'b';
    fs.AddGeneratedFile(side, kBig, [&gate, backup](std::uint64_t i) -> unsigned char {
      if (i == kBig / 2) gate.Pass();
      // The last byte differs: only a completed comparison finds it.
      return backup && i == kBig - 1 ? 'y' : 'x';
    });
  }
  fs.AddFile("/o/sub/z", "after the big one");
  fs.AddFile("/b/sub/z", "after the big one, and longer");

  ViewedRun r(fs, mutex);
  run::Engine engine(r.s, r.Ports());
  engine.SetJobs(jobs);
  bool stopped = false;
  r.pump.on_call = [&](std::int64_t) {
    // The big pair is the one shown once the file label names it.
    if (stopped || r.display.Caption(ui::Label::CurrentFile) != "big") return;
    stopped = true;
    now ? engine.StopNow() : engine.Stop();
    gate.Open();
  };
  engine.Run();
  gate.Open();
  return {r.s.report_text, r.s.counters.different, r.s.counters.unchecked};
}

TEST(StopInAPair, TheWindowsStopLetsThePairCompleteCtrlCGivesItUp) {
  for (const int jobs : {1, 4}) {
    for (const bool now : {false, true}) {
      SCOPED_TRACE(::testing::Message() << jobs << " jobs, " << (now ? "StopNow" : "STOP"));
      const Outcome o = StopInTheBigPair(jobs, now);
      // Nothing after the big pair, and the run says it was stopped.
      EXPECT_EQ(o.report.find("/sub/z"), std::string::npos) << o.report;
      EXPECT_NE(o.report.find("ユーザーによって処理が中止されました。"), std::string::npos);
      if (now) {
        EXPECT_NE(o.report.find("未確認：/o/big"), std::string::npos) << o.report;
        EXPECT_EQ(o.report.find("\n内容\r\n/o/big"), std::string::npos) << o.report;
        EXPECT_EQ(o.unchecked, 1);
        EXPECT_EQ(o.different, 0);
      } else {
        EXPECT_NE(o.report.find("\n内容\r\n/o/big"), std::string::npos) << o.report;
        EXPECT_EQ(o.report.find("未確認："), std::string::npos) << o.report;
        EXPECT_EQ(o.different, 1);
      }
    }
  }
}

// Ctrl+C while a worker's read of the pair shown does not return (a cold
// disk shared with others, a slow network): the run ends without it, the
// pair recorded as not checked, and the workers left behind are waited for
// only when the engine goes.
TEST(StopInAPair, CtrlCDoesNotWaitForAReadThatHangs) {
  MemoryFs fs;
  std::mutex mutex, gate_mutex;
  std::condition_variable gate_cv;
  bool open = false;
  int waiting = 0;  // reads held at the gate
  const auto controller = std::this_thread::get_id();
  for (const char* side : {"/o/big", "/b/big"}) {
    fs.AddGeneratedFile(side, kBig, [&](std::uint64_t i) -> unsigned char {
      if (i == kBig / 2 && std::this_thread::get_id() != controller) {
        std::unique_lock lock(gate_mutex);
        ++waiting;
        gate_cv.notify_all();
        gate_cv.wait(lock, [&] { return open; });
        --waiting;
      }
      return 'x';
    });
  }
  fs.AddFile("/o/sub/z", "after the big one");
  fs.AddFile("/b/sub/z", "after the big one");
  const auto open_gate = [&] {
    {
      std::lock_guard lock(gate_mutex);
      open = true;
    }
    gate_cv.notify_all();
  };
  ViewedRun r(fs, mutex);
  // The gate opens after a minute whatever happens, so that a run that
  // waits for the read ends, and fails below.
  bool opened_late = false;
  std::thread watchdog([&] {
    std::unique_lock lock(gate_mutex);
    if (!gate_cv.wait_for(lock, std::chrono::minutes(1), [&] { return open; })) {
      opened_late = true;
      open = true;
      gate_cv.notify_all();
    }
  });
  {
    run::Engine engine(r.s, r.Ports());
    engine.SetJobs(4);
    bool stopped = false;
    r.pump.on_call = [&](std::int64_t) {
      if (stopped || r.display.Caption(ui::Label::CurrentFile) != "big") return;
      std::lock_guard lock(gate_mutex);
      if (waiting == 0) return;
      stopped = true;
      engine.StopNow();
    };
    engine.Run();
    EXPECT_TRUE(stopped);
    {
      std::lock_guard lock(gate_mutex);
      EXPECT_FALSE(opened_late);
      EXPECT_EQ(waiting, 1);  // the read is still held
    }
    EXPECT_TRUE(engine.LeftWorkers());
    EXPECT_NE(r.s.report_text.find("未確認：/o/big"), std::string::npos) << r.s.report_text;
    EXPECT_EQ(r.s.report_text.find("/sub/z"), std::string::npos) << r.s.report_text;
    EXPECT_NE(r.s.report_text.find("ユーザーによって処理が中止されました。"), std::string::npos);
    EXPECT_EQ(r.s.counters.unchecked, 1);
    EXPECT_EQ(r.s.counters.different, 0);
    open_gate();
  }
  watchdog.join();
}

// Ctrl+C while an identical pair is read once more just before its deletion
// is decided (nothing guards the pair against writers here): that reading
// is given up as a comparison is, nothing is deleted or would be, the pair
// is recorded as not checked, and the run stops.
TEST(StopInAPair, CtrlCGivesUpTheReadingBeforeADeletion) {
  // A pair kept for deletion is read by one thread, never split: the length
  // only needs many blocks.
  constexpr std::uint64_t kLong = std::uint64_t{2} << 20;
  for (const bool dry : {false, true}) {
    for (const int jobs : {1, 4}) {
      SCOPED_TRACE(::testing::Message() << jobs << " jobs" << (dry ? ", dry run" : ""));
      MemoryFs fs;
      std::mutex mutex;
      // The middle of the original is read a first time by the comparison
      // and a second time by the reading before the deletion.
      std::atomic<int> middle_reads{0};
      for (const char* side : {"/o/big", "/b/big"}) {
        const bool original = side[1] == 'o';
        fs.AddGeneratedFile(side, kLong,
                            [&middle_reads, original](std::uint64_t i) -> unsigned char {
                              if (original && i == kLong / 2) ++middle_reads;
                              return 'x';
                            });
      }
      fs.AddFile("/o/sub/z", "after the big one");
      fs.AddFile("/b/sub/z", "after the big one");
      ViewedRun r(fs, mutex);
      r.s.options.delete_side = run::Side::Backup;
      r.s.options.dry_run = dry;
      run::Engine engine(r.s, r.Ports());
      engine.SetJobs(jobs);
      bool stopped = false;
      r.pump.on_call = [&](std::int64_t) {
        if (!stopped && middle_reads.load() >= 2) {
          stopped = true;
          engine.StopNow();
        }
      };
      engine.Run();
      ASSERT_TRUE(stopped);
      EXPECT_EQ(r.s.counters.deleted, 0) << r.s.report_text;
      EXPECT_EQ(r.s.counters.would_delete, 0) << r.s.report_text;
      EXPECT_EQ(r.s.counters.unchecked, 1) << r.s.report_text;
      EXPECT_TRUE(fs.Exists("/b/big"));
      EXPECT_TRUE(fs.Exists("/b/sub/z"));
      EXPECT_NE(r.s.report_text.find("未確認：/o/big"), std::string::npos) << r.s.report_text;
      EXPECT_EQ(r.s.report_text.find("/sub/z"), std::string::npos) << r.s.report_text;
      EXPECT_NE(r.s.report_text.find("ユーザーによって処理が中止されました。"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace tandrel::testing
