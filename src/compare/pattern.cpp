/*
 * Splits a delimited text into a list of wildcard patterns and finds the first one that a whole
 * path matches. Path and pattern go through the same decoding and folding, so the matcher compares
 * characters rather than bytes; the pattern is then compiled into tokens that are tried against
 * the path from left to right. Separators get no special treatment, so a star runs across folder
 * levels. Nothing is cached: a pattern is compiled again for each path tested against it.
 */
#include "compare/pattern.h"

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace tandrel::compare {

namespace {

// The text as characters, each folded to upper case when `fold`; an invalid
// byte keeps a value of its own, so a pattern character such as "#" cannot
// hide in an overlong form.
std::u32string Characters(std::string_view s, bool fold) {
  std::u32string out;
  out.reserve(s.size());
  // The decoded length must be at least 1, for invalid bytes too, or this loop would not end.
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::DecodeAt(s, i);
    out.push_back(fold ? text::FoldCase(d.code) : d.code);
    i += d.length;
  }
  return out;
}

enum class Tok : std::uint8_t { Literal, Any, Digit, Star, Class };

struct Token {
  explicit Token(Tok k, char32_t c = 0) : kind(k), ch(c) {}
  Tok kind;
  char32_t ch;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
};

std::vector<Token> Compile(const std::u32string& p) {
  std::vector<Token> toks;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t c = p[i];
    if (c == U'*') {
      if (toks.empty() || toks.back().kind != Tok::Star) toks.emplace_back(Tok::Star);
    } else if (c == U'?') {
      toks.emplace_back(Tok::Any);
    } else if (c == U'#') {
      toks.emplace_back(Tok::Digit);
    } else if (c == U'[') {
      // The first "]" closes the list, so "]" cannot be a member. "[!]" gives a negated class
      // without ranges, which takes any one character.
      std::size_t close = p.find(U']', i + 1);
      if (close == std::u32string::npos) {
        toks.emplace_back(Tok::Literal, c);  // an unclosed bracket stands for itself
        continue;
      }
      Token t(Tok::Class);
      std::size_t j = i + 1;
      if (j < close && p[j] == U'!') {
        t.negated = true;
        ++j;
      }
      if (j == close && !t.negated) {
        i = close;  // "[]" matches the empty text: no token at all
        continue;
      }
      for (; j < close; ++j) {
        // In "[a-c]" the range is a to c; in "[a-]" nothing follows the hyphen inside the
        // brackets, so both characters stand for themselves. A range written backwards, such as
        // "[c-a]", holds no character.
        if (j + 2 < close && p[j + 1] == U'-') {
          t.ranges.emplace_back(p[j], p[j + 2]);
          j += 2;
        } else {
          t.ranges.emplace_back(p[j], p[j]);
        }
      }
      toks.push_back(std::move(t));
      i = close;
    } else {
      toks.emplace_back(Tok::Literal, c);
    }
  }
  return toks;
}

bool One(const Token& t, char32_t c) {
  switch (t.kind) {
    case Tok::Literal:
      return t.ch == c;
    case Tok::Any:
      return true;
    case Tok::Digit:
      return c >= U'0' && c <= U'9';
    case Tok::Class: {
      bool in = false;
      for (auto [lo, hi] : t.ranges)
        if (c >= lo && c <= hi) in = true;
      return in != t.negated;
    }
    case Tok::Star:
      break;
  }
  return false;
}

}  // namespace

std::string CutAtTerminator(std::string_view text, std::string_view terminator) {
  // Searching for an empty terminator would find it at 0 and cut the whole text away.
  const std::size_t pos = terminator.empty() ? std::string_view::npos : text.find(terminator);
  return std::string(pos == std::string_view::npos ? text : text.substr(0, pos));
}

bool MatchesPattern(std::string_view path, std::string_view pattern) {
  return MatchesPatternCase(path, pattern, /*fold_case=*/true);
}

bool MatchesPatternCase(std::string_view path, std::string_view pattern, bool fold_case) {
  const std::u32string s = Characters(path, fold_case);
  const std::vector<Token> toks = Compile(Characters(pattern, fold_case));
  // Every token but the star takes exactly one character, so going back only
  // to the last star is enough: O(path x pattern) at worst.
  std::size_t si = 0, ti = 0;
  std::size_t star_t = SIZE_MAX, star_s = 0;
  while (si < s.size()) {
    if (ti < toks.size() && toks[ti].kind == Tok::Star) {
      star_t = ti++;
      star_s = si;
    } else if (ti < toks.size() && One(toks[ti], s[si])) {
      ++ti;
      ++si;
    } else if (star_t != SIZE_MAX) {
      // The star takes one character more and the tokens after it start over. With "*ab" on "aab",
      // "b" fails against the second "a", so matching resumes at that "a" and then succeeds.
      ti = star_t + 1;
      si = ++star_s;
    } else {
      return false;
    }
  }
  while (ti < toks.size() && toks[ti].kind == Tok::Star) ++ti;
  // The path is used up, so only stars may be left over; an empty pattern thus matches only an
  // empty path.
  return ti == toks.size();
}

int16_t SplitPatternList(std::string_view text, std::string_view delimiter,
                         std::vector<std::string>& patterns) {
  auto trim = [](std::string_view v) {
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
    return std::string(v);
  };
  std::vector<std::string> out(1);
  if (delimiter.empty()) {
    out.emplace_back(text);
  } else {
    std::string work(text);
    // A closing delimiter is doubled so that the empty pattern after it is kept: "a;b;" split on
    // ";" gives "a", "b" and "" in slots 1 to 3.
    if (work.size() >= delimiter.size() &&
        std::string_view(work).substr(work.size() - delimiter.size()) == delimiter)
      work += delimiter;
    do {
      const std::size_t pos = work.find(delimiter);
      if (pos == std::string::npos) {
        out.push_back(trim(work));
        work.clear();
      } else {
        out.push_back(trim(std::string_view(work).substr(0, pos)));
        work.erase(0, pos + delimiter.size());
      }
    } while (!work.empty());
  }
  patterns = std::move(out);
  const std::size_t hi = patterns.size() - 1;
  // The index is capped at 32767, though the list itself keeps every pattern; FirstMatchingPattern
  // stops at the same index.
  return static_cast<int16_t>(hi > static_cast<std::size_t>(std::numeric_limits<int16_t>::max())
                                  ? std::numeric_limits<int16_t>::max()
                                  : hi);
}

int16_t FirstMatchingPattern(std::string_view path, const std::vector<std::string>* patterns) {
  if (patterns == nullptr) return -1;
  const std::size_t n = patterns->size();
  for (std::size_t i = 0; i < n && i <= static_cast<std::size_t>(INT16_MAX); ++i) {
    if (MatchesPattern(path, (*patterns)[i])) return static_cast<int16_t>(i);
  }
  return -1;
}

}  // namespace tandrel::compare
