/*
 * Makes one ordered rule list from the options and the lines of pattern files, then tells of it in
 * warnings and JSON. BuildFilter adds one label for each rule in the same order, and
 * UnusedRulesWarning depends on this when it looks labels up by rule index. The other functions
 * work on what a successful BuildFilter left in CliFilter.
 */
#include "cli/filters.h"

#include <functional>

#include "cli/cli.h"
#include "cli/json.h"

namespace tandrel::cli {

namespace {

std::string Quoted(std::string_view s) { return "'" + Printable(s, false) + "'"; }

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWhole(platform::FileSystem& fs, const std::string& path) {
  // A read that fails halfway gives nothing, so no filter is built from part of a file.
  try {
    auto file = fs.Open(path);
    if (!file) return std::nullopt;
    std::string text;
    char buf[65536];
    for (std::size_t n; (n = file->Read(buf, sizeof buf)) != 0;) text.append(buf, n);
    return text;
  } catch (const platform::FileError&) {
    return std::nullopt;
  }
}

std::string JsonArray(const std::vector<std::string>& items) {
  std::string a = "[";
  for (const auto& item : items) {
    if (a.size() > 1) a += ',';
    json::AppendString(a, item);
  }
  return a + "]";
}

}  // namespace

std::optional<std::string> BuildFilter(const Options& o, platform::FileSystem& fs,
                                       const std::function<std::string(std::string_view)>& absolute,
                                       bool ja, CliFilter& out) {
  using Kind = Options::FilterArg::Kind;
  const text::Catalogue& t = TextsOf(ja);
  std::vector<compare::FilterRule> rules;
  out.labels.clear();
  for (const Options::FilterArg& a : o.filters) {
    if (a.kind != Kind::ExcludeFrom) {
      const bool include = a.kind == Kind::Include;
      rules.push_back({include, a.value});
      out.labels.push_back((include ? "--include " : "--exclude ") + Quoted(a.value));
      continue;
    }
    const std::string path = absolute(a.value);
    const auto text = path.empty() ? std::nullopt : ReadWhole(fs, path);
    if (!text) {
      return std::string(t.cli_patterns_unreadable) + Printable(a.value, false);
    }
    int line_number = 0;
    // A byte order mark, as some editors write, is no part of the first rule.
    for (std::size_t at = text->starts_with("\xEF\xBB\xBF") ? 3 : 0; at < text->size();) {
      std::size_t end = text->find('\n', at);
      if (end == std::string::npos) end = text->size();
      std::string line = text->substr(at, end - at);
      at = end + 1;
      // Counted before blank and comment lines are skipped, so the number in a label matches the
      // line in the file.
      ++line_number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';' || line[0] == '#') continue;
      bool include = false;
      // A line without a sign is an exclude: "*.o" and "- *.o" give the same rule, while "+ *.txt"
      // includes "*.txt".
      if (line.rfind("+ ", 0) == 0 || line.rfind("- ", 0) == 0) {
        include = line[0] == '+';
        line.erase(0, 2);
        if (line.empty()) continue;
      }
      out.labels.push_back(Quoted(line) + " (" + Printable(a.value, false) +
                           std::string(t.cli_rule_line_lead) + std::to_string(line_number) +
                           std::string(t.cli_rule_line_tail));
      // The pattern is moved out of line here, so the label has to be built first.
      rules.push_back({include, std::move(line)});
    }
  }
  // The separator tells Windows apart, where case is ignored whatever the option says.
  const bool windows = fs.Separator() == '\\';
  out.filter = compare::PathFilter(std::move(rules), windows || o.ignore_case, windows);
  return std::nullopt;
}

std::string UnusedRulesWarning(const CliFilter& f, bool ja) {
  const text::Catalogue& t = TextsOf(ja);
  std::string out;
  for (const std::size_t r : f.filter.Unused()) {
    out += std::string(kProgram) + ": ";
    out += std::string(t.cli_rule_unused_lead) + f.labels[r] + std::string(t.cli_rule_unused_tail);
  }
  return out;
}

// The signs are written anew from the include flag, so a plain "*.o" line comes out as "- *.o".
std::string FilterRulesJson(const CliFilter& f) {
  std::vector<std::string> items;
  for (const auto& r : f.filter.Rules()) items.push_back((r.include ? "+ " : "- ") + r.pattern);
  return JsonArray(items);
}

std::string ExcludePatternsJson(const CliFilter& f) {
  std::vector<std::string> items;
  for (const auto& r : f.filter.Rules()) {
    if (!r.include) items.push_back(r.pattern);
  }
  return JsonArray(items);
}

}  // namespace tandrel::cli
