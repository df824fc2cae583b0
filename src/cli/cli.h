// The command-line front end without the operating system: argument parsing,
// one run of the engine, the report and the exit status. The console and the
// real ports come in through CliEnv, so that tests can drive it with fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "platform/file_system.h"
#include "platform/services.h"

namespace tandrel::cli {

inline constexpr int kExitClean = 0;     // nothing missing, different or unreadable
inline constexpr int kExitFindings = 1;  // something was, or the run did not get through
inline constexpr int kExitUsage = 2;     // bad arguments or roots; nothing was run

class CliEnv {
 public:
  virtual ~CliEnv() = default;
  virtual platform::FileSystem& Fs() = 0;
  virtual platform::Clock& Clock() = 0;
  virtual std::string AbsolutePath(std::string_view path) = 0;
  virtual bool IsTerminal(Stream s) = 0;
  virtual int TerminalColumns() = 0;
  virtual bool Write(Stream s, std::string_view text) = 0;
  virtual std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path,
                                                       std::string& error) = 0;
  virtual void InstallInterruptHandler() = 0;
  virtual bool InterruptRequested() = 0;
  // A steady clock in milliseconds, for pacing the progress line.
  virtual std::int64_t NowMs() = 0;
};

// `args` are the arguments after the program name. Returns the exit status.
int RunCli(const std::vector<std::string>& args, CliEnv& env);

// The text of --help.
std::string HelpText();

// `path` made absolute against `cwd` (itself absolute) when it does not begin
// with '/', with repeated slashes and "." components dropped. ".." is kept:
// through a link it does not lead where dropping a component would.
std::string AbsolutePosixPath(std::string_view cwd, std::string_view path);

// Columns that UTF-8 text takes on a terminal (East Asian wide characters 2).
int DisplayWidth(std::string_view utf8);
// `prefix` followed by `tail`, the tail shortened in its middle with "..." so
// that the whole takes at most `columns` columns.
std::string FitLine(std::string_view prefix, std::string_view tail, int columns);
// Control characters and malformed UTF-8 replaced by '?' (a file name must not
// steer the terminal); '\n' is kept when `keep_newlines`.
std::string Printable(std::string_view text, bool keep_newlines);

}  // namespace tandrel::cli
