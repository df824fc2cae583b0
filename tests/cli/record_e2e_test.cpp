// --record and --verify of the real program on real folders, checked against
// the standard checksum tool both ways: it accepts our records, and we accept
// its.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/posix/temp_dir.h"
#include "support/program.h"

namespace tandrel::cli {
namespace {

using testing::TempDir;

using Result = testing::ProgramResult;

class RecordEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root = testing::RealPath(tree);
    ASSERT_FALSE(root.empty());
    tree.Folder("o");
    tree.Folder("b");
  }

  // The program in the tree's folder, in English.
  Result Cli(std::vector<std::string> args) {
    args.insert(args.begin(), TANDREL_CLI);
    return testing::RunAndWait(scratch, root, args, {"LC_ALL=C.UTF-8"});
  }
  // A shell command in `folder` of the tree; its exit status.
  int Shell(const std::string& folder, const std::string& command) {
    const std::string line = "cd '" + root + "/" + folder + "' && (" + command + ") >'" +
                             (scratch / "sh.out") + "' 2>&1";
    const int s = std::system(line.c_str());
    return WIFEXITED(s) ? WEXITSTATUS(s) : -1;
  }
  // The same files on both sides, with names the record must escape or keep
  // as raw bytes.
  void MakeAwkwardPair() {
    for (const std::string side : {"o/", "b/"}) {
      tree.File(side + "with space", "1");
      tree.File(side + "back\\slash", "2");
      tree.File(side + "new\nline", "3");
      tree.File(side + "in\xffvalid", "4");
      tree.File(side + "empty", "");
      tree.Folder(side + "sub");
      tree.File(side + "sub/deep.txt", std::string(100000, 'd'));  // in blocks, with a tail
    }
  }

  TempDir tree, scratch;
  std::string root;
};

TEST_F(RecordEndToEnd, TheStandardToolChecksTheRecordInEitherFolder) {
  MakeAwkwardPair();
  tree.File("o/differs", "abc");
  tree.File("b/differs", "abd");
  const std::string record = scratch / "record.sha256";
  const Result r = Cli({"--record", record, "o", "b"});
  EXPECT_EQ(r.status, 1) << r.err;  // the one that differs
  const std::string text = scratch.Read("record.sha256");
  // One line for each identical file, the one that differs not among them.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text;
  EXPECT_EQ(text.find("differs"), std::string::npos);
  // The two escaped lines begin with a backslash.
  EXPECT_NE(text.find("  back\\\\slash\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  new\\nline\n"), std::string::npos) << text;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\\'), 2 + 3) << text;
  EXPECT_NE(text.find("  in\xffvalid\n"), std::string::npos) << text;
  EXPECT_EQ(Shell("b", "sha256sum --strict -c '" + record + "'"), 0) << scratch.Read("sh.out");
  EXPECT_EQ(Shell("o", "sha256sum --strict -c '" + record + "'"), 0) << scratch.Read("sh.out");
  // Nothing left beside it from the writing.
  EXPECT_EQ(testing::Names(scratch.path()).count("record.sha256"), 1u);
  for (const auto& n : testing::Names(scratch.path())) EXPECT_EQ(n.find(".tmp"), std::string::npos);
}

TEST_F(RecordEndToEnd, EachChangeSinceTheRecordIsOneFinding) {
  MakeAwkwardPair();
  tree.File("o/flip", "abcdef");
  tree.File("b/flip", "abcdef");
  tree.File("o/gone", "g");
  tree.File("b/gone", "g");
  const std::string record = scratch / "r";
  ASSERT_EQ(Cli({"--record", record, "o", "b"}).status, 0);
  const Result clean = Cli({"--verify", record, "b"});
  EXPECT_EQ(clean.status, 0) << clean.out << clean.err;

  // A byte flipped, with the size and the modification time kept.
  struct stat st {};
  ASSERT_EQ(::stat((tree / "b/flip").c_str(), &st), 0);
  tree.File("b/flip", "abcdeF");
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (tree / "b/flip").c_str(), times, 0), 0);
  ASSERT_EQ(::unlink((tree / "b/gone").c_str()), 0);
  tree.File("b/sub/added", "new");

  for (const std::string jobs : {"1", "4"}) {
    const Result j = Cli({"--verify", record, "--format=json", "--jobs", jobs, "b"});
    EXPECT_EQ(j.status, 1) << j.err;
    std::vector<std::string> kinds;
    for (std::size_t at = 0; (at = j.out.find("{\"kind\":\"", at)) != std::string::npos;) {
      at += 9;
      kinds.push_back(j.out.substr(at, j.out.find('"', at) - at) + " " +
                      (j.out.find("\"path\":\"flip\"", at) < j.out.find('\n', at)        ? "flip"
                       : j.out.find("\"path\":\"gone\"", at) < j.out.find('\n', at)      ? "gone"
                       : j.out.find("\"path\":\"sub/added\"", at) < j.out.find('\n', at) ? "added"
                                                                                         : "-"));
    }
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"content flip", "missing gone", "summary -",
                                               "unrecorded added"}))
        << j.out;
  }
  const Result rep = Cli({"--verify", record, "b"});
  EXPECT_EQ(rep.status, 1);
  EXPECT_NE(rep.out.find("Content\n" + root + "/b/flip\n" + record + "\n"), std::string::npos)
      << rep.out;
  EXPECT_NE(rep.out.find("Missing: " + root + "/b/gone\n"), std::string::npos);
  EXPECT_NE(rep.out.find("Not recorded: " + root + "/b/sub/added\n"), std::string::npos);
  // An excluded file is neither looked for nor told.
  EXPECT_EQ(Cli({"--verify", record, "--exclude", "gone", "--exclude", "sub/added", "--exclude",
                 "flip", "b"})
                .status,
            0);
}

