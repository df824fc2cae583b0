// --verify FILE ROOT: the one folder checked against a record of SHA-256
// digests (ours, or one the standard checksum tools wrote), with the output
// forms, the progress, Ctrl+C, the exclusions and the exit status of a
// compare run.
#include "run/verify.h"

#include <algorithm>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/display.h"
#include "cli/events.h"
#include "cli/filters.h"
#include "cli/json.h"
#include "cli/progress.h"
#include "cli/record.h"
#include "run/report.h"

namespace tandrel::cli {

namespace {

std::string Quoted(std::string_view path) { return Printable(path, false); }

int Refuse(Console& console, const std::string& message) {
  console.Err(std::string(kProgram) + ": " + message +
              (console.Japanese() ? "\n使い方は tandrel-cli --help をご覧ください。\n"
                                  : "\nSee tandrel-cli --help.\n"));
  return kExitTrouble;
}

// An interrupt becomes STOP at the check's yield points.
class VerifyPump : public platform::EventPump {
 public:
  VerifyPump(Console& console, ProgressLine& progress) : console_(console), progress_(progress) {}
  void ProcessPendingEvents() override {
    if (!stopping && console_.Env().InterruptRequested()) {
      stopping = true;
      console_.Err(console_.Japanese()
                       ? "中止します。（もう一度 Ctrl+C を押すと、結果を書き出さずに直ちに"
                         "終了します。）\n"
                       : "Stopping after the file being checked. (Press Ctrl+C again to quit at "
                         "once, without the results.)\n");
    }
    if (stopping && check != nullptr) check->Stop();
    progress_.Tick();
  }
  run::RecordCheck* check = nullptr;
  bool stopping = false;

