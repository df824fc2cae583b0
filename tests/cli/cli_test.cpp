// The command line's logic over the in-memory file system and a fake console.
#include "cli/cli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/display.h"
#include "run/report.h"
#include "support/fakes.h"
#include "support/locked_view.h"
#include "support/memory_fs.h"
#include "support/rig.h"
#include "text/catalogue.h"

namespace tandrel::cli {
namespace {

using testing::MemoryFs;

// Stands in for the operating system under RunCli and keeps what the command line writes in
// memory. A test sets the switches first, calls Run, then reads out, err, files and the counters.
// Nothing is reset between two calls of Run, so a test that compares whole outputs takes a new
// FakeEnv for each run.
class FakeEnv : public CliEnv {
 public:
  class FakeFile : public OutputFile {
   public:
    // Holds a reference to the environment, which must outlive the file because Close writes into
    // its map.
    FakeFile(FakeEnv& env, std::string path) : env_(env), path_(std::move(path)) {}
    // As the real one: the bytes take the file's place at Close.
    bool Write(std::string_view bytes) override {
      // Refuses before touching pending_, so a failed write adds no bytes.
      if (env_.file_write_fails) return false;
      pending_ += bytes;
      return true;
    }
    // Replaces the whole entry and reports success even after a failed Write. A caller that closed
    // after a failure would therefore leave an empty or shortened report in files, which
    // ReportThatCannotBeWrittenIsAFailure would notice.
    bool Close() override {
      env_.files[path_] = pending_;
      return true;
    }

   private:
    FakeEnv& env_;
    std::string path_;
    std::string pending_;
  };

