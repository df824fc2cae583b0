// SHA-256 by CNG: one algorithm provider for the process, a hash object per
// digest.
#include <windows.h>
// After windows.h.
#include <bcrypt.h>

#include "platform/sha256.h"

namespace tandrel::platform {

namespace {

bool Ok(NTSTATUS s) { return s >= 0; }

BCRYPT_ALG_HANDLE Provider() {
  // Opened once and kept: opening a provider costs far more than a hash.
  static BCRYPT_ALG_HANDLE alg = [] {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (!Ok(BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) h = nullptr;
    return h;
  }();
  return alg;
}

class CngSha256 : public Sha256 {
 public:
  ~CngSha256() override { Drop(); }

  bool Start() {
    Drop();
    return Ok(BCryptCreateHash(Provider(), &hash_, nullptr, 0, nullptr, 0, 0));
  }
  void Reset() override { Start(); }
  void Update(const unsigned char* data, std::size_t n) override {
    // The call takes at most 4 GiB - 1 at a time.
    while (n != 0 && hash_ != nullptr) {
      const ULONG part = n > 0x40000000u ? 0x40000000u : static_cast<ULONG>(n);
      BCryptHashData(hash_, const_cast<PUCHAR>(data), part, 0);
      data += part;
      n -= part;
    }
  }
  Sha256Digest Finish() override {
    Sha256Digest d{};
    if (hash_ != nullptr) BCryptFinishHash(hash_, d.data(), static_cast<ULONG>(d.size()), 0);
    return d;
  }

 private:
  void Drop() {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    hash_ = nullptr;
  }
  BCRYPT_HASH_HANDLE hash_ = nullptr;
};

}  // namespace

std::unique_ptr<Sha256> NewSha256() {
  if (Provider() == nullptr) return nullptr;
  auto h = std::make_unique<CngSha256>();
  if (!h->Start()) return nullptr;
  return h;
}

}  // namespace tandrel::platform
