// One run of the command line: the arguments, the roots and the report's
// place checked before anything runs, the engine's run, the report or the
// JSON stream, the summaries and the exit status.
#include <algorithm>
#include <optional>
#include <utility>

#include "cli/args.h"
#include "cli/atomic_file.h"
#include "cli/cli.h"
#include "cli/display.h"
#include "cli/events.h"
#include "cli/filters.h"
#include "cli/json.h"
#include "cli/places.h"
#include "cli/progress.h"
#include "run/engine.h"
#include "run/report.h"
#include "run/session.h"
#include "tandrel/version.h"

namespace tandrel::cli {

namespace {

std::string Quoted(std::string_view path) { return Printable(path, false); }

// Called by the engine at each of its yield points: an interrupt becomes a
// STOP click there, and the progress line is redrawn now and then.
class InterruptPump : public platform::EventPump {
 public:
  InterruptPump(Console& console, ProgressLine& progress)
      : console_(console), progress_(progress) {}

  void ProcessPendingEvents() override {
    if (!stopping && console_.Env().InterruptRequested()) {
      stopping = true;
      console_.Err(TextsOf(console_.Japanese()).cli_compare_stopping);
    }
    // Kept up for the rest of the run, so that the second pass of existence-
    // only mode stops as well.
    // The file being compared is not waited for: a pair of many GiB would
    // hold the stop up for minutes.
    if (stopping && engine != nullptr) engine->StopNow();
    progress_.Tick();
  }

  run::Engine* engine = nullptr;
  bool stopping = false;

 private:
  Console& console_;
  ProgressLine& progress_;
};

// One compare run of the command line, in the order it goes: the roots,
// the filter and the outputs checked before anything runs (each step gives
// the refusal's exit status, or nothing), the engine built and run, the
// record, the report or the JSON summary and the summaries written, and the
// exit status.
class CompareRun {
 public:
  CompareRun(const Options& options, CliEnv& environment, Console& cli_console)
      : o(options),
        env(environment),
        console(cli_console),
        fs(env.Fs()),
        ja(console.Japanese()),
        t(TextsOf(ja)) {}

  std::optional<int> CheckRoots();
  std::optional<int> PrepareFilter();
  std::optional<int> PrepareOutputs();
  void BuildEngine();
  void Run();
  void WriteRecord();
  void WriteOutputs();
  int ExitStatus() const;
  // Ctrl+C left workers of the engine in a read of a pair given up.
  bool LeftWorkers() const { return engine && engine->LeftWorkers(); }

 private:
  // The report file is made before anything runs: a run whose report cannot
  // be written is not started. Inside a root it would be walked itself, and
  // perhaps deleted; so would the record.
  Roots Outside() const { return {{roots[0], roots[1]}, {&*ids[0], &*ids[1]}}; }
  std::optional<int> PrepareRecord();
  std::optional<int> PrepareReportFile();
  // What a second Ctrl+C says as it ends the program at once.
  void SetHardInterruptMessage();

  const Options& o;
  CliEnv& env;
  Console& console;
  platform::FileSystem& fs;
  const bool ja;
  const text::Catalogue& t;

  // The roots as folder selection gives them: absolute, ending with the separator.
  std::string roots[2];
  // Each root as the file system sees it: nesting and sameness are decided
  // by identity, whatever way the paths were spelled ("..", links, bind mounts).
  std::optional<platform::FolderIdentity> ids[2];
  std::optional<run::Side> delete_side;
  CliFilter filter;
  std::string record_path;
  bool to_file = false;
  std::unique_ptr<OutputFile> out_file;
  std::string out_path;

