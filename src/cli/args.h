// The command line's arguments: the options, their rules and the texts that
// go with them (--help, --version, the refusals), in the user's language.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/catalogue.h"

namespace tandrel::cli {

struct Options {
  bool help = false;
  bool version = false;
  std::optional<std::string> del;  // "original" or "backup"
  bool recycle = false;
  bool remove_folders = false;
  bool exists_only = false;
  bool dry_run = false;
  bool follow_links = false;  // -L: links compared by what they lead to
  bool json = false;          // --format=json
  bool crlf = false;
  bool quiet = false;
  std::optional<std::string> output;  // "-" is standard output
  // --include, --exclude and --exclude-from, in the order given: the first
  // rule that matches a path decides.
  struct FilterArg {
    enum class Kind { Include, Exclude, ExcludeFrom } kind;
    std::string value;
  };
  std::vector<FilterArg> filters;
  bool ignore_case = false;
  std::optional<std::string> record;  // --record FILE: the identical files' SHA-256
  std::optional<std::string> verify;  // --verify FILE ROOT: ROOT checked against FILE
  int jobs = 0;  // pairs compared at once; 0: chosen at RUN by the kind of storage
  std::optional<std::string> lang;  // --lang: "ja" or "en"
  std::vector<std::string> roots;
};

// The language --lang asks for among `args` (the last one given counts), if
// any: true for ja, false for en. A --lang that names neither is left to
// Parse to refuse.
std::optional<bool> JapaneseAsked(const std::vector<std::string>& args);

// The complaint, in the user's language, or nothing when the arguments parse.
std::optional<std::string> Parse(const std::vector<std::string>& args, bool ja, Options& o);

// The texts of the user's language.
inline const text::Catalogue& TextsOf(bool ja) {
  return text::Texts(ja ? text::Language::Japanese : text::Language::English);
}

}  // namespace tandrel::cli
