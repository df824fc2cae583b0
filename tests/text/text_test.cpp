#include "text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandrel::text {
namespace {

struct Piece {
  char32_t code;
  std::size_t length;
  bool valid;
};

std::vector<Piece> Pieces(std::string_view s) {
  std::vector<Piece> out;
  for (std::size_t i = 0; i < s.size();) {
    const Decoded d = DecodeAt(s, i);
    out.push_back({d.code, d.length, d.valid});
    i += d.length;
  }
  return out;
}

bool operator==(const Piece& a, const Piece& b) {
  return a.code == b.code && a.length == b.length && a.valid == b.valid;
}

TEST(Decode, WellFormedSequencesAndSurrogateForms) {
  EXPECT_EQ(Pieces("a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"),
            (std::vector<Piece>{
                {U'a', 1, true}, {0xE9, 2, true}, {0x65E5, 3, true}, {0x1F600, 4, true}}));
  // A lone surrogate in its three-byte form is a name Windows may hold.
  EXPECT_EQ(Pieces("\xED\xA0\x80"), (std::vector<Piece>{{0xD800, 3, true}}));
  EXPECT_EQ(Pieces("\xF4\x8F\xBF\xBF"), (std::vector<Piece>{{0x10FFFF, 4, true}}));
}

TEST(Decode, AnInvalidByteStandsAloneAsItsEscape) {
  const struct {
    const char* bytes;
    const char* why;
  } cases[] = {
      {"\x80", "stray continuation"},
      {"\xC0\xA3", "overlong two-byte"},
      {"\xE0\x80\xAA", "overlong three"},
      {"\xF0\x80\x80\xA3", "overlong four"},
      {"\xF4\x90\x80\x80", "past U+10FFFF"},
      {"\xF5\x80\x80\x80", "lead F5"},
      {"\xFF", "lead FF"},
      {"\xE6\x97", "cut short"},
      {"\xC3x", "broken by ASCII"},
  };
  for (const auto& c : cases) {
    const std::string s = c.bytes;
    const Decoded d = DecodeAt(s, 0);
    EXPECT_FALSE(d.valid) << c.why;
    EXPECT_EQ(d.length, 1u) << c.why;
    EXPECT_EQ(static_cast<unsigned>(d.code), 0xDC00u + static_cast<unsigned char>(s[0])) << c.why;
  }
  // Decoding resumes at the very next byte.
  EXPECT_EQ(Pieces("\xC3x"), (std::vector<Piece>{{0xDCC3, 1, false}, {U'x', 1, true}}));
}

TEST(Encode, EveryDecodedCharacterEncodesBackToItsBytes) {
  for (char32_t c : {char32_t{0}, char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800},
                     char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0xFFFF}, char32_t{0x10000},
                     char32_t{0x10FFFF}}) {
    std::string s;
    AppendUtf8(s, c);
    const Decoded d = DecodeAt(s, 0);
    EXPECT_TRUE(d.valid) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(static_cast<unsigned>(d.code), static_cast<unsigned>(c));
    EXPECT_EQ(d.length, s.size());
  }
}

// A name shortened to a number of bytes ends where a character ends, and
// keeps every whole character that fits.
TEST(Prefix, FitsInBytesAndEndsWhereACharacterEnds) {
  const struct {
    std::string_view s;
    std::size_t max;
    std::size_t fits;
  } cases[] = {
      {"abc", 5, 3},                // short enough: whole
      {"abcdef", 4, 4},             // ASCII: any byte
      {"ab\xE6\x97\xA5", 4, 2},     // a three-byte character cut: it goes whole
      {"ab\xE6\x97\xA5", 5, 5},     // one that ends at the limit stays
      {"ab\xE6\x97\xA5x", 5, 5},    // ... even when more follows
      {"\xC3\xA9\xC3\xA9", 3, 2},   // two-byte characters
      {"\xF0\x9F\x98\x80z", 3, 0},  // nothing fits before the first character ends
      {"\xF0\x9F\x98\x80z", 4, 4},
      {"\xED\xA0\x80\xED\xA0\x80", 4, 3},  // a lone surrogate is one character
      {"a\x80\x80\x80"
       "b",
       3, 3},               // invalid bytes stand alone
      {"a\xE6\x97", 2, 2},  // a broken sequence: each byte alone
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FittingPrefix(c.s, c.max), c.fits)
        << ::testing::PrintToString(std::string(c.s)) << " " << c.max;
  }
}

TEST(Order, Utf16UnitsNotCodePoints) {
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: units D83D DE00
  const std::string fullwidth = "\xEF\xBC\xA1";  // U+FF21
  EXPECT_TRUE(Utf16Less(emoji, fullwidth));
  EXPECT_FALSE(Utf16Less(fullwidth, emoji));
  EXPECT_TRUE(Utf16Less("ab", "abc"));
  EXPECT_FALSE(Utf16Less("ab", "ab"));
  // Two texts that differ only after a shared lead byte are decided from it.
  EXPECT_TRUE(Utf16Less("x\xEF\xBC\xA1", "x\xEF\xBC\xA2"));
  // The first difference a continuation byte in one text only: C3 A9 is
  // U+00E9, while C3 before "x" is an invalid byte (U+DCC3).
  EXPECT_TRUE(Utf16Less("\xC3\xA9", "\xC3x"));
  EXPECT_FALSE(Utf16Less("\xC3x", "\xC3\xA9"));
  // One text a prefix of the other that ends inside the other's character.
  EXPECT_TRUE(Utf16Less("a\xC3\xA9", "a\xC3"));
  EXPECT_FALSE(Utf16Less("a\xC3", "a\xC3\xA9"));
}

TEST(Visible, ControlsAndUnicodeBreaksBecomeSymbols) {
  std::string out;
  AppendVisible(out,
                "a\nb\x7F"
                "c\xC2\x85"
                "d\xE2\x80\xA8"
                "e\xE2\x80\xA9"
                "f\xC2\x86");
  EXPECT_EQ(out,
            "a\xE2\x90\x8A"
            "b\xE2\x90\xA1"
            "c\xE2\x90\xA4"
            "d\xE2\x90\xA4"
            "e\xE2\x90\xA4"
            "f\xC2\x86");
}

TEST(Width, WideEastAsianAndEmoji) {
  EXPECT_EQ(DisplayWidth(U'a'), 1);
  EXPECT_EQ(DisplayWidth(0x65E5), 2);
  EXPECT_EQ(DisplayWidth(0xFF8A), 1);  // half-width katakana
  EXPECT_EQ(DisplayWidth(0x1F600), 2);
}

}  // namespace
}  // namespace tandrel::text
