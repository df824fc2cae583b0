// The platform's SHA-256 against the standard's known answers, fed whole and
// in odd pieces, reused after Reset (after a digest or part way through one),
// and over a file read in the comparison's blocks: both platforms must give
// the same digests.
#include "platform/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tandrel::platform {
namespace {

std::string Hex(const Sha256Digest& d) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : d) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

std::string HashInPieces(Sha256& h, const std::string& text, std::size_t piece) {
  h.Reset();
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t at = 0; at < text.size(); at += piece) {
    h.Update(p + at, std::min(piece, text.size() - at));
  }
  return Hex(h.Finish());
}

const std::string kMillionA(1000000, 'a');
const std::string kMillionADigest =
    "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";

TEST(Sha256, KnownAnswersWholeAndInPieces) {
  struct Case {
    std::string text, digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {kMillionA, kMillionADigest},
  };
  auto h = NewSha256();
  ASSERT_NE(h, nullptr);
  // One hasher for every case: a Reset forgets the previous one.
  for (const Case& c : cases) {
    for (std::size_t piece :
         {std::size_t{1} << 20, std::size_t{1}, std::size_t{63}, std::size_t{32000}}) {
      if (piece == 1 && c.text.size() > 1000) continue;
      EXPECT_EQ(HashInPieces(*h, c.text, piece), c.digest) << c.text.size() << " / " << piece;
    }
  }
  // Made and finished without Reset: a fresh hasher starts empty.
  auto fresh = NewSha256();
  EXPECT_EQ(Hex(fresh->Finish()), cases[0].digest);
  // A digest given up part way (a pair that differed after some blocks):
  // the Reset forgets its bytes, and the next digest is of its own alone.
  for (const std::size_t fed : {std::size_t{3}, std::size_t{64}, std::size_t{100000}}) {
    h->Reset();
    h->Update(reinterpret_cast<const unsigned char*>(kMillionA.data()), fed);
    EXPECT_EQ(HashInPieces(*h, cases[1].text, 1), cases[1].digest) << fed;
    h->Reset();
    EXPECT_EQ(Hex(h->Finish()), cases[0].digest) << fed;
  }
}

TEST(Sha256, AFileReadInBlocks) {
  const auto path = std::filesystem::temp_directory_path() / "tandrel_sha256_test.bin";
  {
    std::ofstream out(path, std::ios::binary);
    out << kMillionA;
  }
  std::ifstream in(path, std::ios::binary);
  auto h = NewSha256();
  std::vector<char> block(32000);
  while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
    h->Update(reinterpret_cast<const unsigned char*>(block.data()),
              static_cast<std::size_t>(in.gcount()));
  }
  in.close();
  std::filesystem::remove(path);
  EXPECT_EQ(Hex(h->Finish()), kMillionADigest);
}

}  // namespace
}  // namespace tandrel::platform
