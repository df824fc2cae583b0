// The number of workers a run chooses from the cores and the two roots'
// storage.
#include "run/workers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tandrel::run {
namespace {

using platform::StorageInfo;
using Seek = StorageInfo::Seek;

std::optional<StorageInfo> On(Seek seek) { return StorageInfo{7, seek}; }
std::optional<StorageInfo> View(Seek seek) { return StorageInfo{7, seek, true}; }
constexpr std::optional<StorageInfo> kCannotSay = std::nullopt;

TEST(ChooseWorkers, FollowsTheSlowerSideOfTheTwoRoots) {
  struct Case {
    unsigned cores;
    std::optional<StorageInfo> original, backup;
    int workers;
  } const cases[] = {
      // A seek penalty on either side: one reader at a time, however many cores.
      {8, On(Seek::Penalty), On(Seek::Penalty), 1},
      {8, On(Seek::Penalty), On(Seek::None), 1},
      {32, On(Seek::None), On(Seek::Penalty), 1},
      {8, On(Seek::Unknown), On(Seek::Penalty), 1},
      {8, On(Seek::Penalty), kCannotSay, 1},
      // Both free of it: three per four cores (a quarter left to the
      // controller and the system), up to the cap.
      {8, On(Seek::None), On(Seek::None), 6},
      {15, On(Seek::None), On(Seek::None), 12},
      {16, On(Seek::None), On(Seek::None), 12},
      {64, On(Seek::None), On(Seek::None), 16},
      {3, On(Seek::None), On(Seek::None), 3},
      {1, On(Seek::None), On(Seek::None), 1},
      // Either side unknown (and no penalty): a modest pool.
      {12, On(Seek::None), On(Seek::Unknown), 8},
      {12, On(Seek::Unknown), On(Seek::None), 8},
      {12, On(Seek::Unknown), On(Seek::Unknown), 8},
      {12, kCannotSay, On(Seek::None), 8},
      {12, kCannotSay, kCannotSay, 8},
      {64, On(Seek::Unknown), On(Seek::Unknown), 8},
      {2, On(Seek::Unknown), On(Seek::Unknown), 2},
      {2, On(Seek::Unknown), On(Seek::None), 2},
      {3, kCannotSay, kCannotSay, 3},
      // The system cannot count its cores: as with one.
      {0, On(Seek::None), On(Seek::None), 1},
      {0, kCannotSay, kCannotSay, 1},
      // A view on either side waits on round trips, not on cores: many
      // pairs in flight, whatever the cores and the other side say...
      {2, View(Seek::Unknown), On(Seek::None), kWorkersOnViews},
      {15, On(Seek::None), View(Seek::None), kWorkersOnViews},
      {0, View(Seek::Unknown), kCannotSay, kWorkersOnViews},
      {64, View(Seek::Unknown), View(Seek::Unknown), kWorkersOnViews},
      // ...unless a side has a seek penalty, even under the view.
      {8, View(Seek::Penalty), On(Seek::None), 1},
      {8, View(Seek::None), On(Seek::Penalty), 1},
  };
  for (const auto& c : cases) {
    const auto name = [](const std::optional<StorageInfo>& s) -> std::string {
      if (!s) return "cannot say";
      return std::string(s->view ? "view, " : "") + (s->seek == Seek::Penalty ? "penalty"
                                                     : s->seek == Seek::None  ? "none"
                                                                              : "unknown");
    };
    EXPECT_EQ(ChooseWorkers(c.cores, c.original, c.backup), c.workers)
        << c.cores << " cores, " << name(c.original) << " / " << name(c.backup);
  }
}

// A run that records hashes on its workers: more of them where the storage
// cannot be told, within what the processors give; the same elsewhere.
TEST(ChooseWorkers, ARecordingRunGetsMoreWhereTheStorageCannotBeTold) {
  struct Case {
    unsigned cores;
    std::optional<StorageInfo> original, backup;
    int workers;
  } const cases[] = {
      {15, On(Seek::Unknown), On(Seek::None), kHashingWorkersOnUnknownStorage},
      {64, kCannotSay, kCannotSay, kHashingWorkersOnUnknownStorage},
      {12, On(Seek::Unknown), On(Seek::Unknown), 9},
      {4, kCannotSay, kCannotSay, 3},
      {15, On(Seek::None), On(Seek::None), 12},
      {64, On(Seek::None), On(Seek::None), 16},
      {15, On(Seek::Penalty), On(Seek::None), 1},
      {15, View(Seek::Unknown), On(Seek::None), kWorkersOnViews},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseWorkers(c.cores, c.original, c.backup, true), c.workers) << c.cores;
  }
  EXPECT_GT(kHashingWorkersOnUnknownStorage, kWorkersOnUnknownStorage);
}

TEST(ChooseOpeners, AllOnAViewAtMostTheCapElsewhere) {
  const auto view = StorageInfo{7, Seek::None, true};
  const auto local = StorageInfo{7, Seek::None};
  struct Case {
    int workers;
    std::optional<StorageInfo> original, backup;
    int openers;
  } const cases[] = {
      {32, view, local, 32},
      {16, local, view, 16},
      {16, local, local, kMostOpeners},
      {16, std::nullopt, std::nullopt, kMostOpeners},
      {kMostOpeners - 1, local, local, kMostOpeners - 1},
      {1, local, local, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChooseOpeners(c.workers, c.original, c.backup), c.openers) << c.workers;
  }
  // A run that records opens more at once.
  EXPECT_EQ(ChooseOpeners(16, local, local, true), kMostHashingOpeners);
  EXPECT_EQ(ChooseOpeners(12, std::nullopt, std::nullopt, true), 12);
  EXPECT_EQ(ChooseOpeners(32, view, local, true), 32);
  EXPECT_GT(kMostHashingOpeners, kMostOpeners);
}

}  // namespace
}  // namespace tandrel::run
