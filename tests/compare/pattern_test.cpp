/*
 * Checks how a delimited text becomes a pattern list and how a path is matched against that list.
 * The split puts an empty string in element 0 and the patterns from 1 on, and returns the highest
 * index. The search gives back an index into the same list, so the first pattern is 1 and -1 means
 * no match.
 */
#include "compare/pattern.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel::compare {
namespace {

TEST(SplitPatternList, Table) {
  struct Case {
    const char* text;
    const char* delim;
    std::vector<std::string> want;
  } cases[] = {
      {"*", ";", {"", "*"}},
      {"*.txt; *.doc", ";", {"", "*.txt", "*.doc"}},
      {"*.txt;", ";", {"", "*.txt", ""}},
      {"", ";", {"", ""}},
      {"a;;b", ";", {"", "a", "", "b"}},
      {"  a  ", ";", {"", "a"}},
      {"a;b", "", {"", "a;b"}},
      {"a<>b<>", "<>", {"", "a", "b", ""}},
  };
  for (const auto& c : cases) {
    // Old contents must be replaced, not added to.
    std::vector<std::string> got{"junk"};
    const int16_t hi = SplitPatternList(c.text, c.delim, got);
    EXPECT_EQ(got, c.want) << c.text;
    // "a;;b" gives four elements, the empty one between the delimiters included, so 3 is returned.
    EXPECT_EQ(hi, static_cast<int16_t>(c.want.size() - 1)) << c.text;
  }
}

// Case is ignored, beyond ASCII too, # stands for one digit, and ? takes a character, not a byte:
// three of them match the three characters before ".txt". Empty brackets match nothing at all, so
// "a[]b" fits "ab". The last pattern has sixteen starred a's and a b the path lacks, which would
// take plain backtracking over the stars enormously long.
TEST(FirstMatchingPattern, PatternLanguage) {
  struct Case {
    const char* path;
    const char* pattern;
    bool match;
  } cases[] = {
      {"abc", "abc", true},
      {"abc", "ABC", true},
      {"ABC", "a?c", true},
      {"ac", "a?c", false},
      {"a", "*", true},
      {"", "*", true},
      {"", "", true},
      {"a", "", false},
      {"abc", "a*", true},
      {"abc", "*c", true},
      {"abc", "*b", false},
      {"a1c", "a#c", true},
      {"abc", "a#c", false},
      {"abc", "a[b-d]c", true},
      {"aec", "a[b-d]c", false},
      {"aec", "a[!b-d]c", true},
      {"acc", "a[!b-d]c", false},
      {"a-c", "a[-x]c", true},
      {"a[c", "a[c", true},
      {"ab", "a[]b", true},
      {"x.TXT", "*.txt", true},
      {"x.txtx", "*.txt", false},
      {"ÄBC", "äbc", true},
      {"ＡＢ", "ａｂ", true},
      {"日本語.txt", "??.txt", false},
      {"日本語.txt", "???.txt", true},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
       "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesPattern(c.path, c.pattern), c.match) << c.path << " ~ " << c.pattern;
  }
}

TEST(FirstMatchingPattern, FirstMatchingIndexAndEmptyElements) {
  std::vector<std::string> p;
  SplitPatternList("*.txt;*.doc", ";", p);
  EXPECT_EQ(FirstMatchingPattern("/o/a.TXT", &p), 1);
  EXPECT_EQ(FirstMatchingPattern("/o/a.Doc", &p), 2);
  EXPECT_EQ(FirstMatchingPattern("/o/a.docx", &p), -1);
  EXPECT_EQ(FirstMatchingPattern("/o/a.docx", nullptr), -1);
  // Elements 0, 2 and 3 are empty here, and an empty pattern matches only an empty path.
  SplitPatternList("*.txt;;", ";", p);
  EXPECT_EQ(FirstMatchingPattern("/o/a.bin", &p), -1);
}

}  // namespace
}  // namespace tandrel::compare
