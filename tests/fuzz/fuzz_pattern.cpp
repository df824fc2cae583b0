// The pattern list and its matcher against a plain backtracking reference.
//
// The first byte picks a mode:
//   0, 1  path and pattern from a small alphabet of interesting characters
//         (wildcards, brackets, case pairs, non-ASCII, one undecodable byte):
//         the matcher and the reference must agree;
//   2     a pattern text split on ";" (or a delimiter of its own), then the
//         first matching index: SplitPatternList and FirstMatchingPattern against references;
//   3     raw bytes of any length: no crash, no time-out, "*" matches all and
//         a text without wildcards matches itself.
#include <string>
#include <vector>

#include "compare/pattern.h"
#include "fuzz/fuzz_target.h"

namespace tandrel::fuzz {
namespace {

// The alphabet: each entry one character, written in UTF-8 (the last one is
// a byte that decodes to nothing).
const char* const kAlphabet[] = {"a", "A", "b",  "B", "z", "0",  "9", "*", "?",
                                 "#", "[", "]",  "!", "-", "/",  " ", "é", "É",
                                 "ж", "Ж", "日", "ω", "Ω", "\\", ".", ";", "\xFF"};
constexpr std::size_t kLetters = sizeof kAlphabet / sizeof kAlphabet[0];

// The reference works on alphabet indices; `Code` gives each one an order
// that agrees with the code points (the undecodable byte above them all).
char32_t Code(std::size_t i) {
  static const char32_t codes[kLetters] = {
      U'a', U'A', U'b', U'B', U'z',  U'0',  U'9',   U'*',  U'?',  U'#',  U'[', U']', U'!',    U'-',
      U'/', U' ', 0xE9, 0xC9, 0x436, 0x416, 0x65E5, 0x3C9, 0x3A9, U'\\', U'.', U';', 0x110000};
  return codes[i];
}

char32_t Upper(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c == 0xE9) return 0xC9;    // é
  if (c == 0x436) return 0x416;  // ж
  if (c == 0x3C9) return 0x3A9;  // ω
  return c;
}

using Text = std::vector<char32_t>;

std::string Utf8(const std::vector<std::size_t>& letters) {
  std::string s;
  for (std::size_t i : letters) s += kAlphabet[i];
  return s;
}
Text Upped(const std::vector<std::size_t>& letters) {
  Text t;
  for (std::size_t i : letters) t.push_back(Upper(Code(i)));
  return t;
}

// Reference: `?` one character, `*` any run, `#` one ASCII digit, `[...]` one
// character of the list (a-b ranges), `[!...]` one not in it, `[]` nothing
// at all, an unclosed `[` itself; the whole text must match; both sides are
// upper-cased first. Plain recursion with backtracking, each (text position,
// pattern position) answered once.
struct Ref {
  const Text& s;
  const Text& p;
  std::vector<signed char> memo = std::vector<signed char>((s.size() + 1) * (p.size() + 1), -1);
  bool Match(std::size_t si, std::size_t pi) {
    signed char& m = memo[si * (p.size() + 1) + pi];
    if (m < 0) m = Step(si, pi) ? 1 : 0;
    return m == 1;
  }
  bool Step(std::size_t si, std::size_t pi);
};

bool Ref::Step(std::size_t si, std::size_t pi) {
  if (pi == p.size()) return si == s.size();
  const char32_t c = p[pi];
  if (c == U'*') {
    for (std::size_t k = si; k <= s.size(); ++k)
      if (Match(k, pi + 1)) return true;
    return false;
  }
  if (c == U'[') {
    std::size_t close = pi + 1;
    while (close < p.size() && p[close] != U']') ++close;
    if (close < p.size()) {
      std::size_t j = pi + 1;
      const bool negated = j < close && p[j] == U'!';
      if (negated) ++j;
      if (j == close && !negated) return Match(si, close + 1);
      if (si == s.size()) return false;
      bool in = false;
      while (j < close) {
        if (j + 2 < close && p[j + 1] == U'-') {
          in = in || (s[si] >= p[j] && s[si] <= p[j + 2]);
          j += 3;
        } else {
          in = in || s[si] == p[j];
          ++j;
        }
      }
      return in != negated && Match(si + 1, close + 1);
    }
  }
  if (si == s.size()) return false;
  bool one = false;
  if (c == U'?') {
    one = true;
  } else if (c == U'#') {
    one = s[si] >= U'0' && s[si] <= U'9';
  } else {
    one = s[si] == c;
  }
  return one && Match(si + 1, pi + 1);
}

bool RefMatch(const std::vector<std::size_t>& path, const std::vector<std::size_t>& pattern) {
  const Text s = Upped(path), p = Upped(pattern);
  return Ref{s, p}.Match(0, 0);
}

// Reference of the splitting, step by step as the pattern list is defined.
std::vector<std::string> RefSplit(const std::string& text, const std::string& delimiter) {
  auto trim = [](std::string v) {
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    while (!v.empty() && v.back() == ' ') v.pop_back();
    return v;
  };
  std::vector<std::string> out = {""};
  if (delimiter.empty()) {
    out.push_back(text);
    return out;
  }
  std::string work = text;
  if (work.size() >= delimiter.size() &&
      work.compare(work.size() - delimiter.size(), delimiter.size(), delimiter) == 0)
    work += delimiter;
  do {
    const std::size_t pos = work.find(delimiter);
    out.push_back(trim(work.substr(0, pos)));
    work = pos == std::string::npos ? "" : work.substr(pos + delimiter.size());
  } while (!work.empty());
  return out;
}

std::vector<std::size_t> Letters(Input& in, std::size_t max, std::size_t stop_letter) {
  std::vector<std::size_t> v;
  while (!in.Done() && v.size() < max) {
    const std::size_t i = in.Byte() % (kLetters + 1);
    if (i == stop_letter) break;
    v.push_back(i % kLetters);
  }
  return v;
}

std::string Show(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void AlphabetMode(Input& in) {
  // Letter index kLetters ends the pattern; the path follows.
  const auto pattern = Letters(in, 24, kLetters);
  const auto path = Letters(in, 32, kLetters);
  const std::string p = Utf8(pattern), s = Utf8(path);
  const bool got = compare::MatchesPattern(s, p);
  if (got != RefMatch(path, pattern)) {
    Fail("MatchesPattern disagrees with the reference",
         "path \"" + Show(s) + "\" pattern \"" + Show(p) + "\": got " + (got ? "match" : "none"));
  }
}

void ListMode(Input& in) {
  std::string delimiter = ";";
  if (in.Byte() % 4 == 0) delimiter = Utf8(Letters(in, 3, kLetters));
  const std::string text = Utf8(Letters(in, 24, kLetters));
  const auto path_letters = Letters(in, 12, kLetters);
  const std::string path = Utf8(path_letters);

  std::vector<std::string> list;
  const std::int16_t hi = compare::SplitPatternList(text, delimiter, list);
  const auto want = RefSplit(text, delimiter);
  if (list != want)
    Fail("SplitPatternList disagrees",
         "text \"" + Show(text) + "\" by \"" + Show(delimiter) + "\"");
  if (hi != static_cast<std::int16_t>(want.size() - 1)) Fail("SplitPatternList's highest index");

  // The reference matches on letters: split the letter sequence the same way
  // by re-reading each element (all elements are made of alphabet letters).
  int first = -1;
  for (std::size_t i = 0; i < want.size() && first < 0; ++i) {
    std::vector<std::size_t> pat;
    for (std::size_t at = 0; at < want[i].size();) {
      std::size_t k = 0;
      while (k < kLetters) {
        const std::string l = kAlphabet[k];
        if (want[i].compare(at, l.size(), l) == 0) break;
        ++k;
      }
      if (k == kLetters) Fail("element not made of letters", Show(want[i]));
      pat.push_back(k);
      at += std::string(kAlphabet[k]).size();
    }
    if (RefMatch(path_letters, pat)) first = static_cast<int>(i);
  }
  const int got = compare::FirstMatchingPattern(path, &list);
  if (got != first) {
    Fail("FirstMatchingPattern disagrees", "path \"" + Show(path) + "\" in \"" + Show(text) +
                                               "\": got " + std::to_string(got) + ", want " +
                                               std::to_string(first));
  }
  if (compare::FirstMatchingPattern(path, nullptr) != -1)
    Fail("FirstMatchingPattern without a list");
}

void RawMode(Input& in) {
  const std::string pattern = in.Until(0);
  const std::string path = in.Until(0);
  compare::MatchesPattern(path, pattern);
  if (!compare::MatchesPattern(path, "*")) Fail("\"*\" does not match", Show(path));
  bool plain = true;
  for (char c : path) plain = plain && c != '*' && c != '?' && c != '#' && c != '[';
  if (plain && !compare::MatchesPattern(path, path))
    Fail("a plain text does not match itself", Show(path));
  if (plain && !compare::MatchesPattern(path, "*" + path + "*"))
    Fail("*text* does not match", Show(path));
  std::vector<std::string> list;
  compare::SplitPatternList(pattern, ";", list);
  compare::FirstMatchingPattern(path, &list);
}

}  // namespace
}  // namespace tandrel::fuzz

TANDREL_FUZZ_TARGET(FuzzPattern) {
  tandrel::fuzz::Input in(data, size);
  switch (in.Byte() % 4) {
    case 0:
    case 1:
      tandrel::fuzz::AlphabetMode(in);
      break;
    case 2:
      tandrel::fuzz::ListMode(in);
      break;
    default:
      tandrel::fuzz::RawMode(in);
      break;
  }
  return 0;
}
