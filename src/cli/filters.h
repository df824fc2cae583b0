// The command line's filter rules: --include, --exclude and the lines of
// --exclude-from files made into one ordered filter, and what is told of the
// rules afterwards (those that matched nothing, and the JSON summary's list).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cli/args.h"
#include "compare/filter.h"
#include "platform/file_system.h"

namespace tandrel::cli {

struct CliFilter {
  compare::PathFilter filter;
  // How each rule was given, for the warnings: "--exclude 'x'", or the file
  // and line it came from.
  std::vector<std::string> labels;
};

// The filter of the options, reading the --exclude-from files through `fs`
// (`absolute` makes a given name absolute). The complaint, in the user's
// language, when a file cannot be read.
std::optional<std::string> BuildFilter(const Options& o, platform::FileSystem& fs,
                                       const std::function<std::string(std::string_view)>& absolute,
                                       bool ja, CliFilter& out);

// One line on standard error for each rule that decided nothing.
std::string UnusedRulesWarning(const CliFilter& f, bool ja);

// The rules in their order as JSON strings "- PATTERN" / "+ PATTERN", and the
// exclude patterns alone.
std::string FilterRulesJson(const CliFilter& f);
std::string ExcludePatternsJson(const CliFilter& f);

}  // namespace tandrel::cli
