// The places a run of the command line names, checked before anything runs:
// its roots, and the files its report and its record go to, which must lie
// outside them (inside a root a file would be walked itself, and perhaps
// deleted). Also where the run's output goes as it is written. For the
// compare run and for --verify alike.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "platform/file_system.h"
#include "run/session.h"
#include "text/catalogue.h"

namespace tandrel::cli {

// "tandrel-cli: " and the message on standard error, with the pointer to
// --help; the status of a run refused.
int Refuse(Console& console, std::string_view message);

// A folder named on the command line, made as folder selection gives it:
// absolute and ending with the separator. It must be a folder (or a link to
// one) that can be listed. The refusal otherwise.
std::optional<std::string> TakeRoot(CliEnv& env, const text::Catalogue& t, const std::string& given,
                                    std::string& root);

// The root as the file system sees it, for the decisions by identity. The
// refusal when it cannot be resolved.
std::optional<std::string> ResolveRoot(platform::FileSystem& fs, const text::Catalogue& t,
                                       const std::string& root,
                                       std::optional<platform::FolderIdentity>& id);

// The two roots of a compare run, resolved: refused when they are one folder,
// and for a run that deletes when one is inside the other or one folder is
// seen through two views. The same verdict the engine gives the window.
std::optional<std::string> CheckRootPair(platform::FileSystem& fs, const text::Catalogue& t,
                                         const std::string (&roots)[2],
                                         const std::optional<platform::FolderIdentity> (&ids)[2],
                                         std::optional<run::Side> delete_side);

// The roots an output file must keep out of.
struct Roots {
  std::vector<std::string> paths;                    // as taken
  std::vector<const platform::FolderIdentity*> ids;  // as resolved, one a path
  bool verified = false;                             // the folder of --verify, not folders compared
};

// The absolute path of the report's or the record's file (`record`) named
// `given`: its folder must exist and lie inside none of the roots. The
// refusal otherwise.
std::optional<std::string> PlaceOutput(CliEnv& env, const text::Catalogue& t, const Roots& roots,
                                       bool record, const std::string& given, std::string& path);

// A view of a root (a FUSE mount, say) gives its folders identities of its
// own: the file just made for the report (or the `record`) at `pending`
// (beside `path`) is
// looked for under each root, as it would show there if that folder or one
// above it were a root, or a folder above a root, seen another way. The
// refusal when it shows.
std::optional<std::string> RefuseShownUnderRoots(platform::FileSystem& fs, const text::Catalogue& t,
                                                 const Roots& roots, bool record,
                                                 const std::string& path,
                                                 const std::string& pending);

// The run's output, the report at the end or the JSON lines as they come, to
// `file` when there is one and else to standard output. A write that fails
// clears `written`, and nothing is tried after it.
std::function<void(std::string_view)> OutputWriter(CliEnv& env,
                                                   const std::unique_ptr<OutputFile>& file,
                                                   bool& written);
// The JSON lines over `write`, each ended as the console's lines are; none
// without `json`.
std::function<void(std::string)> JsonLineWriter(bool json, const Console& console,
                                                std::function<void(std::string_view)> write);

// The summary's line on where the results went.
std::string ResultsWhere(bool ja, bool written, bool to_file, const std::string& path);

}  // namespace tandrel::cli
