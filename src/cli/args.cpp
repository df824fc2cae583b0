/*
 * Turns the command-line words into an Options value, or into the text of a refusal. The language
 * has to be settled before Parse runs, because Parse words its complaints in it; JapaneseAsked and
 * JapaneseLocale work it out from the arguments and from locale values. Parse reads the words once
 * from left to right, writing into the caller's Options as it goes, and then checks the rules that
 * span several options. After a complaint, Options holds whatever had been read so far.
 */
#include "cli/args.h"

#include "cli/cli.h"

namespace tandrel::cli {

namespace {

// Control characters, newlines included, and malformed bytes come out as '?', so an argument stays
// on one line inside the complaint. No quote marks are added.
std::string Quoted(std::string_view s) { return Printable(s, false); }

}  // namespace

bool JapaneseLocale(const std::optional<std::string>& lc_all,
                    const std::optional<std::string>& lc_messages,
                    const std::optional<std::string>& lang, bool ui_language_japanese) {
  // The first one set decides, as for every program that reads them.
  for (const auto* v : {&lc_all, &lc_messages, &lang}) {
    // An empty variable counts as unset, and only the first two letters are compared. With LC_ALL
    // "C" and LANG "ja_JP.UTF-8" the answer is false, since LC_ALL ends the search.
    if (*v && !(*v)->empty()) return (*v)->rfind("ja", 0) == 0;
  }
  return ui_language_japanese;
}

std::optional<bool> JapaneseAsked(const std::vector<std::string>& args) {
  std::optional<bool> ja;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    std::optional<std::string> value;
    if (a == "--lang" && i + 1 < args.size()) {
      value = args[++i];
    } else if (a.rfind("--lang=", 0) == 0) {
      value = a.substr(7);
    }
    // Any other value keeps the answer found so far: "--lang=en --lang=fr" still gives false here.
    if (value == "ja") ja = true;
    if (value == "en") ja = false;
  }
  return ja;
}

