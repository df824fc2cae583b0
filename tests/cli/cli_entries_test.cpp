// The real tandrel-cli on real trees that hold every kind of entry a real
// tree has: links of every sort, special files, hard links, odd names, and
// entries that cannot be looked at.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "platform/posix/temp_dir.h"
#include "support/program.h"

namespace tandrel::cli {
namespace {

using testing::TempDir;

using Result = testing::ProgramResult;

// Runs `argv` (the program first) in `cwd`, in the C locale unless `env`
// says otherwise; output and errors are kept in `scratch`.
Result Launch(const TempDir& scratch, const std::string& cwd, const std::vector<std::string>& argv,
              const std::vector<std::string>& env = {"LC_ALL=C"}) {
  return testing::RunAndWait(scratch, cwd, argv, env);
}

std::vector<std::string> Cli(std::vector<std::string> args) {
  args.insert(args.begin(), TANDREL_CLI);
  return args;
}

// The report's records: every line after the legend's last line.
std::string Records(const std::string& report) {
  const std::string legend = "as \"Read error\".\n\n";
  const std::size_t at = report.find(legend);
  return at == std::string::npos ? report : report.substr(at + legend.size());
}

int Shell(const std::string& command) { return std::system(command.c_str()); }

namespace kinds {

void MakeSocket(const std::string& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof a.sun_path);
  path.copy(a.sun_path, path.size());
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ::close(s);
}

// What kind of entry stands at `rel` itself.
mode_t Kind(const TempDir& tree, const std::string& rel) {
  struct stat st;
  return ::lstat((tree / rel).c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// An original tree "o" with one of every kind of entry, and its copy "b" by
// `cp -a` (which keeps links as links, special files, hard links).
void EveryKind(const TempDir& tree, const std::string& root) {
  tree.Folder("outside");
  tree.File("outside/ext.txt", "outside");
  tree.Folder("o");
  tree.File("o/plain", "plain bytes");
  tree.File("o/empty", "");
  tree.File("o/big", std::string(100000, 'b'));
  tree.Folder("o/sub");
  tree.File("o/sub/inner.txt", "inner");
  tree.Folder("o/sub/empty-below");
  tree.Folder("o/empty-dir");
  tree.Link("plain", "o/rel-link");
  tree.Link(root + "/outside/ext.txt", "o/abs-link");
  tree.Link("sub", "o/dir-link");
  tree.Link("../outside", "o/out-link");
  tree.Link("nowhere", "o/dangling");
  tree.Link("..", "o/sub/up");  // a loop, were it followed
  tree.Link("loop-b", "o/loop-a");
  tree.Link("loop-a", "o/loop-b");
  ASSERT_EQ(::mkfifo((tree / "o/fifo").c_str(), 0644), 0);
  MakeSocket(tree / "o/sock");
  ASSERT_EQ(::link((tree / "o/plain").c_str(), (tree / "o/hard").c_str()), 0);
  tree.File("o/new\nline", "newline");
  tree.File("o/bad\xff", "invalid");
  ASSERT_EQ(Shell("cp -a '" + root + "/o' '" + root + "/b'"), 0);
}

}  // namespace kinds

using testing::RealPath;

class Entries : public ::testing::Test {
 protected:
  void SetUp() override { root = RealPath(tree); }
  void EveryKind() { kinds::EveryKind(tree, root); }
  mode_t Kind(const std::string& rel) const { return kinds::Kind(tree, rel); }

  TempDir tree, scratch;
  std::string root;
};

TEST_F(Entries, APristineCopyPassesWithEveryKindOfEntry) {
  EveryKind();
  for (const std::vector<std::string>& jobs :
       {std::vector<std::string>{"--jobs", "1"}, std::vector<std::string>{}}) {
    std::vector<std::string> args = jobs;
    args.insert(args.end(), {"o", "b"});
    const Result r = Launch(scratch, root, Cli(args));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(Records(r.out), "") << r.out;
    args.insert(args.begin(), "--format=json");
    const Result j = Launch(scratch, root, Cli(args));
    EXPECT_EQ(j.status, 0) << j.out;
    EXPECT_EQ(j.out.find("{\"kind\":\"summary\""), 0u) << j.out;  // nothing before it
  }
}

// In delete mode only regular files go: links and special files stay on both
// sides, and so does every folder that holds one.
TEST_F(Entries, DeletingAPristineCopyRemovesOnlyRegularFiles) {
  EveryKind();
  const Result r = Launch(scratch, root, Cli({"--delete", "backup", "--remove-folders", "o", "b"}));
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // No record before the deletion note.
  EXPECT_EQ(Records(r.out).rfind("\nOf the files under " + root + "/b/:", 0), 0u) << r.out;
  for (const char* file :
       {"plain", "hard", "empty", "big", "sub/inner.txt", "new\nline", "bad\xff"})
    EXPECT_EQ(Kind(std::string("b/") + file), 0u) << file << " stayed\n" << r.out << r.err;
  for (const char* link :
       {"rel-link", "abs-link", "dir-link", "out-link", "dangling", "sub/up", "loop-a", "loop-b"}) {
    EXPECT_EQ(Kind(std::string("o/") + link), S_IFLNK) << link;
    EXPECT_EQ(Kind(std::string("b/") + link), S_IFLNK) << link;
  }
  EXPECT_EQ(Kind("b/fifo"), S_IFIFO);
  EXPECT_EQ(Kind("b/sock"), S_IFSOCK);
  EXPECT_EQ(Kind("b/sub"), S_IFDIR);  // holds a link
  EXPECT_EQ(Kind("b/empty-dir"), 0u);
  EXPECT_EQ(Kind("b/sub/empty-below"), 0u);
  // Nothing on the kept side went, and no link led a deletion elsewhere.
  EXPECT_EQ(tree.Read("o/plain"), "plain bytes");
  EXPECT_EQ(tree.Read("outside/ext.txt"), "outside");
}

// Each entry changed in the copy is one content record, and neither of its
// two sides is touched, in a run that deletes too.
TEST_F(Entries, AChangedEntryIsOneContentRecordAndStays) {
  struct Case {
    const char* name;
    const char* path;
    std::function<void(TempDir&)> change;
    mode_t original, backup;
  };
  const std::vector<Case> cases = {
      {"link retargeted", "rel-link",
       [](TempDir& t) {
         ::unlink((t / "b/rel-link").c_str());
         t.Link("empty", "b/rel-link");
       },
       S_IFLNK, S_IFLNK},
      {"link to file", "rel-link",
       [](TempDir& t) {
         ::unlink((t / "b/rel-link").c_str());
         t.File("b/rel-link", "plain bytes");
       },
       S_IFLNK, S_IFREG},
      {"file to link with the same bytes", "empty",
       [](TempDir& t) {
         ::unlink((t / "b/empty").c_str());
         t.Link("../outside/none", "b/empty");
       },
       S_IFREG, S_IFLNK},
      {"folder link to folder", "dir-link",
       [](TempDir& t) {
         ::unlink((t / "b/dir-link").c_str());
         t.Folder("b/dir-link");
       },
       S_IFLNK, S_IFDIR},
      {"pipe to file", "fifo",
       [](TempDir& t) {
         ::unlink((t / "b/fifo").c_str());
         t.File("b/fifo", "");
       },
       S_IFIFO, S_IFREG},
      {"file to pipe", "empty",
       [](TempDir& t) {
         ::unlink((t / "b/empty").c_str());
         ::mkfifo((t / "b/empty").c_str(), 0644);
       },
       S_IFREG, S_IFIFO},
      {"socket to pipe", "sock",
       [](TempDir& t) {
         ::unlink((t / "b/sock").c_str());
         ::mkfifo((t / "b/sock").c_str(), 0644);
       },
       S_IFSOCK, S_IFIFO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const std::string here = RealPath(t);
    kinds::EveryKind(t, here);
    c.change(t);
    const std::string record =
        "Content\n" + here + "/o/" + c.path + "\n" + here + "/b/" + c.path + "\n\n";
    const Result r = Launch(scratch, here, Cli({"o", "b"}));
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_EQ(Records(r.out), record);
    const Result d = Launch(scratch, here, Cli({"--delete", "backup", "o", "b"}));
    EXPECT_EQ(Records(d.out).substr(0, record.size()), record) << d.out;
    EXPECT_EQ(kinds::Kind(t, std::string("o/") + c.path), c.original);
    EXPECT_EQ(kinds::Kind(t, std::string("b/") + c.path), c.backup);
  }
}

// Followed, a link is what it leads to: a file link compares its target's
// bytes, a folder link is walked; a link that leads nowhere is still a link.
TEST_F(Entries, FollowedLinksAreComparedByWhatTheyLeadTo) {
  tree.Folder("o");
  tree.Folder("b");
  tree.Folder("o/real");
  tree.File("o/real/in", "in");
  tree.File("o/target", "same");
  tree.Link("target", "o/file-link");
  tree.File("b/file-link", "same");
  tree.Link("real", "o/dir-link");
  tree.Folder("b/dir-link");
  tree.File("b/dir-link/in", "in");
  tree.Folder("b/real");
  tree.File("b/real/in", "in");
  tree.File("b/target", "same");
  tree.Link("nowhere", "o/dangling");
  tree.Link("nowhere", "b/dangling");
  const Result plain = Launch(scratch, root, Cli({"o", "b"}));
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(Records(plain.out), "Content\n" + root + "/o/file-link\n" + root +
                                    "/b/file-link\n\nContent\n" + root + "/o/dir-link\n" + root +
                                    "/b/dir-link\n\n");
  for (const char* follow : {"-L", "--follow-links"}) {
    const Result r = Launch(scratch, root, Cli({follow, "--format=json", "o", "b"}));
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("\"files_checked\":5,"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"follow_links\":true"), std::string::npos) << r.out;
  }
  // Not in a run that deletes: what a followed link leads to is not the
  // tree's own.
  const Result d = Launch(scratch, root, Cli({"-L", "--delete", "backup", "o", "b"}));
  EXPECT_EQ(d.status, 2);
  EXPECT_EQ(tree.Read("b/target"), "same");
}

// Tests run as root, who may look at everything: the run goes to another
// user, for whom the backup holds what cannot be looked at or read.
class Unprivileged : public Entries {
 protected:
  void SetUp() override {
    Entries::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's run";
    if (Shell("setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null") != 0)
      GTEST_SKIP() << "no setpriv here";
    ASSERT_EQ(::chmod(tree.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
    tree.Folder("o");
    tree.Folder("b");
  }
  Result RunAsNobody(std::vector<std::string> args,
                     const std::vector<std::string>& env = {"LC_ALL=C"}) {
    args = Cli(args);
    args.insert(args.begin(),
                {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"});
    return Launch(scratch, root, args, env);
  }
};

TEST_F(Unprivileged, ABackupFolderThatCannotBeOpenedIsNotMissingButUnchecked) {
  tree.Folder("o/locked");
  tree.File("o/locked/f", "x");
  tree.Folder("b/locked");
  tree.File("b/locked/f", "x");
  ASSERT_EQ(::chmod((tree / "b/locked").c_str(), 0700), 0);
  const Result r = RunAsNobody({"o", "b"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(Records(r.out), "Not checked: " + root + "/o/locked/f\n");
  EXPECT_EQ(r.out.find("Missing: "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("could not look at the backup (Permission denied): " + root + "/b/locked/f"),
            std::string::npos)
      << r.err;
  const Result j = RunAsNobody({"--format=json", "o", "b"});
  EXPECT_EQ(j.out.find("{\"kind\":\"unchecked\",\"path\":\"locked/f\",\"side\":\"original\","
                       "\"error_side\":\"backup\",\"error\":\"Permission denied\"}"),
            0u)
      << j.out;
}

TEST_F(Unprivileged, AnUnreadableFileIsAReadErrorOfItsOwnSideWithTheSystemsText) {
  tree.File("o/secret", "same bytes");
  tree.File("b/secret", "same bytes");
  ASSERT_EQ(::chmod((tree / "b/secret").c_str(), 0600), 0);
  const Result j = RunAsNobody({"--format=json", "o", "b"});
  EXPECT_EQ(j.status, 2) << j.out << j.err;
  EXPECT_EQ(j.out.find("{\"kind\":\"read-error\",\"path\":\"secret\",\"side\":\"backup\","
                       "\"error\":\"Permission denied\"}"),
            0u)
      << j.out;
  EXPECT_EQ(j.out.find("\"kind\":\"content\""), std::string::npos) << j.out;
  // The report keeps both of its lines for the pair.
  const Result r = RunAsNobody({"o", "b"});
  EXPECT_EQ(Records(r.out), "Content\n" + root + "/o/secret\n" + root +
                                "/b/secret\n\nRead error\n" + root + "/o/secret\n" + root +
                                "/b/secret\n\n")
      << r.out;

  // An original that cannot be opened: the box names the system's error, in
  // the user's language, not a Windows error number's text.
  ASSERT_EQ(::chmod((tree / "b/secret").c_str(), 0644), 0);
  ASSERT_EQ(::chmod((tree / "o/secret").c_str(), 0600), 0);
  const Result o = RunAsNobody({"o", "b"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("> Permission denied\n" + root + "/o/secret\n"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("The path is not valid"), std::string::npos) << o.err;
}

// An original folder that may be listed but not searched: its files are
// listed, yet none can be looked at or opened. Neither the one whose
// counterpart is larger nor the one whose counterpart is empty is a size or
// an identical pair: both are unchecked, in both walks, and none is recorded.
TEST_F(Unprivileged, AnOriginalThatCannotBeLookedAtIsUncheckedNotOfSizeZero) {
  tree.Folder("o/listed");
  tree.File("o/listed/bytes", "same");
  tree.File("o/listed/emptied", "gone from the backup");
  tree.Folder("b/listed");
  tree.File("b/listed/bytes", "same");
  tree.File("b/listed/emptied", "");
  ASSERT_EQ(::chmod((tree / "o/listed").c_str(), 0744), 0);
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::string record = scratch / "record";
    const Result r = RunAsNobody({"--jobs", jobs, "--record", record, "o", "b"});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    const std::string records = Records(r.out);
    EXPECT_EQ(records.find("Size"), std::string::npos) << records;
    EXPECT_NE(records.find("Not checked: " + root + "/o/listed/bytes\n"), std::string::npos)
        << records;
    EXPECT_NE(records.find("Not checked: " + root + "/o/listed/emptied\n"), std::string::npos)
        << records;
    EXPECT_EQ(scratch.Read("record"), "");
  }
  // Existence alone is told by the listing: only the way back, from the
  // backup, cannot look at the original's files.
  const Result e = RunAsNobody({"--exists-only", "o", "b"});
  EXPECT_EQ(e.status, 2) << e.out << e.err;
  EXPECT_EQ(e.out.find("Not checked: " + root + "/o/"), std::string::npos) << e.out;
  EXPECT_NE(e.out.find("Not checked: " + root + "/b/listed/bytes\n"), std::string::npos) << e.out;
}

// --verify reads small files many at once where the system lets it (io_uring
// on Linux) and one by one where it does not (TANDREL_NO_URING stands for a
// system that refuses it): the report and the JSON lines are the same either
// way, whatever has taken a recorded file's place since.
TEST_F(Unprivileged, VerifyFindsTheSameReadAtOnceAsOneByOne) {
  const auto bytes = [](std::size_t n, char seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 + i / 251);
    return s;
  };
  // More files than a worker reads in one go, every case many times, and
  // lengths around what one read at once holds.
  std::vector<std::string> names;
  for (int i = 0; i < 120; ++i) {
    names.push_back("f" + std::to_string(i));
    tree.File("b/" + names.back(), i % 10 == 8 ? "" : bytes(1 + i * 97 % 4000, 'a'));
  }
  for (const std::size_t n : {65535, 65536, 65537, 200000}) {
    names.push_back("long" + std::to_string(n));
    tree.File("b/" + names.back(), bytes(n, 'c'));
  }
  ASSERT_EQ(Shell("cd '" + root + "/b' && sha256sum * >'" + (scratch / "record") + "'"), 0);
  int content = 0, missing = 0, unreadable = 0;
  for (int i = 0; i < 120; ++i) {
    const std::string path = tree / ("b/" + names[i]);
    switch (i % 10) {
      case 1: {  // as long as it was, other bytes
        std::string other = tree.Read("b/" + names[i]);
        other.back() ^= 1;
        tree.File("b/" + names[i], other);
        ++content;
        break;
      }
      case 2:
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ++missing;
        break;
      case 3:
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        ++unreadable;
        break;
      case 4:  // never opened
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        ++content;
        break;
      case 5:
        ASSERT_EQ(::unlink(path.c_str()), 0);
        tree.Folder("b/" + names[i]);
        ++missing;
        break;
      case 6:  // a link to the same bytes holds none of its own
        ASSERT_EQ(::rename(path.c_str(), (tree / names[i]).c_str()), 0);
        tree.Link("../" + names[i], "b/" + names[i]);
        ++content;
        break;
      case 7:
        tree.File("b/" + names[i], "");
        ++content;
        break;
      default:
        break;
    }
  }
  for (const char* name : {"long65537", "long200000"}) {
    std::string other = tree.Read(std::string("b/") + name);
    other.back() ^= 1;
    tree.File(std::string("b/") + name, other);
    ++content;
  }
  tree.File("b/added", "new");
  ASSERT_EQ(::chmod(scratch.path().c_str(), 0777), 0);
  struct Outputs {
    std::string records, json;
  };
  const auto run = [&](bool at_once) {
    std::vector<std::string> env = {"LC_ALL=C"};
    if (!at_once) env.push_back("TANDREL_NO_URING=1");
    Outputs out;
    const Result r = RunAsNobody({"--jobs", "4", "--verify", scratch / "record", "b"}, env);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    out.records = Records(r.out);
    const Result j =
        RunAsNobody({"--jobs", "4", "--format=json", "--verify", scratch / "record", "b"}, env);
    EXPECT_EQ(j.status, 2) << j.err;
    // Only the time the run took may differ.
    out.json = std::regex_replace(j.out, std::regex(R"("elapsed_seconds":[0-9.]+)"), "");
    return out;
  };
  const Outputs at_once = run(true);
  const Outputs one_by_one = run(false);
  EXPECT_EQ(at_once.records, one_by_one.records);
  EXPECT_EQ(at_once.json, one_by_one.json);
  const auto count = [&](const std::string& what) {
    int n = 0;
    for (std::size_t at = at_once.records.find(what); at != std::string::npos;
         at = at_once.records.find(what, at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(count("Content\n"), content) << at_once.records;
  EXPECT_EQ(count("Missing: "), missing) << at_once.records;
  EXPECT_EQ(count("Read error\n"), unreadable) << at_once.records;
  EXPECT_EQ(count("Not recorded: "), 1) << at_once.records;
  EXPECT_NE(at_once.records.find("Read error\n" + root + "/b/f3\n"), std::string::npos)
      << at_once.records;
  EXPECT_NE(
      at_once.json.find("\"missing\":" + std::to_string(missing) +
                        ",\"different\":" + std::to_string(content) +
                        ",\"unrecorded\":1,\"read_errors\":" + std::to_string(unreadable) + ","),
      std::string::npos)
      << at_once.json;
}

// A folder mounted inside itself is entered once: the second time it is one
// of the folders above, recorded as not checked, and no file is checked twice.
TEST_F(Entries, AFolderBindMountedInsideItselfIsEnteredOnce) {
  if (Shell("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace here";
  tree.Folder("o");
  tree.File("o/f", "x");
  tree.Folder("o/sub");
  tree.File("o/sub/g", "y");
  tree.Folder("o/sub/m");
  ASSERT_EQ(Shell("cp -a '" + root + "/o' '" + root + "/b'"), 0);
  const std::string cli = TANDREL_CLI;
  const Result r = Launch(
      scratch, root,
      {"unshare", "-m", "sh", "-c",
       "mount --make-rprivate / && mount --bind o o/sub/m && exec '" + cli + "' --jobs 1 o b"});
  EXPECT_EQ(r.status, 2) << r.out << r.err;
  EXPECT_EQ(Records(r.out), "Not checked: " + root + "/o/sub/m/\n");
  EXPECT_NE(r.out.find("compared with Backup Folder: 2\n"), std::string::npos) << r.out;
}

// The folders left empty are looked for in the delete side's own tree: not
// through a mount in it of the kept tree, or of a folder above the roots,
// where the kept side's empty folders would be removed.
TEST_F(Entries, NoFolderIsRemovedThroughAMountOfTheKeptTreeOrAFolderAbove) {
  if (Shell("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace here";
  const std::string cli = TANDREL_CLI;
  for (const char* mounted : {"o", ".", "b"}) {
    SCOPED_TRACE(mounted);
    TempDir t;
    const std::string here = RealPath(t);
    t.Folder("o");
    t.File("o/f", "x");
    t.Folder("o/kept-empty");
    t.Folder("o/m");
    t.Folder("b");
    t.File("b/f", "x");
    t.Folder("b/m");
    t.Folder("b/left-empty");
    const Result r =
        Launch(scratch, here,
               {"unshare", "-m", "sh", "-c",
                std::string("mount --make-rprivate / && mount --bind ") + mounted +
                    " b/m && exec '" + cli + "' --jobs 1 --delete backup --remove-folders o b"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(kinds::Kind(t, "o/kept-empty"), S_IFDIR) << r.err;
    EXPECT_EQ(kinds::Kind(t, "o/m"), S_IFDIR) << r.err;
    EXPECT_EQ(kinds::Kind(t, "b/left-empty"), 0u) << r.err;
    EXPECT_EQ(t.Read("o/f"), "x");
  }
}

// A copy of a real system folder, made by `cp -a`, passes: its links to
// folders, to files and to nothing included.
TEST_F(Entries, ACopyOfASystemFolderWithLinksPasses) {
  const std::string doc = "/usr/share/doc";
  struct stat st;
  if (::stat(doc.c_str(), &st) != 0) GTEST_SKIP() << "no " << doc << " here";
  ASSERT_EQ(Shell("cp -a " + doc + " '" + root + "/b'"), 0);
  const Result r = Launch(scratch, root, Cli({doc, "b"}));
  EXPECT_EQ(r.status, 0) << Records(r.out).substr(0, 2000) << r.err;
  EXPECT_EQ(Records(r.out), "");
}

}  // namespace
}  // namespace tandrel::cli
