// The command-line front end without the operating system: argument parsing
// (args.cpp), one run of the engine with its report and exit status (run.cpp),
// the console display (display.cpp), the progress line (progress.cpp), what is
// done with each finding (events.cpp) and the JSON of the machine format
// (json.cpp). The console and the real ports come in through CliEnv, so that
// tests can drive it with fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/console.h"
#include "platform/file_system.h"
#include "platform/services.h"
#include "platform/sha256.h"
#include "text/catalogue.h"

namespace tandrel::cli {

inline constexpr std::string_view kProgram = "tandrel-cli";

// The exit status, as diff has it.
inline constexpr int kExitClean = 0;        // nothing missing or different
inline constexpr int kExitDifferences = 1;  // something missing or different
// Trouble, which wins over differences: bad arguments or roots (nothing was
// run), a read error, a file or folder left unchecked, an identical file not
// deleted, a report that could not be written.
inline constexpr int kExitTrouble = 2;
inline constexpr int kExitInterrupted = 130;  // stopped by Ctrl+C; the report was written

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
  // The run's language, for the texts the platform's own parts give (why the
  // report's file is refused).
  virtual void SetLanguage(text::Language) {}
  virtual void InstallInterruptHandler() = 0;
  // What a second Ctrl+C writes to standard error as it ends the program.
  virtual void SetHardInterruptMessage(std::string_view) {}
  virtual bool InterruptRequested() = 0;
  // A steady clock in milliseconds, for pacing the progress line.
  virtual std::int64_t NowMs() = 0;
  // An environment variable; nothing when it is not set.
  virtual std::optional<std::string> GetEnv(const char* name) = 0;
  // Windows: the user's UI language is Japanese.
  virtual bool UiLanguageJapanese() = 0;
  // A SHA-256 hasher of the platform's library; nullptr where there is none.
  virtual std::unique_ptr<platform::Sha256> NewSha256() { return nullptr; }
  // Ends the program with `status` at once, everything written and closed,
  // without waiting for the engine's workers that Ctrl+C left in a read
  // (they only ever read). The fakes return, and the run's end waits.
  virtual void EndWithoutWaiting(int status) { (void)status; }
};

// `args` are the arguments after the program name. Returns the exit status.
int RunCli(const std::vector<std::string>& args, CliEnv& env);

struct Options;
class Console;
// --verify: one folder checked against a record. Returns the exit status.
int RunVerify(const Options& o, CliEnv& env, Console& console);

// The text of --help, with '\n' line ends.
std::string HelpText(bool japanese);

// Japanese when the first of LC_ALL, LC_MESSAGES, LANG that is set starts
// with "ja"; when none is, as the user's UI language.
bool JapaneseLocale(const std::optional<std::string>& lc_all,
                    const std::optional<std::string>& lc_messages,
                    const std::optional<std::string>& lang, bool ui_language_japanese);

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