std::optional<std::string> Parse(const std::vector<std::string>& args, bool ja, Options& o) {
  const text::Catalogue& t = TextsOf(ja);
  bool only_operands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and an empty argument are operands too, as is everything after "--".
    if (only_operands || a.size() < 2 || a[0] != '-') {
      o.roots.push_back(a);
      continue;
    }
    if (a == "--") {
      only_operands = true;
      continue;
    }
    std::string name = a;
    std::optional<std::string> value;
    // Only long options are split, and at the first '=': "--output=a=b" gives the value "a=b".
    // "-q=1" stays whole and ends as an unknown option.
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    if (name == "-h") name = "--help";
    if (name == "-q") name = "--quiet";
    if (name == "-L") name = "--follow-links";
    // A new option with a value must be listed here as well as in the chain below, whose branches
    // read *value unchecked.
    const bool takes_value = name == "--delete" || name == "--output" || name == "--format" ||
                             name == "--exclude" || name == "--jobs" || name == "--include" ||
                             name == "--exclude-from" || name == "--record" || name == "--verify" ||
                             name == "--lang";
    const auto needs = [&]() -> std::string {
      if (name == "--delete") return std::string(t.cli_delete_needs);
      if (name == "--output") return std::string(t.cli_output_needs);
      if (name == "--format") return std::string(t.cli_format_needs);
      if (name == "--record" || name == "--verify") return name + std::string(t.cli_record_needs);
      if (name == "--jobs") return std::string(t.cli_jobs_needs);
      if (name == "--exclude-from") return std::string(t.cli_exclude_from_needs);
      if (name == "--lang") return std::string(t.cli_lang_needs);
      return name + std::string(t.cli_pattern_needs);
    };
    // A value that is none of those an option takes.
    const auto given = [&](std::string_view lead) {
      return std::string(lead) + Quoted(*value) + std::string(t.cli_given_tail);
    };
    if (!takes_value && value) {
      return std::string(t.cli_option_lead) + Quoted(name) + std::string(t.cli_takes_no_value);
    }
    // The next word is taken whatever it looks like, so "--output --quiet" names a file "--quiet".
    // "--output=" already has a value, an empty one, and takes no further word.
    if (takes_value && !value) {
      if (i + 1 >= args.size()) return needs();
      value = args[++i];
    }
    auto twice = [&](bool already) -> std::optional<std::string> {
      if (!already) return std::nullopt;
      return std::string(t.cli_option_lead) + Quoted(name) + std::string(t.cli_given_twice);
    };
    auto flag = [&](bool& f) -> std::optional<std::string> {
      if (auto e = twice(f)) return e;
      f = true;
      return std::nullopt;
    };
    std::optional<std::string> e;
    if (name == "--delete") {
      // This t is the complaint and hides the catalogue only within the if; the next line uses the
      // catalogue again.
      if (auto t = twice(o.del.has_value())) return t;
      if (*value != "original" && *value != "backup") return given(t.cli_delete_given);
      o.del = *value;
    } else if (name == "--output") {
      if (auto t = twice(o.output.has_value())) return t;
      if (value->empty()) return needs();
      o.output = *value;
    } else if (name == "--record" || name == "--verify") {
      // A reference, so that the checks and the assignment below act on the chosen field of
      // Options.
      std::optional<std::string>& slot = name == "--record" ? o.record : o.verify;
      if (auto t = twice(slot.has_value())) return t;
      if (value->empty()) return needs();
      slot = *value;
    } else if (name == "--format") {
      if (*value == "json") {
        o.json = true;
      } else if (*value != "report") {
        return given(t.cli_format_given);
      }
    } else if (name == "--exclude" || name == "--include" || name == "--exclude-from") {
      using Kind = Options::FilterArg::Kind;
      if (value->empty()) return needs();
      // One list for all three kinds, because their order relative to each other decides which
      // rule matches first.
      o.filters.push_back({name == "--include"   ? Kind::Include
                           : name == "--exclude" ? Kind::Exclude
                                                 : Kind::ExcludeFrom,
                           *value});
    } else if (name == "--lang") {
      if (*value != "ja" && *value != "en") return given(t.cli_lang_given);
      o.lang = *value;
    } else if (name == "--ignore-case") {
      e = flag(o.ignore_case);
    } else if (name == "--jobs") {
      if (auto t = twice(o.jobs != 0)) return t;
      // At most two digits, so std::stoi can neither throw nor overflow. "64" passes, while "65",
      // "0", "+4" and "008" are refused.
      const bool digits = !value->empty() && value->size() <= 2 &&
                          value->find_first_not_of("0123456789") == std::string::npos;
      const int n = digits ? std::stoi(*value) : 0;
      if (n < 1 || n > 64) return needs();
      // Never 0 at this point, which lets 0 stand for "not given" in the check for a repeated
      // option.
      o.jobs = n;
    } else if (name == "--help") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--recycle") {
      e = flag(o.recycle);
    } else if (name == "--remove-folders") {
      e = flag(o.remove_folders);
    } else if (name == "--exists-only") {
      e = flag(o.exists_only);
    } else if (name == "--dry-run") {
      e = flag(o.dry_run);
    } else if (name == "--crlf") {
      e = flag(o.crlf);
    } else if (name == "--quiet") {
      e = flag(o.quiet);
    } else if (name == "--follow-links") {
      e = flag(o.follow_links);
    } else {
      // Quotes the whole argument, with any "=value", rather than the name split from it.
      return std::string(t.cli_unknown_option) + Quoted(a);
    }
    if (e) return e;
  }
  // Help and version need no folders, so the rules below are skipped. A complaint from the loop
  // above still comes first, even when --help was given.
  if (o.help || o.version) return std::nullopt;
  if (o.verify) {
    // One folder, checked against the record alone: nothing is compared
    // with another folder, so nothing is deleted or recorded anew.
    if (o.roots.size() != 1) return std::string(t.cli_verify_operands);
    // The order of this list decides which option is named when several are present: --delete is
    // reported before --dry-run.
    for (const auto& [given, option] :
         {std::pair{o.del.has_value(), "--delete"}, std::pair{o.record.has_value(), "--record"},
          std::pair{o.exists_only, "--exists-only"},
          std::pair{o.remove_folders, "--remove-folders"}, std::pair{o.recycle, "--recycle"},
          std::pair{o.dry_run, "--dry-run"}}) {
      if (given) return std::string(option) + std::string(t.cli_not_with_verify);
    }
    return std::nullopt;
  }
  if (o.record && o.exists_only) return std::string(t.cli_record_exists_only);
  if (o.roots.size() != 2) return std::string(t.cli_two_roots);
  // The rules of the options panel: existence-only mode deletes nothing, and
  // what belongs to a deletion needs a delete side.
  if (o.del && o.exists_only) return std::string(t.cli_delete_exists_only);
  // A followed link leads out of the tree: what it leads to is not the
  // tree's own to delete.
  if (o.del && o.follow_links) return std::string(t.cli_delete_follow_links);
  // The delete side can be tested only now, since --delete may follow the options that depend on
  // it.
  for (const auto& [given, option] :
       {std::pair{o.remove_folders, "--remove-folders"}, std::pair{o.recycle, "--recycle"},
        std::pair{o.dry_run, "--dry-run"}}) {
    if (given && !o.del) return std::string(option) + std::string(t.cli_needs_delete);
  }
  return std::nullopt;
}

}  // namespace tandrel::cli

namespace tandrel::cli {

// Works on the text alone and asks the file system nothing. With cwd "/a/b", the path "./c//d/"
// becomes "/a/b/c/d": empty and "." parts go, and so does a trailing slash. A ".." stays, because
// behind a symbolic link it need not lead back to the folder named before it.
std::string AbsolutePosixPath(std::string_view cwd, std::string_view path) {
  std::string joined;
  if (path.empty() || path[0] != '/') {
    joined.assign(cwd);
    joined += '/';
  }
  joined += path;
  std::string out;
  out.reserve(joined.size());
  std::size_t i = 0;
  while (i < joined.size()) {
    if (joined[i] == '/') {
      ++i;
      continue;
    }
    // For the last part find returns npos, which min turns into the end of the string.
    const std::size_t end = std::min(joined.find('/', i), joined.size());
    const std::string_view part = std::string_view(joined).substr(i, end - i);
    if (part != ".") {
      out += '/';
      out += part;
    }
    i = end;
  }
  // Nothing but slashes and "." parts is the root itself.
  if (out.empty()) out = "/";
  return out;
}

std::string HelpText(bool japanese) { return std::string(TextsOf(japanese).cli_help); }

}  // namespace tandrel::cli
