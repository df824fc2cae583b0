// One run of the command line: the arguments, the roots and the report's
// place checked before anything runs, the engine's run, the report or the
// JSON stream, the summaries and the exit status.
#include <algorithm>
#include <optional>
#include <utility>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/display.h"
#include "cli/events.h"
#include "cli/filters.h"
#include "cli/json.h"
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

int Refuse(Console& console, std::string_view message) {
  std::string out(kProgram);
  out += ": ";
  out += message;
  out += Say(console.Japanese(), "\n使い方は tandrel-cli --help をご覧ください。\n",
             "\nSee tandrel-cli --help.\n");
  console.Err(out);
  return kExitTrouble;
}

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
        sep(fs.Separator()),
        ja(console.Japanese()) {}

  std::optional<int> CheckRoots();
  std::optional<int> PrepareFilter();
  std::optional<int> PrepareOutputs();
  void BuildEngine();
  void Run();
  void WriteRecord();
  void WriteOutputs();
  int ExitStatus() const;

 private:
  // Both roots, for a refusal.
  std::string Both() const {
    return Quoted(roots[0]) + std::string(Say(ja, " と ", " and ")) + Quoted(roots[1]);
  }
  // The report file is made before anything runs: a run whose report cannot
  // be written is not started. Inside a root it would be walked itself, and
  // perhaps deleted; so would the record. `what` names the file ("レポート"
  // or "記録", and in English); the refusal's status, or nothing.
  std::optional<int> PlaceOutsideRoots(const std::string& given, std::string& path,
                                       std::string_view what_ja, std::string_view what_en);
  std::optional<int> PrepareRecord();
  std::optional<int> PrepareReportFile();
  std::optional<int> CheckNotSeenTwice();
  // The output: the report at the end, or the JSON lines as they come. A
  // write that fails is not tried again.
  void WriteOut(std::string_view bytes) {
    if (!written) return;
    written = out_file ? out_file->Write(bytes) : env.Write(Stream::Out, bytes);
  }
  // What a second Ctrl+C says as it ends the program at once.
  void SetHardInterruptMessage();

  const Options& o;
  CliEnv& env;
  Console& console;
  platform::FileSystem& fs;
  const char sep;
  const bool ja;

  // The roots as folder selection gives them: absolute, ending with the separator.
  std::string roots[2];
  // Each root as the file system sees it: nesting and sameness are decided
  // by identity, whatever way the paths were spelled ("..", links, bind mounts).
  std::optional<platform::FolderIdentity> ids[2];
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
  bool written = true;
  std::function<void(std::string)> json_line;
  std::optional<CliEvents> events;
  std::unique_ptr<run::Engine> engine;
  std::string record_text;
  bool record_failed = false;
};

std::optional<int> CompareRun::CheckRoots() {
  for (int k = 0; k < 2; ++k) {
    const std::string& given = o.roots[static_cast<std::size_t>(k)];
    if (given.empty())
      return Refuse(console, Say(ja, "フォルダ名が空です。", "an empty folder name."));
    std::string root = env.AbsolutePath(given);
    if (root.empty()) {
      return Refuse(console, std::string(Say(ja, "フォルダ名を絶対パスにできません: ",
                                             "cannot make an absolute path of: ")) +
                                 Quoted(given));
    }
    std::string bare = root;
    while (bare.size() > 1 && bare.back() == sep) bare.pop_back();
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
      if (named && named->kind != platform::EntryKind::Folder) take(*named);
    }
    if (!found) {
      return Refuse(
          console,
          std::string(Say(ja, "フォルダが見つかりません: ", "no such folder: ")) + Quoted(root));
    }
    if (kind == platform::EntryKind::Unreadable) {
      return Refuse(console,
                    std::string(Say(ja, "フォルダを読み取れません: ", "cannot read the folder: ")) +
                        Quoted(root) + " (" + error + ")");
    }
    if (kind != platform::EntryKind::Folder && kind != platform::EntryKind::FolderLink) {
      return Refuse(console, std::string(Say(ja, "フォルダではありません: ", "not a folder: ")) +
                                 Quoted(bare));
    }
    if (!fs.List(root)) {
      return Refuse(console,
                    std::string(Say(ja, "フォルダを読み取れません: ", "cannot read the folder: ")) +
                        Quoted(root));
    }
    roots[k] = std::move(root);
  }
  for (int k = 0; k < 2; ++k) {
    ids[k] = fs.ResolveFolder(roots[k]);
    if (!ids[k]) {
      return Refuse(console,
                    std::string(Say(ja, "フォルダを読み取れません: ", "cannot read the folder: ")) +
                        Quoted(roots[k]));
    }
  }
  // Two names of one folder would compare every file with itself.
  if (ids[0]->chain.front().SameFile(ids[1]->chain.front())) {
    return Refuse(
        console,
        std::string(Say(ja, "比較元と比較先に同じフォルダが指定されています: ",
                        "ORIGINAL and BACKUP are the same folder: ")) +
            Quoted(roots[0]) +
            (roots[0] == roots[1] ? "" : std::string(Say(ja, " と ", " and ")) + Quoted(roots[1])));
  }
  if (o.del && run::RootsNested(*ids[0], *ids[1])) {
    return Refuse(
        console,
        std::string(Say(ja, "比較元と比較先のフォルダが入れ子になっているため、削除はできません: ",
                        "one folder is inside the other, so nothing can be deleted: ")) +
            Both());
  }
  return std::nullopt;
}

