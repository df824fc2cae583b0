// The pattern list of the walk and its matcher: `?` one character, `*` any run,
// `#` one digit, `[...]` / `[!...]` one character of / not of a list with
// ranges; case-insensitive; the whole path must match.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel::compare {

// The text up to the first `terminator` (all of it when there is none).
std::string CutAtTerminator(std::string_view text, std::string_view terminator);
// Splits a pattern text on `delimiter`, each pattern trimmed of blanks, into
// `patterns` (whose slot 0 stays empty); returns the last index.
int16_t SplitPatternList(std::string_view text, std::string_view delimiter,
                         std::vector<std::string>& patterns);
// The index of the first pattern that `path` matches, or -1.
int16_t FirstMatchingPattern(std::string_view path, const std::vector<std::string>* patterns);
// True when `path` matches `pattern` as a whole, case-insensitively.
bool MatchesPattern(std::string_view path, std::string_view pattern);
// The same, case-sensitively unless `fold_case`.
bool MatchesPatternCase(std::string_view path, std::string_view pattern, bool fold_case);

}  // namespace tandrel::compare
