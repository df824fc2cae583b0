// Which paths of a walked tree are left out: an ordered list of include and
// exclude rules, each a pattern, of which the first that matches a path
// decides (a path no rule matches is kept). The patterns read as rsync users
// know them:
// - a pattern without '/' (a trailing one aside) matches the last name of a
//   path, at any depth;
// - a pattern with a '/' inside is matched against the end of the path, as
//   many names as it has; a leading '/' anchors it at the root instead;
// - a trailing '/' matches folders only;
// - '?' is one character other than '/', '*' any run of them, '**' any run
//   including '/', '[abc]' / '[!a-z]' (or '[^a-z]') one character of / not
//   of a list with ranges, '\' takes the next character as it stands;
// - a pattern with '**' (and no leading '/' or '**') is tried from the root
//   and after every '/'; "NAME/***" matches the folder NAME and all within.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel::compare {

struct FilterRule {
  bool include = false;
  std::string pattern;
};

class PathFilter {
 public:
  PathFilter() = default;
  // `fold_case`: letters match in either case. `backslash_separates`: a '\'
  // in a pattern is a separator, as on Windows, not an escape.
  PathFilter(std::vector<FilterRule> rules, bool fold_case, bool backslash_separates);

  bool empty() const { return rules_.empty(); }
  const std::vector<FilterRule>& Rules() const { return rules_; }

  // `relative`: the path below the walked root, names separated by `sep`,
  // without a leading or trailing separator; `folder` when it names a folder.
  // Remembers which rule decided (not thread-safe: one walk at a time).
  bool Excludes(std::string_view relative, bool folder, char sep = '/') const;

  // The indices of the rules that have decided no path so far.
  std::vector<std::size_t> Unused() const;

 private:
  enum class Tok : std::uint8_t { Literal, Any, Star, DoubleStar, Class };
  struct Token {
    Tok kind = Tok::Literal;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
  };
  enum class Where : std::uint8_t { LastName, LastNames, EveryName, Whole };
  struct Compiled {
    std::size_t rule = 0;
    bool folder_only = false;
    Where where = Where::Whole;
    int names = 1;  // for LastNames
    std::vector<Token> tokens;
  };

  void Compile(std::size_t rule, std::u32string pattern, bool escapes);
  bool Matches(const Compiled& c, const std::u32string& path, bool folder) const;
  bool MatchesFrom(const std::vector<Token>& tokens, const std::u32string& path,
                   std::size_t from) const;

  std::vector<FilterRule> rules_;
  std::vector<Compiled> compiled_;
  bool fold_case_ = false;
  mutable std::vector<char> used_;
  mutable std::u32string path_buf_;
  mutable std::vector<char> dp_, dp_next_;
};

// What a walk or a folder listing passes over, and never enters: by the path
// relative to its root, names separated by the file system's separator,
// without a leading or trailing one; `folder` when it names a folder.
// Nothing when empty.
using Exclusion = std::function<bool(std::string_view relative, bool folder)>;

// What `filter` excludes of paths separated by `sep` (kept by reference):
// nothing when it has no rules.
Exclusion ExclusionOf(const PathFilter& filter, char sep);

}  // namespace tandrel::compare
