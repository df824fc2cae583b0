// SHA-256 through the platform's own cryptographic library (libcrypto on
// POSIX, CNG on Windows): what a record of identical files holds, so that a
// later check needs only one side. Fed incrementally, from the very bytes a
// comparison reads.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace tandrel::platform {

using Sha256Digest = std::array<unsigned char, 32>;

class Sha256 {
 public:
  virtual ~Sha256() = default;
  // Starts a new digest, forgetting whatever was fed since the last one.
  virtual void Reset() = 0;
  virtual void Update(const unsigned char* data, std::size_t n) = 0;
  // The digest of everything fed since Reset (or since made); a Reset must
  // come before the next Update.
  virtual Sha256Digest Finish() = 0;
};

// A new hasher; nullptr when the library cannot give one.
std::unique_ptr<Sha256> NewSha256();

}  // namespace tandrel::platform
