// How many pairs a run compares at once when nobody says: decided at RUN from
// the storage under the two roots of that run, since parallel reads pay off
// on solid-state and memory-backed storage, and make a spinning disk move its
// head back and forth between the readers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/file_system.h"

namespace tandrel::run {

// The most workers a run gets on storage without a seek penalty: past this,
// the controller that shows and records each pair in turn is the limit.
inline constexpr int kMostWorkers = 16;
// The pool when either side's storage cannot be told (a hypervisor's disk,
// a network or FUSE file system): enough to hide the latency of solid-state
// or network storage, few enough not to thrash a disk much.
inline constexpr int kWorkersOnUnknownStorage = 8;

// Storage seen through a view of files kept elsewhere (FUSE, a network
// share) on either side: each call waits on a round trip rather than on a
// processor, so many pairs in flight hide it (a pass-through adding 100 µs
// to each call: 10,000 small files in 3.97 s with 8 workers, 1.38 s with 32).
inline constexpr int kWorkersOnViews = 32;

// The most workers that open and close pairs' files at the same time on
// storage that is not a view; the others only read ranges of long pairs.
// Every open and close of a process goes through its one table of handles,
// and past this many at once they mostly wait on its lock (100,000 small
// files: 63% of the time in that wait with 16 workers).
inline constexpr int kMostOpeners = 8;

// A run that records hashes every identical pair's bytes on the worker that
// compares them, as they are read: on files of a few KiB a fifth again as
// much work a pair, outside the table of handles, and on long ones more than
// the reading itself. It gets this many workers on storage that cannot be
// told, and this many openers, as long as the processors allow (100,000
// small files on 15 processors, unknown storage: 0.46 s recording with 8
// workers, 0.37 s with 12 all opening, as much as a run that does not record
// takes with 8; nine pairs of 256 MiB: 0.50 s with 8, 0.30 s with 12, every
// pair a stream of its own).
inline constexpr int kHashingWorkersOnUnknownStorage = 12;
inline constexpr int kMostHashingOpeners = 12;

// The most workers of a run that deletes: its deletions go one at a time and
// bind it on small files (more workers only add to the contention there),
// while this many already read large files twice as fast as one.
inline constexpr int kMostWorkersWhenDeleting = 4;

// The number of workers for `cores` processors (0: the system cannot say)
// and the storage of the original and the backup root (nullopt: unknown).
// A seek penalty on either side gives 1: one reader at a time; else a view
// on either side gives kWorkersOnViews. `hashing`: a run that records.
int ChooseWorkers(unsigned cores, const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup, bool hashing = false);

// How many of a run's `workers` open pairs of their own on the storage of
// the two roots: all of them on a view, at most kMostOpeners elsewhere (at
// most kMostHashingOpeners in a run that records).
int ChooseOpeners(int workers, const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup, bool hashing = false);

// The same for this machine's processors.
int ChooseWorkers(const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup, bool hashing = false);

// Hands what the controller staged over to the workers' queue in one locked
// step, waking no more of the idle workers than there are items for.
template <class Item>
void HandOver(std::vector<Item*>& staged, std::deque<Item*>& queue, std::mutex& mutex,
              const int& idle_workers, std::condition_variable& work) {
  if (staged.empty()) return;
  const std::size_t n = staged.size();
  int idle = 0;
  {
    std::lock_guard lock(mutex);
    queue.insert(queue.end(), staged.begin(), staged.end());
    idle = idle_workers;
  }
  staged.clear();
  if (idle <= 0) return;
  if (n >= static_cast<std::size_t>(idle)) {
    work.notify_all();
  } else {
    for (std::size_t i = 0; i < n; ++i) work.notify_one();
  }
}

}  // namespace tandrel::run
