// The few console services of the operating system that the command line
// needs. One implementation per platform: console_posix.cpp, console_win32.cpp.
// Each also holds the program's entry point (main, or wmain on Windows), which
// hands the arguments as UTF-8 to CliMain.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tandrel::cli {

enum class Stream { Out, Err };

// The file that --output names.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes the bytes as they are (no line-end translation). False on failure.
  virtual bool Write(std::string_view bytes) = 0;
  // Closes the file (and puts it in its place); false when anything written
  // may have been lost.
  virtual bool Close() = 0;
  // Where the bytes go until Close() puts them at the name; empty when they
  // go to the name itself.
  virtual std::string PendingPath() const { return {}; }
};

// The program, given the arguments after the program name, as UTF-8.
// Returns the exit status.
int CliMain(std::vector<std::string> args);

namespace console {

// From now on an interrupt (Ctrl+C) no longer ends the program: the first one
// only sets the flag that InterruptRequested reads. A second one ends the
// program at once with status 130, after the message of
// SetHardInterruptMessage and the removal of the unfinished report.
void InstallInterruptHandler();
void SetHardInterruptMessage(std::string_view text);
// True once an interrupt has come. Cheap: called at every yield of the run.
bool InterruptRequested();

bool IsTerminal(Stream s);
// The terminal's width in columns; 0 when unknown.
int TerminalColumns(Stream s);

// Writes UTF-8 text. A console is given the text as characters ('\n' ends a
// line); anything else (a pipe, a file) gets the bytes exactly as they are.
// False on failure.
bool Write(Stream s, std::string_view utf8);

// An absolute form of `path`: made against the current directory when it is
// relative; links are not resolved. Empty when it cannot be made.
std::string AbsolutePath(std::string_view path);

// An environment variable (as UTF-8); nothing when it is not set.
std::optional<std::string> GetEnv(const char* name);
// True on Windows when the user's UI language is Japanese; false elsewhere.
bool UiLanguageJapanese();

}  // namespace console
}  // namespace tandrel::cli
