#include "run/workers.h"

#include <algorithm>
#include <thread>

namespace tandrel::run {

namespace {

using Seek = platform::StorageInfo::Seek;

Seek SeekOf(const std::optional<platform::StorageInfo>& s) { return s ? s->seek : Seek::Unknown; }

bool ViewOn(const std::optional<platform::StorageInfo>& original,
            const std::optional<platform::StorageInfo>& backup) {
  return (original && original->view) || (backup && backup->view);
}

}  // namespace

int ChooseWorkers(unsigned cores, const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup, bool hashing) {
  const Seek a = SeekOf(original), b = SeekOf(backup);
  if (a == Seek::Penalty || b == Seek::Penalty) return 1;
  if (ViewOn(original, backup)) return kWorkersOnViews;
  // A quarter of the processors is left to the controller, which shows and
  // records every pair, and to the system: with all of them busy comparing,
  // the controller waits for a processor and everyone waits for it (100,000
  // small files on 15 processors: 0.33 s with 12 workers, 0.61 s with 14).
  const unsigned spare = cores / 4;
  const int usable =
      static_cast<int>(std::clamp(cores - spare, 1u, static_cast<unsigned>(kMostWorkers)));
  if (a == Seek::None && b == Seek::None) return usable;
  return std::min(usable, hashing ? kHashingWorkersOnUnknownStorage : kWorkersOnUnknownStorage);
}

int ChooseOpeners(int workers, const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup, bool hashing) {
  if (ViewOn(original, backup)) return workers;
  return std::min(workers, hashing ? kMostHashingOpeners : kMostOpeners);
}

int ChooseWorkers(const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup, bool hashing) {
  return ChooseWorkers(std::thread::hardware_concurrency(), original, backup, hashing);
}

}  // namespace tandrel::run
