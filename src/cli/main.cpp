// The real environment of the command line: the platform's ports and console.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cli/atomic_file.h"
#include "cli/cli.h"
#include "cli/console.h"
#include "platform/sha256.h"
#include "platform/system.h"

namespace tandrel::cli {

namespace {

// Passes most calls straight to the console functions. Of its own it holds the file system, the
// clock and the language, and lends the first two by reference, so those references last only as
// long as this object.
class ConsoleEnv : public CliEnv {
 public:
  platform::FileSystem& Fs() override { return *fs_; }
  platform::Clock& Clock() override { return *clock_; }
  std::string AbsolutePath(std::string_view path) override { return console::AbsolutePath(path); }
  bool IsTerminal(Stream s) override { return console::IsTerminal(s); }
  // Standard error's width, because the progress line is drawn there; standard output may be a
  // file at the same time.
  int TerminalColumns() override { return console::TerminalColumns(Stream::Err); }
  bool Write(Stream s, std::string_view text) override { return console::Write(s, text); }
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path,
                                               std::string& error) override {
    // The language is read at this call, so SetLanguage has to come first; until then it is
    // Japanese.
    return console::CreateReportFile(path, language_, error);
  }
  void SetLanguage(text::Language language) override { language_ = language; }
  void InstallInterruptHandler() override { console::InstallInterruptHandler(); }
  void SetHardInterruptMessage(std::string_view text) override {
    console::SetHardInterruptMessage(text);
  }
  bool InterruptRequested() override { return console::InterruptRequested(); }
  std::int64_t NowMs() override {
    // The steady clock does not jump when the system time is set. Its epoch is arbitrary: only
    // differences between two results mean anything.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::optional<std::string> GetEnv(const char* name) override { return console::GetEnv(name); }
  bool UiLanguageJapanese() override { return console::UiLanguageJapanese(); }
  std::unique_ptr<platform::Sha256> NewSha256() override { return platform::NewSha256(); }
  void EndWithoutWaiting(int status) override {
    // No destructor runs: a worker still in a read keeps using what it
    // has until the system ends it with the process.
    std::fflush(nullptr);
    // _Exit runs no exit handlers and need not flush the C streams, hence the fflush before it.
    std::_Exit(status);
  }

 private:
  std::unique_ptr<platform::FileSystem> fs_ = platform::MakeFileSystem();
  std::unique_ptr<platform::Clock> clock_ = platform::MakeClock();
  text::Language language_ = text::Language::Japanese;
};

}  // namespace

int CliMain(std::vector<std::string> args) {
  // Lives on this frame until RunCli returns, so what RunCli borrows from it holds for the whole
  // run.
  ConsoleEnv env;
  return RunCli(args, env);
}

}  // namespace tandrel::cli
