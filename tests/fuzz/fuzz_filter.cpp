// The filter rules' matcher against a plain backtracking reference.
//
// The first byte picks a mode:
//   0, 1  one exclude rule and a path from a small alphabet of interesting
//         characters (wildcards, brackets, separators, escapes, case pairs,
//         non-ASCII), folded or not, a folder or not: the filter and the
//         reference must agree;
//   2, 3  raw bytes: a few rules of any kind and paths, POSIX and Windows
//         style: no crash, no time-out, and a path no rule matched is kept.
#include <string>
#include <vector>

#include "compare/filter.h"
#include "fuzz/fuzz_target.h"
#include "text/text.h"

namespace tandrel::fuzz {
namespace {

const char* const kAlphabet[] = {"a", "A", "b", "/",  "*", "?", "[",   "]",
                                 "!", "^", "-", "\\", "é", "É", "\xFF"};
constexpr std::size_t kLetters = sizeof kAlphabet / sizeof kAlphabet[0];

std::string Utf8(const std::vector<std::size_t>& letters) {
  std::string s;
  for (std::size_t i : letters) s += kAlphabet[i];
  return s;
}

std::u32string Chars(const std::string& s, bool fold) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::DecodeAt(s, i);
    out.push_back(fold ? text::FoldCase(d.code) : d.code);
    i += d.length;
  }
  return out;
}

// `c` is in the list that starts after the '[' (and '!' or '^') at `i` and
// ends at `close`.
bool InList(const std::u32string& p, std::size_t i, std::size_t close, char32_t c) {
  bool in = false;
  while (i < close) {
    char32_t lo = p[i];
    if (lo == U'\\' && i + 1 < close) lo = p[++i];
    ++i;
    char32_t hi = lo;
    if (i + 1 < close && p[i] == U'-') {
      hi = p[i + 1];
      if (hi == U'\\' && i + 2 < close) {
        hi = p[i + 2];
        ++i;
      }
      i += 2;
    }
    in = in || (c >= lo && c <= hi);
  }
  return in;
}

bool Wild(const std::u32string& p, std::size_t pi, const std::u32string& s, std::size_t si) {
  if (pi == p.size()) return si == s.size();
  const char32_t c = p[pi];
  if (c == U'\\' && pi + 1 < p.size())
    return si < s.size() && s[si] == p[pi + 1] && Wild(p, pi + 2, s, si + 1);
  if (c == U'*') {
    std::size_t next = pi;
    while (next < p.size() && p[next] == U'*') ++next;
    const bool any = next - pi >= 2;
    for (std::size_t j = si;; ++j) {
      if (Wild(p, next, s, j)) return true;
      if (j == s.size() || (!any && s[j] == U'/')) return false;
    }
  }
  if (c == U'?') return si < s.size() && s[si] != U'/' && Wild(p, pi + 1, s, si + 1);
  if (c == U'[') {
    std::size_t start = pi + 1;
    const bool negated = start < p.size() && (p[start] == U'!' || p[start] == U'^');
    if (negated) ++start;
    // The closing ']': not the first of the list, not escaped.
    std::size_t close = std::u32string::npos;
    for (std::size_t j = start; j < p.size(); ++j) {
      if (p[j] == U'\\') {
        ++j;
        continue;
      }
      if (p[j] == U']' && j > start) {
        close = j;
        break;
      }
    }
    // An escape right before the end hides nothing: the list closes later.
    if (close != std::u32string::npos) {
      return si < s.size() && s[si] != U'/' && InList(p, start, close, s[si]) != negated &&
             Wild(p, close + 1, s, si + 1);
    }
  }
  return si < s.size() && s[si] == c && Wild(p, pi + 1, s, si + 1);
}

bool Rule(std::u32string p, const std::u32string& s, bool folder) {
  bool folder_only = false;
  while (p.size() > 1 && p.back() == U'/') {
    p.pop_back();
    folder_only = true;
  }
  if (!folder_only && p.size() >= 4 && p.compare(p.size() - 4, 4, U"/***") == 0) {
    const std::u32string base = p.substr(0, p.size() - 4);
    return Rule(base + U"/", s, folder) || Rule(base + U"/**", s, folder);
  }
  if (folder_only && !folder) return false;
  const bool slash = p.find(U'/') != std::u32string::npos;
  const bool two = p.find(U"**") != std::u32string::npos;
  std::vector<std::size_t> starts = {0};  // where each name of the path begins
  for (std::size_t j = 0; j < s.size(); ++j)
    if (s[j] == U'/') starts.push_back(j + 1);
  if (!slash && !two) return Wild(p, 0, s, starts.back());
  if (p[0] == U'/') return Wild(p.substr(1), 0, s, 0);
  if (!two) {
    std::size_t names = 1;
    for (char32_t ch : p) names += ch == U'/' ? 1 : 0;
    return names <= starts.size() && Wild(p, 0, s, starts[starts.size() - names]);
  }
  if (p.compare(0, 2, U"**") == 0) return Wild(p, 0, s, 0);
  for (std::size_t st : starts)
    if (Wild(p, 0, s, st)) return true;
  return false;
}

std::vector<std::size_t> Letters(Input& in, std::size_t most) {
  std::vector<std::size_t> v;
  while (v.size() < most && !in.Done()) {
    const std::size_t i = in.Byte() % (kLetters + 1);
    if (i == kLetters) break;
    v.push_back(i);
  }
  return v;
}

void AlphabetMode(Input& in) {
  const std::uint8_t flags = in.Byte();
  const bool fold = (flags & 1) != 0, folder = (flags & 2) != 0;
  const std::string pattern = Utf8(Letters(in, 12));
  std::string path = Utf8(Letters(in, 16));
  // A path as the walk gives it: no empty names.
  std::string tidy;
  for (char c : path)
    if (c != '/' || (!tidy.empty() && tidy.back() != '/')) tidy += c;
  while (!tidy.empty() && tidy.back() == '/') tidy.pop_back();
  if (tidy.empty()) return;
  const compare::PathFilter f({{false, pattern}}, fold, false);
  const bool got = f.Excludes(tidy, folder);
  const bool want = Rule(Chars(pattern, fold), Chars(tidy, fold), folder);
  if (got != want) {
    Fail("the filter disagrees with the reference",
         "pattern \"" + pattern + "\" path \"" + tidy + "\"" + (folder ? " (folder)" : "") +
             (fold ? " folded" : "") + ": got " + (got ? "excluded" : "kept"));
  }
}

void RawMode(Input& in) {
  const bool windows = (in.Byte() & 1) != 0;
  std::vector<compare::FilterRule> rules;
  const int n = in.Byte() % 5;
  for (int i = 0; i < n; ++i) rules.push_back({(in.Byte() & 1) != 0, in.Until(0)});
  const compare::PathFilter f(rules, windows, windows);
  while (!in.Done()) {
    const bool folder = (in.Byte() & 1) != 0;
    const std::string path = in.Until(0);
    f.Excludes(path, folder, windows ? '\\' : '/');
  }
  for (std::size_t r : f.Unused())
    if (r >= rules.size()) Fail("an unused rule that was never given");
  if (compare::PathFilter({}, false, false).Excludes("x", false)) Fail("no rule excluded a path");
}

}  // namespace
}  // namespace tandrel::fuzz

TANDREL_FUZZ_TARGET(FuzzFilter) {
  tandrel::fuzz::Input in(data, size);
  if (in.Byte() % 4 < 2) {
    tandrel::fuzz::AlphabetMode(in);
  } else {
    tandrel::fuzz::RawMode(in);
  }
  return 0;
}
