#include "run/workers.h"

#include <algorithm>
#include <thread>

namespace tandrel::run {

namespace {

using Seek = platform::StorageInfo::Seek;

Seek SeekOf(const std::optional<platform::StorageInfo>& s) { return s ? s->seek : Seek::Unknown; }

}  // namespace

int ChooseWorkers(unsigned cores, const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup) {
  const Seek a = SeekOf(original), b = SeekOf(backup);
  if (a == Seek::Penalty || b == Seek::Penalty) return 1;
  const int usable = static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(kMostWorkers)));
  if (a == Seek::None && b == Seek::None) return usable;
  return std::min(usable, kWorkersOnUnknownStorage);
}

int ChooseWorkers(const std::optional<platform::StorageInfo>& original,
                  const std::optional<platform::StorageInfo>& backup) {
  return ChooseWorkers(std::thread::hardware_concurrency(), original, backup);
}

}  // namespace tandrel::run
