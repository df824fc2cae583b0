// Reading many small files at once: each is opened, read from its start into
// a buffer of its own and closed, all of them together, in fewer calls into
// the system than one file at a time would take. What a port cannot do this
// way it leaves undone, and the caller reads that file the ordinary way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace tandrel::platform {

struct BatchRead {
  std::string_view path;  // a file the caller looked up as a regular file
  unsigned char* buffer = nullptr;
  std::size_t capacity = 0;
  // Out: opened without following a link at the last name, read from the
  // first byte and closed, all without a failure: `got` bytes came (fewer
  // than `capacity` only at the end of the file). Otherwise nothing is said
  // of the file, and `done` is false.
  bool done = false;
  std::size_t got = 0;
};

class BatchReader {
 public:
  virtual ~BatchReader() = default;
  // The length of the regular file at `path`, looked at (a link at the last
  // name not followed) where the reads would open it; nothing for anything
  // else, or when it cannot be looked at: the caller then checks the name
  // the ordinary way. Never opens what it looks at.
  virtual std::optional<std::uint64_t> RegularFileLength(std::string_view path) = 0;
  // Reads every one of `reads`, on the thread the reader was made for.
  virtual void ReadAll(std::span<BatchRead> reads) = 0;
};

}  // namespace tandrel::platform
