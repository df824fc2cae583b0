// The console display of a run: what goes to standard error besides the
// progress line (the question after an error and its answer, the refusals,
// the summaries in the user's language, the notices), with the line ends the
// user chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli.h"
#include "cli/progress.h"
#include "run/observer.h"
#include "run/session.h"
#include "text/catalogue.h"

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

// What the run tells on standard error beside its findings. Nobody is there
// to answer the question after an error: the file is left unchecked. The
// summaries of the passes are held back until the report has been written,
// and then told in the user's language, or not at all with -q.
class RunMessages {
 public:
  RunMessages(Console& console, const run::Session& s, bool quiet)
      : console_(console), s_(s), quiet_(quiet) {}

  // Tells the question and its answer.
  run::Answer AskAfterError(const run::ErrorQuestion& question);
  // Tells why the run did not start.
  void Refused(run::Refusal why);
  bool refused() const { return refused_; }
  // A pass ended; `files` were taken up by the passes so far.
  void PassEnded(const run::PassEnd& end, std::int64_t files);
  // Tells the summaries held back, with where the report went (in the
  // run's language).
  void TellSummaries(std::string_view where);

 private:
  // The counters as they stood when a pass ended.
  struct Pass {
    bool stopped = false;
    run::Counters counters;
    std::int64_t files = 0;  // taken up by the passes so far
    std::string root;        // the delete side's root, when there is one
    bool folders = false;
  };

  // A message, with its title above it when it has one.
  void Show(std::string_view text, std::string_view title, bool left_unchecked);
  text::Language Language() const;
  // The summary of pass `k` in our own words: its own counts (a later pass
  // of existence-only mode counts on from the earlier one), which way it
  // went when there are two, and where the report went after the last.
  std::string Text(std::size_t k, std::string_view where) const;

  Console& console_;
  const run::Session& s_;
  const bool quiet_;
  int shown_ = 0;
  bool defer_ = true;
  bool refused_ = false;
  std::vector<Pass> deferred_;
};

// The word for why an identical file was not deleted.
std::string_view ReasonWord(platform::DeleteReason reason);

// `text` with each CR LF as LF.
std::string ToLf(std::string_view text);

}  // namespace tandrel::cli