  run::Session s;
  std::int64_t started = 0;
  ProgressState shown;
  std::optional<ProgressLine> progress;
  std::optional<RunMessages> messages;
  std::optional<InterruptPump> pump;
  // The output: the report at the end, or the JSON lines as they come. A
  // write that fails is not tried again.
  bool written = true;
  std::function<void(std::string_view)> write_out;
  std::function<void(std::string)> json_line;
  std::optional<CliEvents> events;
  std::unique_ptr<run::Engine> engine;
  // The record's temporary file, written as the run goes; it takes the
  // record's name once the run has ended.
  std::unique_ptr<OutputFile> record_file;
  bool record_failed = false;
};

std::optional<int> CompareRun::CheckRoots() {
  for (int k = 0; k < 2; ++k) {
    if (auto bad = TakeRoot(env, t, o.roots[static_cast<std::size_t>(k)], roots[k]))
      return Refuse(console, *bad);
  }
  for (int k = 0; k < 2; ++k) {
    if (auto bad = ResolveRoot(fs, t, roots[k], ids[k])) return Refuse(console, *bad);
  }
  if (o.del) delete_side = *o.del == "original" ? run::Side::Original : run::Side::Backup;
  if (auto bad = CheckRootPair(fs, t, roots, ids, delete_side)) return Refuse(console, *bad);
  return std::nullopt;
}

std::optional<int> CompareRun::PrepareFilter() {
  if (auto bad = BuildFilter(
          o, fs, [&](std::string_view p) { return env.AbsolutePath(p); }, ja, filter))
    return Refuse(console, *bad);
  return std::nullopt;
}

std::optional<int> CompareRun::PrepareRecord() {
  if (auto bad = PlaceOutput(env, t, Outside(), true, *o.record, record_path))
    return Refuse(console, *bad);
  if (!env.NewSha256()) {
    return Refuse(console, t.cli_no_sha256);
  }
  // The lines go to a temporary file beside the record as the run goes,
  // which takes the record's name only once the run has ended, after the
  // deletions: a name that could not take it then (a pipe nobody reads
  // would hold the run for ever, a device or a folder) is refused now, and
  // so is a folder that takes no new file.
  const std::string cannot = std::string(t.cli_record_cannot_create) + Quoted(record_path);
  const auto there = fs.Lookup(record_path);
  if (there && there->kind != platform::EntryKind::File) {
    return Refuse(console, cannot + std::string(t.cli_not_regular_file_note));
  }
  std::string error;
  record_file = env.CreateOutputFile(record_path, error);
  if (!record_file) return Refuse(console, cannot + " (" + error + ")");
  if (auto bad =
          RefuseShownUnderRoots(fs, t, Outside(), true, record_path, record_file->PendingPath()))
    return Refuse(console, *bad);
  return std::nullopt;
}

std::optional<int> CompareRun::PrepareReportFile() {
  if (auto bad = PlaceOutput(env, t, Outside(), false, *o.output, out_path))
    return Refuse(console, *bad);
  if (out_path == record_path) {
    return Refuse(console, std::string(t.cli_same_file_lead) + Quoted(out_path));
  }
  const std::string cannot = std::string(t.cli_report_cannot_create) + Quoted(out_path);
  std::string error;
  out_file = env.CreateOutputFile(out_path, error);
  if (!out_file) return Refuse(console, cannot + " (" + error + ")");
  if (auto bad = RefuseShownUnderRoots(fs, t, Outside(), false, out_path, out_file->PendingPath()))
    return Refuse(console, *bad);
  return std::nullopt;
}

std::optional<int> CompareRun::PrepareOutputs() {
  if (o.record) {
    if (auto refused = PrepareRecord()) return refused;
  }
  to_file = o.output && *o.output != "-";
  if (to_file) {
    if (auto refused = PrepareReportFile()) return refused;
  }
  return std::nullopt;
}

void CompareRun::BuildEngine() {
  s.original_root = roots[0];
  s.backup_root = roots[1];
  s.options.delete_side = delete_side;
  s.options.use_recycle_bin = o.recycle;
  s.options.remove_folders = o.remove_folders;
  s.options.existence_only = o.exists_only;
  s.options.dry_run = o.dry_run;
  s.compare_contents = !o.exists_only;

  started = env.NowMs();
  progress.emplace(env, s, shown, t);
  console.SetProgress(&*progress);
  messages.emplace(console, s, o.quiet);
  pump.emplace(console, *progress);
  write_out = OutputWriter(env, out_file, written);
  json_line = JsonLineWriter(o.json, console, write_out);

  run::EngineTexts texts;
  texts.language = ja ? text::Language::Japanese : text::Language::English;
  events.emplace(console, *progress, shown, s, roots, json_line, &*messages);
  engine = std::make_unique<run::Engine>(s, run::Ports{fs, *pump, env.Clock(), *events}, texts);
  engine->SetFilter(filter.filter);
  engine->SetFollowLinks(o.follow_links);
  engine->SetJobs(o.jobs);  // 0: chosen at RUN from the storage of the two folders
  if (o.record) {
    engine->SetRecording([this] { return env.NewSha256(); });
    events->record = record_file.get();
  }
  pump->engine = engine.get();
}

void CompareRun::SetHardInterruptMessage() {
  std::string m = env.IsTerminal(Stream::Err) ? "\n" : "";
  m += kProgram;
  if (o.json && !to_file) {
    m += t.cli_quit_json;
  } else if (to_file) {
    m += t.cli_quit_file_lead;
    m += Quoted(out_path);
    m += t.cli_quit_file_tail;
  } else {
    m += t.cli_quit_no_report;
  }
  env.SetHardInterruptMessage(console.Lines(m));
}

void CompareRun::Run() {
  // A second Ctrl+C ends the program at once; it says what it leaves.
  SetHardInterruptMessage();
  env.InstallInterruptHandler();
  engine->Run();
  progress->Clear();
  filter.filter = engine->Filter();  // with what each rule decided
}

void CompareRun::WriteRecord() {
  // The record takes its name once, whole, when the run has ended: what a
  // stopped run verified is worth keeping, but it must say it is partial.
  if (o.record) {
    record_failed = !events->FlushRecord() || !record_file->Close();
    if (record_failed) {
      console.Err(std::string(kProgram) + std::string(t.cli_record_not_written_lead) +
                  Quoted(record_path) + " (" + std::string(t.cli_output_cut_short) + ")\n");
    } else if (pump->stopping) {
      console.Err(std::string(kProgram) + std::string(t.cli_record_partial_lead) +
                  Quoted(record_path) + std::string(t.cli_record_partial_tail));
    }
  }
}

int CompareRun::ExitStatus() const {
  // A run the engine refused after the checks above (its folders changed
  // in between) did nothing that was asked.
  const bool trouble = messages->refused() || s.counters.read_errors != 0 ||
                       s.counters.unchecked != 0 || s.counters.delete_failed != 0 ||
                       s.counters.not_restored != 0;
  const bool differences = s.counters.missing != 0 || s.counters.different != 0;
  if (!written || record_failed) return kExitTrouble;
  if (pump->stopping) return kExitInterrupted;
  if (trouble) return kExitTrouble;
  return differences ? kExitDifferences : kExitClean;
}

void CompareRun::WriteOutputs() {
  if (o.json) {
    json::Object options;
    if (o.del) options.Str("delete", *o.del);
    options.Bool("recycle", o.recycle)
        .Bool("remove_folders", o.remove_folders)
        .Bool("exists_only", o.exists_only)
        .Bool("dry_run", o.dry_run)
        .Bool("follow_links", o.follow_links)
        .Raw("exclude", ExcludePatternsJson(filter))
        .Raw("filters", FilterRulesJson(filter))
        .Bool("ignore_case", o.ignore_case);
    json::Object j;
    j.Str("kind", "summary")
        .Name("original", roots[0])
        .Name("backup", roots[1])
        .Raw("options", options.Done())
        .Int("files_checked", s.first_pass_file_count)
        .Int("missing", s.counters.missing)
        .Int("different", s.counters.different)
        .Int("read_errors", s.counters.read_errors)
        .Int("unchecked", s.counters.unchecked)
        .Int("deleted", s.counters.deleted)
        .Int("delete_failed", s.counters.delete_failed)
        .Int("would_delete", s.counters.would_delete)
        .Int("folders_removed", s.counters.removed_folders)
        .Int("restored", s.counters.restored)
        .Int("not_restored", s.counters.not_restored)
        .Bool("stopped", pump->stopping)
        .Number("elapsed_seconds", static_cast<double>(env.NowMs() - started) / 1000.0)
        .Int("exit_status", ExitStatus());
    json_line(j.Done());
  } else {
    write_out(console.CrLf() ? s.report_text : ToLf(s.report_text));
  }
  // Only a whole report takes the file's place; after a failed write the
  // file keeps what it held.
  if (out_file && written) written = out_file->Close();
  out_file.reset();

  // The summaries' line on where the report went tells what really happened.
  messages->TellSummaries(ResultsWhere(ja, written, to_file, out_path));
  // Told only after a whole walk: a stopped one has not met every path.
  if (const std::string w = UnusedRulesWarning(filter, ja); !pump->stopping && !w.empty())
    console.Err(w);
  if (!written) {
    std::string m(kProgram);
    m += t.cli_report_not_written;
    if (to_file) m += ": " + Quoted(out_path);
    m += "\n";
    console.Err(m);
    // What was found and deleted must not be lost with it.
    if (to_file || o.del)
      env.Write(Stream::Err, console.CrLf() ? s.report_text : ToLf(s.report_text));
  }
}

// The language of the messages: as --lang asks, else as the locale says.
bool MessagesInJapanese(const std::vector<std::string>& args, CliEnv& env) {
  return JapaneseAsked(args).value_or(JapaneseLocale(env.GetEnv("LC_ALL"),
                                                     env.GetEnv("LC_MESSAGES"), env.GetEnv("LANG"),
                                                     env.UiLanguageJapanese()));
}

// --help and --version: answered without a run; nothing when neither was asked.
std::optional<int> AnswerWithoutRun(const Options& o, Console& console) {
  if (o.help) return console.Out(HelpText(console.Japanese())) ? kExitClean : kExitTrouble;
  if (o.version) {
    // The first line alone names the version, for scripts; the copyright
    // line follows, as with the resources of the Windows programs.
    return console.Out(std::string(kProgram) + " " TANDREL_VERSION "\n" TANDREL_COPYRIGHT "\n")
               ? kExitClean
               : kExitTrouble;
  }
  return std::nullopt;
}

int RunCompare(const Options& o, CliEnv& env, Console& console) {
  CompareRun run(o, env, console);
  if (auto refused = run.CheckRoots()) return *refused;
  if (auto refused = run.PrepareFilter()) return *refused;
  if (auto refused = run.PrepareOutputs()) return *refused;
  run.BuildEngine();
  run.Run();
  run.WriteRecord();
  run.WriteOutputs();
  const int status = run.ExitStatus();
  // Everything is written: a read that takes long does not hold the exit.
  if (run.LeftWorkers()) env.EndWithoutWaiting(status);
  return status;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, CliEnv& env) {
  const bool ja = MessagesInJapanese(args, env);
  env.SetLanguage(ja ? text::Language::Japanese : text::Language::English);
  Options o;
  const auto complaint = Parse(args, ja, o);
  // CR LF on Windows as ever; elsewhere LF unless asked.
  Console console(env, ja, env.Fs().Separator() == '\\' || o.crlf);
  if (complaint) return Refuse(console, *complaint);
  if (auto answered = AnswerWithoutRun(o, console)) return *answered;
  if (o.verify) return RunVerify(o, env, console);
  return RunCompare(o, env, console);
}

}  // namespace tandrel::cli
