// --verify FILE ROOT: the one folder checked against a record of SHA-256
// digests (ours, or one the standard checksum tools wrote), with the output
// forms, the progress, Ctrl+C, the exclusions and the exit status of a
// compare run.
#include "run/verify.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <tuple>

#include "cli/args.h"
#include "cli/cli.h"
#include "cli/display.h"
#include "cli/events.h"
#include "cli/filters.h"
#include "cli/json.h"
#include "cli/places.h"
#include "cli/progress.h"
#include "cli/record.h"

namespace tandrel::cli {

namespace {

std::string Quoted(std::string_view path) { return Printable(path, false); }

// An interrupt becomes STOP at the check's yield points.
class VerifyPump : public platform::EventPump {
 public:
  VerifyPump(Console& console, ProgressLine& progress) : console_(console), progress_(progress) {}
  void ProcessPendingEvents() override {
    if (!stopping && console_.Env().InterruptRequested()) {
      stopping = true;
      console_.Err(TextsOf(console_.Japanese()).cli_verify_stopping);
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
    // Read into its place, in as few reads as the length allows: a record
    // of millions of lines runs to hundreds of MiB.
    const std::uint64_t length = f->Length();
    out.assign(static_cast<std::size_t>(std::min<std::uint64_t>(length, SIZE_MAX / 2)) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      if (got == out.size()) out.resize(out.size() * 2);
      const std::size_t n = f->Read(out.data() + got, out.size() - got);
      if (n == 0) break;
      got += n;
    }
    out.resize(got);
    return true;
  } catch (const platform::FileError&) {
    return false;
  }
}

}  // namespace

int RunVerify(const Options& o, CliEnv& env, Console& console) {
  const bool ja = console.Japanese();
  const text::Catalogue& t = TextsOf(ja);
  platform::FileSystem& fs = env.Fs();

  // The folder, as for a compare run.
  std::string root;
  std::optional<platform::FolderIdentity> root_id;
  if (auto bad = TakeRoot(env, t, o.roots.front(), root)) return Refuse(console, *bad);
  if (auto bad = ResolveRoot(fs, t, root, root_id)) return Refuse(console, *bad);

  // The record is read and checked whole before anything else is read.
  const std::string record_path = env.AbsolutePath(*o.verify);
  std::string record_text;
  if (record_path.empty() || !ReadWhole(fs, record_path, record_text)) {
    return Refuse(console, std::string(t.cli_record_unreadable) + Quoted(*o.verify));
  }
  std::vector<RecordedFile> recorded;
  if (const auto bad = ParseRecord(record_text, recorded)) {
    console.Err(std::string(kProgram) + ": " + Quoted(record_path) + ":" +
                std::to_string(bad->line) + ": " + std::string(t.*bad->what) +
                std::string(t.cli_record_nothing_checked));
    return kExitTrouble;
  }
  std::vector<run::ExpectedFile> expected;
  expected.reserve(recorded.size());
  for (auto& r : recorded) expected.push_back({std::move(r.path), r.digest});
  // A record of millions of files: its text is not kept while they are read.
  std::string().swap(record_text);
  std::vector<RecordedFile>().swap(recorded);
  if (!env.NewSha256()) return Refuse(console, t.cli_no_sha256);

  // The report's file: outside the folder, like a compare run's.
  const bool to_file = o.output && *o.output != "-";
  std::unique_ptr<OutputFile> out_file;
  std::string out_path;
  if (to_file) {
    const Roots outside{{root}, {&*root_id}, true};
    if (auto bad = PlaceOutput(env, t, outside, false, *o.output, out_path))
      return Refuse(console, *bad);
    std::string error;
    out_file = env.CreateOutputFile(out_path, error);
    if (!out_file) {
      return Refuse(
          console, std::string(t.cli_report_cannot_create) + Quoted(out_path) + " (" + error + ")");
    }
    if (auto bad = RefuseShownUnderRoots(fs, t, outside, false, out_path, out_file->PendingPath()))
      return Refuse(console, *bad);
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
  ProgressLine progress(env, s, shown, t);
  console.SetProgress(&progress);
  VerifyPump pump(console, progress);

  bool written = true;
  const auto write_out = OutputWriter(env, out_file, written);
  const auto json_line = JsonLineWriter(o.json, console, write_out);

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
    std::string m;
    if (pump.stopping) {
      m = t.cli_verify_stopped;
    } else {
      m = t.cli_verify_finished;
      const std::int64_t counts[] = {static_cast<std::int64_t>(expected.size()),
                                     s.counters.missing,
                                     s.counters.different,
                                     s.counters.read_errors,
                                     check.unrecorded_count(),
                                     s.counters.unchecked};
      static_assert(std::size(counts) == std::tuple_size_v<decltype(t.cli_verify_leads)>);
      for (std::size_t i = 0; i < std::size(counts); ++i) {
        m += t.cli_verify_leads[i];
        m += std::to_string(counts[i]);
        m += t.cli_verify_tails[i];
      }
    }
    console.Err(m + ResultsWhere(ja, written, to_file, out_path) + "\n");
  }
  if (!written) console.Err(std::string(kProgram) + std::string(t.cli_report_not_written) + "\n");
  return status();
}

}  // namespace tandrel::cli
