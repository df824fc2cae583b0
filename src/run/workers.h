// How many pairs a run compares at once when nobody says: decided at RUN from
// the storage under the two roots of that run, since parallel reads pay off
// on solid-state and memory-backed storage, and make a spinning disk move its
// head back and forth between the readers.
#pragma once

#include <optional>

#include "platform/file_system.h"

namespace tandrel::run {

// The most workers a run gets on storage without a seek penalty: past this,
// the controller that shows and records each pair in turn is the limit.
inline constexpr int kMostWorkers = 16;
// The pool when either side's storage cannot be told (a hypervisor's disk,
// a network or FUSE file system): enough to hide the latency of solid-state
// or network storage, few enough not to thrash a disk much.
inline constexpr int kWorkersOnUnknownStorage = 8;

// The most workers of a run that deletes: its deletions go one at a time and
// bind it on small files (more workers only add to the contention there),
// while this many already read large files twice as fast as one.
inline constexpr int kMostWorkersWhenDeleting = 4;

// The number of workers for `cores` processors (0: the system cannot say)
// and the storage of the original and the backup root (nullopt: unknown).
// A seek penalty on either side gives 1: one reader at a time.
int ChooseWorkers(unsigned cores, const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup);

// The same for this machine's processors.
int ChooseWorkers(const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup);

}  // namespace tandrel::run
