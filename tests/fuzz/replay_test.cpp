// The fuzz targets in the ordinary test build: every input kept in the
// corpus, then a fixed series of pseudo-random inputs, under the same checks.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compare/pattern.h"

int FuzzText(const std::uint8_t* data, std::size_t size);
int FuzzPattern(const std::uint8_t* data, std::size_t size);
int FuzzFilter(const std::uint8_t* data, std::size_t size);
int FuzzReport(const std::uint8_t* data, std::size_t size);
int FuzzJson(const std::uint8_t* data, std::size_t size);
int FuzzRecord(const std::uint8_t* data, std::size_t size);

namespace {

std::vector<std::string> Corpus(const std::string& dir) {
  std::vector<std::string> inputs;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::FILE* f = std::fopen((dir + "/" + e->d_name).c_str(), "rb");
      if (f == nullptr) continue;
      std::string s;
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
      std::fclose(f);
      inputs.push_back(std::move(s));
    }
    ::closedir(d);
  }
  return inputs;
}

void Replay(int (*target)(const std::uint8_t*, std::size_t), const std::string& corpus,
            int random_inputs) {
  const auto kept = Corpus(corpus);
  EXPECT_FALSE(kept.empty()) << "no corpus in " << corpus;
  for (const auto& s : kept) target(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  std::mt19937 rng(20240501);
  std::string s;
  for (int i = 0; i < random_inputs; ++i) {
    s.resize(rng() % 96);
    for (auto& c : s) c = static_cast<char>(rng());
    // Now and then an input from the corpus with a few bytes changed.
    if (!kept.empty() && i % 3 == 0) {
      s = kept[rng() % kept.size()];
      for (int k = 0; k < 3 && !s.empty(); ++k) s[rng() % s.size()] = static_cast<char>(rng());
    }
    target(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  }
  std::printf("[fuzz] %zu corpus inputs and %d pseudo-random ones replayed\n", kept.size(),
              random_inputs);
}

TEST(FuzzReplay, Text) { Replay(FuzzText, TANDREL_FUZZ_CORPUS "/text", 20000); }
TEST(FuzzReplay, Pattern) { Replay(FuzzPattern, TANDREL_FUZZ_CORPUS "/pattern", 20000); }
TEST(FuzzReplay, Filter) { Replay(FuzzFilter, TANDREL_FUZZ_CORPUS "/filter", 20000); }
TEST(FuzzReplay, Report) { Replay(FuzzReport, TANDREL_FUZZ_CORPUS "/report", 5000); }
TEST(FuzzReplay, Json) { Replay(FuzzJson, TANDREL_FUZZ_CORPUS "/json", 20000); }
TEST(FuzzReplay, Record) { Replay(FuzzRecord, TANDREL_FUZZ_CORPUS "/record", 20000); }

}  // namespace

// What the fuzzers found, kept as plain cases.
TEST(FuzzFindings, AnOverlongFormIsNoPatternCharacter) {
  // C0 A3 is an overlong form of "#": a stray byte pair, not the digit wildcard.
  EXPECT_FALSE(tandrel::compare::MatchesPattern("a5", "a\xC0\xA3"));
  EXPECT_FALSE(tandrel::compare::MatchesPattern("#", "\xC0\xA3"));
  EXPECT_TRUE(tandrel::compare::MatchesPattern("x\xC0\xA3y", "x\xC0\xA3y"));
  EXPECT_FALSE(tandrel::compare::MatchesPattern("ab", "a\xC1\xBF"));        // overlong "?"
  EXPECT_FALSE(tandrel::compare::MatchesPattern("abc", "\xE0\x80\xAA"));    // overlong "*"
  EXPECT_FALSE(tandrel::compare::MatchesPattern("a", "\xF4\x90\x80\x80"));  // past U+10FFFF
}
