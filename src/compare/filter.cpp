/*
 * Decides which relative paths a list of rules leaves out. The constructor turns each pattern into
 * tokens plus a note of which part of a path they must cover; a query folds the path the same way
 * and tries the compiled forms in rule order, the first match deciding. Queries are const yet
 * write the shared path buffer, the matching rows and the used marks, so one filter must not be
 * queried from two threads at once. The used marks gather over the queries, so the unused rules
 * mean something only after the walk.
 */
#include "compare/filter.h"

#include <utility>

#include "text/text.h"

namespace tandrel::compare {

namespace {

// The text as characters, each folded when `fold`, `sep` read as '/'; an
// invalid byte keeps a value of its own, so that no pattern character can
// hide in an overlong form.
void Characters(std::string_view s, bool fold, char sep, std::u32string& out) {
  out.clear();
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::DecodeAt(s, i);
    char32_t c = d.code;
    if (sep != '/' && d.length == 1 && s[i] == sep) c = U'/';
    out.push_back(fold ? text::FoldCase(c) : c);
    i += d.length;
  }
}

bool EndsWith(const std::u32string& s, std::u32string_view end) {
  return s.size() >= end.size() && std::u32string_view(s).substr(s.size() - end.size()) == end;
}

}  // namespace

// Patterns and paths must go through the same folding, or they could not be compared character by
// character. Where the backslash separates, it has already become '/' here, so it cannot escape as
// well.
PathFilter::PathFilter(std::vector<FilterRule> rules, bool fold_case, bool backslash_separates)
    : rules_(std::move(rules)), fold_case_(fold_case), used_(rules_.size(), 0) {
  for (std::size_t r = 0; r < rules_.size(); ++r) {
    std::u32string p;
    Characters(rules_[r].pattern, fold_case_, backslash_separates ? '\\' : '/', p);
    Compile(r, std::move(p), !backslash_separates);
  }
}

void PathFilter::Compile(std::size_t rule, std::u32string p, bool escapes) {
  Compiled c;
  c.rule = rule;
  while (p.size() > 1 && p.back() == U'/') {
    p.pop_back();
    c.folder_only = true;
  }
  // "NAME/***": the folder NAME itself, and everything within it.
  if (!c.folder_only && EndsWith(p, U"/***")) {
    const std::u32string base = p.substr(0, p.size() - 4);
    Compile(rule, base + U"/", escapes);
    Compile(rule, base + U"/**", escapes);
    return;
  }
  const bool anchored = !p.empty() && p.front() == U'/';
  std::size_t slashes = 0;
  for (const char32_t ch : p) slashes += ch == U'/' ? 1 : 0;
  const bool double_star = p.find(U"**") != std::u32string::npos;
  if (slashes == 0 && !double_star) {
    c.where = Where::LastName;
  } else if (anchored) {
    c.where = Where::Whole;
    p.erase(0, 1);
  } else if (!double_star) {
    // "a/b" has one slash, so it is held against the last two names of a path, at whatever depth
    // they lie.
    c.where = Where::LastNames;
    c.names = static_cast<int>(slashes) + 1;
  } else if (p.rfind(U"**", 0) != 0) {
    c.where = Where::EveryName;
  } else {
    c.where = Where::Whole;
  }

  for (std::size_t i = 0; i < p.size(); ++i) {
    const char32_t ch = p[i];
    Token t;
    if (ch == U'\\' && escapes && i + 1 < p.size()) {
      t.ch = p[++i];
    } else if (ch == U'*') {
      t.kind = Tok::Star;
      while (i + 1 < p.size() && p[i + 1] == U'*') {
        t.kind = Tok::DoubleStar;
        ++i;
      }
    } else if (ch == U'?') {
      t.kind = Tok::Any;
    } else if (ch == U'[') {
      // A list; ']' first in it stands for itself. Unclosed, the '['
      // stands for itself.
      std::size_t j = i + 1;
      Token cls;
      cls.kind = Tok::Class;
      if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) {
        cls.negated = true;
        ++j;
      }
      bool closed = false;
      for (bool first = true; j < p.size(); first = false) {
        char32_t lo = p[j];
        if (lo == U']' && !first) {
          closed = true;
          break;
        }
        if (lo == U'\\' && escapes && j + 1 < p.size()) lo = p[++j];
        ++j;
        char32_t hi = lo;
        // A '-' right before ']' is no range: "[a-]" takes 'a' or '-'.
        if (j + 1 < p.size() && p[j] == U'-' && p[j + 1] != U']') {
          hi = p[j + 1];
          if (hi == U'\\' && escapes && j + 2 < p.size()) {
            hi = p[j + 2];
            ++j;
          }
          j += 2;
        }
        cls.ranges.emplace_back(lo, hi);
      }
      if (closed) {
        c.tokens.push_back(std::move(cls));
        // Leaves i on the ']', which the loop then steps over. Unclosed, i has not moved, so what
        // follows the '[' is read again as ordinary pattern.
        i = j;
        continue;
      }
      t.ch = ch;
    } else {
      t.ch = ch;
    }
    c.tokens.push_back(std::move(t));
  }
  compiled_.push_back(std::move(c));
}