TEST_F(RecordEndToEnd, RecordsTheStandardToolWroteAreVerified) {
  MakeAwkwardPair();
  for (const std::string mode : {"", "-b", "--tag"}) {
    // Every file, named as find gives them ("./sub/deep.txt").
    ASSERT_EQ(Shell("b", "find . -type f -print0 | xargs -0 sha256sum " + mode + " >'" +
                             (scratch / "theirs") + "'"),
              0);
    const Result r = Cli({"--verify", scratch / "theirs", "b"});
    EXPECT_EQ(r.status, 0) << mode << "\n" << scratch.Read("theirs") << r.out << r.err;
  }
  // Kept in the folder it lists, as "sha256sum ... > SHA256SUMS" leaves it:
  // the record is no file of the folder's.
  ASSERT_EQ(
      Shell("b", "find . -type f ! -name SHA256SUMS -print0 | xargs -0 sha256sum >SHA256SUMS"), 0);
  const Result in_folder = Cli({"--verify", "b/SHA256SUMS", "b"});
  EXPECT_EQ(in_folder.status, 0) << in_folder.out;
}

TEST_F(RecordEndToEnd, AMalformedLineIsRefusedAndNothingIsChecked) {
  tree.File("b/a", "a");
  tree.File("record",
            "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb  a\n"
            "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48b  short\n");
  const Result r = Cli({"--verify", "record", "b"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find(root + "/record:2: "), std::string::npos) << r.err;
}

TEST_F(RecordEndToEnd, TheBackupAloneIsVerifiedAfterTheOriginalsCopiesAreDeleted) {
  MakeAwkwardPair();
  const std::string record = scratch / "r";
  const Result del = Cli({"--record", record, "--delete", "original", "--jobs", "4", "o", "b"});
  ASSERT_EQ(del.status, 0) << del.err;
  EXPECT_EQ(testing::Names(tree / "o"), std::set<std::string>{"sub"});
  EXPECT_TRUE(testing::Names(tree / "o/sub").empty());
  const Result v = Cli({"--verify", record, "b"});
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  EXPECT_EQ(Shell("b", "sha256sum -c '" + record + "'"), 0);
}

// A record made with -L lists a file link by what it leads to and the files
// under a folder link: -L with --verify checks a pristine copy (links kept as
// links) the same way, clean; without it a link holds no recorded bytes.
TEST_F(RecordEndToEnd, ARecordMadeFollowingLinksIsVerifiedFollowingThem) {
  tree.Folder("o/real");
  tree.File("o/real/in", "in");
  tree.File("o/target", "t");
  ASSERT_EQ(::symlink("target", (tree / "o/file-link").c_str()), 0);
  ASSERT_EQ(::symlink("real", (tree / "o/dir-link").c_str()), 0);
  ASSERT_EQ(::rmdir((tree / "b").c_str()), 0);
  ASSERT_EQ(Shell(".", "cp -a o b"), 0);
  const std::string record = scratch / "r";
  ASSERT_EQ(Cli({"-L", "--record", record, "o", "b"}).status, 0);
  ASSERT_NE(scratch.Read("r").find("  dir-link/in\n"), std::string::npos) << scratch.Read("r");
  for (const char* jobs : {"1", "4"}) {
    const Result v = Cli({"-L", "--jobs", jobs, "--verify", record, "b"});
    EXPECT_EQ(v.status, 0) << jobs << v.out << v.err;
  }
  EXPECT_EQ(Cli({"--verify", record, "b"}).status, 1);
}

TEST_F(RecordEndToEnd, ARecordInsideEitherFolderIsRefusedBeforeAnythingRuns) {
  tree.File("o/a", "a");
  tree.File("b/a", "a");
  for (const std::string inside : {"o/r", "./b/r"}) {
    const Result r = Cli({"--record", inside, "--delete", "backup", "o", "b"});
    EXPECT_EQ(r.status, 2) << inside;
    EXPECT_NE(r.err.find("would be inside"), std::string::npos) << r.err;
    EXPECT_EQ(testing::Names(tree / "b"), std::set<std::string>{"a"});
  }
  EXPECT_EQ(testing::Names(tree / "o"), std::set<std::string>{"a"});
  // And no record with --exists-only, which reads no contents.
  EXPECT_EQ(Cli({"--record", scratch / "r", "--exists-only", "o", "b"}).status, 2);
}

// --verify takes its folder and places its report as a compare run does,
// with the same refusals, in the run's language.
TEST_F(RecordEndToEnd, VerifyRefusesWhatACompareRunRefuses) {
  tree.File("o/a", "a");
  const std::string record = scratch / "r";
  scratch.File("r", "");
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--verify", record, ""}, "tandrel-cli: an empty folder name.\n"},
      {{"--verify", record, "o/a"}, "tandrel-cli: not a folder: " + root + "/o/a\n"},
      {{"--verify", record, "missing"}, "tandrel-cli: no such folder: " + root + "/missing/\n"},
      {{"--verify", scratch / "none", "o"}, "tandrel-cli: cannot read the record: "},
      {{"--verify", record, "--output", "o/report.txt", "o"},
       "tandrel-cli: the report " + root + "/o/report.txt would be inside " + root + "/o/.\n"},
      {{"--verify", record, "--output", scratch / "none/report.txt", "o"},
       "tandrel-cli: cannot create the report: " + scratch / "none/report.txt" +
           " (no such folder)\n"},
  };
  for (const auto& c : cases) {
    const Result r = Cli(c.args);
    EXPECT_EQ(r.status, 2) << c.message;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_NE(r.err.find("See tandrel-cli --help."), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(testing::Names(tree / "o"), std::set<std::string>{"a"});
  const Result ja = testing::RunAndWait(scratch, root, {TANDREL_CLI, "--verify", record, "o/a"},
                                        {"LANG=ja_JP.UTF-8"});
  EXPECT_EQ(ja.err.rfind("tandrel-cli: フォルダではありません: " + root + "/o/a\n", 0), 0u)
      << ja.err;
}

// A record that could not be written once the run has deleted the copies
// would leave nothing to check the backup by: a name that is no regular file
// (a pipe nobody reads would hold the run forever, a device swallows it, a
// folder refuses it) is refused before anything runs.
TEST_F(RecordEndToEnd, ARecordThatCannotBeWrittenIsRefusedBeforeAnythingIsDeleted) {
  tree.File("o/a", "a");
  tree.File("b/a", "a");
  ASSERT_EQ(::mkfifo((scratch / "pipe").c_str(), 0644), 0);
  scratch.Folder("folder");
  ASSERT_EQ(::symlink("/dev/null", (scratch / "link").c_str()), 0);
  for (const std::string name : {"pipe", "folder", "link"}) {
    // Under a time limit: a run held by the pipe fails the test (124)
    // rather than hangs it.
    const int status = Shell(".", std::string("timeout 20 '") + TANDREL_CLI + "' --record '" +
                                      (scratch / name) + "' --delete original o b");
    EXPECT_EQ(status, 2) << name;
    EXPECT_EQ(tree.Read("o/a"), "a") << name;
  }
  EXPECT_EQ(Cli({"--record", "/dev/null", "--delete", "original", "o", "b"}).status, 2);
  EXPECT_EQ(tree.Read("o/a"), "a");
}

TEST_F(RecordEndToEnd, AStoppedRunWritesWhatItVerifiedAndSaysItIsPartial) {
  tree.File("o/first", "before");
  tree.File("b/first", "before");
  // Sparse and identical: long to compare, nothing on the disk.
  tree.Folder("o/sub");
  tree.Folder("b/sub");
  for (const char* side : {"o/sub/big", "b/sub/big"}) {
    const int fd = ::open((tree / side).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 4LL << 30), 0);
    ::close(fd);
  }
  const std::string record = scratch / "r";
  const pid_t pid =
      testing::StartProgram({TANDREL_CLI, "--jobs", "2", "--record", record, "o", "b"}, root,
                            {"LC_ALL=C.UTF-8"}, scratch / "out", scratch / "err");
  // Wait until the program holds the big file of the backup open.
  ASSERT_TRUE(testing::HoldsOpen(pid, tree / "b/sub/big", 16));
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  // The big pair was given up when the run stopped: only what came before.
  EXPECT_NE(scratch.Read("err").find("is partial"), std::string::npos) << scratch.Read("err");
  const std::string text = scratch.Read("r");
  EXPECT_NE(text.find("  first\n"), std::string::npos) << text;
  EXPECT_EQ(Shell("b", "sha256sum -c '" + record + "'"), 0);
}

}  // namespace
}  // namespace tandrel::cli
