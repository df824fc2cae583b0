// The verdict on a run's two roots that both front ends act on: decided by
// identity whatever the spelling, with the views probed only for a run that
// deletes, in the root it deletes from.
#include "run/roots.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_fs.h"

namespace tandrel::testing {
namespace {

using run::RootsVerdict;
using run::Side;

TEST(Roots, TheVerdictOnTwoRoots) {
  const struct {
    const char* original;
    const char* backup;
    std::optional<Side> del;
    bool views;  // the file system shows one folder under two names
    RootsVerdict want;
  } cases[] = {
      {"/data/", "/copy/", std::nullopt, false, RootsVerdict::Ok},
      {"/data/", "/copy/", Side::Backup, false, RootsVerdict::Ok},
      // One folder, however it is spelled, with or without deleting.
      {"/data/", "/data/", std::nullopt, false, RootsVerdict::SameFolder},
      {"/data/", "/alias/", std::nullopt, false, RootsVerdict::SameFolder},
      {"/data/", "/data/x/../", Side::Original, false, RootsVerdict::SameFolder},
      // Nesting matters only to a run that deletes, either way round.
      {"/data/", "/data/x/", std::nullopt, false, RootsVerdict::Ok},
      {"/data/", "/data/x/", Side::Backup, false, RootsVerdict::Nested},
      {"/alias/x/", "/data/", Side::Original, false, RootsVerdict::Nested},
      // Siblings that only share a beginning, or differ in case, are not nested.
      {"/data/", "/data2/", Side::Backup, false, RootsVerdict::Ok},
      {"/DATA/x/", "/data/", Side::Backup, false, RootsVerdict::Ok},
      // Two views of one folder: only a deleting run asks.
      {"/data/", "/copy/", std::nullopt, true, RootsVerdict::Ok},
      {"/data/", "/copy/", Side::Original, true, RootsVerdict::SeenTwice},
      {"/data/", "/copy/", Side::Backup, true, RootsVerdict::SeenTwice},
      // Nesting is told before views.
      {"/data/", "/data/x/", Side::Backup, true, RootsVerdict::Nested},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.original) + " " + c.backup);
    MemoryFs fs;
    fs.AddFolder("/data/x");
    fs.AddFolder("/data2");
    fs.AddFolder("/DATA/x");
    fs.AddFolder("/copy");
    fs.AddAlias("/data", "/alias");
    fs.views_of_one_folder = c.views;
    std::vector<std::string> probed;
    fs.on_operation = [&](std::string_view op, std::string_view path) {
      if (op == "probe") probed.emplace_back(path);
    };
    const auto verdict = run::CheckRoots(fs, c.original, c.backup, fs.ResolveFolder(c.original),
                                         fs.ResolveFolder(c.backup), c.del);
    EXPECT_EQ(verdict, c.want);
    // The probe file is made in the folder the run deletes from, and only
    // when nothing else has refused the roots.
    if (c.del && c.want != RootsVerdict::SameFolder && c.want != RootsVerdict::Nested) {
      EXPECT_EQ(probed, std::vector<std::string>{*c.del == Side::Original ? c.original : c.backup});
    } else {
      EXPECT_TRUE(probed.empty());
    }
  }
}

// A root that cannot be resolved decides nothing by identity: the walk tells
// of it.
TEST(Roots, AnUnresolvedRootDecidesNothingByIdentity) {
  MemoryFs fs;
  fs.AddFolder("/data");
  EXPECT_EQ(run::CheckRoots(fs, "/data/", "/data/", fs.ResolveFolder("/data/"), std::nullopt,
                            Side::Backup),
            RootsVerdict::SeenTwice);  // the probe still finds its own file there
  EXPECT_EQ(run::CheckRoots(fs, "/data/", "/gone/", std::nullopt, std::nullopt, std::nullopt),
            RootsVerdict::Ok);
}

}  // namespace
}  // namespace tandrel::testing
