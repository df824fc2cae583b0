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

// The clipboard of the command line: it only keeps the text, which is written
// out once the run has ended.
class KeptText : public platform::Clipboard {
 public:
  bool Clear() override {
    text.clear();
    return true;
  }
  bool SetText(std::string_view t) override {
    text.assign(t);
    return true;
  }
  std::string text;
};

// Called by the engine at each of its yield points: an interrupt becomes a
// STOP click there, and the progress line is redrawn now and then.
class InterruptPump : public platform::EventPump {
 public:
  InterruptPump(Console& console, ProgressLine& progress)
      : console_(console), progress_(progress) {}

  void ProcessPendingEvents() override {
    if (!stopping && console_.Env().InterruptRequested()) {
      stopping = true;
      console_.Err(Say(console_.Japanese(),
                       "中止します。（もう一度 Ctrl+C を押すと、結果を書き出さずに直ちに"
                       "終了します。）\n",
                       "Stopping; the file being checked is left unchecked. (Press Ctrl+C again "
                       "to quit at "
                       "once, without the results.)\n"));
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

}  // namespace

int RunCli(const std::vector<std::string>& args, CliEnv& env) {
  const bool ja =
      JapaneseAsked(args).value_or(JapaneseLocale(env.GetEnv("LC_ALL"), env.GetEnv("LC_MESSAGES"),
                                                  env.GetEnv("LANG"), env.UiLanguageJapanese()));
  env.SetLanguage(ja ? text::Language::Japanese : text::Language::English);
  const text::Catalogue& t = TextsOf(ja);
  platform::FileSystem& fs = env.Fs();
  const char sep = fs.Separator();
  Options o;
  const auto complaint = Parse(args, ja, o);
  // CR LF on Windows as ever; elsewhere LF unless asked.
  Console console(env, ja, sep == '\\' || o.crlf);
  if (complaint) return Refuse(console, *complaint);
  if (o.help) return console.Out(HelpText(ja)) ? kExitClean : kExitTrouble;
  if (o.version) {
    // The first line alone names the version, for scripts; the copyright
    // line follows, as with the resources of the Windows programs.
    return console.Out(std::string(kProgram) + " " TANDREL_VERSION "\n" TANDREL_COPYRIGHT "\n")
               ? kExitClean
               : kExitTrouble;
  }
  if (o.verify) return RunVerify(o, env, console);

  // The roots as folder selection gives them: absolute, ending with the
  // separator; then each as the file system sees it, for what is decided by
  // identity.
  std::string roots[2];
  for (int k = 0; k < 2; ++k) {
    if (auto bad = TakeRoot(env, t, o.roots[static_cast<std::size_t>(k)], roots[k]))
      return Refuse(console, *bad);
  }
  std::optional<platform::FolderIdentity> ids[2];
  for (int k = 0; k < 2; ++k) {
    if (auto bad = ResolveRoot(fs, t, roots[k], ids[k])) return Refuse(console, *bad);
  }
  const std::optional<run::Side> delete_side =
      o.del ? std::optional(*o.del == "original" ? run::Side::Original : run::Side::Backup)
            : std::nullopt;
  if (auto bad = CheckRootPair(fs, t, roots, ids, delete_side)) return Refuse(console, *bad);

  CliFilter filter;
  if (auto bad = BuildFilter(
          o, fs, [&](std::string_view p) { return env.AbsolutePath(p); }, ja, filter))
    return Refuse(console, *bad);

  // The report file is made before anything runs: a run whose report cannot
  // be written is not started. Inside a root it would be walked itself, and
  // perhaps deleted; so would the record.
  const Roots outside{{roots[0], roots[1]}, {&*ids[0], &*ids[1]}};
  std::string record_path;
  if (o.record) {
    if (auto bad = PlaceOutput(env, t, outside, true, *o.record, record_path))
      return Refuse(console, *bad);
    if (!env.NewSha256()) {
      return Refuse(console, Say(ja, "SHA-256 を計算できません（ライブラリがありません）。",
                                 "SHA-256 is not available (no library)."));
    }
    // The record is written at the end, after the deletions: a name that
    // could not take it then (a pipe nobody reads would hold the run for
    // ever, a device or a folder) is refused now, and so is a folder that
    // takes no new file, found by making the file and dropping it unused.
    const std::string cannot = (ja ? std::string("記録の出力先を作れません: ")
                                   : std::string("cannot create the record: ")) +
                               Quoted(record_path);
    const auto there = fs.Lookup(record_path);
    if (there && there->kind != platform::EntryKind::File) {
      return Refuse(console,
                    cannot + (ja ? " (通常のファイルではありません)" : " (not a regular file)"));
    }
    std::string error;
    const auto made = env.CreateOutputFile(record_path, error);
    if (!made) return Refuse(console, cannot + " (" + error + ")");
    if (auto bad = RefuseShownUnderRoots(fs, t, outside, true, record_path, made->PendingPath()))
      return Refuse(console, *bad);
  }
  const bool to_file = o.output && *o.output != "-";
  std::unique_ptr<OutputFile> out_file;
  std::string out_path;
  if (to_file) {
    if (auto bad = PlaceOutput(env, t, outside, false, *o.output, out_path))
      return Refuse(console, *bad);
    if (out_path == record_path) {
      return Refuse(console,
                    ja ? "レポートと記録に同じファイルは指定できません: " + Quoted(out_path)
                       : "the report and the record cannot be one file: " + Quoted(out_path));
    }
    const std::string cannot =
        std::string(Say(ja, "レポートの出力先を作れません: ", "cannot create the report: ")) +
        Quoted(out_path);
    std::string error;
    out_file = env.CreateOutputFile(out_path, error);
    if (!out_file) return Refuse(console, cannot + " (" + error + ")");
    if (auto bad = RefuseShownUnderRoots(fs, t, outside, false, out_path, out_file->PendingPath()))
      return Refuse(console, *bad);
  }

  run::Session s;
  s.original_root = roots[0];
  s.backup_root = roots[1];
  s.options.delete_side = delete_side;
  s.options.use_recycle_bin = o.recycle;
  s.options.remove_folders = o.remove_folders;
  s.options.existence_only = o.exists_only;
  s.options.dry_run = o.dry_run;
  s.compare_contents = !o.exists_only;

  const std::int64_t started = env.NowMs();
  CliDisplay display;
  display.original_root_label = s.original_root;
  display.backup_root_label = s.backup_root;
  ProgressLine progress(env, s, display);
  console.SetProgress(&progress);
  KeptText clipboard;
  StderrBoxes boxes(console, s, display, o.quiet);
  InterruptPump pump(console, progress);

  // The output: the report at the end, or the JSON lines as they come. A
  // write that fails is not tried again.
  bool written = true;
  const auto write_out = OutputWriter(env, out_file, written);
  const auto json_line = JsonLineWriter(o.json, console, write_out);

  // The summary's line on where the report went is filled in once the
  // report has been written, with what really happened.
  constexpr std::string_view kWhereMarker = "\x1F";
  run::EngineTexts texts;
  texts.language = ja ? text::Language::Japanese : text::Language::English;
  texts.system_error_texts = true;  // the system's message for the failure, in the user's language
  texts.published = std::string(kWhereMarker);
  texts.not_published = std::string(kWhereMarker);

  run::Engine engine(s, run::Ports{fs, clipboard, boxes, pump, env.Clock(), display}, texts);
  CliEvents events(console, progress, s, roots, json_line);
  engine.SetEvents(&events);
  engine.SetFilter(filter.filter);
  engine.SetFollowLinks(o.follow_links);
  engine.SetJobs(o.jobs);  // 0: chosen at RUN from the storage of the two folders
  std::string record_text;
  if (o.record) {
    engine.SetRecording([&env] { return env.NewSha256(); });
    events.record = &record_text;
  }
  pump.engine = &engine;
  {
    // A second Ctrl+C ends the program at once; it says what it leaves.
    std::string m = env.IsTerminal(Stream::Err) ? "\n" : "";
    m += kProgram;
    if (o.json && !to_file) {
      m += Say(ja, ": 直ちに終了しました。JSON の行はここまでで、まとめの行はありません。\n",
               ": quit at once; the JSON lines end here, without the summary line.\n");
    } else if (to_file) {
      m += ja ? ": 直ちに終了しました。レポートは書き出していません（" + Quoted(out_path) +
                    " は元のままです）。\n"
              : ": quit at once; no report was written (" + Quoted(out_path) + " is as it was).\n";
    } else {
      m += Say(ja, ": 直ちに終了しました。レポートは書き出していません。\n",
               ": quit at once; no report was written.\n");
    }
    env.SetHardInterruptMessage(console.Lines(m));
  }
  env.InstallInterruptHandler();
  engine.RunClicked();
  progress.Clear();
  filter.filter = engine.Filter();  // with what each rule decided
  // The record is written once, whole, when the run has ended: what a
  // stopped run verified is worth keeping, but it must say it is partial.
  bool record_failed = false;
  if (o.record) {
    std::string error;
    record_failed = !env.ReplaceFile(record_path, record_text, error);
    if (record_failed) {
      console.Err(std::string(kProgram) +
                  (ja ? ": 記録を書き込めませんでした: " : ": the record could not be written: ") +
                  Quoted(record_path) + " (" + error + ")\n");
    } else if (pump.stopping) {
      console.Err(std::string(kProgram) +
                  (ja ? ": 中止したため、記録 " + Quoted(record_path) +
                            " は中止までに同一と確かめたファイルだけの、一部の記録です。\n"
                      : ": stopped, so the record " + Quoted(record_path) +
                            " is partial: it lists only the files found identical before the "
                            "stop.\n"));
    }
  }

  const bool trouble = s.counters.read_errors != 0 || s.counters.unchecked != 0 ||
                       s.counters.delete_failed != 0 || s.counters.not_restored != 0;
  const bool differences = s.counters.missing != 0 || s.counters.different != 0;
  const auto status = [&]() {
    if (!written || record_failed) return kExitTrouble;
    if (pump.stopping) return kExitInterrupted;
    if (trouble) return kExitTrouble;
    return differences ? kExitDifferences : kExitClean;
  };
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
        .Bool("stopped", pump.stopping)
        .Number("elapsed_seconds", static_cast<double>(env.NowMs() - started) / 1000.0)
        .Int("exit_status", status());
    json_line(j.Done());
  } else {
    write_out(console.CrLf() ? s.report_text : ToLf(s.report_text));
  }
  // Only a whole report takes the file's place; after a failed write the
  // file keeps what it held.
  if (out_file && written) written = out_file->Close();
  out_file.reset();

  boxes.Flush(kWhereMarker,
              !written ? std::string("結果を書き込めませんでした。")
              : to_file
                  ? "結果をファイル " + run::report::VisiblePath(out_path) + " に書き込みました。"
                  : std::string("結果を標準出力に書き込みました。"),
              !written  ? std::string("The results could not be written.")
              : to_file ? "The results were written to " +
                              Printable(run::report::VisiblePath(out_path), false) + "."
                        : std::string("The results were written to standard output."));
  // Told only after a whole walk: a stopped one has not met every path.
  if (const std::string w = UnusedRulesWarning(filter, ja); !pump.stopping && !w.empty())
    console.Err(w);
  if (!written) {
    std::string m(kProgram);
    m += Say(ja, ": レポートを書き込めませんでした", ": the report could not be written");
    if (to_file) m += ": " + Quoted(out_path);
    m += "\n";
    console.Err(m);
    // What was found and deleted must not be lost with it.
    if (to_file || o.del)
      env.Write(Stream::Err, console.CrLf() ? s.report_text : ToLf(s.report_text));
  }
  return status();
}

}  // namespace tandrel::cli