 private:
  Console& console_;
  ProgressLine& progress_;
};

// The whole record, read through the file system port.
bool ReadWhole(platform::FileSystem& fs, const std::string& path, std::string& out) {
  try {
    auto f = fs.Open(path);
    out.clear();
    char buf[65536];
    for (std::size_t n; (n = f->Read(buf, sizeof buf)) != 0;) out.append(buf, n);
    return true;
  } catch (const platform::FileError&) {
    return false;
  }
}

}  // namespace

int RunVerify(const Options& o, CliEnv& env, Console& console) {
  const bool ja = console.Japanese();
  platform::FileSystem& fs = env.Fs();
  const char sep = fs.Separator();

  // The folder, as for a compare run: absolute, ending with the separator.
  const std::string& given = o.roots.front();
  std::string root = given.empty() ? std::string() : env.AbsolutePath(given);
  if (root.empty()) {
    return Refuse(
        console, (ja ? "フォルダ名を絶対パスにできません: " : "cannot make an absolute path of: ") +
                     Quoted(given));
  }
  if (root.back() != sep) root += sep;
  const auto info = fs.Lookup(root);
  if (!info || (info->kind != platform::EntryKind::Folder &&
                info->kind != platform::EntryKind::FolderLink)) {
    return Refuse(console, (ja ? "フォルダが見つかりません: " : "no such folder: ") + Quoted(root));
  }
  const auto root_id = fs.ResolveFolder(root);
  if (!root_id || !fs.List(root)) {
    return Refuse(console,
                  (ja ? "フォルダを読み取れません: " : "cannot read the folder: ") + Quoted(root));
  }

  // The record is read and checked whole before anything else is read.
  const std::string record_path = env.AbsolutePath(*o.verify);
  std::string record_text;
  if (record_path.empty() || !ReadWhole(fs, record_path, record_text)) {
    return Refuse(console,
                  (ja ? "記録を読み取れません: " : "cannot read the record: ") + Quoted(*o.verify));
  }
  std::vector<RecordedFile> recorded;
  if (const auto bad = ParseRecord(record_text, recorded)) {
    console.Err(std::string(kProgram) + ": " + Quoted(record_path) + ":" +
                std::to_string(bad->line) + ": " + (ja ? bad->what_ja : bad->what_en) +
                (ja ? "。何も照合していません。\n" : "; nothing was checked.\n"));
    return kExitTrouble;
  }
  std::vector<run::ExpectedFile> expected;
  expected.reserve(recorded.size());
  for (auto& r : recorded) expected.push_back({std::move(r.path), r.digest});
  // A record of millions of files: its text is not kept while they are read.
  std::string().swap(record_text);
  std::vector<RecordedFile>().swap(recorded);
  if (!env.NewSha256()) {
    return Refuse(console, ja ? "SHA-256 を計算できません（ライブラリがありません）。"
                              : "SHA-256 is not available (no library).");
  }

  // The report's file: outside the folder, like a compare run's.
  const bool to_file = o.output && *o.output != "-";
  std::unique_ptr<OutputFile> out_file;
  std::string out_path;
  if (to_file) {
    out_path = env.AbsolutePath(*o.output);
    const std::size_t cut = out_path.rfind(sep);
    const auto folder_id =
        out_path.empty()
            ? std::nullopt
            : fs.ResolveFolder(out_path.substr(0, cut == std::string::npos ? 0 : cut + 1));
    const std::string cannot =
        (ja ? "レポートの出力先を作れません: " : "cannot create the report: ") + Quoted(out_path);
    if (!folder_id)
      return Refuse(console, cannot + (ja ? " (フォルダが見つかりません)" : " (no such folder)"));
    const platform::FileStamp& top = root_id->chain.front();
    if (std::any_of(folder_id->chain.begin(), folder_id->chain.end(),
                    [&](const platform::FileStamp& f) { return f.SameFile(top); })) {
      return Refuse(console, ja ? "レポートの出力先 " + Quoted(out_path) + " が照合するフォルダ " +
                                      Quoted(root) + " の中にあります。"
                                : "the report " + Quoted(out_path) + " would be inside " +
                                      Quoted(root) + ".");
    }
    std::string error;
    out_file = env.CreateOutputFile(out_path, error);
    if (!out_file) return Refuse(console, cannot + " (" + error + ")");
  }

  CliFilter filter;
  if (auto bad = BuildFilter(
          o, fs, [&](std::string_view p) { return env.AbsolutePath(p); }, ja, filter))
    return Refuse(console, *bad);

  run::Session s;
  s.original_root = root;
  s.backup_root = root;
  const std::string roots[2] = {root, root};
  const std::int64_t started = env.NowMs();
  ProgressState shown;
  ProgressLine progress(env, s, shown);
  console.SetProgress(&progress);
  VerifyPump pump(console, progress);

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

  CliEvents events(console, progress, shown, s, roots, json_line, nullptr);
  events.only_side = "folder";
  run::RecordCheck check(s, run::Ports{fs, pump, env.Clock(), events},
                         [&env] { return env.NewSha256(); });
  check.SetLanguage(ja ? text::Language::Japanese : text::Language::English);
  check.SetFilter(filter.filter);
  check.SetJobs(o.jobs);  // 0: chosen by the storage under the folder
  check.SetFollowLinks(o.follow_links);
  pump.check = &check;
  env.InstallInterruptHandler();
  check.Run(expected, record_path);
  progress.Clear();
  filter.filter = check.Filter();  // with what each rule decided
  // Told only after a whole walk: a stopped one has not met every path.
  if (const std::string w = UnusedRulesWarning(filter, ja); !pump.stopping && !w.empty())
    console.Err(w);

  const auto status = [&]() {
    if (!written) return kExitTrouble;
    if (pump.stopping) return kExitInterrupted;
    if (s.counters.read_errors != 0 || s.counters.unchecked != 0) return kExitTrouble;
    return s.counters.missing != 0 || s.counters.different != 0 || check.unrecorded_count() != 0
               ? kExitDifferences
               : kExitClean;
  };
  if (o.json) {
    json::Object options;
    options.Raw("exclude", ExcludePatternsJson(filter))
        .Raw("filters", FilterRulesJson(filter))
        .Bool("ignore_case", o.ignore_case);
    json::Object j;
    j.Str("kind", "summary")
        .Name("folder", root)
        .Name("record", record_path)
        .Raw("options", options.Done())
        .Int("files_checked", s.first_pass_file_count)
        .Int("recorded", static_cast<std::int64_t>(expected.size()))
        .Int("missing", s.counters.missing)
        .Int("different", s.counters.different)
        .Int("unrecorded", check.unrecorded_count())
        .Int("read_errors", s.counters.read_errors)
        .Int("unchecked", s.counters.unchecked)
        .Bool("stopped", pump.stopping)
        .Number("elapsed_seconds", static_cast<double>(env.NowMs() - started) / 1000.0)
        .Int("exit_status", status());
    json_line(j.Done());
  } else {
    write_out(console.CrLf() ? s.report_text : ToLf(s.report_text));
  }
  if (out_file && !out_file->Close()) written = false;

  if (!o.quiet) {
    const auto n = [](std::int64_t v) { return std::to_string(v); };
    std::string m;
    const std::string where =
        !written ? (ja ? "結果を書き込めませんでした。" : "The results could not be written.")
        : to_file
            ? (ja ? "結果をファイル " + run::report::VisiblePath(out_path) + " に書き込みました。"
                  : "The results were written to " +
                        Printable(run::report::VisiblePath(out_path), false) + ".")
            : (ja ? "結果を標準出力に書き込みました。"
                  : "The results were written to standard output.");
    if (pump.stopping) {
      m = ja ? "照合が中止されました。\n"
             : "Stopped by the user; the report is marked as stopped.\n";
    } else if (ja) {
      m = "記録との照合を終了しました。\n";
      m += "記録にあるファイル " + n(static_cast<std::int64_t>(expected.size())) + "個のうち、\n";
      m += "存在しなかったものが " + n(s.counters.missing) + "個、\n";
      m += "内容が記録と異なっていたものが " + n(s.counters.different) + "個、\n";
      m += "読み取れなかったものが " + n(s.counters.read_errors) + "個でした。\n";
      m += "記録にないファイルが " + n(check.unrecorded_count()) + "個、\n";
      m += "確認できなかったものが " + n(s.counters.unchecked) + "個ありました。\n";
    } else {
      m = "Checked against the record.\n";
      m += "Files in the record: " + n(static_cast<std::int64_t>(expected.size())) + "\n";
      m += "Missing: " + n(s.counters.missing) + "\n";
      m += "Contents other than recorded: " + n(s.counters.different) + "\n";
      m += "Read errors: " + n(s.counters.read_errors) + "\n";
      m += "Files the record does not list: " + n(check.unrecorded_count()) + "\n";
      m += "Not checked: " + n(s.counters.unchecked) + "\n";
    }
    console.Err(m + where + "\n");
  }
  if (!written) {
    console.Err(std::string(kProgram) + (ja ? ": レポートを書き込めませんでした\n"
                                            : ": the report could not be written\n"));
  }
  return status();
}

}  // namespace tandrel::cli
