// The console display of a run: what goes to standard error besides the
// progress line (the engine's message boxes as text, the summaries in the
// user's language, the notices), with the line ends the user chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/progress.h"
#include "platform/services.h"
#include "run/session.h"

namespace tandrel::cli {

// The console as the run writes to it: texts are made with '\n' and get the
// chosen line end here; the progress line is taken off first.
class Console {
 public:
  Console(CliEnv& env, bool japanese, bool crlf) : env_(env), ja_(japanese), crlf_(crlf) {}
  void SetProgress(ProgressLine* progress) { progress_ = progress; }
  bool Japanese() const { return ja_; }
  bool CrLf() const { return crlf_; }
  std::string_view Eol() const { return crlf_ ? "\r\n" : "\n"; }
  // `text` with its '\n' line ends as the user chose.
  std::string Lines(std::string_view text) const;
  void Err(std::string_view text);
  bool Out(std::string_view text) { return env_.Write(Stream::Out, Lines(text)); }
  CliEnv& Env() { return env_; }

 private:
  CliEnv& env_;
  const bool ja_;
  const bool crlf_;
  ProgressLine* progress_ = nullptr;
};

// Message boxes become text on standard error; nobody is there to answer, so
// the error box is answered Ignore and every other box OK. The summaries
// (the finished and stopped boxes) are held back until the report has been
// written, and then told in the user's language, or not at all with -q.
class StderrBoxes : public platform::MessageBoxes {
 public:
  // `display` counts the files each pass took up.
  StderrBoxes(Console& console, const run::Session& s, const CliDisplay& display, bool quiet)
      : console_(console), s_(s), display_(display), quiet_(quiet) {}

  int ShowMessage(std::string_view prompt, int style,
                  const std::optional<std::string>& title) override;

  // Shows the summaries held back, with `marker` in the engine's own text
  // replaced by `where` (Japanese) and `where_en` in the English one.
  void Flush(std::string_view marker, std::string_view where, std::string_view where_en);

 private:
  // The counters as they stood when a pass ended.
  struct Pass {
    bool stopped = false;
    std::string engine_text;
    std::optional<std::string> title;
    int style = 0;
    std::int32_t not_exist = 0, not_same = 0, read_err = 0, skipped = 0, mov_del = 0,
                 delete_failed = 0, would_delete = 0, removed_folders = 0;
    std::int64_t files = 0;  // taken up by the passes so far
    std::string root;        // the delete side's root, when there is one
    bool folders = false;
  };

  void Show(std::string_view prompt, int style, const std::optional<std::string>& title);
  // The summary of pass `k` in our own words: its own counts (a later pass
  // of existence-only mode counts on from the earlier one), which way it
  // went when there are two, and where the report went after the last.
  std::string Text(std::size_t k, std::string_view where, std::string_view where_en) const;

  Console& console_;
  const run::Session& s_;
  const CliDisplay& display_;
  const bool quiet_;
  int shown_ = 0;
  bool defer_ = true;
  std::vector<Pass> deferred_;
};

// The word for why an identical file was not deleted.
std::string_view ReasonWord(platform::DeleteReason reason);

// `text` with each CR LF as LF.
std::string ToLf(std::string_view text);

}  // namespace tandrel::cli