// Works from the last token back, one row per token, so many stars cost no backtracking. Entries
// below `from` may be stale and are not read.
bool PathFilter::MatchesFrom(const std::vector<Token>& tokens, const std::u32string& s,
                             std::size_t from) const {
  // dp_[j]: the tokens after the current one match s[j..] as a whole.
  // Every token but the stars takes exactly one character: O(tokens x path).
  const std::size_t n = s.size();
  dp_.assign(n + 1, 0);
  dp_[n] = 1;
  dp_next_.assign(n + 1, 0);
  for (std::size_t k = tokens.size(); k-- > 0;) {
    const Token& t = tokens[k];
    std::vector<char>& cur = dp_next_;
    switch (t.kind) {
      case Tok::Star:
      case Tok::DoubleStar:
        cur[n] = dp_[n];
        // Right to left, since cur[j + 1] must be ready: the star takes nothing (dp_[j]) or takes
        // s[j] and goes on. For "a*" on "ab" the star's row is 1 1 1, then 'a' gives 1 0 0: a
        // match from 0.
        for (std::size_t j = n; j-- > from;)
          cur[j] = dp_[j] || ((t.kind == Tok::DoubleStar || s[j] != U'/') && cur[j + 1]);
        break;
      default:
        cur[n] = 0;
        for (std::size_t j = from; j < n; ++j) {
          const char32_t c = s[j];
          bool one = false;
          if (t.kind == Tok::Literal) {
            // Only a literal or a double star can take a '/'; '?' and even a negated list cannot.
            one = c == t.ch;
          } else if (c != U'/') {
            if (t.kind == Tok::Any) {
              one = true;
            } else {
              bool in = false;
              for (const auto& [lo, hi] : t.ranges) in = in || (c >= lo && c <= hi);
              one = in != t.negated;
            }
          }
          cur[j] = one && dp_[j + 1];
        }
        break;
    }
    std::swap(dp_, dp_next_);
  }
  return dp_[from] != 0;
}

bool PathFilter::Matches(const Compiled& c, const std::u32string& s, bool folder) const {
  if (c.folder_only && !folder) return false;
  switch (c.where) {
    case Where::LastName: {
      const std::size_t slash = s.rfind(U'/');
      return MatchesFrom(c.tokens, s, slash == std::u32string::npos ? 0 : slash + 1);
    }
    case Where::LastNames: {
      int left = c.names;
      for (std::size_t j = s.size(); j-- > 0;) {
        if (s[j] == U'/' && --left == 0) return MatchesFrom(c.tokens, s, j + 1);
      }
      // Too few slashes to stop the loop: with two names wanted, "a/b" leaves 1 and is tried
      // whole, while "b" leaves 2 and fails.
      return left == 1 && MatchesFrom(c.tokens, s, 0);
    }
    case Where::EveryName: {
      if (MatchesFrom(c.tokens, s, 0)) return true;
      for (std::size_t j = 0; j < s.size(); ++j) {
        if (s[j] == U'/' && MatchesFrom(c.tokens, s, j + 1)) return true;
      }
      return false;
    }
    case Where::Whole:
      break;
  }
  return MatchesFrom(c.tokens, s, 0);
}

bool PathFilter::Excludes(std::string_view relative, bool folder, char sep) const {
  if (compiled_.empty()) return false;
  Characters(relative, fold_case_, sep, path_buf_);
  for (const Compiled& c : compiled_) {
    if (Matches(c, path_buf_, folder)) {
      // Only the deciding rule is marked, so a rule always forestalled by earlier ones counts as
      // unused.
      used_[c.rule] = 1;
      return !rules_[c.rule].include;
    }
  }
  return false;
}

std::vector<std::size_t> PathFilter::Unused() const {
  std::vector<std::size_t> out;
  for (std::size_t r = 0; r < rules_.size(); ++r) {
    if (used_[r] == 0) out.push_back(r);
  }
  return out;
}

Exclusion ExclusionOf(const PathFilter& filter, char sep) {
  if (filter.empty()) return {};
  // Holds the filter by reference: it must outlive the result, and its used marks are the ones
  // set.
  return [&filter, sep](std::string_view relative, bool folder) {
    return filter.Excludes(relative, folder, sep);
  };
}

}  // namespace tandrel::compare