  platform::FileSystem& Fs() override { return fs; }
  platform::Clock& Clock() override { return clock; }
  // Joins against the fake current folder by text alone, so "org" becomes /work/org without asking
  // the file system.
  std::string AbsolutePath(std::string_view path) override { return AbsolutePosixPath(cwd, path); }
  // Standard output is never a terminal here. The switch affects standard error, where the
  // progress line goes.
  bool IsTerminal(Stream s) override { return s == Stream::Err && terminal; }
  int TerminalColumns() override { return columns; }
  // A failure can be set for standard output but not for standard error, so a test can still read
  // the message that tells of the failed write.
  bool Write(Stream s, std::string_view text) override {
    if (s == Stream::Out && out_fails) return false;
    (s == Stream::Out ? out : err) += text;
    return true;
  }
  // With create_fails set, the error text is filled in and no file comes back. Otherwise nothing
  // appears in files until the returned object is closed.
  std::unique_ptr<OutputFile> CreateOutputFile(const std::string& path,
                                               std::string& error) override {
    if (create_fails) {
      error = "refused";
      return nullptr;
    }
    return std::make_unique<FakeFile>(*this, path);
  }
  void InstallInterruptHandler() override { handler_installed = true; }
  // Counts each ask, and stays true once it has turned true. With interrupt_after = 3 the first
  // three asks answer false and the fourth answers true; the default of -1 never interrupts.
  bool InterruptRequested() override {
    ++interrupt_asks;
    return interrupt_after >= 0 && interrupt_asks > interrupt_after;
  }
  // Time moves on by ms_per_call with each question and not by the real clock, so anything that
  // depends on elapsed time is repeatable. The step is added first: with the defaults the first
  // answer is 1.
  std::int64_t NowMs() override { return now += ms_per_call; }
  // A variable set to an empty string comes back as an empty string, not as nullopt. The locale
  // test needs that difference for its row with an empty LC_ALL.
  std::optional<std::string> GetEnv(const char* name) override {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  bool UiLanguageJapanese() override { return ui_japanese; }

  // The arguments start with the first real one; there is no program name in front.
  int Run(std::vector<std::string> args) { return RunCli(args, *this); }

  MemoryFs fs{'/'};
  testing::FixedClock clock;
  std::string cwd = "/work";
  // Off by default, so no progress line gets into err and tests can compare it as a whole.
  bool terminal = false;
  int columns = 60;
  std::string out, err;
  std::map<std::string, std::string> files;
  bool out_fails = false;
  bool create_fails = false;
  bool file_write_fails = false;
  bool handler_installed = false;
  int interrupt_after = -1;  // InterruptRequested turns true after this many asks
  int interrupt_asks = 0;
  std::int64_t now = 0;
  std::int64_t ms_per_call = 1;
  // Japanese unless a test says otherwise: the report's own language.
  std::map<std::string, std::string> vars = {{"LANG", "ja_JP.UTF-8"}};
  bool ui_japanese = false;
};

// Takes the name by value and appends to that copy: Numbered("f", 12) gives "f12".
std::string Numbered(std::string name, int i) {
  name += std::to_string(i);
  return name;
}

// The search goes on one byte after each hit, so overlapping hits count: "aa" is found twice in
// "aaa". Comparing the count of "\n" with that of "\r\n" shows whether each line feed has its
// carriage return.
int Count(std::string_view text, std::string_view what) {
  int n = 0;
  for (auto p = text.find(what); p != std::string_view::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The Japanese summary written out in full and not taken from the catalogue, so a changed word,
// space or blank line fails the tests that compare with it. The line about deletions is part of it
// even for a run without --delete, with the count 0. The caller passes the last sentence without
// its line feed.
std::string Summary(int not_exist, int not_same, int mov_del, std::string_view where) {
  return "処理を終了しました。\n該当するものが存在しなかったファイルが  " +
         std::to_string(not_exist) + "個、\n内容が異なっていたファイルが  " +
         std::to_string(not_same) + "個という結果でした。\n\n " + std::to_string(mov_del) +
         "個を削除あるいは「ごみ箱」へ移動し、\n" + std::string(where) + "\n";
}

class CliTest : public ::testing::Test {
 protected:
  // Prepares env alone. A FakeEnv that a test makes for itself starts with neither these folders
  // nor the recorder, and a test that sets on_operation again stops the recording into ops.
  void SetUp() override {
    env.fs.AddFolder("/org");
    env.fs.AddFolder("/back");
    env.fs.AddFolder("/work");
    env.fs.on_operation = [this](std::string_view op, std::string_view) { ops.emplace_back(op); };
  }
  // Puts one file with the same bytes on both sides, a pair that yields no finding unless a fault
  // is set on it afterwards. The path is relative, without a leading slash.
  void Same(const std::string& rel, const std::string& data) {
    env.fs.AddFile("/org/" + rel, data);
    env.fs.AddFile("/back/" + rel, data);
  }

  FakeEnv env;
  std::vector<std::string> ops;
};

// A refusal must leave no trace: trouble as the exit status, the reason and a pointer to --help on
// standard error, and no report, output file or interrupt handler. RefusalsInEnglish compares
// whole messages, while this test looks for a telling part.
TEST_F(CliTest, RefusedArgumentsRunNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of what standard error must say
  };
  // Some rows are refused for a reason that is easy to misread. In "--output /org /back" the
  // option takes /org as its value, so one folder is left and the complaint is about needing two.
  // A plain "report.txt" resolves to /work/report.txt, which lies inside the compared folder
  // /work.
  const Case cases[] = {
      {{}, "2つのフォルダ"},
      {{"/org"}, "2つのフォルダ"},
      {{"/org", "/back", "/work"}, "2つのフォルダ"},
      {{"--delete", "sideways", "/org", "/back"}, "original か backup"},
      {{"/org", "/back", "--delete"}, "original か backup"},
      {{"--delete=backup", "--delete", "original", "/org", "/back"}, "2回以上"},
      {{"--exists-only", "--delete", "backup", "/org", "/back"}, "--exists-only"},
      {{"-L", "--delete", "backup", "/org", "/back"},
       "--follow-links（リンクをたどる）と --delete"},
      {{"--delete=original", "--follow-links", "/org", "/back"}, "--follow-links"},
      {{"-L", "--follow-links", "/org", "/back"}, "2回以上"},
      {{"/unreadable", "/back"}, "フォルダを読み取れません: /unreadable/ (Permission denied)"},
      {{"--remove-folders", "/org", "/back"}, "--remove-folders は --delete と"},
      {{"--remove-folders", "--recycle", "/org", "/back"}, "--remove-folders は --delete と"},
      {{"--recycle", "/org", "/back"}, "--recycle は --delete と"},
      {{"--dry-run", "/org", "/back"}, "--dry-run は --delete と"},
      {{"--format=xml", "/org", "/back"}, "report か json"},
      {{"--lang", "de", "/org", "/back"}, "ja か en"},
      {{"/org", "/back", "--lang"}, "ja か en"},
      {{"--exclude", "", "/org", "/back"}, "--exclude にはパターン"},
      {{"--include", "", "/org", "/back"}, "--include にはパターン"},
      {{"/org", "/back", "--exclude-from"}, "--exclude-from にはファイル名"},
      {{"--ignore-case", "--ignore-case", "/org", "/back"}, "2回以上"},
      {{"--recycle=yes", "/org", "/back"}, "値は指定できません"},
      {{"--fast", "/org", "/back"}, "不明なオプションです: --fast"},
      {{"-x", "/org", "/back"}, "不明なオプションです: -x"},
      {{"--output", "/org", "/back"}, "2つのフォルダ"},
      {{"", "/back"}, "フォルダ名が空です"},
      {{"/org", "/missing"}, "フォルダが見つかりません: /missing/"},
      {{"/org/file.txt", "/back"}, "フォルダではありません: /org/file.txt\n"},
      {{"/org", "/org/"}, "同じフォルダ"},
      {{"/work/org/", "org"}, "同じフォルダ"},  // relative to the current folder /work
      {{"/org", "/./org//"}, "同じフォルダ"},
      {{"/org", "/alias"}, "同じフォルダ"},  // one folder under two names
      {{"--output", "/back/report.txt", "/org", "/back"}, "の中にあります"},
      {{"--output", "report.txt", "/work", "/back"}, "の中にあります"},
      {{"--delete", "backup", "/work", "/work/org"}, "入れ子"},
      {{"--delete", "original", "/work/org", "/work"}, "入れ子"},
  };
  for (const Case& c : cases) {
    // A fresh environment for each row keeps messages and recorded operations of one refusal out
    // of the next.
    FakeEnv e;
    e.fs.AddFolder("/org");
    e.fs.AddFolder("/back");
    // Gives the nested rows a folder inside /work, and the relative row something for "org" to
    // name, as /work is the current folder.
    e.fs.AddFolder("/work/org");
    e.fs.AddFile("/org/file.txt", "x");
    // The two paths differ as text, so that they are one folder can be learned from the file
    // system and not from comparing strings.
    e.fs.AddAlias("/org", "/alias");
    e.fs.AddFolder("/unreadable");
    e.fs.FaultsAt("/unreadable").lookup_error = "Permission denied";
    // The operation names arrive as string views, so they are copied into strings to be read after
    // the run.
    std::vector<std::string> seen;
    e.fs.on_operation = [&](std::string_view op, std::string_view) { seen.emplace_back(op); };
    std::string joined;
    // The brackets make an empty argument visible in a failure message: an empty name followed by
    // /back prints as [][/back].
    for (const auto& a : c.args) joined += "[" + a + "]";

    EXPECT_EQ(e.Run(c.args), kExitTrouble) << joined;
    EXPECT_NE(e.err.find(c.message), std::string::npos) << joined << "\n" << e.err;
    EXPECT_NE(e.err.find("--help"), std::string::npos) << joined;
    EXPECT_EQ(e.out, "") << joined;
    EXPECT_TRUE(e.files.empty()) << joined;
    // The handler belongs to a run that really starts; CleanRunWritesTheEnginesReportAndExitsZero
    // checks that it is installed there.
    EXPECT_FALSE(e.handler_installed) << joined;
    for (const auto& op : seen) {
      // Looking at the roots (and opening their listing) is all a refusal may do.
      EXPECT_TRUE(op == "lookup" || op == "identity" || op == "list" || op == "resolve")
          << joined << " did " << op;
    }
  }
}

// Help wins over the check for two folders: with one folder given the run still ends clean. The
// expected words are partly Japanese because the fake's LANG is ja_JP.UTF-8.
TEST_F(CliTest, HelpDocumentsEveryOption) {
  EXPECT_EQ(env.Run({"/org", "--help"}), kExitClean);
  for (const char* word : {"--delete original|backup",
                           "--recycle",
                           "--remove-folders",
                           "--exists-only",
                           "--output FILE",
                           "--dry-run",
                           "--exclude PATTERN",
                           "--include PATTERN",
                           "--exclude-from FILE",
                           "--ignore-case",
                           "--format report|json",
                           "--crlf",
                           "-q, --quiet",
                           "-L, --follow-links",
                           "-h, --help",
                           "--version",
                           "Ctrl+C",
                           "CR LF",
                           "終了コード",
                           "  0",
                           "  1",
                           "  2",
                           "  130"}) {
    EXPECT_NE(env.out.find(word), std::string::npos) << word;
  }
  for (const char* word : {"--record RECORD", "--verify RECORD", "unrecorded"}) {
    EXPECT_NE(env.out.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(env.err, "");
  // Although /org was named, the file system is not asked about it.
  EXPECT_TRUE(ops.empty());
}

// A pair whose reading failed is one read-error line, of the side that failed
// and with the system's message: its bytes were never compared, so there is
// no content line (the report keeps both of its records).
TEST_F(CliTest, AReadFailureIsOneLineOfTheSideThatFailed) {
  Same("x.bin", "abc");
  Same("y.bin", "abc");
  // The two pairs fail on different sides, and a system message is set for x.bin alone. So the
  // test shows both that "side" follows the failing file and that the "error" field is left out
  // when there is no message.
  env.fs.FaultsAt("/back/x.bin").read_fail_at = 0;
  env.fs.FaultsAt("/back/x.bin").read_error_text = "Input/output error";
  env.fs.FaultsAt("/org/y.bin").read_fail_at = 1;
  EXPECT_EQ(env.Run({"--format=json", "/org", "/back"}), kExitTrouble);
  EXPECT_NE(env.out.find("{\"kind\":\"read-error\",\"path\":\"x.bin\",\"side\":\"backup\","
                         "\"error\":\"Input/output error\"}\n"),
            std::string::npos)
      << env.out;
  EXPECT_NE(env.out.find("{\"kind\":\"read-error\",\"path\":\"y.bin\",\"side\":\"original\"}\n"),
            std::string::npos)
      << env.out;
  EXPECT_EQ(env.out.find("\"content\""), std::string::npos) << env.out;
}

// A counterpart that cannot be looked at is not missing: the pair is not
// checked, standard error says which side and what the system said, and the
// JSON line says so too.
TEST_F(CliTest, ACounterpartThatCannotBeLookedAtIsUncheckedNotMissing) {
  Same("z.txt", "z");
  env.fs.FaultsAt("/back/z.txt").lookup_error = "Permission denied";
  EXPECT_EQ(env.Run({"/org", "/back"}), kExitTrouble);
  // The report names the file on the original side, while standard error names the counterpart
  // that could not be looked at.
  EXPECT_NE(env.out.find("\n未確認：/org/z.txt\n"), std::string::npos) << env.out;
  EXPECT_EQ(env.out.find("該当無："), std::string::npos) << env.out;
  EXPECT_NE(env.err.find("tandrel-cli: 比較先を調べられませんでした (Permission denied): "
                         "/back/z.txt\n"),
            std::string::npos)
      << env.err;
  FakeEnv j;
  j.fs.AddFolder("/org");
  j.fs.AddFolder("/back");
  j.fs.AddFile("/org/z.txt", "z");
  j.fs.AddFile("/back/z.txt", "z");
  j.fs.FaultsAt("/back/z.txt").lookup_error = "Permission denied";
  // LC_ALL goes before the LANG that the fake sets to Japanese, so the messages of this run are in
  // English.
  j.vars["LC_ALL"] = "C";
  EXPECT_EQ(j.Run({"--format=json", "/org", "/back"}), kExitTrouble);
  // Position 0 is demanded, not mere presence: the unchecked line must be the first thing on
  // standard output.
  EXPECT_EQ(j.out.find("{\"kind\":\"unchecked\",\"path\":\"z.txt\",\"side\":\"original\","
                       "\"error_side\":\"backup\",\"error\":\"Permission denied\"}\n"),
            0u)
      << j.out;
  EXPECT_NE(j.err.find("could not look at the backup (Permission denied): /back/z.txt\n"),
            std::string::npos)
      << j.err;
}

// The report on standard output is the engine's report text, byte for byte.
TEST_F(CliTest, CleanRunWritesTheEnginesReportAndExitsZero) {
  Same("a.txt", "same");
  Same("sub/b.txt", "also same");
  env.fs.AddFile("/back/extra.txt", "only in the backup: no finding one way");

  EXPECT_EQ(env.Run({"/org", "/back"}), kExitClean);
  EXPECT_TRUE(env.handler_installed);

  // Runs the engine directly on the same two pairs and takes its text as the expected report. The
  // rig has no extra.txt, so equal reports also prove that a file found in the backup alone leaves
  // no trace in a one-way check.
  testing::Rig rig;
  rig.fs.AddFolder("/org");
  rig.fs.AddFolder("/back");
  rig.fs.AddFile("/org/a.txt", "same");
  rig.fs.AddFile("/back/a.txt", "same");
  rig.fs.AddFile("/org/sub/b.txt", "also same");
  rig.fs.AddFile("/back/sub/b.txt", "also same");
  // The roots are given with their closing separator because the command line adds one to "/org"
  // and "/back" before its own run.
  rig.Roots("/org/", "/back/");
  rig.engine.Run();
  // The comparison is made on line feeds: ToLf brings the engine's text to the line ends that the
  // command line writes without --crlf.
  EXPECT_EQ(env.out, ToLf(rig.s.report_text));
  EXPECT_EQ(env.out.find('\r'), std::string::npos);
  EXPECT_NE(env.out.find("\nOriginal Folder = /org/\nBackup Folder = /back/\n"), std::string::npos);
  EXPECT_EQ(env.err, Summary(0, 0, 0, "結果を標準出力に書き込みました。"));
}

// Differences exit 1; trouble exits 2, whatever else was found.
TEST_F(CliTest, DifferencesExitOneAndTroubleTwo) {
  struct Case {
    const char* what;
    // Adds the row's own files and faults to a tree that already holds one identical pair, so each
    // status is that of a run with something in order as well.
    std::function<void(MemoryFs&)> make;
    int status;
  };
  // The "size" pair differs in length, while "abc" and "abd" have equal length and can be told
  // apart by their bytes alone. The row with both problems would give 1 for the missing m.txt; the
  // read error raises it to 2.
  const Case cases[] = {
      {"missing", [](MemoryFs& fs) { fs.AddFile("/org/m.txt", "m"); }, kExitDifferences},
      {"size",
       [](MemoryFs& fs) {
         fs.AddFile("/org/s.txt", "12");
         fs.AddFile("/back/s.txt", "123");
       },
       kExitDifferences},
      {"content",
       [](MemoryFs& fs) {
         fs.AddFile("/org/c.txt", "abc");
         fs.AddFile("/back/c.txt", "abd");
       },
       kExitDifferences},
      {"read error",
       [](MemoryFs& fs) {
         fs.AddFile("/org/r.txt", "abc");
         fs.AddFile("/back/r.txt", "abc");
         fs.FaultsAt("/back/r.txt").read_fail_at = 0;
       },
       kExitTrouble},
      {"read error and a difference",
       [](MemoryFs& fs) {
         fs.AddFile("/org/m.txt", "m");
         fs.AddFile("/org/r.txt", "abc");
         fs.AddFile("/back/r.txt", "abc");
         fs.FaultsAt("/back/r.txt").read_fail_at = 0;
       },
       kExitTrouble},
      {"unchecked",
       [](MemoryFs& fs) {
         fs.AddFile("/org/u.txt", "abc");
         fs.AddFile("/back/u.txt", "abc");
         fs.FaultsAt("/org/u.txt").open_error = platform::kErrPathAccess;
       },
       kExitTrouble},
  };
  for (const Case& c : cases) {
    FakeEnv e;
    e.fs.AddFolder("/org");
    e.fs.AddFolder("/back");
    e.fs.AddFile("/org/same.txt", "s");
    e.fs.AddFile("/back/same.txt", "s");
    c.make(e.fs);
    EXPECT_EQ(e.Run({"/org", "/back"}), c.status) << c.what;
    // The report is written with its heading in the trouble cases too, not just when the
    // comparison went through.
    EXPECT_NE(e.out.find("Tandrel Ver 107"), std::string::npos) << c.what;
  }
}

// "mine" and "./copy" are taken from the current folder /work. The exit status is 1 because
// /work/copy is empty and so has no counterpart for a.
TEST_F(CliTest, RelativeRootsAreMadeAbsoluteWithTheSeparator) {
  env.fs.AddFile("/work/mine/a", "1");
  env.fs.AddFolder("/work/copy");
  EXPECT_EQ(env.Run({"mine", "./copy"}), kExitDifferences);
  EXPECT_NE(env.out.find("Original Folder = /work/mine/\nBackup Folder = /work/copy/\n"),
            std::string::npos);
  EXPECT_NE(env.out.find("該当無：/work/copy/a\n"), std::string::npos);
}

// The function works on text alone. Empty and "." parts and a closing slash go, but ".." stays: if
// a folder is a symbolic link, dropping it together with ".." could name another place. A bare "/"
// must stay as it is and not become empty.
TEST(AbsolutePosixPathTest, JoinsAndTidiesWithoutResolving) {
  const std::pair<const char*, const char*> cases[] = {
      {"sub", "/cwd/sub"},     {"./sub/", "/cwd/sub"}, {".", "/cwd"}, {"a//b/./c", "/cwd/a/b/c"},
      {"../up", "/cwd/../up"}, {"/abs/x/", "/abs/x"},  {"/", "/"},    {"//net/x", "/net/x"},
      {"-dash", "/cwd/-dash"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(AbsolutePosixPath("/cwd", in), want) << in;
  // With the root as current folder the join must not produce a double slash.
  EXPECT_EQ(AbsolutePosixPath("/", "x"), "/x");
}

// Follows the options through to the file system: which side loses its file, and whether the
// removal asks for the recycle bin. The exit status is clean, since a deleted duplicate counts
// neither as a difference nor as trouble.
TEST_F(CliTest, DeleteSideAndRecycleReachThePort) {
  struct Case {
    std::vector<std::string> args;
    std::string removed;
    bool recycle;
  };
  const Case cases[] = {
      {{"--delete", "backup", "/org", "/back"}, "/back/dup.txt", false},
      {{"--delete=original", "/org", "/back"}, "/org/dup.txt", false},
      {{"--recycle", "--delete", "backup", "/org", "/back"}, "/back/dup.txt", true},
  };
  for (const Case& c : cases) {
    FakeEnv e;
    e.fs.AddFile("/org/dup.txt", "dup");
    e.fs.AddFile("/back/dup.txt", "dup");
    EXPECT_EQ(e.Run(c.args), kExitClean) << c.removed;
    // Stops the test here if the count is wrong, as the next lines read element 0.
    ASSERT_EQ(e.fs.removals.size(), 1u) << c.removed;
    EXPECT_EQ(e.fs.removals[0].path, c.removed);
    EXPECT_EQ(e.fs.removals[0].recycle, c.recycle);
    EXPECT_NE(e.err.find(" 1個を削除あるいは「ごみ箱」へ移動し、"), std::string::npos);
  }
}

// A duplicate that could not be deleted is no clean result.
TEST_F(CliTest, FailedDeletionExitsTwo) {
  for (const bool recycle : {false, true}) {
    FakeEnv e;
    e.fs.AddFile("/org/dup.txt", "dup");
    e.fs.AddFile("/back/dup.txt", "dup");
    // Chooses the fault that fits the kind of deletion: no recycle bin for --recycle, a failing
    // removal otherwise.
    auto& faults = e.fs.FaultsAt("/back/dup.txt");
    (recycle ? faults.no_recycle_bin : faults.remove_fails) = true;
    std::vector<std::string> args = {"--delete", "backup", "/org", "/back"};
    if (recycle) args.insert(args.begin(), "--recycle");
    EXPECT_EQ(e.Run(args), kExitTrouble) << recycle;
    // In the recycle pass this also shows that a file that cannot go to the bin is not deleted
    // outright instead.
    EXPECT_TRUE(e.fs.Exists("/back/dup.txt"));
    EXPECT_NE(e.out.find("\n削除失敗：/back/dup.txt\n"), std::string::npos) << e.out;
  }
}

// The folders changed between the command line's checks and the run's own
// (here: one folder seen twice only on the run's look): the run refuses,
// says why, deletes nothing, and the exit status does not call it clean.
TEST_F(CliTest, ARunTheEngineRefusesExitsTwo) {
  // Replaces the recorder set up by the fixture. The first "probe" sees two separate folders, and
  // on the second the file system starts to show them as one, so the command line's own check
  // passes and the engine's does not.
  Same("dup.txt", "dup");
  int probes = 0;
  env.fs.on_operation = [&](std::string_view op, std::string_view) {
    if (op == "probe" && ++probes == 2) env.fs.views_of_one_folder = true;
  };
  EXPECT_EQ(env.Run({"--lang", "en", "--delete", "backup", "/org", "/back"}), kExitTrouble);
  // Ties the test to its assumption of one probe per check. With another number the switch would
  // flip at a different moment, and the refusal would not be the engine's.
  EXPECT_EQ(probes, 2);
  EXPECT_TRUE(env.fs.Exists("/back/dup.txt"));
  EXPECT_NE(env.err.find("The two folders are one folder seen under two names, so no file will "
                         "be deleted.\nChoose Do Not Delete, or two different folders.\n"),
            std::string::npos)
      << env.err;
}

// Nobody answers the error box on a command line: each question is told on
// standard error, as the box would show it, and the file is left unchecked.
TEST_F(CliTest, TheQuestionAfterAnErrorIsToldAndTheFileLeftUnchecked) {
  Same("a", "one");
  Same("b", "two");
  Same("c", "three");
  for (const char* rel : {"/org/a", "/org/c"})
    env.fs.FaultsAt(rel).open_error = platform::kErrPathAccess;
  EXPECT_EQ(env.Run({"--lang", "en", "--jobs", "1", "/org", "/back"}), kExitTrouble);
  // Builds the expected text from the engine's own prompt, so the test checks where it is placed
  // and what surrounds it without repeating its wording.
  const auto told = [](std::string_view path) {
    return "An error occurred.\n" +
           ToLf(run::report::ErrorPrompt(text::Texts(text::Language::English),
                                         platform::kErrPathAccess, path)) +
           "\nThis file is left unchecked; going on with the next one.\n";
  };
  // One blank line between two of them, and the summary after them.
  EXPECT_EQ(env.err.rfind(told("/org/a") + "\n" + told("/org/c") + "\n" +
                              std::string(text::Texts(text::Language::English).finished_title) +
                              "\nFiles checked: 3\n",
                          0),
            0u)
      << env.err;
  // The failed file appears once in the report, although it was also told on standard error. The
  // summary above counts all three files as checked, the two that could not be opened included.
  EXPECT_EQ(Count(env.out, "/org/a"), 1) << env.out;
}

// Deleting dup.txt empties deep/er, and removing that empties deep, which makes the two folders of
// the message. The root /back stays although it is empty too, and the empty folder on the original
// side is not touched.
TEST_F(CliTest, RemoveFoldersOnTheDeleteSide) {
  Same("deep/er/dup.txt", "dup");
  env.fs.AddFolder("/org/keep-empty");
  EXPECT_EQ(env.Run({"--delete", "backup", "--remove-folders", "/org", "/back"}), kExitClean);
  EXPECT_FALSE(env.fs.Exists("/back/deep"));
  EXPECT_TRUE(env.fs.Exists("/back"));
  EXPECT_TRUE(env.fs.Exists("/org/deep/er/dup.txt"));
  EXPECT_TRUE(env.fs.Exists("/org/keep-empty"));
  EXPECT_NE(env.err.find("\n\n/back/配下の2個のフォルダを削除しました。\n"), std::string::npos)
      << env.err;
}

// The differs.txt pair has unequal bytes of equal length: it counts among the two files of each
// pass but must not show up as a finding. Each pass then has one file without a counterpart.
TEST_F(CliTest, ExistsOnlyChecksBothWaysWithTwoSummaries) {
  env.fs.AddFile("/org/only-org.txt", "o");
  env.fs.AddFile("/back/only-back.txt", "b");
  env.fs.AddFile("/org/differs.txt", "abc");
  env.fs.AddFile("/back/differs.txt", "xyz");

  EXPECT_EQ(env.Run({"--exists-only", "/org", "/back"}), kExitDifferences);
  EXPECT_EQ(env.fs.opens, 0);  // nothing compared
  EXPECT_NE(env.out.find("内容のチェックはしていません。"), std::string::npos);
  EXPECT_NE(env.out.find("該当無：/back/only-org.txt\n"), std::string::npos);
  EXPECT_NE(env.out.find("該当無：/org/only-back.txt\n"), std::string::npos);
  EXPECT_EQ(env.out.find("differs"), std::string::npos);
  // Each pass's own counts, with the way it went; where the report went
  // once, after both.
  EXPECT_EQ(env.err,
            "処理を終了しました。\n"
            "比較元 /org/ から比較先 /back/ への確認\n"
            "確認したファイルが  2個、\n"
            "該当するものが存在しなかったファイルが  1個という結果でした。\n"
            "\n"
            "処理を終了しました。\n"
            "比較先 /back/ から比較元 /org/ への確認\n"
            "確認したファイルが  2個、\n"
            "該当するものが存在しなかったファイルが  1個という結果でした。\n"
            "結果を標準出力に書き込みました。\n");

  // The sides are uneven here: one file against two, none of them with a counterpart. So the two
  // summaries have different counts, and passes that were swapped or added together would show.
  FakeEnv en;
  en.vars = {{"LANG", "C.UTF-8"}};
  en.fs.AddFile("/org/only-org.txt", "o");
  en.fs.AddFile("/back/only-back.txt", "b");
  en.fs.AddFile("/back/only-back-too.txt", "b");
  EXPECT_EQ(en.Run({"--exists-only", "/org", "/back"}), kExitDifferences);
  EXPECT_EQ(en.err,
            "Finished.\n"
            "From ORIGINAL /org/ to BACKUP /back/:\n"
            "Files checked: 1\n"
            "Files with no counterpart: 1\n"
            "Not checked: 0\n"
            "\n"
            "Finished.\n"
            "From BACKUP /back/ to ORIGINAL /org/:\n"
            "Files checked: 2\n"
            "Files with no counterpart: 2\n"
            "Not checked: 0\n"
            "The results were written to standard output.\n");
}

// The relative name is resolved against the current folder /work. The report goes to the file
// alone, and the closing sentence of the summary names the full path.
TEST_F(CliTest, OutputFileTakesTheReport) {
  env.fs.AddFile("/org/m.txt", "m");
  env.fs.AddFolder("/work/out");
  EXPECT_EQ(env.Run({"--output", "out/r.txt", "/org", "/back"}), kExitDifferences);
  EXPECT_EQ(env.out, "");
  ASSERT_EQ(env.files.count("/work/out/r.txt"), 1u);
  const std::string& report = env.files["/work/out/r.txt"];
  EXPECT_EQ(report.rfind("----------------------------------------\nTandrel Ver 107\n", 0), 0u);
  EXPECT_NE(report.find("該当無：/back/m.txt\n"), std::string::npos);
  EXPECT_EQ(env.err, Summary(1, 0, 0, "結果をファイル /work/out/r.txt に書き込みました。"));
}

TEST_F(CliTest, ReportThatCannotBeWrittenIsAFailure) {
  {
    FakeEnv e;
    e.fs.AddFolder("/org");
    e.fs.AddFolder("/back");
    e.fs.AddFile("/org/a", "1");
    // The output file is created before the run starts, so a refusal ends the program before any
    // summary.
    e.create_fails = true;
    EXPECT_EQ(e.Run({"--output", "/r.txt", "/org", "/back"}), kExitTrouble);
    EXPECT_EQ(e.fs.opens, 0);
    EXPECT_NE(e.err.find("/r.txt"), std::string::npos);
    EXPECT_EQ(e.err.find("処理を終了しました。"), std::string::npos);  // never ran
  }
  // The same failure on both ways out: first standard output refuses the report, then the output
  // file does.
  for (const bool to_file : {false, true}) {
    FakeEnv e;
    e.fs.AddFolder("/org");
    e.fs.AddFolder("/back");
    e.out_fails = !to_file;
    e.file_write_fails = to_file;
    // An earlier report stands in the way. The fake puts new bytes in place at Close, so finding
    // the old text afterwards means that the file was not closed after its write had failed.
    e.files["/r.txt"] = "the old report";
    std::vector<std::string> args = {"/org", "/back"};
    if (to_file) args.insert(args.begin(), {"--output", "/r.txt"});
    EXPECT_EQ(e.Run(args), kExitTrouble);
    EXPECT_NE(e.err.find("レポートを書き込めませんでした"), std::string::npos);
    EXPECT_EQ(e.files["/r.txt"], "the old report");  // no part of a report in its place
  }
}

// Ctrl+C sets a flag; the engine's next yield turns it into STOP, and the run
// winds down with its report and the box of a stopped run.
TEST_F(CliTest, InterruptStopsTheRunAtTheNextYield) {
  // The fourth ask reports Ctrl+C, long before the twenty pairs are done. The bounds below show
  // that the run really ended early: it does not go on asking, and it opened fewer files than
  // there are pairs.
  for (int i = 0; i < 20; ++i) Same(Numbered("f", i), "same");
  env.interrupt_after = 3;
  EXPECT_EQ(env.Run({"/org", "/back"}), kExitInterrupted);
  EXPECT_LT(env.interrupt_asks, 40);
  EXPECT_NE(env.out.find("\nユーザーによって処理が中止されました。\n"), std::string::npos);
  EXPECT_NE(env.err.find("中止します。"), std::string::npos);
  EXPECT_LT(env.fs.opens, 20);
}

// After a stop the summary tells the counts reached, and the header, the
// summary and the JSON summary name one number of files checked.
TEST_F(CliTest, AStoppedRunTellsItsCountsAndTheyAgree) {
  // All twenty files lack a counterpart, so at whatever file the run stops, the number checked and
  // the number missing are equal. One value n can then be expected in each place.
  for (int i = 0; i < 20; ++i) env.fs.AddFile(Numbered("/org/m", i), "m");
  env.interrupt_after = 6;
  EXPECT_EQ(env.Run({"--delete", "backup", "/org", "/back"}), kExitInterrupted);
  const std::size_t at = env.out.find("Original Folerに含まれている ");
  // Must hold before the next step, which would otherwise cut the text at a position past its end.
  ASSERT_NE(at, std::string::npos);
  // Reads the count out of the report's header; stoi stops at the first character after the
  // digits. The spelling of the searched text has to match the report exactly.
  const int files =
      std::stoi(env.out.substr(at + std::string_view("Original Folerに含まれている ").size()));
  EXPECT_GT(files, 0);
  EXPECT_LT(files, 20);
  const std::string n = std::to_string(files);
  // Compares the end and not the whole, because the notice about stopping comes first on standard
  // error.
  EXPECT_TRUE(
      env.err.ends_with("\n処理が中止されました。\n"
                        "確認したファイルが  " +
                        n +
                        "個、\n"
                        "該当するものが存在しなかったファイルが  " +
                        n +
                        "個、\n"
                        "内容が異なっていたファイルが  0個という結果でした。\n"
                        "\n"
                        " 0個を削除あるいは「ごみ箱」へ移動し、\n"
                        "結果を標準出力に書き込みました。\n"))
      << env.err;

  // The same twenty files and the same interrupt point, this time as JSON. The fake's interrupt
  // depends on a count and not on real time, so this run must stop at the same number n.
  FakeEnv json;
  json.vars = {{"LANG", "C"}};
  for (int i = 0; i < 20; ++i) json.fs.AddFile(Numbered("/org/m", i), "m");
  json.fs.AddFolder("/back");
  json.interrupt_after = 6;
  EXPECT_EQ(json.Run({"--format=json", "--delete", "backup", "/org", "/back"}), kExitInterrupted);
  EXPECT_NE(json.out.find("\"files_checked\":" + n + ","), std::string::npos) << json.out;
  EXPECT_EQ(Count(json.out, "\"kind\":\"missing\""), files);
  // The two lines about deletions are here because --delete was given; the English summary of a
  // run without it, in LocaleChoosesTheLanguageOfHelpRefusalsAndSummary, does not have them.
  EXPECT_TRUE(
      json.err.ends_with("Stopped by the user; the report is marked as stopped.\n"
                         "Files checked: " +
                         n +
                         "\n"
                         "Files with no counterpart: " +
                         n +
                         "\n"
                         "Files that differ: 0\n"
                         "Read errors: 0\n"
                         "Not checked: 0\n"
                         "Deleted or moved to the trash: 0\n"
                         "Not deleted: 0\n"
                         "The results were written to standard output.\n"))
      << json.err;
}

TEST_F(CliTest, InterruptAlsoStopsTheSecondPassOfExistsOnly) {
  // From the second ask on, the fake reports the interrupt without end, so the pass back from the
  // backup is stopped as well. Each pass tells of its own stop in the report and the summary, but
  // the notice that the program is stopping is given once.
  for (int i = 0; i < 5; ++i) Same(Numbered("f", i), "same");
  env.interrupt_after = 1;
  EXPECT_EQ(env.Run({"--exists-only", "/org", "/back"}), kExitInterrupted);
  EXPECT_EQ(Count(env.err, "処理が中止されました。"), 2);
  EXPECT_EQ(Count(env.out, "ユーザーによって処理が中止されました。"), 2);
  EXPECT_EQ(Count(env.err, "中止します。"), 1);
}

// Ctrl+C while a worker's read of the pair shown does not return (a cold disk
// shared with others): the report, the summaries and the exit status are all
// out before the program is ended, and it is ended without waiting for the
// read.
TEST(CliStop, CtrlCEndsWithoutWaitingForAReadThatHangs) {
  constexpr std::uint64_t kBig = std::uint64_t{12} << 20;  // split among the workers
  // Turns the interrupt on by the state of a read and not by a count: Ctrl+C is seen as soon as a
  // worker is held at the gate, which is the moment this test is about. The shared fields below
  // are guarded by gate_mutex, as workers, the watchdog and the running thread use them.
  struct Env : FakeEnv {
    platform::FileSystem& Fs() override { return view; }
    bool InterruptRequested() override {
      std::lock_guard lock(gate_mutex);
      return waiting > 0;
    }
    // Keeps a copy of what had been written and how many reads were still held at this moment.
    // Then it opens the gate: unlike a real end of the process this call returns, so the held
    // worker must be let go for the run to finish.
    void EndWithoutWaiting(int status) override {
      std::lock_guard lock(gate_mutex);
      ended_with = status;
      out_at_end = out;
      err_at_end = err;
      held_at_end = waiting;
      open = true;
      gate_cv.notify_all();
    }
    // Must stand before view, which is built with a reference to mutex. Members are made in the
    // order of their declaration and destroyed in reverse, so the mutex outlives the view.
    std::mutex mutex, gate_mutex;
    std::condition_variable gate_cv;
    bool open = false;
    int waiting = 0;  // reads held at the gate
    testing::LockedView view{fs, mutex};
    std::optional<int> ended_with;
    std::string out_at_end, err_at_end;
    int held_at_end = 0;
  } e;
  // The thread that calls Run is exempt from the gate. If it were held itself, it could not go on
  // asking for the interrupt.
  const auto controller = std::this_thread::get_id();
  for (const char* side : {"/org/big", "/back/big"}) {
    e.fs.AddGeneratedFile(side, kBig, [&](std::uint64_t i) -> unsigned char {
      // The gate is the byte in the middle of the file, 6291456 of 12582912. A read that does not
      // cover it goes through, and so does one by the calling thread.
      if (i == kBig / 2 && std::this_thread::get_id() != controller) {
        std::unique_lock lock(e.gate_mutex);
        ++e.waiting;
        // The predicate is tested again after each wake-up, so the reader goes on just when the
        // gate has really been opened. The wait gives up the lock, which lets InterruptRequested
        // see the raised count.
        e.gate_cv.wait(lock, [&] { return e.open; });
        --e.waiting;
      }
      return 'x';
    });
  }
  // The gate opens after a minute whatever happens, so that a run that
  // waits for the read ends, and fails below.
  std::thread watchdog([&] {
    std::unique_lock lock(e.gate_mutex);
    // Returns false when the minute has passed with the gate still closed. In a good run
    // EndWithoutWaiting wakes this thread much earlier.
    if (!e.gate_cv.wait_for(lock, std::chrono::minutes(1), [&] { return e.open; })) {
      e.open = true;
      e.gate_cv.notify_all();
    }
  });
  EXPECT_EQ(e.Run({"--jobs", "4", "/org", "/back"}), kExitInterrupted);
  // The thread uses e and has to be finished before e is destroyed.
  watchdog.join();
  // An empty optional is unequal to any status, so this also fails if EndWithoutWaiting was never
  // called.
  EXPECT_EQ(e.ended_with, kExitInterrupted);
  // One read was still at the gate when the program was ended, which proves that the run did not
  // wait for it.
  EXPECT_EQ(e.held_at_end, 1);
  EXPECT_NE(e.out_at_end.find("未確認：/org/big"), std::string::npos) << e.out_at_end;
  EXPECT_NE(e.out_at_end.find("\nユーザーによって処理が中止されました。\n"), std::string::npos);
  EXPECT_NE(e.err_at_end.find("処理が中止されました。"), std::string::npos) << e.err_at_end;
  EXPECT_EQ(e.out_at_end, e.out);  // nothing after
}

// The error box has nobody to answer it: its prompt goes to standard error and
// the file is skipped (Ignore). The run is then not a clean one.
TEST_F(CliTest, ErrorBoxIsPrintedAndIgnored) {
  // The second pair is there to show what happens after the error: it is compared and its backup
  // copy deleted, while the skipped pair keeps both files because it was never found equal.
  Same("locked.bin", "same size");
  env.fs.FaultsAt("/org/locked.bin").open_error = platform::kErrPathAccess;
  Same("later.txt", "fine");

  EXPECT_EQ(env.Run({"--delete", "backup", "/org", "/back"}), kExitTrouble);
  EXPECT_NE(env.err.find("エラーが発生しました。\n＞パス名が無効です。\n"
                         "ファイルが読み取り専用の属性になっている可能性があります。\n"
                         "/org/locked.bin\nで発生しました。\n"),
            std::string::npos)
      << env.err;
  EXPECT_TRUE(env.fs.Exists("/back/locked.bin"));
  EXPECT_FALSE(env.fs.Exists("/back/later.txt"));  // the run went on
  // The skipped pair is told as unchecked, and nothing else.
  EXPECT_NE(env.out.find("未確認：/org/locked.bin\n"), std::string::npos);
  // The first and the last place of the name are the same, so the report mentions the file once.
  EXPECT_EQ(env.out.find("locked.bin"), env.out.rfind("locked.bin"));
}

TEST_F(CliTest, ProgressLineOnlyOnATerminal) {
  for (int i = 0; i < 30; ++i) {
    Same(Numbered("some/rather/long/folder/name/for/the/line/file", i), "x");
  }
  // Characters two columns wide make the width on the screen differ from both the number of bytes
  // and the number of characters.
  env.fs.AddFile("/org/日本語のフォルダ名/とても長いファイル名です.txt", "1");
  env.fs.AddFile("/back/日本語のフォルダ名/とても長いファイル名です.txt", "1");
  env.fs.AddFile("/org/m", "m");

  {
    FakeEnv& e = env;
    e.terminal = true;
    e.columns = 40;
    e.ms_per_call = 30;  // a redraw every fourth yield or so
    EXPECT_EQ(e.Run({"/org", "/back"}), kExitDifferences);
    const std::string& err = e.err;
    EXPECT_GE(Count(err, "\rChecked "), 3) << err;
    // Every line fits the terminal, and the line is gone before the summary.
    std::size_t p = 0;
    // Each drawing starts with a carriage return and ends at the next one. The search goes on from
    // that end, since it may itself begin the next drawing.
    while ((p = err.find("\rChecked ", p)) != std::string::npos) {
      const std::size_t end = err.find('\r', p + 1);
      const std::string line = err.substr(p + 1, end - p - 1);
      // One column less than the 40 of the terminal: the last column is left free.
      EXPECT_LE(DisplayWidth(line), 39) << line;
      p = end;
    }
    const std::size_t summary = err.find("処理を終了しました。");
    ASSERT_NE(summary, std::string::npos);
    ASSERT_GT(summary, 0u);
    EXPECT_EQ(err[summary - 1], '\r');
    // The line is cleared by a carriage return, blanks and another carriage return right before
    // the summary. The search starts in front of the second one and finds the first. With the
    // first at 100 and the summary at 141, the text between them is the 39 characters from 101 to
    // 139.
    const std::size_t clear_start = err.rfind('\r', summary - 2);
    EXPECT_EQ(err.substr(clear_start + 1, summary - clear_start - 2).find_first_not_of(' '),
              std::string::npos);
  }
  {
    FakeEnv e;
    e.fs.AddFolder("/org");
    e.fs.AddFolder("/back");
    e.fs.AddFile("/org/m", "m");
    // A whole second passes with each look at the clock, so a redraw would be due again and again.
    // That err still equals the bare summary shows that it is the terminal that decides.
    e.ms_per_call = 1000;
    EXPECT_EQ(e.Run({"/org", "/back"}), kExitDifferences);
    EXPECT_EQ(e.err, Summary(1, 0, 0, "結果を標準出力に書き込みました。"));
  }
}

// Width is counted in terminal columns: the three characters of the second line take nine bytes
// but six columns.
TEST(ProgressTextTest, WidthFittingAndPrintableText) {
  EXPECT_EQ(DisplayWidth("abc"), 3);
  EXPECT_EQ(DisplayWidth("日本語"), 6);
  EXPECT_EQ(DisplayWidth("ﾊﾝｶｸ"), 4);  // half-width katakana are narrow

  const std::string prefix = "Checked 5  ";
  const std::string tail = "/home/user/写真/2024/旅行/京都/一日目/";
  // Prefix and path together take 11 + 38 = 49 columns, so the first three widths force a cut and
  // 60 does not.
  for (int columns : {20, 30, 41, 60}) {
    const std::string line = FitLine(prefix, tail, columns);
    EXPECT_LE(DisplayWidth(line), columns) << columns;
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << columns;
    // Printable puts a question mark in place of a broken UTF-8 sequence. A line that passes
    // through it unchanged was therefore not cut inside a character.
    EXPECT_EQ(Printable(line, false), line) << "cut inside a character at " << columns;
  }
  EXPECT_EQ(FitLine(prefix, tail, 100), prefix + tail);
  const std::string fitted = FitLine(prefix, tail, 40);
  EXPECT_NE(fitted.find("..."), std::string::npos);
  // The front of the path is given up and its end kept.
  EXPECT_TRUE(fitted.ends_with("一日目/")) << fitted;

  // Control characters turn into question marks, so a file name cannot send escape sequences to
  // the terminal. The second argument decides about line feeds: false replaces them, true keeps
  // them.
  EXPECT_EQ(Printable("a\x1b[2Jb\nc\x7f", false), "a?[2Jb?c?");
  EXPECT_EQ(Printable("a\nb", true), "a\nb");
  // Each byte that is not part of valid UTF-8 gets its own mark: 0xFF is never valid, and 0xC3
  // needs a second byte that "x" is not. The "x" itself is kept.
  EXPECT_EQ(Printable("bad\xff\xc3x", false), "bad??x");
  // The two bytes are one character, U+009B, and give one mark. The literal is split because "1"
  // is a hexadecimal digit and would otherwise be read as part of the escape.
  EXPECT_EQ(Printable("\xc2\x9b"
                      "1m",
                      false),
            "?1m");  // C1 control
}

// The refusals in English, whole: each piece of the catalogue in its place.
TEST_F(CliTest, RefusalsInEnglish) {
  // Standard error is compared as a whole, so each row must yield one message and the pointer to
  // --help, nothing more. The value 65 is the first one past the upper limit, and "--quiet -q"
  // shows that a repeated option is named by its long form.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--delete", "sideways", "/org", "/back"},
       "--delete needs original or backup (given: sideways)."},
      {{"/org", "/back", "--output"}, "--output needs a file name (or - for standard output)."},
      {{"--jobs", "65", "/org", "/back"}, "--jobs needs a number from 1 to 64."},
      {{"--verify", "/r", "/org", "/back"}, "--verify needs a record file and one folder."},
      {{"--verify", "/r", "--recycle", "/org"}, "--recycle cannot go with --verify."},
      {{"--include", "", "/org", "/back"}, "--include needs a pattern."},
      {{"--quiet", "-q", "/org", "/back"}, "option --quiet is given more than once."},
      {{"--crlf=1", "/org", "/back"}, "option --crlf takes no value."},
      {{"--dry-run", "/org", "/back"}, "--dry-run needs --delete."},
      {{"", "/back"}, "an empty folder name."},
      {{"/org", "/missing"}, "no such folder: /missing/"},
      {{"/org/file.txt", "/back"}, "not a folder: /org/file.txt"},
      {{"/org", "/alias"}, "ORIGINAL and BACKUP are the same folder: /org/ and /alias/"},
      {{"--delete", "backup", "/work", "/work/org"},
       "one folder is inside the other, so nothing can be deleted: /work/ and /work/org/"},
      {{"--output", "/back/r.txt", "/org", "/back"},
       "the report /back/r.txt would be inside /back/."},
      {{"--record", "/nowhere/r", "/org", "/back"},
       "cannot create the record: /nowhere/r (no such folder)"},
      {{"--exclude-from", "/none", "/org", "/back"}, "cannot read the file of patterns: /none"},
  };
  for (const auto& c : cases) {
    FakeEnv e;
    e.vars = {{"LANG", "en_US.UTF-8"}};
    e.fs.AddFolder("/org");
    e.fs.AddFolder("/back");
    e.fs.AddFolder("/work/org");
    e.fs.AddFile("/org/file.txt", "x");
    e.fs.AddAlias("/org", "/alias");
    EXPECT_EQ(e.Run(c.args), kExitTrouble) << c.message;
    EXPECT_EQ(e.err, "tandrel-cli: " + c.message + "\nSee tandrel-cli --help.\n");
  }
}

// --help, the refusals, the summary and the report follow the locale, and
// --lang wins over it.
TEST_F(CliTest, LocaleChoosesTheLanguageOfHelpRefusalsAndSummary) {
  struct Case {
    std::map<std::string, std::string> vars;
    bool ui_japanese;
    bool japanese;
    std::vector<std::string> lang = {};
  };
  // The variables are asked in the order LC_ALL, LC_MESSAGES, LANG, and an empty one is passed
  // over. The first with a value decides alone: de_DE gives English and does not hand on to a
  // Japanese LANG. The system's own language counts when none of them is set.
  const Case cases[] = {
      {{}, false, false},
      {{}, true, true},
      {{{"LANG", "ja_JP.UTF-8"}}, false, true},
      {{{"LANG", "en_US.UTF-8"}}, true, false},
      {{{"LC_ALL", "C"}, {"LANG", "ja_JP.UTF-8"}}, false, false},  // the first set decides
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "ja"}, {"LANG", "C"}}, false, true},
      {{{"LC_MESSAGES", "de_DE"}, {"LANG", "ja_JP"}}, false, false},
      {{{"LANG", "ja_JP.UTF-8"}}, true, false, {"--lang", "en"}},
      {{{"LANG", "C"}}, false, true, {"--lang=ja"}},
      {{{"LANG", "C"}}, false, true, {"--lang=en", "--lang", "ja"}},  // the last one counts
  };
  // Three runs for each row, as help, refusals and reports reach the user on different ways
  // through the program.
  for (const Case& c : cases) {
    // The row's index in the table. This works because c is a reference into the array and not a
    // copy.
    const std::string what = std::to_string(&c - cases);
    FakeEnv help;
    help.vars = c.vars;
    help.ui_japanese = c.ui_japanese;
    // Puts the row's language options in front of the arguments and leaves the argument list of
    // the caller as it is.
    auto with_lang = [&c](std::vector<std::string> args) {
      args.insert(args.begin(), c.lang.begin(), c.lang.end());
      return args;
    };
    EXPECT_EQ(help.Run(with_lang({"-h"})), kExitClean);
    EXPECT_EQ(help.out.rfind(c.japanese ? "使い方: " : "Usage: ", 0), 0u) << what;

    FakeEnv refused;
    refused.vars = c.vars;
    refused.ui_japanese = c.ui_japanese;
    // Neither folder exists here, yet the complaint is about the option: the options are judged
    // before the folders are looked at.
    EXPECT_EQ(refused.Run(with_lang({"--fast", "/a", "/b"})), kExitTrouble);
    EXPECT_NE(
        refused.err.find(c.japanese ? "不明なオプションです: --fast" : "unknown option: --fast"),
        std::string::npos)
        << what << refused.err;

    FakeEnv run;
    run.vars = c.vars;
    run.ui_japanese = c.ui_japanese;
    run.fs.AddFolder("/org");
    run.fs.AddFolder("/back");
    run.fs.AddFile("/org/m", "m");
    EXPECT_EQ(run.Run(with_lang({"/org", "/back"})), kExitDifferences);
    EXPECT_NE(run.out.find(c.japanese ? "\n該当無：/back/m\n" : "\nMissing: /back/m\n"),
              std::string::npos)
        << what;
    EXPECT_NE(
        run.out.find(c.japanese ? "\nOriginal Folerに含まれている 1個のファイルを\n"
                                : "\nFiles in Original Folder compared with Backup Folder: 1\n"),
        std::string::npos)
        << what << run.out;
    if (c.japanese) {
      EXPECT_EQ(run.err, Summary(1, 0, 0, "結果を標準出力に書き込みました。")) << what;
    } else {
      EXPECT_EQ(run.err,
                "Finished.\nFiles checked: 1\nFiles with no counterpart: 1\nFiles that differ: "
                "0\nRead errors: 0\nNot checked: 0\nThe results were written to standard "
                "output.\n")
          << what;
    }
  }
}

// The JSON lines are the same whatever the language of the messages.
TEST_F(CliTest, JsonIsTheSameInEitherLanguage) {
  std::string outs[2];
  // The tree has a missing file, a pair that differs and an equal pair that is deleted, so the
  // comparison covers more than one kind of line.
  for (int k = 0; k < 2; ++k) {
    FakeEnv e;
    e.fs.AddFolder("/org");
    e.fs.AddFolder("/back");
    e.fs.AddFile("/org/m", "m");
    e.fs.AddFile("/org/d", "1");
    e.fs.AddFile("/back/d", "2");
    e.fs.AddFile("/org/s", "s");
    e.fs.AddFile("/back/s", "s");
    EXPECT_EQ(e.Run({"--lang", k == 0 ? "ja" : "en", "--format=json", "--delete", "backup", "/org",
                     "/back"}),
              kExitDifferences);
    outs[k] = e.out;
  }
  // Without this check two empty outputs would count as equal.
  EXPECT_NE(outs[0].find("\"kind\":\"missing\""), std::string::npos) << outs[0];
  EXPECT_EQ(outs[0], outs[1]);
}

TEST_F(CliTest, LineEndsAreLfUnlessCrLfIsAsked) {
  env.fs.AddFile("/org/m", "m");
  EXPECT_EQ(env.Run({"--crlf", "/org", "/back"}), kExitDifferences);
  EXPECT_NE(env.out.find("\r\n該当無：/back/m\r\n"), std::string::npos);
  // Equal counts mean that no line feed stands without a carriage return. Standard error has to
  // follow the option just as the report does.
  EXPECT_EQ(Count(env.out, "\n"), Count(env.out, "\r\n"));
  EXPECT_EQ(Count(env.err, "\n"), Count(env.err, "\r\n"));
  EXPECT_EQ(ToLf(env.err), Summary(1, 0, 0, "結果を標準出力に書き込みました。"));

  FakeEnv help;
  // The option applies to the help text as well, which without it has no carriage return at all.
  EXPECT_EQ(help.Run({"--crlf", "--help"}), kExitClean);
  EXPECT_EQ(Count(help.out, "\n"), Count(help.out, "\r\n"));
  FakeEnv lf;
  EXPECT_EQ(lf.Run({"--help"}), kExitClean);
  EXPECT_EQ(lf.out.find('\r'), std::string::npos);
}

TEST_F(CliTest, VersionDashOutputAndQuiet) {
  EXPECT_EQ(env.Run({"--version"}), kExitClean);
  EXPECT_EQ(env.out.substr(0, env.out.find('\n') + 1), "tandrel-cli 1.0.7\n");
  EXPECT_EQ(env.out.substr(env.out.find('\n') + 1).rfind("Copyright (c) ", 0), 0u);

  FakeEnv dash;
  dash.fs.AddFolder("/org");
  dash.fs.AddFolder("/back");
  dash.fs.AddFile("/org/m", "m");
  // A dash stands for standard output and not for a file of that name: the report is in out and no
  // file was made.
  EXPECT_EQ(dash.Run({"--output", "-", "/org", "/back"}), kExitDifferences);
  EXPECT_NE(dash.out.find("該当無：/back/m\n"), std::string::npos);
  EXPECT_TRUE(dash.files.empty());
  EXPECT_EQ(dash.err, Summary(1, 0, 0, "結果を標準出力に書き込みました。"));

  // Quiet silences the summary but changes neither the report nor the exit status.
  for (const char* q : {"-q", "--quiet"}) {
    FakeEnv quiet;
    quiet.fs.AddFolder("/org");
    quiet.fs.AddFolder("/back");
    quiet.fs.AddFile("/org/m", "m");
    EXPECT_EQ(quiet.Run({q, "--output=-", "/org", "/back"}), kExitDifferences);
    EXPECT_NE(quiet.out.find("該当無：/back/m\n"), std::string::npos);
    EXPECT_EQ(quiet.err, "") << q;
  }
}

// A dry run decides every deletion as the real one would, and stops just
// before it: nothing is deleted, moved or removed, and everything says so.
TEST_F(CliTest, DryRunDeletesNothingAndListsWhatItWould) {
  // Two equal pairs in different folders are what would be deleted. The pair that differs causes
  // the exit status 1 and must not be listed for deletion.
  Same("dup.txt", "dup");
  Same("deep/er/dup2.txt", "dup");
  env.fs.AddFile("/org/differs.txt", "abc");
  env.fs.AddFile("/back/differs.txt", "abd");
  EXPECT_EQ(env.Run({"--delete", "backup", "--recycle", "--remove-folders", "--dry-run", "/org",
                     "/back"}),
            kExitDifferences);
  EXPECT_TRUE(env.fs.removals.empty());
  for (const char* kept : {"/back/dup.txt", "/back/deep/er/dup2.txt", "/back/deep/er"})
    EXPECT_TRUE(env.fs.Exists(kept)) << kept;
  // The folders must stay too, so besides the list of removals the names of the recorded
  // operations are searched.
  for (const std::string& op : ops) EXPECT_EQ(op.find("remove"), std::string::npos) << op;
  EXPECT_NE(env.out.find("\n削除予定：/back/dup.txt\n"), std::string::npos) << env.out;
  EXPECT_NE(env.out.find("\n削除予定：/back/deep/er/dup2.txt\n"), std::string::npos);
  EXPECT_EQ(env.out.find("削除予定：/back/differs.txt"), std::string::npos);
  EXPECT_NE(env.out.find("予行演習（--dry-run）のため、ファイルは1つも削除していません。\n"
                         "/back/ 配下のファイルのうち、\n同一ファイルの存在した 2個が、"),
            std::string::npos)
      << env.out;
  // The sentences of a real run speak of files as already deleted. Neither the report nor the
  // summary may use them here.
  EXPECT_EQ(env.out.find("を削除あるいは「ごみ箱」へ移動しました。"), std::string::npos);
  EXPECT_EQ(env.err.find("個を削除あるいは「ごみ箱」へ移動し、"), std::string::npos) << env.err;
  EXPECT_NE(env.err.find("実際の実行なら 2個を削除あるいは「ごみ箱」へ移動する予定です。"),
            std::string::npos)
      << env.err;

  FakeEnv en;
  // With no variable set and the system language not Japanese, the messages are in English.
  en.vars.clear();
  en.fs.AddFolder("/org");
  en.fs.AddFile("/org/a", "a");
  en.fs.AddFile("/back/a", "a");
  EXPECT_EQ(en.Run({"--delete=original", "--dry-run", "/org", "/back"}), kExitClean);
  EXPECT_TRUE(en.fs.Exists("/org/a"));
  EXPECT_NE(en.err.find("Dry run: nothing was deleted, moved or removed.\n"
                        "Would be deleted or moved to the trash: 1\n"),
            std::string::npos)
      << en.err;
}

// Excluded names: folders not walked, files not checked, nothing deleted or
// removed, no record; the pattern is matched against the relative path.
TEST_F(CliTest, ExcludedFilesAndFoldersAreLeftAlone) {
  Same("Thumbs.db", "x");
  env.fs.AddFile("/org/sub/Thumbs.db", "only here");  // would be missing
  Same("src/node_modules/lib/a.js", "x");
  env.fs.AddFile("/org/src/node_modules/lib/b.js", "missing");
  env.fs.AddFolder("/back/src/node_modules/empty");
  Same("kept.txt", "k");
  // Lies in a folder of the excluded name at the top level, where the pattern does not apply. So
  // it is compared and its backup copy deleted like any other duplicate.
  Same("node_modules/top.js", "t");  // "*/node_modules" needs a folder above
  env.fs.AddFile("/org/src/other.txt", "missing");
  // A pattern without a folder part matches at the top level, so Thumbs.db needs a second one for
  // the copy inside sub.
  EXPECT_EQ(env.Run({"--exclude", "Thumbs.db", "--exclude=*/Thumbs.db", "--exclude",
                     "*/node_modules", "--delete", "backup", "--remove-folders", "/org", "/back"}),
            kExitDifferences);
  // --remove-folders must not take the empty folder inside an excluded one either.
  for (const char* kept :
       {"/back/Thumbs.db", "/back/src/node_modules/lib/a.js", "/back/src/node_modules/empty"}) {
    EXPECT_TRUE(env.fs.Exists(kept)) << kept;
  }
  EXPECT_FALSE(env.fs.Exists("/back/kept.txt"));
  EXPECT_FALSE(env.fs.Exists("/back/node_modules/top.js"));
  EXPECT_EQ(env.out.find("Thumbs"), std::string::npos) << env.out;
  // This holds even for top.js, which was checked and deleted: a successful deletion has no line
  // of its own in the report.
  EXPECT_EQ(env.out.find("node_modules"), std::string::npos) << env.out;
  EXPECT_NE(env.out.find("該当無：/back/src/other.txt\n"), std::string::npos);
  // The three are kept.txt, node_modules/top.js and src/other.txt. Excluded files are not part of
  // the count.
  EXPECT_NE(env.out.find("Original Folerに含まれている 3個"), std::string::npos) << env.out;
}

// The rules are taken in the order given, --exclude-from's lines in their
// place; a rule that decided nothing is told at the end.
TEST_F(CliTest, FilterRulesInTheirOrderAndTheOnesThatMatchedNothing) {
  Same("keep/a.JPG", "x");
  env.fs.AddFile("/org/keep/b.png", "missing");
  env.fs.AddFile("/org/deep/er/Thumbs.db", "missing");
  env.fs.AddFile("/org/c.jpg", "missing");
  env.fs.AddFile("/work/rules", "\xEF\xBB\xBF# a comment\n- *.png\r\n+ never*\n");
  EXPECT_EQ(env.Run({"--exclude-from", "rules", "--ignore-case", "--include", "*/", "--include",
                     "*.jpg", "--exclude", "*", "--exclude", "never", "/org", "/back"}),
            kExitDifferences);
  EXPECT_NE(env.out.find("該当無：/back/c.jpg\n"), std::string::npos) << env.out;
  EXPECT_EQ(env.out.find("b.png"), std::string::npos) << env.out;
  EXPECT_EQ(env.out.find("Thumbs"), std::string::npos) << env.out;
  EXPECT_NE(env.out.find("Original Folerに含まれている 2個"), std::string::npos) << env.out;
  EXPECT_TRUE(env.err.ends_with(
      "tandrel-cli: 規則 'never*' (rules の 3 行目) に一致したものはありませんでした。\n"
      "tandrel-cli: 規則 --exclude 'never' に一致したものはありませんでした。\n"))
      << env.err;
  // The count makes sure that these two are the only rules told of; the other four each decided
  // something.
  EXPECT_EQ(Count(env.err, "に一致したものはありませんでした。"), 2) << env.err;

  FakeEnv unreadable;
  unreadable.fs.AddFolder("/org");
  unreadable.fs.AddFolder("/back");
  unreadable.fs.AddFile("/org/a", "a");
  EXPECT_EQ(unreadable.Run({"--exclude-from", "/none", "/org", "/back"}), kExitTrouble);
  EXPECT_NE(unreadable.err.find("パターンのファイルを読み込めません: /none\n"), std::string::npos)
      << unreadable.err;
  EXPECT_EQ(unreadable.out, "");
}

// The progress line tells bytes, their rate and the time, and a long file's
// own percentage.
TEST_F(CliTest, ProgressLineShowsBytesRateAndALongFilesPercentage) {
  // 40 × 32000 = 1280000 bytes on each side, enough reading for the line to be drawn while the
  // file is still being compared.
  Same("big.bin", std::string(40 * 32000, 'b'));
  env.terminal = true;
  // A terminal of 120 columns leaves room for the numbers and the path together, so nothing looked
  // for below is cut away.
  env.columns = 120;
  env.ms_per_call = 200;
  EXPECT_EQ(env.Run({"/org", "/back"}), kExitClean);
  EXPECT_NE(env.err.find("% /org/big.bin"), std::string::npos) << env.err;
  // A file counts as checked once its check is done, not while it is under way.
  for (std::size_t p = 0; (p = env.err.find("\rChecked ", p)) != std::string::npos; ++p) {
    // Takes the text up to the next carriage return. If there is none, the length becomes huge and
    // substr stops at the end of the string.
    const std::string line = env.err.substr(p + 1, env.err.find('\r', p + 1) - p - 1);
    if (line.find("big.bin") != std::string::npos) {
      EXPECT_EQ(line.rfind("Checked 0  ", 0), 0u) << line;
    }
  }
  EXPECT_NE(env.err.find("/s  "), std::string::npos) << env.err;
  EXPECT_NE(env.err.find(" MB"), std::string::npos) << env.err;
  EXPECT_NE(env.err.find("0:0"), std::string::npos) << env.err;
}

}  // namespace
}  // namespace tandrel::cli
