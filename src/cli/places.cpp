/*
 * Checks the folders and output files a run names, then supplies the functions that write its
 * output. A check returns nothing when it passes and the text of the refusal when it does not.
 * TakeRoot makes a root absolute, ResolveRoot gets its identity, and CheckRootPair judges two of
 * them together. PlaceOutput compares an output's folder with those identities, so the roots must
 * be resolved before it; RefuseShownUnderRoots looks for a file on disk, so that file must have
 * been made already.
 */
#include "cli/places.h"

#include <algorithm>

#include "cli/args.h"
#include "cli/display.h"
#include "run/report.h"
#include "run/roots.h"

namespace tandrel::cli {

namespace {

std::string Quoted(std::string_view path) { return Printable(path, false); }

// The pieces are views, read before the call returns, so temporaries such as Quoted(path) may
// stand in the list.
std::string Joined(std::initializer_list<std::string_view> pieces) {
  std::string out;
  for (std::string_view p : pieces) out += p;
  return out;
}

}  // namespace

int Refuse(Console& console, std::string_view message) {
  const text::Catalogue& t = TextsOf(console.Japanese());
  console.Err(Joined({kProgram, ": ", message, t.cli_see_help}));
  return kExitTrouble;
}

std::optional<std::string> TakeRoot(CliEnv& env, const text::Catalogue& t, const std::string& given,
                                    std::string& root) {
  platform::FileSystem& fs = env.Fs();
  const char sep = fs.Separator();
  if (given.empty()) return std::string(t.cli_empty_root);
  root = env.AbsolutePath(given);
  if (root.empty()) return Joined({t.cli_not_absolute, Quoted(given)});
  // The root without its trailing separators, though a lone "/" is kept. "/data" gives the bare
  // "/data" and the root "/data/"; for "/" both are the same, and there is no second name to look
  // up.
  std::string bare = root;
  while (bare.size() > 1 && bare.back() == sep) bare.pop_back();
  // Names are later appended to a root directly, as in RefuseShownUnderRoots, so it has to end
  // with the separator.
  if (root.back() != sep) root += sep;
  bool found = false;
  platform::EntryKind kind = platform::EntryKind::Unreadable;
  std::string error;
  const auto take = [&](const platform::EntryInfo& info) {
    found = true;
    kind = info.kind;
    error = info.error;
  };
  if (const auto info = fs.Lookup(root)) {
    take(*info);
  } else if (bare != root) {
    // A file's name with a separator after it names nothing on most
    // systems: look at the name itself to say what it is.
    const auto named = fs.Lookup(bare);
    // A plain folder is not taken here: looking it up with the separator has just failed, so the
    // answer stays "no such folder". Other kinds, a folder link included, go on to the checks
    // below.
    if (named && named->kind != platform::EntryKind::Folder) take(*named);
  }
  if (!found) return Joined({t.cli_no_such_folder, Quoted(root)});
  if (kind == platform::EntryKind::Unreadable)
    return Joined({t.cli_folder_unreadable, Quoted(root), " (", error, ")"});
  if (kind != platform::EntryKind::Folder && kind != platform::EntryKind::FolderLink)
    return Joined({t.cli_not_a_folder, Quoted(bare)});
  // Being a folder does not mean it can be read, so one listing is tried now and its entries
  // dropped, to refuse before the run starts.
  if (!fs.List(root)) return Joined({t.cli_folder_unreadable, Quoted(root)});
  return std::nullopt;
}

std::optional<std::string> ResolveRoot(platform::FileSystem& fs, const text::Catalogue& t,
                                       const std::string& root,
                                       std::optional<platform::FolderIdentity>& id) {
  // Overwrites `id` in either case; it holds an identity only when nothing is returned.
  id = fs.ResolveFolder(root);
  if (!id) return Joined({t.cli_folder_unreadable, Quoted(root)});
  return std::nullopt;
}

std::optional<std::string> CheckRootPair(platform::FileSystem& fs, const text::Catalogue& t,
                                         const std::string (&roots)[2],
                                         const std::optional<platform::FolderIdentity> (&ids)[2],
                                         std::optional<run::Side> delete_side) {
  const auto both = [&]() { return Joined({Quoted(roots[0]), t.cli_and, Quoted(roots[1])}); };
  // There is no default label, so a compiler can warn when a new verdict is not handled here. One
  // that reached the end would pass as Ok does.
  switch (run::CheckRoots(fs, roots[0], roots[1], ids[0], ids[1], delete_side)) {
    case run::RootsVerdict::Ok:
      return std::nullopt;
    // Spelled the same twice, the path is named once; otherwise both names are shown.
    case run::RootsVerdict::SameFolder:
      // Two names of one folder would compare every file with itself.
      return Joined({t.cli_same_folder, Quoted(roots[0])}) +
             (roots[0] == roots[1] ? std::string() : Joined({t.cli_and, Quoted(roots[1])}));
    case run::RootsVerdict::Nested:
      return Joined({t.cli_nested_roots, both()});
    case run::RootsVerdict::SeenTwice:
      return Joined({t.cli_seen_twice, both()});
  }
  return std::nullopt;
}

std::optional<std::string> PlaceOutput(CliEnv& env, const text::Catalogue& t, const Roots& roots,
                                       bool record, const std::string& given, std::string& path) {
  platform::FileSystem& fs = env.Fs();
  const char sep = fs.Separator();
  path = env.AbsolutePath(given);
  if (path.empty()) return Joined({t.cli_output_not_absolute, Quoted(given)});
  const std::size_t cut = path.rfind(sep);
  // The separator stays on the folder: "/out/r.csv" resolves "/out/", and "/r.csv" resolves "/"
  // where cutting before it would leave an empty path.
  const auto folder_id = fs.ResolveFolder(path.substr(0, cut == std::string::npos ? 0 : cut + 1));
  if (!folder_id) {
    return Joined({record ? t.cli_record_cannot_create : t.cli_report_cannot_create, Quoted(path),
                   t.cli_no_such_folder_note});
  }
  for (std::size_t k = 0; k < roots.paths.size(); ++k) {
    // The front of a root's chain stands for the root itself, and the output folder's whole chain
    // is searched for it, so depth and spelling do not matter. `ids` must match `paths` in length
    // and order, with no null pointer and no empty chain.
    const platform::FileStamp& root_id = roots.ids[k]->chain.front();
    if (std::any_of(folder_id->chain.begin(), folder_id->chain.end(),
                    [&](const platform::FileStamp& f) { return f.SameFile(root_id); })) {
      return Joined({record ? t.cli_record_inside_lead : t.cli_report_inside_lead, Quoted(path),
                     roots.verified ? t.cli_inside_verified : t.cli_inside_compared,
                     Quoted(roots.paths[k]), t.cli_inside_tail});
    }
  }
  return std::nullopt;
}

std::optional<std::string> RefuseShownUnderRoots(platform::FileSystem& fs, const text::Catalogue& t,
                                                 const Roots& roots, bool record,
                                                 const std::string& path,
                                                 const std::string& pending) {
  const char sep = fs.Separator();
  const std::size_t name_at = pending.rfind(sep);
  if (name_at == std::string::npos) return std::nullopt;
  const std::string name = pending.substr(name_at + 1);
  const std::string folder = path.substr(0, path.rfind(sep) + 1);
  // Tries each tail of the folder under each root. For "/mnt/x/out/" and the root "/view/", the
  // name is looked up below "/view/mnt/x/out/", "/view/x/out/", "/view/out/" and last "/view/"
  // itself.
  for (std::size_t a = 0; a < folder.size(); ++a) {
    if (folder[a] != sep) continue;
    const std::string below = folder.substr(a + 1);  // the folder below that one
    for (std::size_t k = 0; k < roots.paths.size(); ++k) {
      // Being there is enough to refuse; no identity is compared, as a view may give its own.
      if (fs.Lookup(roots.paths[k] + below + name)) {
        return Joined({record ? t.cli_record_inside_lead : t.cli_report_inside_lead, Quoted(path),
                       roots.verified ? t.cli_inside_verified : t.cli_inside_compared,
                       Quoted(roots.paths[k]), t.cli_inside_tail});
      }
    }
  }
  return std::nullopt;
}

std::function<void(std::string_view)> OutputWriter(CliEnv& env,
                                                   const std::unique_ptr<OutputFile>& file,
                                                   bool& written) {
  // Holds references to all three, so they must outlive the function. `file` is looked at on each
  // call, and `written` has to start true or nothing is ever written.
  return [&env, &file, &written](std::string_view bytes) {
    if (!written) return;
    written = file ? file->Write(bytes) : env.Write(Stream::Out, bytes);
  };
}

std::function<void(std::string)> JsonLineWriter(bool json, const Console& console,
                                                std::function<void(std::string_view)> write) {
  // An empty function: the caller must test it, since calling it throws std::bad_function_call.
  if (!json) return {};
  // `write` is moved in and owned, but the console is only referred to and must outlive the
  // result.
  return [&console, write = std::move(write)](std::string line) {
    line += console.Eol();
    write(line);
  };
}

std::string ResultsWhere(bool ja, bool written, bool to_file, const std::string& path) {
  const text::Catalogue& t = TextsOf(ja);
  // Tested first, so a failed write is reported whichever destination it had.
  if (!written) return std::string(t.cli_results_not_written);
  if (!to_file) return std::string(t.cli_results_stdout);
  // The English line as every other English message with a path in it.
  const std::string shown = run::report::VisiblePath(path);
  return Joined(
      {t.cli_results_file_lead, ja ? shown : Printable(shown, false), t.cli_results_file_tail});
}

}  // namespace tandrel::cli
