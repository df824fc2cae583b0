// The record's lines: written as the standard checksum tools write them, and
// read in every form those tools write, with a malformed line refused by its
// number.
#include "cli/record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/args.h"

namespace tandrel::cli {
namespace {

platform::Sha256Digest Digest(unsigned char first) {
  platform::Sha256Digest d{};
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<unsigned char>(first + i);
  return d;
}

const std::string kHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(Record, LinesAreEscapedAsTheStandardToolsDo) {
  const struct {
    std::string name, line;
  } cases[] = {
      {"a.txt", kHex + "  a.txt\n"},        {"sub/with space", kHex + "  sub/with space\n"},
      {"c\\d", "\\" + kHex + "  c\\\\d\n"}, {"e\nf", "\\" + kHex + "  e\\nf\n"},
      {"g\rh", "\\" + kHex + "  g\\rh\n"},  {"in\xffv", kHex + "  in\xffv\n"},  // bytes as on disk
  };
  for (const auto& c : cases) {
    std::string out;
    AppendRecordLine(out, c.name, Digest(0));
    EXPECT_EQ(out, c.line) << c.name;
    std::vector<RecordedFile> back;
    ASSERT_FALSE(ParseRecord(out, back)) << c.name;
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].path, c.name);
    EXPECT_EQ(back[0].digest, Digest(0));
  }
}

TEST(Record, ReadsEveryFormOfTheStandardTools) {
  std::string upper = kHex;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string text = kHex + "  plain\n" +   // text mode
                           kHex + " *binary\n" +  // binary mode
                           "SHA256 (tagged) = " + kHex + "\n" +
                           "\\SHA256 (tag\\\\ged) = ) = " + kHex + "\n" +  // escaped, ") = " in it
                           upper + "  upper\r\n" +    // CR LF line end, upper-case digits
                           kHex + "  ./sub//dot\n" +  // as "sha256sum ./sub//dot" names it
                           kHex + "  last";           // no line end after the last
  std::vector<RecordedFile> got;
  ASSERT_FALSE(ParseRecord(text, got));
  std::vector<std::string> paths;
  for (const auto& f : got) {
    paths.push_back(f.path);
    EXPECT_EQ(f.digest, Digest(0)) << f.path;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"plain", "binary", "tagged", "tag\\ged) = ", "upper",
                                             "sub/dot", "last"}));
  EXPECT_EQ(got[4].line, 5u);
}

TEST(Record, AMalformedLineIsRefusedByItsNumber) {
  const std::string good = kHex + "  good\n";
  const std::string bad[] = {
      kHex.substr(1) + "  short",                    // 63 digits
      kHex + " nomarker",                            // one blank, then no marker
      "zz" + kHex.substr(2) + "  nothex",            // not hex
      kHex + "  ",                                   // no name
      "\\" + kHex + "  bad\\xescape",                // an escape of nothing known
      "\\" + kHex + "  trailing\\",                  // a backslash at the end
      kHex + "  ../outside",                         // leaves the folder
      kHex + "  /absolute",                          // not relative
      kHex + "  a/../../b",                          // leaves it further in
      kHex + "  good",                               // listed twice
      "",                                            // an empty line between lines
      "MD5 (x) = 0123456789abcdef0123456789abcdef",  // another hash
      "SHA256 (x) = " + kHex.substr(2),              // tagged, digest too short
  };
  for (const std::string& line : bad) {
    std::vector<RecordedFile> got;
    const auto e = ParseRecord(good + line + "\n" + good, got);
    ASSERT_TRUE(e) << line;
    EXPECT_EQ(e->line, 2u) << line;
    ASSERT_NE(e->what, nullptr) << line;
    EXPECT_FALSE((text::Texts(text::Language::English).*e->what).empty());
  }
}

TEST(Record, WhatGoesWithRecordAndVerify) {
  const struct {
    std::vector<std::string> args;
    bool ok;
  } cases[] = {
      {{"--record", "r", "o", "b"}, true},
      {{"--record=r", "--delete", "original", "o", "b"}, true},
      {{"--record", "r", "--exists-only", "o", "b"}, false},  // no contents read
      {{"--record", "o", "b"}, false},                        // no record named
      {{"--verify", "r", "f"}, true},
      {{"--verify=r", "--exclude", "x", "--jobs", "2", "--format=json", "f"}, true},
      {{"--verify", "r"}, false},            // no folder
      {{"--verify", "r", "o", "b"}, false},  // two
      {{"--verify", "r", "--delete", "backup", "f"}, false},
      {{"--verify", "r", "--record", "s", "f"}, false},
      {{"--verify", "r", "--verify", "s", "f"}, false},
  };
  for (const auto& c : cases) {
    Options o;
    const auto complaint = Parse(c.args, false, o);
    EXPECT_EQ(!complaint, c.ok) << c.args.front() << " " << c.args.size() << ": "
                                << complaint.value_or("");
  }
}

}  // namespace
}  // namespace tandrel::cli