std::optional<int> CompareRun::PrepareFilter() {
  if (auto bad = BuildFilter(
          o, fs, [&](std::string_view p) { return env.AbsolutePath(p); }, ja, filter))
    return Refuse(console, *bad);
  return std::nullopt;
}

std::optional<int> CompareRun::PlaceOutsideRoots(const std::string& given, std::string& path,
                                                 std::string_view what_ja,
                                                 std::string_view what_en) {
  path = env.AbsolutePath(given);
  if (path.empty()) {
    return Refuse(console, std::string(Say(ja, "出力先を絶対パスにできません: ",
                                           "cannot make an absolute path of the output: ")) +
                               Quoted(given));
  }
  const std::size_t cut = path.rfind(sep);
  const std::string folder = path.substr(0, cut == std::string::npos ? 0 : cut + 1);
  const auto folder_id = fs.ResolveFolder(folder);
  const std::string cannot = (ja ? std::string(what_ja) + "の出力先を作れません: "
                                 : "cannot create the " + std::string(what_en) + ": ") +
                             Quoted(path);
  if (!folder_id) {
    return Refuse(
        console, cannot + std::string(Say(ja, " (フォルダが見つかりません)", " (no such folder)")));
  }
  for (int k = 0; k < 2; ++k) {
    const platform::FileStamp& root_id = ids[k]->chain.front();
    if (std::any_of(folder_id->chain.begin(), folder_id->chain.end(),
                    [&](const platform::FileStamp& f) { return f.SameFile(root_id); })) {
      return Refuse(console, ja ? std::string(what_ja) + "の出力先 " + Quoted(path) +
                                      " が比較するフォルダ " + Quoted(roots[k]) +
                                      " の中にあります。"
                                : "the " + std::string(what_en) + " " + Quoted(path) +
                                      " would be inside " + Quoted(roots[k]) + ".");
    }
  }
  return std::nullopt;
}

std::optional<int> CompareRun::PrepareRecord() {
  if (auto refused = PlaceOutsideRoots(*o.record, record_path, "記録", "record")) {
    return *refused;
  }
  if (!env.NewSha256()) {
    return Refuse(console, Say(ja, "SHA-256 を計算できません（ライブラリがありません）。",
                               "SHA-256 is not available (no library)."));
  }
  // The record is written at the end, after the deletions: a name that
  // could not take it then (a pipe nobody reads would hold the run for
  // ever, a device or a folder) is refused now, and so is a folder that
  // takes no new file, found by making the file and dropping it unused.
  const std::string cannot =
      (ja ? std::string("記録の出力先を作れません: ") : std::string("cannot create the record: ")) +
      Quoted(record_path);
  const auto there = fs.Lookup(record_path);
  if (there && there->kind != platform::EntryKind::File) {
    return Refuse(console,
                  cannot + (ja ? " (通常のファイルではありません)" : " (not a regular file)"));
  }
  std::string error;
  if (!env.CreateOutputFile(record_path, error))
    return Refuse(console, cannot + " (" + error + ")");
  return std::nullopt;
}

std::optional<int> CompareRun::PrepareReportFile() {
  if (auto refused = PlaceOutsideRoots(*o.output, out_path, "レポート", "report")) {
    return *refused;
  }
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
  // A view of a root (a FUSE mount, say) gives its folders identities of
  // its own: the file just made in the report's folder is looked for under
  // each root, as it would show there if that folder or one above it were
  // a root, or a folder above a root, seen another way.
  const std::string pending = out_file->PendingPath();
  const std::string out_folder = out_path.substr(0, out_path.rfind(sep) + 1);
  const auto inside = [&](int k) {
    return Refuse(console, ja ? "レポートの出力先 " + Quoted(out_path) + " が比較するフォルダ " +
                                    Quoted(roots[k]) + " の中にあります。"
                              : "the report " + Quoted(out_path) + " would be inside " +
                                    Quoted(roots[k]) + ".");
  };
  if (const std::size_t name_at = pending.rfind(sep); name_at != std::string::npos) {
    const std::string name = pending.substr(name_at + 1);
    for (std::size_t a = 0; a < out_folder.size(); ++a) {
      if (out_folder[a] != sep) continue;
      const std::string below = out_folder.substr(a + 1);  // the folder below that one
      for (int k = 0; k < 2; ++k) {
        if (fs.Lookup(roots[k] + below + name)) return inside(k);
      }
    }
  }
  return std::nullopt;
}

