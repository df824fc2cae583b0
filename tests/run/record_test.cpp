// A recording run: every identical pair, and no other, is told with the
// SHA-256 of its bytes, in walk order, whether the pairs are compared one at
// a time or by workers, and whether the run deletes or not; the digest is the
// one the platform's library gives for the file's contents.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "compare/pair.h"
#include "run/ranges.h"
#include "support/rig.h"

namespace tandrel::testing {
namespace {

platform::Sha256Digest Sha(const std::string& bytes) {
  auto h = platform::NewSha256();
  h->Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return h->Finish();
}

struct Told : run::RunObserver {
  void DeleteFailed(std::string_view, platform::DeleteReason, std::string_view) override {}
  void Identical(std::string_view path, const platform::Sha256Digest& d) override {
    got.emplace_back(std::string(path), d);
  }
  std::vector<std::pair<std::string, platform::Sha256Digest>> got;
};

TEST(Recording, EveryIdenticalPairWithTheDigestOfItsBytesInWalkOrder) {
  constexpr std::uint64_t kBlock = compare::kCompareBlock;
  const std::string small = "abc";
  const std::string blocks(3 * kBlock + 17, 'q');  // whole blocks and a tail
  // Long enough to be split into ranges in a run that does not record.
  const std::uint64_t huge_size = run::kSplitFrom + 5 * kBlock + 3;
  const std::string huge(huge_size, 'h');
  std::string other = blocks;
  other[kBlock + 1] = 'x';

  for (const int jobs : {1, 4}) {
    for (const bool deleting : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "jobs " << jobs << (deleting ? ", deleting" : ""));
      Rig r;
      for (const char* side : {"/o/", "/b/"}) {
        const std::string root = side;
        r.fs.AddFile(root + "a", small);
        r.fs.AddFile(root + "empty", "");
        r.fs.AddFile(root + "sub/blocks", blocks);
        r.fs.AddFilledFile(root + "sub/huge", huge_size, 'h');
      }
      r.fs.AddFile("/o/differs", blocks);
      r.fs.AddFile("/b/differs", other);
      r.fs.AddFile("/o/sizes", "abc");
      r.fs.AddFile("/b/sizes", "abcd");
      r.fs.AddFile("/o/alone", "x");
      r.Roots("/o/", "/b/");
      if (deleting) r.DeleteOn(false);
      Told told;
      r.presenter.SetFindings(&told);
      r.engine.SetJobs(jobs);
      r.engine.SetRecording([] { return platform::NewSha256(); });
      r.engine.Run();

      const std::vector<std::pair<std::string, platform::Sha256Digest>> want = {
          {"/o/a", Sha(small)},
          {"/o/empty", Sha("")},
          {"/o/sub/blocks", Sha(blocks)},
          {"/o/sub/huge", Sha(huge)},
      };
      EXPECT_EQ(told.got, want);
      EXPECT_EQ(r.s.counters.different, 2);
      EXPECT_EQ(r.s.counters.missing, 1);
      if (deleting) {
        EXPECT_EQ(r.s.counters.deleted, 4);
      }
    }
  }
}

}  // namespace
}  // namespace tandrel::testing
