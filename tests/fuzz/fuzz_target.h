// One fuzz target, built either as a libFuzzer entry point (with
// TANDREL_LIBFUZZER) or as a plain function that the replay test calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef TANDREL_LIBFUZZER
#define TANDREL_FUZZ_TARGET(name) \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define TANDREL_FUZZ_TARGET(name) int name(const std::uint8_t* data, std::size_t size)
#endif

namespace tandrel::fuzz {

// A broken promise: say which, and stop with a crash the fuzzer keeps.
[[noreturn]] inline void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "fuzz check failed: %s\n%s\n", what, detail.c_str());
  std::abort();
}

// Reads the input front to back; past its end everything is zero.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return at_ >= size_; }
  std::size_t Left() const { return at_ < size_ ? size_ - at_ : 0; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint64_t U64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | Byte();
    return v;
  }
  // Bytes up to (not including) the next `stop`, or to the end.
  std::string Until(std::uint8_t stop) {
    std::string s;
    while (at_ < size_ && data_[at_] != stop) s.push_back(static_cast<char>(data_[at_++]));
    if (at_ < size_) ++at_;
    return s;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace tandrel::fuzz
