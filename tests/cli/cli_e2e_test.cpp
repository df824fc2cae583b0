// The real tandrel-cli program on real temporary folder pairs.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/temp_dir.h"
#include "support/program.h"

namespace tandrel::cli {
namespace {

using testing::TempDir;

using Result = testing::ProgramResult;

// Runs the program in `cwd` with `args`, in the locale of `env` (Japanese
// unless it says otherwise).
Result RunProgram(const TempDir& scratch, const std::string& cwd,
                  const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
  std::vector<std::string> argv = {TANDREL_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::RunAndWait(scratch, cwd, argv,
                             env.empty() ? std::vector<std::string>{"LANG=ja_JP.UTF-8"} : env);
}

// Starts the program in `cwd` with the Japanese locale, standard output and
// error into `scratch`'s "out" and "err" (standard error onto `err_fd`
// instead, when one is given).
pid_t Start(const TempDir& scratch, const std::string& cwd, const std::vector<std::string>& args,
            int err_fd = -1) {
  std::vector<std::string> argv = {TANDREL_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing::StartProgram(argv, cwd, {"LANG=ja_JP.UTF-8"}, scratch / "out", scratch / "err",
                               err_fd);
}

// The report with its date and time line (line 4) replaced by a fixed text,
// whichever line end the report has: two runs a second apart differ there.
std::string WithoutDate(const std::string& report) {
  static const std::regex date(R"(^((?:[^\n]*\n){3})\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}(\r?\n))");
  return std::regex_replace(report, date, "$1<date>$2", std::regex_constants::format_first_only);
}

class CliEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::RealPath(tree);
    ASSERT_FALSE(root.empty());
  }

  // One finding of each kind, one per folder level, so that the walk's order
  // does not depend on the order of directory entries.
  void MakeChain() {
    tree.Folder("o");
    tree.Folder("b");
    tree.File("o/missing.txt", "m");
    tree.Folder("o/a");
    tree.Folder("b/a");
    tree.File("o/a/size.bin", "12");
    tree.File("b/a/size.bin", "123");
    tree.Folder("o/a/b");
    tree.Folder("b/a/b");
    tree.File("o/a/b/content.txt", "abc");
    tree.File("b/a/b/content.txt", "abd");
    tree.Folder("o/a/b/c");
    tree.Folder("b/a/b/c");
    tree.File("o/a/b/c/same.txt", "same");
    tree.File("b/a/b/c/same.txt", "same");
  }

  std::string Header(int files) const {
    const std::string o = root + "/o/";
    const std::string b = root + "/b/";
    return "----------------------------------------\n"
           "Tandrel Ver 107\n"
           "このレポートはフォルダ比較の結果です。\n"
           "<date>\n"
           "Original Folder = " +
           o +
           "\n"
           "Backup Folder = " +
           b +
           "\n"
           "\n"
           "Original Folerに含まれている " +
           std::to_string(files) +
           "個のファイルを\n"
           "Backup Folderのものと比較しました。\n"
           "Original Folder配下のものから\n"
           "Backup Folder配下のものへの一方方向の比較なので、\n"
           "Original Folderに存在するものだけが比較対象となります。\n";
  }

  std::string ChainRecords() const {
    const std::string o = root + "/o/";
    const std::string b = root + "/b/";
    return "内容が異なる場合は「内容」\n"
           "該当するものが存在しない場合は「該当無」\n"
           "読み取りエラーが発生した場合「読取」と以下に記録されます。\n"
           "\n"
           "該当無：" +
           b +
           "missing.txt\n"
           "サイズ\n" +
           o + "a/size.bin  2\n" + b +
           "a/size.bin  3\n"
           "\n"
           "内容\n" +
           o + "a/b/content.txt\n" + b +
           "a/b/content.txt\n"
           "\n";
  }

  TempDir tree;
  TempDir scratch;
  std::string root;  // the tree's folder with links resolved, as getcwd gives it
};

TEST_F(CliEndToEnd, ReportIsTheRunsTextByteForByte) {
  MakeChain();
  const Result r = RunProgram(scratch, root, {"--delete", "backup", "--remove-folders", "o", "b"});
  EXPECT_EQ(r.status, 1);
  const std::string b = root + "/b/";
  EXPECT_EQ(WithoutDate(r.out),
            Header(4) + ChainRecords() + "\n" + b +
                " 配下のファイルのうち、\n"
                "同一ファイルの存在した 1個を削除あるいは「ごみ箱」へ移動しました。\n");
  EXPECT_EQ(r.err,
            "処理を終了しました。\n"
            "該当するものが存在しなかったファイルが  1個、\n"
            "内容が異なっていたファイルが  2個という結果でした。\n"
            "\n"
            " 1個を削除あるいは「ごみ箱」へ移動し、\n"
            "結果を標準出力に書き込みました。\n"
            "\n" +
                b + "配下の1個のフォルダを削除しました。\n");
  EXPECT_FALSE(tree.Exists("b/a/b/c"));
  EXPECT_EQ(tree.Read("o/a/b/c/same.txt"), "same");
  EXPECT_TRUE(tree.Exists("b/a/b/content.txt"));
}

TEST_F(CliEndToEnd, OutputFileGetsTheSameBytes) {
  MakeChain();
  const Result to_stdout = RunProgram(scratch, root, {"o", "b"});
  const std::string report = scratch / "report.txt";
  const Result to_file = RunProgram(scratch, root, {"--output", report, "o", "b"});
  EXPECT_EQ(to_stdout.status, 1);
  EXPECT_EQ(to_file.status, 1);
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(WithoutDate(to_stdout.out), Header(4) + ChainRecords());
  EXPECT_EQ(WithoutDate(scratch.Read("report.txt")), WithoutDate(to_stdout.out));
  EXPECT_NE(to_file.err.find("結果をファイル " + report + " に書き込みました。\n"),
            std::string::npos)
      << to_file.err;
}

TEST_F(CliEndToEnd, IdenticalTreesExitZero) {
  tree.Folder("o");
  tree.Folder("b");
  tree.File("o/x", "x");
  tree.File("b/x", "x");
  tree.File("b/only-in-backup", "y");
  const Result r = RunProgram(scratch, "/", {tree / "o", tree / "b/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Original Folerに含まれている 1個のファイルを\n"), std::string::npos);
}

TEST_F(CliEndToEnd, ExistsOnlyPrintsTwoSummaries) {
  MakeChain();
  tree.File("b/only-in-backup", "y");
  const Result r = RunProgram(scratch, root, {"--exists-only", "o", "b"});
  EXPECT_EQ(r.status, 1);
  std::size_t first = r.err.find("処理を終了しました。");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(r.err.find("処理を終了しました。", first + 1), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("該当無：" + root + "/b/missing.txt\n"), std::string::npos);
  EXPECT_NE(r.out.find("該当無：" + root + "/o/only-in-backup\n"), std::string::npos);
  EXPECT_EQ(r.out.find("サイズ"), std::string::npos);
}

TEST_F(CliEndToEnd, RefusalsExitTwoAndTouchNothing) {
  MakeChain();
  const std::vector<std::vector<std::string>> cases = {
      {"o", "missing"},
      {"o", root + "/o"},
      {"o", "o/missing.txt"},
      {"--delete", "backup", "--exists-only", "o", "b"},
      {"--remove-folders", "o", "b"},
      {"--delete", "backup", "--output", "b/report.txt", "o", "b"},
      {"--bogus", "o", "b"},
  };
  for (const auto& args : cases) {
    const Result r = RunProgram(scratch, root, args);
    EXPECT_EQ(r.status, 2) << args[0] << " " << args[1];
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("tandrel-cli: "), std::string::npos) << r.err;
  }
  EXPECT_TRUE(tree.Exists("b/a/b/c/same.txt"));
  EXPECT_FALSE(tree.Exists("b/report.txt"));
}

TEST_F(CliEndToEnd, RecycleMovesTheDuplicateToTheTrash) {
  tree.Folder("o");
  tree.Folder("b");
  tree.File("o/dup.txt", "dup");
  tree.File("b/dup.txt", "dup");
  scratch.Folder("home");
  scratch.Folder("home/data");
  const Result r =
      RunProgram(scratch, root, {"--delete", "backup", "--recycle", "o", "b"},
                 {"HOME=" + scratch / "home", "XDG_DATA_HOME=" + scratch / "home/data"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(tree.Exists("b/dup.txt"));
  EXPECT_EQ(scratch.Read("home/data/Trash/files/dup.txt"), "dup");
  EXPECT_TRUE(tree.Exists("o/dup.txt"));
}

// Roots and the report file are judged by what they are, not by how their
// paths are spelled: each of these would let one pair's kept copy be the next
// pair's deleted original, or the run walk (and delete) its own report.
TEST_F(CliEndToEnd, NestingIsFoundThroughDotDotLinksAndMounts) {
  tree.Folder("o");
  tree.Folder("o/sub");
  tree.Folder("o/sub/sub");
  tree.Folder("x");
  tree.Folder("b");
  for (const char* f : {"o/f", "o/sub/f", "o/sub/sub/f", "b/f"}) tree.File(f, "x");
  tree.Link("o/sub", "inner");  // the backup root a link into the original tree
  tree.Link("o", "lnk");        // a relative root through a link
  const std::vector<std::vector<std::string>> cases = {
      {"--delete", "original", "o", "x/../o/sub"},
      {"--delete", "original", "x/../o", "o/sub/"},
      {"--delete", "original", "o", "inner"},
      {"--delete", "backup", "o", "inner"},
      {"--delete", "original", "lnk/sub", "o"},
      {"--delete", "original", "--output", "x/../o/rep.txt", "o", "b"},
      {"--delete", "original", "--output", "lnk/rep.txt", "o", "b"},
      {"--output", "inner/../rep.txt", "o", "b"},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    const Result r = RunProgram(scratch, root, args);
    EXPECT_EQ(r.status, 2) << joined << "\n" << r.err;
    EXPECT_EQ(r.out, "") << joined;
    for (const char* f : {"o/f", "o/sub/f", "o/sub/sub/f", "b/f"})
      EXPECT_EQ(tree.Read(f), "x") << joined << " lost " << f;
    EXPECT_FALSE(tree.Exists("o/rep.txt")) << joined;
  }

  // A bind mount of the original inside the backup, where the sandbox allows it.
  tree.Folder("b/m");
  const std::string mount_cmd = "mount --bind '" + root + "/o' '" + root + "/b/m' 2>/dev/null";
  if (std::system(mount_cmd.c_str()) != 0) {
    GTEST_SKIP() << "no bind mount here (not allowed in this sandbox)";
  }
  const Result r = RunProgram(scratch, root, {"--delete", "original", "o", "b/m/sub"});
  std::system(("umount '" + root + "/b/m'").c_str());
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(tree.Read("o/f"), "x");
  EXPECT_EQ(tree.Read("o/sub/f"), "x");
}

TEST_F(CliEndToEnd, WhatWasNotDoneOrNotCheckedIsInTheReportAndTheExitStatus) {
  // A hard link across the trees is one file: it is not deleted, and says so.
  tree.Folder("o");
  tree.Folder("b");
  tree.Folder("elsewhere");
  tree.File("o/f", "x");
  ASSERT_EQ(::link((tree / "o/f").c_str(), (tree / "b/f").c_str()), 0);
  tree.File("elsewhere/g", "never looked at");
  tree.Link("../elsewhere", "o/lnk");
  const Result r = RunProgram(scratch, root, {"--delete", "backup", "o", "b"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("削除失敗：" + root + "/b/f\n"), std::string::npos) << r.out;
  // A link with no counterpart is missing like a file.
  EXPECT_NE(r.out.find("該当無：" + root + "/b/lnk\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("(same-file): " + root + "/b/f"), std::string::npos) << r.err;
  EXPECT_EQ(tree.Read("o/f"), "x");
  EXPECT_EQ(tree.Read("b/f"), "x");

  // Without the link and the hard link the same trees are clean.
  ASSERT_EQ(::unlink((tree / "o/lnk").c_str()), 0);
  ASSERT_EQ(::unlink((tree / "b/f").c_str()), 0);
  tree.File("b/f", "x");
  EXPECT_EQ(RunProgram(scratch, root, {"o", "b"}).status, 0);
}

// Files a killed deleting run left moved aside: the next run gives them
// back, says so on standard error and in its JSON, and one whose name was
// taken meanwhile is told with both names and makes the run's status 2.
TEST_F(CliEndToEnd, FilesLeftAsideByAKilledRunAreGivenBackAndTold) {
  const std::string aside = ".tandrel-del-4999999-0123456789abcdef-";
  tree.Folder("o");
  tree.Folder("b");
  tree.File("o/f", "x");
  tree.File("b/" + aside + "f", "x");
  const Result r = RunProgram(scratch, root, {"--format=json", "o", "b"}, {"LANG=C.UTF-8"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tree.Read("b/f"), "x");
  EXPECT_NE(r.out.find(R"({"kind":"restored","path":"f","side":"backup"})"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(R"("restored":1,"not_restored":0)"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("given back its name after a deletion that ended halfway: " + root + "/b/f"),
            std::string::npos)
      << r.err;

  // In a folder the run lists: the walked tree (here the original).
  tree.File("o/" + aside + "f", "old");
  const Result taken = RunProgram(scratch, root, {"o", "b"});
  EXPECT_EQ(taken.status, 2) << taken.err;
  EXPECT_EQ(tree.Read("o/f"), "x");
  EXPECT_EQ(tree.Read("o/" + aside + "f"), "old");
  EXPECT_NE(taken.out.find("復元不可\n" + root + "/o/" + aside + "f\n" + root + "/o/f\n"),
            std::string::npos)
      << taken.out;
}

TEST_F(CliEndToEnd, AReportThatCannotBeWrittenIsNotLost) {
  tree.Folder("o");
  tree.Folder("b");
  tree.File("o/f", "x");
  tree.File("b/f", "x");
  // Standard output that refuses every write: the report goes to standard
  // error, and the summary does not claim it was written.
  const std::string full = "/dev/full";
  if (::access(full.c_str(), W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::string> args = {"--delete", "backup", "o", "b"};
  std::string cmd =
      std::string("cd '") + root + "' && LC_ALL= LANG=ja_JP.UTF-8 '" + TANDREL_CLI + "'";
  for (const auto& a : args) cmd += " " + a;
  cmd += " >/dev/full 2>'" + scratch / "err" + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  const std::string err = scratch.Read("err");
  EXPECT_NE(err.find("結果を書き込めませんでした。"), std::string::npos) << err;
  EXPECT_EQ(err.find("書き込みました"), std::string::npos) << err;
  EXPECT_NE(err.find("Backup Folder = " + root + "/b/"), std::string::npos) << err;
}

// Parses JSON Lines with python3's json module and prints, one per line,
// "kind|side|path as hex of its bytes|original_size|backup_size"; for the
// summary "summary|missing|different|deleted|would_delete|exit_status".
std::string ParsedJson(const TempDir& scratch, const std::string& jsonl) {
  scratch.File("lines.jsonl", jsonl);
  const std::string script =
      "import json,sys\n"
      "for line in open(sys.argv[1], encoding='utf-8', newline=''):\n"
      "  assert line.endswith('\\n') and not line.endswith('\\r\\n'), repr(line)\n"
      "  o = json.loads(line)\n"
      "  if o['kind'] == 'summary':\n"
      "    print('summary|%d|%d|%d|%d|%d' % (o['missing'], o['different'], o['deleted'],\n"
      "          o['would_delete'], o['exit_status']))\n"
      "    continue\n"
      "  raw = bytes.fromhex(o['path_bytes']) if 'path_bytes' in o else o['path'].encode()\n"
      "  print('%s|%s|%s|%s|%s' % (o['kind'], o['side'], raw.hex(), o.get('original_size', ''),\n"
      "        o.get('backup_size', '')))\n";
  scratch.File("parse.py", script);
  const std::string cmd = "python3 '" + scratch / "parse.py" + "' '" + scratch / "lines.jsonl" +
                          "' >'" + scratch / "parsed" + "' 2>&1";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << scratch.Read("parsed");
  return scratch.Read("parsed");
}

std::string HexOf(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += {d[c >> 4], d[c & 15]};
  return out;
}

// Small pairs are read many at once where the system lets the program
// (io_uring on Linux) and one by one where it does not (TANDREL_NO_URING
// stands for a system that refuses it): the report, the JSON lines and the
// record are the same either way, whatever stands at the counterpart's path.
TEST_F(CliEndToEnd, SmallPairsReadAtOnceEndAsPairsReadOneByOne) {
  tree.Folder("o");
  tree.Folder("b");
  const auto bytes = [](std::size_t n, char seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
    return s;
  };
  int content = 0, size = 0, missing = 0;
  // More pairs than one batch of a worker holds, every case many times.
  for (int i = 0; i < 120; ++i) {
    const std::string name = "f" + std::to_string(i);
    const std::string data = bytes(1 + static_cast<std::size_t>(i) * 97 % 4000, 'a');
    tree.File("o/" + name, data);
    switch (i % 10) {
      case 0:
        tree.File("b/" + name, data + "x");
        ++size;
        break;
      case 1:
        tree.File("b/" + name, bytes(data.size(), 'b'));
        ++content;
        break;
      case 2:
        ++missing;
        break;
      case 3:
        tree.Link(name + "-elsewhere", "b/" + name);
        ++content;
        break;
      case 4:
        tree.Folder("b/" + name);
        ++missing;
        break;
      case 5:
        ASSERT_EQ(::mkfifo((tree / ("b/" + name)).c_str(), 0644), 0);
        ++content;
        break;
      case 6:
        tree.File("o/" + name, "");
        tree.File("b/" + name, "");
        break;
      case 7:
        tree.File("b/" + name, "");
        ++size;
        break;
      default:
        tree.File("b/" + name, data);
        break;
    }
  }
  // Around the length that is still compared in one piece.
  for (const std::size_t n : {31999, 32000, 40000}) {
    const std::string name = "long" + std::to_string(n);
    tree.File("o/" + name, bytes(n, 'c'));
    std::string other = bytes(n, 'c');
    if (n == 40000) {
      other.back() ^= 1;
      ++content;
    }
    tree.File("b/" + name, other);
  }
  struct Outputs {
    std::string report, json, record;
  };
  const auto run = [&](bool at_once) {
    if (!at_once) ::setenv("TANDREL_NO_URING", "1", 1);
    Outputs out;
    const Result r =
        RunProgram(scratch, root, {"--jobs", "4", "--record", scratch / "record", "o", "b"});
    EXPECT_EQ(r.status, 1) << r.err;
    out.report = WithoutDate(r.out);
    out.record = scratch.Read("record");
    const Result j = RunProgram(scratch, root, {"--jobs", "4", "--format=json", "o", "b"});
    EXPECT_EQ(j.status, 1) << j.err;
    // Only the time the run took may differ.
    out.json = std::regex_replace(j.out, std::regex(R"("elapsed_seconds":[0-9.]+)"), "");
    ::unsetenv("TANDREL_NO_URING");
    return out;
  };
  const Outputs at_once = run(true);
  const Outputs one_by_one = run(false);
  EXPECT_EQ(at_once.report, one_by_one.report);
  EXPECT_EQ(at_once.json, one_by_one.json);
  EXPECT_EQ(at_once.record, one_by_one.record);
  const auto count = [](const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count(at_once.report, "\n内容\n"), content) << at_once.report;
  EXPECT_EQ(count(at_once.report, "\nサイズ\n"), size) << at_once.report;
  EXPECT_EQ(count(at_once.report, "\n該当無："), missing) << at_once.report;
  // Each identical pair, empty ones too, is in the record.
  EXPECT_EQ(count(at_once.record, "\n"), 123 - content - size - missing) << at_once.record;
}

// The JSON stream holds what the report holds, each name byte for byte, even
// one that is not UTF-8.
TEST_F(CliEndToEnd, JsonLinesHoldTheReportsFindingsLosslessly) {
  MakeChain();
  const std::string odd = "bad\xff\xfe name";
  tree.File("o/" + odd, "x");
  const Result report = RunProgram(scratch, root, {"o", "b"});
  const Result j = RunProgram(scratch, root, {"--format=json", "o", "b"});
  EXPECT_EQ(report.status, 1);
  EXPECT_EQ(j.status, 1);
  const std::string parsed = ParsedJson(scratch, j.out);
  // Order by level is fixed (one finding per folder level); the odd name
  // shares the top level with missing.txt.
  for (const std::string& want :
       {"missing|backup|" + HexOf("missing.txt") + "||", "missing|backup|" + HexOf(odd) + "||",
        "size|original|" + HexOf("a/size.bin") + "|2|3",
        "content|original|" + HexOf("a/b/content.txt") + "||", std::string("summary|2|2|0|0|1")}) {
    EXPECT_NE(parsed.find(want + "\n"), std::string::npos) << want << "\n" << parsed;
  }
  EXPECT_EQ(std::count(parsed.begin(), parsed.end(), '\n'), 5) << parsed;
  // The same findings as the report's records.
  EXPECT_NE(report.out.find("該当無：" + root + "/b/missing.txt\n"), std::string::npos);
  EXPECT_NE(report.out.find("内容\n" + root + "/o/a/b/content.txt\n"), std::string::npos);
  EXPECT_NE(j.out.find("\"path_bytes\":\"" + HexOf(odd) + "\""), std::string::npos) << j.out;
}

TEST_F(CliEndToEnd, LineEndsAreLfUnlessCrLfIsAsked) {
  tree.Folder("o");
  tree.Folder("b");
  tree.File("o/m", "m");
  const Result lf = RunProgram(scratch, root, {"o", "b"});
  const Result crlf = RunProgram(scratch, root, {"--crlf", "o", "b"});
  EXPECT_EQ(lf.out.find('\r'), std::string::npos);
  EXPECT_EQ(lf.err.find('\r'), std::string::npos);
  EXPECT_NE(lf.out.find("\n該当無：" + root + "/b/m\n"), std::string::npos);
  std::string want;
  for (char c : lf.out) want += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The runs may fall on two sides of a second; only the date line may differ.
  EXPECT_NE(WithoutDate(crlf.out).find("\r\n<date>\r\n"), std::string::npos);
  EXPECT_EQ(WithoutDate(crlf.out), WithoutDate(want));
  EXPECT_NE(crlf.err.find("書き込みました。\r\n"), std::string::npos);
}

// A dry run lists exactly what the real run then deletes.
TEST_F(CliEndToEnd, DryRunThenRealRunDeleteTheListedFiles) {
  tree.Folder("o");
  tree.Folder("b");
  for (int i = 0; i < 6; ++i) {
    const std::string n = "f" + std::to_string(i);
    tree.File("o/" + n, n);
    tree.File("b/" + n, i % 2 == 0 ? n : "other");
  }
  tree.Folder("o/d");
  tree.Folder("b/d");
  tree.File("o/d/g", "g");
  tree.File("b/d/g", "g");
  const Result dry =
      RunProgram(scratch, root, {"--delete", "backup", "--dry-run", "--format=json", "o", "b"});
  EXPECT_EQ(dry.status, 1) << dry.err;
  const std::string listed = ParsedJson(scratch, dry.out);
  for (const char* n : {"f0", "f2", "f4", "d/g"}) EXPECT_TRUE(tree.Exists(std::string("b/") + n));
  const Result real = RunProgram(scratch, root, {"--delete", "backup", "--format=json", "o", "b"});
  EXPECT_EQ(real.status, 1) << real.err;
  const std::string done = ParsedJson(scratch, real.out);
  std::vector<std::string> would, deleted;
  std::istringstream a(listed), b(done);
  for (std::string l; std::getline(a, l);)
    if (l.starts_with("would-delete|")) would.push_back(l.substr(13));
  for (std::string l; std::getline(b, l);)
    if (l.starts_with("deleted|")) deleted.push_back(l.substr(8));
  EXPECT_EQ(would.size(), 4u) << listed;
  EXPECT_EQ(would, deleted);
  for (const char* n : {"f0", "f2", "f4", "d/g"}) EXPECT_FALSE(tree.Exists(std::string("b/") + n));
  for (const char* n : {"f1", "f3", "f5"}) EXPECT_TRUE(tree.Exists(std::string("b/") + n));

  tree.File("b/f1", "f1");  // now identical
  const Result report = RunProgram(scratch, root, {"--delete", "original", "--dry-run", "o", "b"});
  EXPECT_NE(report.out.find("削除予定：" + root + "/o/f1\n"), std::string::npos) << report.out;
  EXPECT_TRUE(tree.Exists("o/f1"));
}

TEST_F(CliEndToEnd, ExcludedFilesAndFoldersLeaveNoTrace) {
  tree.Folder("o");
  tree.Folder("b");
  tree.File("o/Thumbs.db", "x");
  tree.Folder("o/p");
  tree.Folder("o/p/node_modules");
  tree.File("o/p/node_modules/m.js", "missing");
  tree.File("o/keep", "k");
  tree.File("b/keep", "k");
  const Result r = RunProgram(
      scratch, root,
      {"--exclude", "Thumbs.db", "--exclude", "*/node_modules", "--delete", "backup", "o", "b"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out.find("Thumbs"), std::string::npos);
  EXPECT_EQ(r.out.find("node_modules"), std::string::npos);
  EXPECT_FALSE(tree.Exists("b/keep"));
}

// The filter rules leave out what rsync's own rules leave out, on one real
// tree: every file of the original is missing from an empty backup, so the
// files reported missing are the files the rules kept.
TEST_F(CliEndToEnd, FiltersLeaveOutWhatRsyncLeavesOut) {
  if (std::system("rsync --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "rsync is not installed (scripts/setup native installs it)";
  tree.Folder("o");
  tree.Folder("empty");
  for (const char* f : {"copyright",
                        "rsync/COPYRIGHT",
                        "rsync/copyright",
                        "a/b/c/file.txt",
                        "a/b/file.txt",
                        "b/file.txt",
                        "node_modules/x.js",
                        "src/node_modules/lib/y.js",
                        "src/main.c",
                        "src/main.o",
                        "docs/readme.md",
                        "docs/sub/readme.md",
                        "tmp",
                        "x/tmp/t",
                        "foo/bar/baz",
                        "x/foo/bar/baz",
                        "photos/2024/a.jpg",
                        "photos/2024/b.png",
                        "photos/a.jpg",
                        "weird[1].txt",
                        "star*name",
                        ".hidden/h",
                        "c"}) {
    const std::string path(f);
    for (std::size_t at = path.find('/'); at != std::string::npos; at = path.find('/', at + 1))
      if (!tree.Exists("o/" + path.substr(0, at))) tree.Folder("o/" + path.substr(0, at));
    tree.File("o/" + path, path);
  }
  tree.File("rules", "# a comment\n\n; another\n+ *.md\n- docs/**\n- *.o\r\n");
  const std::vector<std::vector<std::string>> cases = {
      {"--exclude", "copyright"},
      {"--exclude", "COPYRIGHT"},
      {"--exclude", "rsync/"},
      {"--exclude", "tmp/"},
      {"--exclude", "/tmp"},
      {"--exclude", "tmp"},
      {"--exclude", "foo/bar"},
      {"--exclude", "/foo/bar"},
      {"--exclude", "b/*.txt"},
      {"--exclude", "*.o", "--exclude", "node_modules"},
      {"--exclude", "a/**/file.txt"},
      {"--exclude", "**/readme.md"},
      {"--exclude", "docs/**"},
      {"--exclude", "docs/***"},
      {"--exclude", "/x/***"},
      {"--exclude", "*/node_modules"},
      {"--include", "*/", "--include", "*.jpg", "--exclude", "*"},
      {"--include", "photos/2024/a.jpg", "--exclude", "photos/2024/*"},
      {"--exclude", "photos/*/b.png"},
      {"--exclude", "photos/**.jpg"},
      {"--exclude", "weird\\[1\\].txt", "--exclude", "star\\*name"},
      {"--exclude", "[a-c]"},
      {"--exclude", "?"},
      {"--exclude", ".*"},
      {"--exclude", "[!a-m]*"},
      {"--exclude", "[^a-m]*", "--include", "x"},
      {"--include", "src/main.c", "--exclude", "src/*"},
      {"--include", "file.txt", "--exclude", "a/"},
      {"--exclude-from", "rules"},
  };
  std::vector<std::string> all;
  for (const auto& args : cases) {
    std::string joined;
    std::string rsync = "cd '" + root + "' && rsync -n -r --out-format=%n";
    for (const auto& a : args) {
      joined += a + " ";
      std::string quoted;
      for (char c : a) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      rsync += " '" + quoted + "'";
    }
    rsync += " o/ empty/ >'" + scratch / "rsync.out" + "' 2>&1";
    ASSERT_EQ(std::system(rsync.c_str()), 0) << joined << scratch.Read("rsync.out");
    std::vector<std::string> want;
    std::istringstream listed(scratch.Read("rsync.out"));
    for (std::string l; std::getline(listed, l);)
      if (!l.empty() && l.back() != '/') want.push_back(l);

    std::vector<std::string> argv = args;
    argv.insert(argv.end(), {"--format=json", "o", "empty"});
    const Result r = RunProgram(scratch, root, argv);
    EXPECT_LE(r.status, 1) << joined << r.err;
    std::vector<std::string> got;
    static const std::regex missing(R"re(\{"kind":"missing","path":"([^"]*)")re");
    for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), missing);
         it != std::sregex_iterator(); ++it)
      got.push_back((*it)[1]);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << joined;
    EXPECT_LT(got.size(), 23u) << joined << "left out nothing";
  }
}

TEST_F(CliEndToEnd, LocaleVersionAndExitStatusOfRefusals) {
  const Result en = RunProgram(scratch, "/", {"--help"}, {"LANG=C.UTF-8"});
  EXPECT_EQ(en.out.rfind("Usage: tandrel-cli [OPTION]... ORIGINAL BACKUP\n", 0), 0u);
  const Result en_refusal = RunProgram(scratch, "/", {"--recycle", "a", "b"}, {"LC_ALL=en_US"});
  EXPECT_EQ(en_refusal.status, 2);
  EXPECT_NE(en_refusal.err.find("--recycle needs --delete."), std::string::npos);
  const Result v = RunProgram(scratch, "/", {"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "tandrel-cli 1.0.7\nCopyright (c) 2026 Tandrel developers\n");
  tree.File("file", "x");
  tree.Folder("b");
  const Result file = RunProgram(scratch, root, {"file", "b"});
  EXPECT_EQ(file.status, 2);
  EXPECT_NE(file.err.find("フォルダではありません: " + root + "/file\n"), std::string::npos)
      << file.err;
}

// Ctrl+C does not wait for the pair being compared, however long it is,
// whatever the run: one worker or several (the pair split into ranges), the
// number the storage chooses, a run that records (the pair hashed as it is
// read) and one that deletes (the pair kept open and read by one thread).
// That pair is recorded as not checked, and the stopped report, the summary
// of what was taken up and exit status 130 follow.
TEST_F(CliEndToEnd, InterruptExitsWith130AfterWritingTheStoppedReport) {
  tree.Folder("o");
  tree.Folder("b");
  // Sparse and identical: long to compare, nothing on the disk.
  for (const char* side : {"o/big", "b/big"}) {
    const int fd = ::open((tree / side).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64LL << 30), 0);
    ::close(fd);
  }
  const std::string record = scratch / "record.sha256";
  const std::vector<std::vector<std::string>> runs = {
      {"--jobs", "1"},
      {"--jobs", "4"},
      {},
      {"--record", record},
      {"--delete", "backup", "--dry-run"},
  };
  for (const auto& options : runs) {
    std::string shown;
    for (const auto& o : options) shown += o + " ";
    SCOPED_TRACE(shown);
    std::vector<std::string> args = options;
    args.insert(args.end(), {"o", "b"});
    const pid_t pid = Start(scratch, root, args);
    // Wait until the program holds the big file of the backup open: it is
    // comparing, with its handler in place.
    ASSERT_TRUE(testing::HoldsOpen(pid, tree / "b/big"));
    // With workers, a worker opens a pair before the program takes it up,
    // and a stop before that leaves it unseen, as one pair at a time would
    // never have reached it. So nothing stands before the big pair in the
    // walk while the program gets to it: the folder walked after it is made
    // only now, once the big pair, the walk's only step so far, is open.
    tree.Folder("o/sub");
    tree.File("o/sub/z", "after the big one");
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string out = scratch.Read("out");
    EXPECT_NE(out.find("\nユーザーによって処理が中止されました。\n"), std::string::npos) << out;
    // The pair in flight was given up, not finished (it is identical), and
    // counted as taken up.
    EXPECT_NE(out.find("未確認：" + (tree / "o/big") + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("に含まれている 1個のファイルを"), std::string::npos) << out;
    EXPECT_EQ(out.find("/sub/z"), std::string::npos);             // never reached
    EXPECT_EQ(out.find("削除予定："), std::string::npos) << out;  // nor would it be deleted
    const std::string err = scratch.Read("err");
    EXPECT_NE(err.find("処理が中止されました。\n確認したファイルが  1個、\n"), std::string::npos)
        << err;
    ::unlink((tree / "o/sub/z").c_str());
    ::rmdir((tree / "o/sub").c_str());
  }
}

void MakeSparse(const std::string& path, off_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
}

// The names in `folder` that a report file left behind would have.
std::vector<std::string> LeftoverTemporaries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      if (std::string(e->d_name).starts_with(".tandrel-report-")) names.emplace_back(e->d_name);
    }
    ::closedir(d);
  }
  return names;
}

// The report file keeps what it held until the whole new report is there: a
// second Ctrl+C (exit 130, saying no report was written) and a kill both
// leave it as it was; a finished run replaces it, with its permissions. The
// record, written beside it as the run goes, is the same: a second Ctrl+C
// leaves neither name nor temporary file of it.
TEST_F(CliEndToEnd, TheReportFileIsReplacedOnlyByAWholeReport) {
  tree.Folder("o");
  tree.Folder("b");
  MakeSparse(tree / "o/big", 4LL << 30);
  MakeSparse(tree / "b/big", 4LL << 30);
  scratch.Folder("reports");
  const std::string report = scratch / "reports/report.txt";
  scratch.File("reports/report.txt", "the old report\n");
  ASSERT_EQ(::chmod(report.c_str(), 0640), 0);
  const std::string record = scratch / "reports/record.sha256";

  for (const bool hard_kill : {false, true}) {
    SCOPED_TRACE(hard_kill ? "killed" : "second Ctrl+C");
    // The first Ctrl+C ends the run at once; for the second to find it still
    // running, standard error is a pipe kept full: the notice of the first
    // holds the run up right there, before any report is written.
    int err_pipe[2] = {-1, -1};
    if (!hard_kill) {
      ASSERT_EQ(::pipe(err_pipe), 0);
      const int size = ::fcntl(err_pipe[1], F_GETPIPE_SZ);
      ASSERT_GT(size, 0);
      ASSERT_EQ(::fcntl(err_pipe[1], F_SETFL, O_NONBLOCK), 0);
      const std::string fill(static_cast<std::size_t>(size), 'x');
      ASSERT_EQ(::write(err_pipe[1], fill.data(), fill.size()), size);
      ASSERT_EQ(::fcntl(err_pipe[1], F_SETFL, 0), 0);
    }
    const pid_t pid =
        Start(scratch, root, {"--output", report, "--record", record, "o", "b"}, err_pipe[1]);
    if (err_pipe[1] >= 0) ::close(err_pipe[1]);
    ASSERT_TRUE(testing::HoldsOpen(pid, tree / "b/big"));
    std::string err;
    if (hard_kill) {
      ::kill(pid, SIGKILL);
    } else {
      ::kill(pid, SIGINT);
      // Held up writing its notice: the interrupt has been seen.
      for (int i = 0; i < 20000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/wchan");
        std::string wchan;
        std::getline(stat, wchan);
        if (wchan.find("pipe") != std::string::npos) break;
        ::usleep(1000);
      }
      ::kill(pid, SIGINT);
      char buf[4096];
      for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;)
        err.append(buf, static_cast<std::size_t>(n));
      ::close(err_pipe[0]);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_EQ(scratch.Read("reports/report.txt"), "the old report\n");
    if (!hard_kill) {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 130);
      EXPECT_NE(err.find("tandrel-cli: 直ちに終了しました。レポートは書き出していません（" +
                         report + " は元のままです）。\n"),
                std::string::npos)
          << err;
      EXPECT_EQ(LeftoverTemporaries(scratch / "reports"), std::vector<std::string>{});
    }
    EXPECT_NE(::access(record.c_str(), F_OK), 0);
  }
  for (const std::string& left : LeftoverTemporaries(scratch / "reports"))
    ::unlink((scratch / ("reports/" + left)).c_str());

  ASSERT_EQ(::truncate((tree / "b/big").c_str(), 0), 0);
  ASSERT_EQ(::truncate((tree / "o/big").c_str(), 0), 0);
  const Result r = RunProgram(scratch, root, {"--output", report, "--record", record, "o", "b"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(scratch.Read("reports/record.sha256"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855  big\n");
  EXPECT_EQ(scratch.Read("reports/report.txt")
                .rfind("----------------------------------------\n"
                       "Tandrel Ver 107\n",
                       0),
            0u);
  struct stat st;
  ASSERT_EQ(::stat(report.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(LeftoverTemporaries(scratch / "reports"), std::vector<std::string>{});
}

// A report or a record named through a FUSE view of a root (or of a folder
// above one) lies inside that root, whatever the identities the view gives
// its folders.
TEST_F(CliEndToEnd, AReportOrRecordInsideARootSeenThroughAViewIsRefused) {
  if (std::system("command -v bindfs >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bindfs";
  if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
  tree.Folder("o");
  tree.Folder("b");
  tree.File("o/existing.txt", "a file of the original\n");
  tree.File("b/existing.txt", "a file of the original\n");
  scratch.Folder("view");
  const auto mount = [&](const std::string& what) {
    return std::system(
               ("bindfs --no-allow-other '" + what + "' '" + scratch / "view" + "' >/dev/null 2>&1")
                   .c_str()) == 0;
  };
  const std::string view = scratch / "view";
  const auto unmount = [view] {
    std::system(
        ("fusermount3 -u '" + view + "' 2>/dev/null || fusermount -u '" + view + "' 2>/dev/null")
            .c_str());
  };
  // Whatever fails below, the view goes before the folders are removed.
  struct Unmounted {
    std::function<void()> unmount;
    ~Unmounted() { unmount(); }
  } unmounted{unmount};
  if (!mount(root + "/o")) GTEST_SKIP() << "bindfs cannot mount here";
  std::vector<std::vector<std::string>> refused = {
      {"--output", scratch / "view/existing.txt", "o", "b"},
      {"--delete", "backup", "--output", scratch / "view/new.txt", "o", "b"},
      {"--record", scratch / "view/new.sha256", "o", "b"},
      {"--delete", "original", "--record", scratch / "view/new.sha256", "o", "b"},
  };
  for (const auto& args : refused) {
    const Result r = RunProgram(scratch, root, args);
    EXPECT_EQ(r.status, 2) << args[1] << r.err;
    EXPECT_NE(r.err.find("の中にあります。"), std::string::npos) << r.err;
  }
  // --verify keeps its report out of its folder the same way.
  scratch.File("record", "");
  const Result verify = RunProgram(
      scratch, root, {"--verify", scratch / "record", "--output", scratch / "view/new.txt", "o"});
  EXPECT_EQ(verify.status, 2) << verify.err;
  EXPECT_NE(verify.err.find("が照合するフォルダ " + root + "/o/ の中にあります。"),
            std::string::npos)
      << verify.err;
  unmount();
  ASSERT_TRUE(mount(root));  // a view of the folder above both roots
  for (const char* option : {"--output", "--record"}) {
    const Result above =
        RunProgram(scratch, root, {option, scratch / "view/b/existing.txt", "o", "b"});
    EXPECT_EQ(above.status, 2) << option << above.err;
    EXPECT_NE(above.err.find(root + "/b/ の中にあります。"), std::string::npos) << above.err;
  }
  unmount();
  EXPECT_EQ(tree.Read("o/existing.txt"), "a file of the original\n");
  EXPECT_EQ(tree.Read("b/existing.txt"), "a file of the original\n");
  EXPECT_FALSE(tree.Exists("o/new.txt"));
  EXPECT_FALSE(tree.Exists("o/new.sha256"));
  EXPECT_EQ(LeftoverTemporaries(root + "/o"), std::vector<std::string>{});
  EXPECT_EQ(LeftoverTemporaries(root + "/b"), std::vector<std::string>{});
}

// A report's name the program will not replace (a link, a file with other
// names) is refused in the run's language, by locale or by --lang, and left
// as it is.
TEST_F(CliEndToEnd, AReportFileRefusedIsToldInTheRunsLanguage) {
  tree.Folder("o");
  tree.Folder("b");
  scratch.File("target", "kept\n");
  ASSERT_EQ(::symlink("target", (scratch / "link").c_str()), 0);
  ASSERT_EQ(::link((scratch / "target").c_str(), (scratch / "other-name").c_str()), 0);
  const struct {
    std::vector<std::string> locale_and_lang;  // the locale first
    std::string name;
    std::string reason;
  } cases[] = {
      {{"LANG=ja_JP.UTF-8"}, "link", "レポートの出力先を作れません: %s (リンクです)"},
      {{"LANG=ja_JP.UTF-8"},
       "other-name",
       "レポートの出力先を作れません: %s (ほかの名前も持つファイルです)"},
      {{"LC_ALL=C.UTF-8"}, "link", "cannot create the report: %s (a link)"},
      {{"LC_ALL=C.UTF-8"}, "other-name", "cannot create the report: %s (a file with other names)"},
      {{"LANG=ja_JP.UTF-8", "--lang=en"}, "link", "cannot create the report: %s (a link)"},
      {{"LC_ALL=C.UTF-8", "--lang", "ja"},
       "other-name",
       "レポートの出力先を作れません: %s (ほかの名前も持つファイルです)"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args(c.locale_and_lang.begin() + 1, c.locale_and_lang.end());
    const std::string path = scratch / c.name;
    args.insert(args.end(), {"--output", path, "o", "b"});
    const Result r = RunProgram(scratch, root, args, {c.locale_and_lang.front()});
    std::string want = c.reason;
    want.replace(want.find("%s"), 2, path);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.err.rfind("tandrel-cli: " + want + "\n", 0), 0u) << r.err;
  }
  EXPECT_EQ(scratch.Read("target"), "kept\n");
}

TEST_F(CliEndToEnd, HelpGoesToStandardOutput) {
  const Result r = RunProgram(scratch, "/", {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("使い方: tandrel-cli [オプション] ORIGINAL BACKUP\n", 0), 0u);
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace tandrel::cli
