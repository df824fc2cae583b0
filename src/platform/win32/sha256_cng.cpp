// SHA-256 by CNG: one algorithm provider for the process, one hash object
// for each hasher, kept from one digest to the next where the system can
// (Windows 8 on); else a hash object for each digest.
#include <windows.h>
// After windows.h.
#include <bcrypt.h>

#include "platform/sha256.h"

namespace tandrel::platform {

namespace {

bool Ok(NTSTATUS s) { return s >= 0; }

#ifndef BCRYPT_HASH_REUSABLE_FLAG
#define BCRYPT_HASH_REUSABLE_FLAG 0x00000020
#endif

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
    // A reusable object starts again by itself once finished: no object to
    // make and free for each file of a run.
    reusable_ =
        Ok(BCryptCreateHash(Provider(), &hash_, nullptr, 0, nullptr, 0, BCRYPT_HASH_REUSABLE_FLAG));
    if (reusable_) return true;
    hash_ = nullptr;
    return Ok(BCryptCreateHash(Provider(), &hash_, nullptr, 0, nullptr, 0, 0));
  }
  void Reset() override {
    if (!reusable_ || hash_ == nullptr) {
      Start();
    } else if (fed_) {
      // Bytes fed since the last digest: finishing is what forgets them.
      Sha256Digest unused{};
      if (!Ok(BCryptFinishHash(hash_, unused.data(), static_cast<ULONG>(unused.size()), 0))) {
        Start();
      }
    }
    fed_ = false;
  }
  void Update(const unsigned char* data, std::size_t n) override {
    // The call takes at most 4 GiB - 1 at a time.
    while (n != 0 && hash_ != nullptr) {
      const ULONG part = n > 0x40000000u ? 0x40000000u : static_cast<ULONG>(n);
      BCryptHashData(hash_, const_cast<PUCHAR>(data), part, 0);
      fed_ = true;
      data += part;
      n -= part;
    }
  }
  Sha256Digest Finish() override {
    Sha256Digest d{};
    if (hash_ != nullptr) BCryptFinishHash(hash_, d.data(), static_cast<ULONG>(d.size()), 0);
    fed_ = false;
    // One not reusable is finished for good: the next Reset makes another.
    return d;
  }

 private:
  void Drop() {
    if (hash_ != nullptr) BCryptDestroyHash(hash_);
    hash_ = nullptr;
  }
  BCRYPT_HASH_HANDLE hash_ = nullptr;
  bool reusable_ = false;
  bool fed_ = false;
};

}  // namespace

std::unique_ptr<Sha256> NewSha256() {
  if (Provider() == nullptr) return nullptr;
  auto h = std::make_unique<CngSha256>();
  if (!h->Start()) return nullptr;
  return h;
}

}  // namespace tandrel::platform
