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
#include "cli/json.h"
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

int Refuse(Console& console, std::string_view message) {
  std::string out(kProgram);
  out += ": ";
  out += message;
  out += Say(console.Japanese(), "\n使い方は tandrel-cli --help をご覧ください。\n",
             "\nSee tandrel-cli --help.\n");
  console.Err(out);
  return kExitTrouble;
}

std::string JsonArray(const std::vector<std::string>& items) {
  std::string a = "[";
  for (const auto& item : items) {
    if (a.size() > 1) a += ',';
    json::AppendString(a, item);
  }
  return a + "]";
}

}  // namespace

int RunCli(const std::vector<std::string>& args, CliEnv& env) {
  const bool ja = JapaneseLocale(env.GetEnv("LC_ALL"), env.GetEnv("LC_MESSAGES"),
                                 env.GetEnv("LANG"), env.UiLanguageJapanese());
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

  // The roots as folder selection gives them: absolute, ending with the separator.
  std::string roots[2];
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
    auto info = fs.Lookup(root);
    // A file's name with a separator after it names nothing on most
    // systems: look at the name itself to say what it is.
    if (!info && bare != root) {
      info = fs.Lookup(bare);
      if (info && info->kind == platform::EntryKind::Folder) info.reset();
    }
    if (!info) {
      return Refuse(
          console,
          std::string(Say(ja, "フォルダが見つかりません: ", "no such folder: ")) + Quoted(root));
    }
    if (info->kind != platform::EntryKind::Folder &&
        info->kind != platform::EntryKind::FolderLink) {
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
  // Each root as the file system sees it: nesting and sameness are decided
  // by identity, whatever way the paths were spelled ("..", links, bind mounts).
  std::optional<platform::FolderIdentity> ids[2];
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
  const auto both = [&]() {
    return Quoted(roots[0]) + std::string(Say(ja, " と ", " and ")) + Quoted(roots[1]);
  };
  if (o.del && run::RootsNested(*ids[0], *ids[1])) {
    return Refuse(
        console,
        std::string(Say(ja, "比較元と比較先のフォルダが入れ子になっているため、削除はできません: ",
                        "one folder is inside the other, so nothing can be deleted: ")) +
            both());
  }

  // The report file is made before anything runs: a run whose report cannot
  // be written is not started. Inside a root it would be walked itself, and
  // perhaps deleted.
  const bool to_file = o.output && *o.output != "-";
  std::unique_ptr<OutputFile> out_file;
  std::string out_path;
  if (to_file) {
    out_path = env.AbsolutePath(*o.output);
    if (out_path.empty()) {
      return Refuse(console, std::string(Say(ja, "出力先を絶対パスにできません: ",
                                             "cannot make an absolute path of the output: ")) +
                                 Quoted(*o.output));
    }
    const std::size_t cut = out_path.rfind(sep);
    const std::string out_folder = out_path.substr(0, cut == std::string::npos ? 0 : cut + 1);
    const auto folder_id = fs.ResolveFolder(out_folder);
    const std::string cannot =
        std::string(Say(ja, "レポートの出力先を作れません: ", "cannot create the report: ")) +
        Quoted(out_path);
    if (!folder_id) {
      return Refuse(console, cannot + std::string(Say(ja, " (フォルダが見つかりません)",
                                                      " (no such folder)")));
    }
    for (int k = 0; k < 2; ++k) {
      const platform::FileStamp& root_id = ids[k]->chain.front();
      if (std::any_of(folder_id->chain.begin(), folder_id->chain.end(),
                      [&](const platform::FileStamp& f) { return f.SameFile(root_id); })) {
        return Refuse(
            console,
            ja ? "レポートの出力先 " + Quoted(out_path) + " が比較するフォルダ " +
                     Quoted(roots[k]) + " の中にあります。"
               : "the report " + Quoted(out_path) + " would be inside " + Quoted(roots[k]) + ".");
      }
    }
    std::string error;
    out_file = env.CreateOutputFile(out_path, error);
    if (!out_file) return Refuse(console, cannot + " (" + error + ")");
  }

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
                        both());
    }
  }

  run::Session s;
  s.original_root = roots[0];
  s.backup_root = roots[1];
  s.options.do_not_delete = !o.del.has_value();
  s.options.delete_original = o.del == "original";
  s.options.delete_backup = o.del == "backup";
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
  StderrBoxes boxes(console, s, o.quiet);
  InterruptPump pump(console, progress);

  // The output: the report at the end, or the JSON lines as they come. A
  // write that fails is not tried again.
  bool written = true;
  const auto write_out = [&](std::string_view bytes) {
    if (!written) return;
    written = out_file ? out_file->Write(bytes) : env.Write(Stream::Out, bytes);
  };
  std::function<void(std::string)> json_line;
  if (o.json) {
    json_line = [&](std::string line) {
      line += console.Eol();
      write_out(line);
    };
  }

  // The summary's line on where the report went is filled in once the
  // report has been written, with what really happened.
  constexpr std::string_view kWhereMarker = "\x1F";
  run::EngineTexts texts;
  texts.published = std::string(kWhereMarker);
  texts.not_published = std::string(kWhereMarker);

  run::Engine engine(s, run::Ports{fs, clipboard, boxes, pump, env.Clock(), display}, texts);
  CliEvents events(console, progress, s, roots, json_line);
  engine.SetEvents(&events);
  engine.SetExclusions(o.exclude, sep == '\\');
  engine.SetJobs(o.jobs);  // 0: chosen at RUN from the storage of the two folders
  pump.engine = &engine;
  env.InstallInterruptHandler();
  engine.RunClicked();
  progress.Clear();

  const bool trouble =
      s.read_error_count != 0 || s.skipped_count != 0 || s.delete_failed_count != 0;
  const bool differences = s.missing_count != 0 || s.different_count != 0;
  const auto status = [&]() {
    if (!written) return kExitTrouble;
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
        .Raw("exclude", JsonArray(o.exclude));
    json::Object j;
    j.Str("kind", "summary")
        .Name("original", roots[0])
        .Name("backup", roots[1])
        .Raw("options", options.Done())
        .Int("files_checked", s.first_pass_file_count)
        .Int("missing", s.missing_count)
        .Int("different", s.different_count)
        .Int("read_errors", s.read_error_count)
        .Int("unchecked", s.skipped_count)
        .Int("deleted", s.deleted_count)
        .Int("delete_failed", s.delete_failed_count)
        .Int("would_delete", s.would_delete_count)
        .Int("folders_removed", s.removed_folder_count)
        .Bool("stopped", pump.stopping)
        .Number("elapsed_seconds", static_cast<double>(env.NowMs() - started) / 1000.0)
        .Int("exit_status", status());
    json_line(j.Done());
  } else {
    write_out(console.CrLf() ? s.report_text : ToLf(s.report_text));
  }
  if (out_file && !out_file->Close()) written = false;

  boxes.Flush(kWhereMarker,
              !written ? std::string("結果を書き込めませんでした。")
              : to_file
                  ? "結果をファイル " + run::report::VisiblePath(out_path) + " に書き込みました。"
                  : std::string("結果を標準出力に書き込みました。"),
              !written  ? std::string("The results could not be written.")
              : to_file ? "The results were written to " +
                              Printable(run::report::VisiblePath(out_path), false) + "."
                        : std::string("The results were written to standard output."));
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
