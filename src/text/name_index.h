// An index of many names kept elsewhere, each found again by its text: an
// open-addressed table of their positions, so that a list of millions of
// paths is indexed without a copy or an allocation of each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace tandrel::text {

class NameIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Room for `count` names at most (fewer than 2^32 - 1).
  explicit NameIndex(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    slots_.assign(size, kEmpty);
    mask_ = size - 1;
  }

  // The position of the name `equal` says is `name`, or, when there is none,
  // `at` added under it (and kNone returned). `equal(i)` compares `name`
  // with the name at position i.
  template <typename Equal>
  std::size_t FindOrAdd(std::string_view name, std::size_t at, Equal equal) {
    for (std::size_t s = Start(name);; s = (s + 1) & mask_) {
      if (slots_[s] == kEmpty) {
        slots_[s] = static_cast<std::uint32_t>(at);
        return kNone;
      }
      if (equal(slots_[s])) return slots_[s];
    }
  }
  // The position of `name`, or kNone.
  template <typename Equal>
  std::size_t Find(std::string_view name, Equal equal) const {
    for (std::size_t s = Start(name);; s = (s + 1) & mask_) {
      if (slots_[s] == kEmpty) return kNone;
      if (equal(slots_[s])) return slots_[s];
    }
  }

 private:
  static constexpr std::uint32_t kEmpty = static_cast<std::uint32_t>(-1);
  std::size_t Start(std::string_view name) const {
    return std::hash<std::string_view>{}(name)&mask_;
  }
  std::vector<std::uint32_t> slots_;
  std::size_t mask_ = 0;
};

}  // namespace tandrel::text
