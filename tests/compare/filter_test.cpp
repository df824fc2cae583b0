// The filter rules beyond what the command line's comparison with rsync
// covers: case, the Windows separator, which rule decided, odd patterns.
#include "compare/filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel::compare {
namespace {

PathFilter Excluding(std::vector<std::string> patterns, bool fold = false, bool windows = false) {
  std::vector<FilterRule> rules;
  for (auto& p : patterns) rules.push_back({false, std::move(p)});
  return PathFilter(std::move(rules), fold, windows);
}

TEST(PathFilter, PatternsAgainstPaths) {
  struct Case {
    const char* pattern;
    const char* path;
    bool folder;
    bool excluded;
  };
  const Case cases[] = {
      {"copyright", "rsync/copyright", false, true},
      {"copyright", "rsync/COPYRIGHT", false, false},  // case counts on POSIX
      {"rsync/", "rsync", false, false},               // folders only
      {"rsync/", "a/rsync", true, true},
      {"/a/b", "x/a/b", false, false},
      {"a/b", "x/a/b", false, true},
      {"a/*", "a/b/c", false, false},  // * stops at /
      {"a/**", "a/b/c", false, true},
      {"a?c", "a/c", false, false},
      {"[ab]x", "bx", false, true},
      {"[!ab]x", "bx", false, false},
      {"[]]", "]", false, true},     // ] first in a list stands for itself
      {"[ab", "[ab", false, true},   // unclosed: the [ stands for itself
      {"x\\*", "xy", false, false},  // an escaped star is a star
      {"x\\*", "x*", false, true},
      {"dir/***", "dir", true, true},
      {"dir/***", "dir/f", false, true},
      {"dir/***", "dir", false, false},  // a file named dir
      {"\xC3\xA9t\xC3\xA9", "a/\xC3\xA9t\xC3\xA9", false, true},
      {"?", "\xC3\xA9", false, true},  // one character, not one byte
      {"a?", "a\xFF", false, true},    // an invalid byte is a character too
      {"#", "5", false, false},        // no digit class: # is itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Excluding({c.pattern}).Excludes(c.path, c.folder), c.excluded)
        << c.pattern << " ~ " << c.path;
  }
}

TEST(PathFilter, CaseFoldingAndTheWindowsSeparator) {
  EXPECT_TRUE(Excluding({"copyright"}, true).Excludes("RSYNC/COPYRIGHT", false));
  EXPECT_TRUE(Excluding({"*.JPG"}, true).Excludes("\xC3\x89T\xC3\x89.jpg", false));
  // On Windows '\' separates in patterns and paths alike, and is no escape.
  const PathFilter w = Excluding({"sub\\node_modules\\", "/top"}, true, true);
  EXPECT_TRUE(w.Excludes("a\\SUB\\Node_Modules", true, '\\'));
  EXPECT_FALSE(w.Excludes("a\\SUB\\Node_Modules", false, '\\'));
  EXPECT_TRUE(w.Excludes("TOP", false, '\\'));
  EXPECT_FALSE(w.Excludes("x\\top", false, '\\'));
  EXPECT_TRUE(Excluding({"sub/x"}, true, true).Excludes("a\\sub\\x", false, '\\'));
}

// The first rule that matches decides; a rule shadowed by an earlier one, or
// whose pattern met nothing, decided nothing.
TEST(PathFilter, FirstMatchDecidesAndUnusedRulesAreKnown) {
  const PathFilter f({{true, "*.jpg"}, {false, "*.jpg"}, {false, "*"}, {false, "never"}}, false,
                     false);
  EXPECT_TRUE(f.Unused().size() == 4);
  EXPECT_FALSE(f.Excludes("photos/a.jpg", false));
  EXPECT_TRUE(f.Excludes("photos", true));
  EXPECT_TRUE(f.Excludes("b.png", false));
  EXPECT_EQ(f.Unused(), (std::vector<std::size_t>{1, 3}));
  EXPECT_FALSE(PathFilter().Excludes("anything", false));
}

}  // namespace
}  // namespace tandrel::compare
