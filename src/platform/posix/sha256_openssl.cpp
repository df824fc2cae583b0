// SHA-256 by libcrypto's EVP interface, which picks the CPU's SHA extensions
// where it has them.
#include <openssl/evp.h>

#include "platform/sha256.h"

namespace tandrel::platform {

namespace {

// The algorithm, fetched once for the process. EVP_sha256() would be looked
// up again at every digest's start, under a lock all threads share: on files
// of 8 KiB that cost a third as much again as the hashing itself.
const EVP_MD* Algorithm() {
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return md;
}

class OpenSslSha256 : public Sha256 {
 public:
  explicit OpenSslSha256(EVP_MD_CTX* ctx) : ctx_(ctx) {}
  ~OpenSslSha256() override { EVP_MD_CTX_free(ctx_); }
  OpenSslSha256(const OpenSslSha256&) = delete;
  OpenSslSha256& operator=(const OpenSslSha256&) = delete;

  // The context is kept from one digest to the next: only its state starts
  // again.
  void Reset() override { EVP_DigestInit_ex2(ctx_, Algorithm(), nullptr); }
  void Update(const unsigned char* data, std::size_t n) override {
    if (n != 0) EVP_DigestUpdate(ctx_, data, n);
  }
  Sha256Digest Finish() override {
    Sha256Digest d{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx_, d.data(), &len);
    return d;
  }

 private:
  EVP_MD_CTX* ctx_;
};

}  // namespace

std::unique_ptr<Sha256> NewSha256() {
  if (Algorithm() == nullptr) return nullptr;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) return nullptr;
  if (EVP_DigestInit_ex2(ctx, Algorithm(), nullptr) != 1) {
    EVP_MD_CTX_free(ctx);
    return nullptr;
  }
  return std::make_unique<OpenSslSha256>(ctx);
}

}  // namespace tandrel::platform