std::optional<int> CompareRun::CheckNotSeenTwice() {
  // One folder seen through two views (a mirror mount, an overlay) has other
  // identities on each side; a file made on one side shows on the other.
  if (o.del) {
    const std::string& del_root = roots[*o.del == "original" ? 0 : 1];
    const std::string& other_root = roots[*o.del == "original" ? 1 : 0];
    const auto seen_twice = fs.SameFolderSeenTwice(del_root, other_root);
    if (seen_twice && *seen_twice) {
      return Refuse(console,
                    std::string(Say(ja,
                                    "比較元と比較先は同じフォルダを別の名前で見たものなので、削除は"
                                    "できません: ",
                                    "ORIGINAL and BACKUP are one folder seen under two names, so "
                                    "nothing can be deleted: ")) +
                        Both());
    }
  }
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
  return CheckNotSeenTwice();
}

void CompareRun::BuildEngine() {
  s.original_root = roots[0];
  s.backup_root = roots[1];
  if (o.del) s.options.delete_side = *o.del == "original" ? run::Side::Original : run::Side::Backup;
  s.options.use_recycle_bin = o.recycle;
  s.options.remove_folders = o.remove_folders;
  s.options.existence_only = o.exists_only;
  s.options.dry_run = o.dry_run;
  s.compare_contents = !o.exists_only;

  started = env.NowMs();
  progress.emplace(env, s, shown);
  console.SetProgress(&*progress);
  messages.emplace(console, s, o.quiet);
  pump.emplace(console, *progress);
  if (o.json) {
    json_line = [this](std::string line) {
      line += console.Eol();
      WriteOut(line);
    };
  }

  run::EngineTexts texts;
  texts.language = ja ? text::Language::Japanese : text::Language::English;
  events.emplace(console, *progress, shown, s, roots, json_line, &*messages);
  engine = std::make_unique<run::Engine>(s, run::Ports{fs, *pump, env.Clock(), *events}, texts);
  engine->SetFilter(filter.filter);
  engine->SetFollowLinks(o.follow_links);
  engine->SetJobs(o.jobs);  // 0: chosen at RUN from the storage of the two folders
  if (o.record) {
    engine->SetRecording([this] { return env.NewSha256(); });
    events->record = &record_text;
  }
  pump->engine = engine.get();
}

void CompareRun::SetHardInterruptMessage() {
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

void CompareRun::Run() {
  // A second Ctrl+C ends the program at once; it says what it leaves.
  SetHardInterruptMessage();
  env.InstallInterruptHandler();
  engine->Run();
  progress->Clear();
  filter.filter = engine->Filter();  // with what each rule decided
}

void CompareRun::WriteRecord() {
  // The record is written once, whole, when the run has ended: what a
  // stopped run verified is worth keeping, but it must say it is partial.
  if (o.record) {
    std::string error;
    record_failed = !env.ReplaceFile(record_path, record_text, error);
    if (record_failed) {
      console.Err(std::string(kProgram) +
                  (ja ? ": 記録を書き込めませんでした: " : ": the record could not be written: ") +
                  Quoted(record_path) + " (" + error + ")\n");
    } else if (pump->stopping) {
      console.Err(std::string(kProgram) +
                  (ja ? ": 中止したため、記録 " + Quoted(record_path) +
                            " は中止までに同一と確かめたファイルだけの、一部の記録です。\n"
                      : ": stopped, so the record " + Quoted(record_path) +
                            " is partial: it lists only the files found identical before the "
                            "stop.\n"));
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
    WriteOut(console.CrLf() ? s.report_text : ToLf(s.report_text));
  }
  // Only a whole report takes the file's place; after a failed write the
  // file keeps what it held.
  if (out_file && written) written = out_file->Close();
  out_file.reset();

  // The summaries' line on where the report went tells what really happened.
  messages->TellSummaries(
      !written ? std::string("結果を書き込めませんでした。")
      : to_file ? "結果をファイル " + run::report::VisiblePath(out_path) + " に書き込みました。"
                : std::string("結果を標準出力に書き込みました。"),
      !written  ? std::string("The results could not be written.")
      : to_file ? "The results were written to " +
                      Printable(run::report::VisiblePath(out_path), false) + "."
                : std::string("The results were written to standard output."));
  // Told only after a whole walk: a stopped one has not met every path.
  if (const std::string w = UnusedRulesWarning(filter, ja); !pump->stopping && !w.empty())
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
  return run.ExitStatus();
}

}  // namespace

int RunCli(const std::vector<std::string>& args, CliEnv& env) {
  const bool ja = MessagesInJapanese(args, env);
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
