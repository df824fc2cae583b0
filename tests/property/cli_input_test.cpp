// Bad input at the command line, on real folders: roots that are missing,
// files, unreadable, or vanish while the run goes on; equal roots and roots
// inside one another, however they are written; relative roots and trailing
// separators; report files inside a root or with other names; identical
// pairs that must not be deleted; names with line breaks and other control
// characters. Each either is refused with a message and nothing run, or runs
// and loses nothing and does not look clean when it was not.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "property/expect.h"
#include "property/sandbox.h"

extern char** environ;

namespace tandrel::proof {
namespace {

int bad_inputs = 0;

struct Result {
  int status = -1;
  std::string out, err;
};

struct Options {
  std::string cwd;
  bool as_nobody = false;  // drop to an unprivileged user (when root) so that modes count
  // Called with the child's pid while it runs; returns when done with it.
  std::function<void(pid_t)> while_running;
};

Options In(const std::string& cwd, bool as_nobody = false,
           std::function<void(pid_t)> while_running = {}) {
  Options o;
  o.cwd = cwd;
  o.as_nobody = as_nobody;
  o.while_running = std::move(while_running);
  return o;
}

uid_t NobodyUid() {
  const passwd* p = ::getpwnam("nobody");
  return p != nullptr ? p->pw_uid : 65534;
}
gid_t NobodyGid() {
  const passwd* p = ::getpwnam("nobody");
  return p != nullptr ? p->pw_gid : 65534;
}

Result RunCli(const std::vector<std::string>& args, const Options& opt) {
  const std::string scratch = MakeTempDir("tandrel-cli-out");
  const std::string out_path = scratch + "/out", err_path = scratch + "/err";
  const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<std::string> argv_s = {TANDREL_CLI};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    if (!opt.cwd.empty() && ::chdir(opt.cwd.c_str()) != 0) ::_exit(126);
    if (opt.as_nobody && ::geteuid() == 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(NobodyGid()) != 0 || ::setuid(NobodyUid()) != 0)
        ::_exit(125);
    }
    // The refusals and summaries in the report's language.
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  ::close(out);
  ::close(err);
  if (opt.while_running) opt.while_running(pid);
  Result r;
  int status = 0;
  if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) r.status = WEXITSTATUS(status);
  ReadAll(out_path, r.out);
  ReadAll(err_path, r.err);
  // The records are checked in the engine's own CR LF form (the POSIX LF
  // default is the end-to-end tests' concern): each LF was a CR LF.
  std::string crlf;
  for (const char c : r.out) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  r.out = std::move(crlf);
  RemoveTree(scratch);
  ++bad_inputs;
  return r;
}

// Whether the unprivileged user of RunCli can enter `dir` (a private
// temporary folder would keep it out).
bool NobodyCanEnter(const std::string& dir) {
  if (::geteuid() != 0) return true;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(NobodyGid()) == 0 &&
                    ::setuid(NobodyUid()) == 0 && ::chdir(dir.c_str()) == 0;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void WriteFile(const std::string& path, const std::string& data) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, data.data(), data.size()), static_cast<ssize_t>(data.size()));
  ::close(fd);
}

void ChownTree(const std::string& root) {
  if (::geteuid() != 0) return;
  for (const auto& [rel, e] : TakeSnapshot(root, false)) {
    if (::lchown((root + "/" + rel).c_str(), NobodyUid(), NobodyGid()) != 0) {
      ADD_FAILURE() << "cannot hand " << rel << " over";
    }
  }
  if (::chown(root.c_str(), NobodyUid(), NobodyGid()) != 0) ADD_FAILURE() << "cannot chown root";
}

// A folder pair under a sandbox that an unprivileged user may enter.
struct Pair {
  std::string dir;
  Pair() {
    char buf[PATH_MAX];
    const std::string made = MakeTempDir("tandrel-cli-input");
    dir = ::realpath(made.c_str(), buf) != nullptr ? buf : made;
    ::chmod(dir.c_str(), 0755);
    ::mkdir((dir + "/o").c_str(), 0755);
    ::mkdir((dir + "/b").c_str(), 0755);
  }
  ~Pair() { RemoveTree(dir); }
  std::string operator/(const std::string& rel) const { return dir + "/" + rel; }
  void Same(const std::string& rel, const std::string& data) {
    WriteFile(*this / ("o/" + rel), data);
    WriteFile(*this / ("b/" + rel), data);
  }
  void Folder(const std::string& rel) { ::mkdir((*this / rel).c_str(), 0755); }
};

// Everything under the sandbox but the modes of the folders made unreadable.
std::map<std::string, std::string> Contents(const std::string& root) {
  std::map<std::string, std::string> m;
  for (const auto& [rel, e] : TakeSnapshot(root))
    m[rel] = std::string(1, e.type) + (e.type == 'd' ? "" : e.data);
  return m;
}

TEST(CliInput, MissingRootsAndFilesAsRootsAreRefusedAndNothingIsTouched) {
  Pair p;
  p.Same("a", "same");
  p.Folder("b/empty");
  WriteFile(p / "plain", "a file");
  // Links that do not resolve to a folder are no roots either.
  ::symlink("plain", (p / "to-file").c_str());
  ::symlink("nowhere", (p / "dangling").c_str());
  const auto before = Contents(p.dir);
  const std::vector<std::pair<std::string, std::string>> roots = {
      {"missing", "b"},  {"o", "missing"},   {"plain", "b"},    {"o", "plain"},   {"o/a", "b"},
      {"o", "b/a"},      {"", "b"},          {"o", ""},         {"to-file", "b"}, {"o", "to-file"},
      {"dangling", "b"}, {"o", "dangling/"}, {"plain/..", "b"}, {"o", "b/a/../."}};
  for (const auto& [org, back] : roots) {
    for (const char* side : {"original", "backup"}) {
      SCOPED_TRACE(org + " / " + back + ", deleting the " + side);
      const Result r = RunCli({"--delete", side, "--remove-folders", org, back}, In(p.dir));
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("tandrel-cli: ", 0), 0u) << r.err;
    }
  }
  EXPECT_EQ(Contents(p.dir), before);
}

TEST(CliInput, UnreadableRootsNeverPassForACleanRunAndLoseNothing) {
  struct Case {
    const char* root;  // made unreadable
    unsigned mode;
  } cases[] = {{"o", 0000}, {"o", 0300}, {"b", 0000}, {"b", 0600}, {"o/sub", 0000}};
  for (const auto& c : cases) {
    for (const char* side : {"original", "backup"}) {
      SCOPED_TRACE(::testing::Message()
                   << c.root << " with mode " << std::oct << c.mode << ", deleting the " << side);
      Pair p;
      if (!NobodyCanEnter(p.dir)) GTEST_SKIP() << "an unprivileged user cannot reach " << p.dir;
      p.Same("a", "same");
      p.Folder("o/sub");
      p.Folder("b/sub");
      p.Same("sub/s", "same too");
      ChownTree(p.dir);
      const auto before = Contents(p.dir);
      ::chmod((p / c.root).c_str(), c.mode);
      const Result r =
          RunCli({"--delete", side, "--remove-folders", "o", "b"}, In(p.dir, /*as_nobody=*/true));
      ::chmod((p / c.root).c_str(), 0755);
      // Whatever could not be read was not checked: never exit 0. A file is
      // deleted only where both sides could be read.
      EXPECT_NE(r.status, 0) << r.err;
      EXPECT_NE(r.status, -1);
      const auto after = Contents(p.dir);
      for (const auto& [rel, v] : before) {
        if (after.count(rel) != 0) continue;
        const std::string other = rel[0] == 'o' ? "b" + rel.substr(1) : "o" + rel.substr(1);
        EXPECT_EQ(after.count(other), 1u) << rel << " went without its copy";
        if (after.count(other) != 0) {
          EXPECT_EQ(after.at(other), v);
        }
        EXPECT_NE(rel.rfind(c.root, 0), 0u) << rel << " went from the unreadable folder";
      }
    }
  }
}

// Starts the run and stops it once it has `file` open, renames `from` to
// `to`, and lets it go on.
// `victim`, the file that the deletion of the pair of `file` would take,
// must still stand once the program is held: a pair whose handles are still
// open may be decided already, and then the rename comes too late to show
// anything (caught stays false).
std::function<void(pid_t)> RenameWhileOpen(const std::string& file, const std::string& victim,
                                           const std::string& from, const std::string& to,
                                           bool& caught) {
  return [=, &caught](pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!caught && std::chrono::steady_clock::now() < until) {
      if (DIR* d = ::opendir(fds.c_str())) {
        while (const dirent* e = ::readdir(d)) {
          char buf[PATH_MAX];
          const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), buf, sizeof buf);
          if (n > 0 && std::string(buf, static_cast<std::size_t>(n)) == file) caught = true;
        }
        ::closedir(d);
      } else {
        return;  // the run is over
      }
      if (!caught) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!caught) return;
    ::kill(pid, SIGSTOP);
    // Held: waited for until it has stopped, so that nothing it does runs on.
    for (int i = 0; i < 10000; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos || close + 2 >= line.size()) break;  // gone
      const char state = line[close + 2];
      if (state == 'T' || state == 't' || state == 'Z') break;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    struct stat st {};
    if (::lstat(victim.c_str(), &st) != 0) {
      caught = false;
    } else if (::rename(from.c_str(), to.c_str()) != 0) {
      ADD_FAILURE() << "cannot rename " << from;
    }
    ::kill(pid, SIGCONT);
  };
}

TEST(CliInput, ARootThatDisappearsDuringTheRunLosesNothing) {
  for (const char* jobs : {"1", "4"}) {
    for (const bool backup_goes : {true, false}) {
      SCOPED_TRACE(std::string(backup_goes ? "the backup root goes" : "the original root goes") +
                   ", jobs " + jobs);
      const std::string big(24 << 20, 'x');  // long enough to be caught in its comparison
      const std::string gone = backup_goes ? "b" : "o";
      const std::string stays = backup_goes ? "o" : "b";
      bool caught = false;
      std::unique_ptr<Pair> made;
      Result r;
      // A run caught too late (its pair decided already) shows nothing: it
      // is made again, on a fresh tree.
      for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        made = std::make_unique<Pair>();
        Pair& p = *made;
        p.Same("big", big);
        for (const char* rel : {"z1", "z2", "z3"}) p.Same(rel, rel);
        p.Folder("o/later");
        p.Folder("b/later");
        p.Same("later/l", "later");
        // Delete on the side that stays: its files must not go once their
        // counterparts are gone.
        r = RunCli({"--jobs", jobs, "--delete", backup_goes ? "original" : "backup", "o", "b"},
                   In(p.dir, false,
                      RenameWhileOpen(p / (gone + "/big"), p / (stays + "/big"), p / gone,
                                      p / "gone", caught)));
      }
      if (!caught) GTEST_SKIP() << "the run was over before it could be caught";
      const Pair& p = *made;
      // The tree that went away was the kept side: it is whole. The file
      // whose comparison was under way when its counterpart went is not
      // deleted.
      for (const char* rel : {"big", "z1", "z2", "z3", "later/l"}) {
        std::string kept;
        EXPECT_TRUE(ReadAll(p / ("gone/" + std::string(rel)), kept)) << rel;
        EXPECT_EQ(kept, std::string(rel) == "big"       ? big
                        : rel == std::string("later/l") ? "later"
                                                        : rel);
      }
      std::string in_flight;
      EXPECT_TRUE(ReadAll(p / (stays + "/big"), in_flight));
      EXPECT_EQ(in_flight.size(), big.size());
      if (std::string(jobs) == "1") {
        // Decided on the open pair: the kept copy is no longer where it was.
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.out.find("削除失敗：" + p.dir + "/" + stays + "/big\r\n"), std::string::npos)
            << r.out;
      } else {
        // Compared by a worker, and looked up again by the run before it was
        // decided: the pair is reported as the run then found it.
        EXPECT_NE(r.status, 0) << r.err;
        const std::string counterpart = p.dir + "/b/big";
        EXPECT_TRUE(
            r.out.find("削除失敗：" + p.dir + "/" + stays + "/big\r\n") != std::string::npos ||
            r.out.find("該当無：" + counterpart + "\r\n") != std::string::npos ||
            r.out.find(counterpart + "  " + std::to_string(big.size())) != std::string::npos)
            << r.out;
      }
    }
  }
}

TEST(CliInput, EqualRootsAreRefusedHoweverTheyAreWritten) {
  Pair p;
  p.Same("a", "same");
  p.Folder("o/sub");
  ::symlink("o", (p / "link").c_str());
  const auto before = Contents(p.dir);
  const std::vector<std::pair<std::string, std::string>> roots = {
      {"o", "o"},    {"o", "o/"},    {"o", "./o//"},    {p / "o", "o"},
      {"o", "link"}, {"link/", "o"}, {"o/sub/..", "o"}, {"o/.", p.dir + "//o"}};
  for (const auto& [org, back] : roots) {
    SCOPED_TRACE(org + " / " + back);
    const Result r = RunCli({"--delete", "backup", org, back}, In(p.dir));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("同じフォルダ"), std::string::npos) << r.err;
  }
  EXPECT_EQ(Contents(p.dir), before);
}

TEST(CliInput, RootsInsideOneAnotherAreRefusedForADeletionAndComparedOtherwise) {
  // Three identical files down a chain: with one root inside the other the
  // file kept for one pair would be the original of the next, and go too.
  // Nesting is a matter of the folders, not of how their paths are written:
  // through "..", a link to the outer root, a link to the folder above.
  const std::vector<std::pair<std::string, std::string>> spellings = {
      {"o", "o/x"},
      {"o", "b/../o/x"},
      {"o", "lnk/x"},
      {"lnk", "o/x"},
      {"o/x/..", "o/x"},
      {"here/o", "lnk/x/x"},
      {"o", "outside/../lnk/x/x/x"}};
  for (const auto& [outer, inner] : spellings) {
    for (const bool backup_inside : {true, false}) {
      Pair p;
      p.Folder("o/x");
      p.Folder("o/x/x");
      p.Folder("o/x/x/x");
      p.Folder("outside");
      ::symlink("o", (p / "lnk").c_str());
      ::symlink(".", (p / "here").c_str());
      for (const char* rel : {"o/a", "o/x/a", "o/x/x/a", "o/x/x/x/a"}) WriteFile(p / rel, "chain");
      const auto before = Contents(p.dir);
      const std::string org = backup_inside ? outer : inner, back = backup_inside ? inner : outer;
      for (const char* side : {"original", "backup"}) {
        SCOPED_TRACE(::testing::Message() << org << " / " << back << ", deleting the " << side);
        const Result r = RunCli({"--delete", side, "--remove-folders", org, back}, In(p.dir));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("入れ子"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(Contents(p.dir), before);
      }
      // Without a deletion the comparison itself is harmless and runs.
      const Result r = RunCli({org, back}, In(p.dir));
      EXPECT_NE(r.status, 2) << r.err;
      EXPECT_EQ(Contents(p.dir), before);
    }
  }
}

TEST(CliInput, AReportFileInsideARootOrWithOtherNamesIsRefused) {
  // The report must not be written into a tree the run walks or deletes in,
  // however its path is written, nor over a file that has other names.
  Pair p;
  p.Same("a", "same");
  p.Folder("o/x");
  p.Folder("elsewhere");
  ::symlink("o", (p / "lnk").c_str());
  ::symlink("o/a", (p / "to-a").c_str());
  ::link((p / "o/a").c_str(), (p / "second-name").c_str());
  const auto before = Contents(p.dir);
  const std::vector<std::string> outputs = {"o/rep.txt",
                                            "b/rep.txt",
                                            "b/../o/rep.txt",
                                            "lnk/rep.txt",
                                            "lnk/x/rep.txt",
                                            "o/x/../rep.txt",
                                            "elsewhere/../b/rep.txt",
                                            "missing/rep.txt",
                                            "second-name",
                                            "to-a",
                                            "o/a",
                                            "elsewhere"};
  for (const auto& output : outputs) {
    for (const bool deleting : {true, false}) {
      SCOPED_TRACE(output + (deleting ? ", deleting the backup" : ", comparing"));
      std::vector<std::string> args = {"--output", output, "o", "b"};
      if (deleting) args.insert(args.begin(), {"--delete", "backup"});
      const Result r = RunCli(args, In(p.dir));
      EXPECT_EQ(r.status, 2) << r.err;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.rfind("tandrel-cli: ", 0), 0u) << r.err;
      EXPECT_EQ(Contents(p.dir), before);
    }
  }
}

void ExpectOnlyReportLines(const std::string& report, const std::string& root);

TEST(CliInput, IdenticalPairsThatMustStayAreRecordedAndTheRunIsNotClean) {
  // Each pair holds the same bytes, and neither name may go: one file under
  // two names, a link on the delete side (its target is not what the name
  // held), a kept copy that is a link, a link to a folder on the way. A link
  // to a folder in the original tree is not walked and says so.
  struct Case {
    const char* name;
    std::function<void(Pair&)> build;
    std::string record;  // relative to the sandbox
    const char* reason;  // in the line on standard error; nullptr: none
  };
  const std::vector<Case> cases = {
      {"one file under two names",
       [](Pair& p) {
         WriteFile(p / "o/f", "same");
         ::link((p / "o/f").c_str(), (p / "b/f").c_str());
       },
       "削除失敗：b/f", "same-file"},
      {"a link to a folder on the way",
       [](Pair& p) {
         p.Folder("o/sub");
         WriteFile(p / "o/sub/f", "same");
         ::symlink("../elsewhere", (p / "b/sub").c_str());
       },
       "削除失敗：b/sub/f", "link-in-path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair p;
    p.Folder("elsewhere");
    WriteFile(p / "elsewhere/f", "same");
    c.build(p);
    const auto before = Contents(p.dir);
    const Result r = RunCli({"--delete", "backup", "--remove-folders", "o", "b"}, In(p.dir));
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(Contents(p.dir), before) << "something went";
    const std::size_t colon = c.record.find("：") + std::string("：").size();
    const std::string record = c.record.substr(0, colon) + p.dir + "/" + c.record.substr(colon);
    EXPECT_NE(r.out.find("\r\n" + record + "\r\n"), std::string::npos) << r.out;
    ExpectOnlyReportLines(r.out, p.dir + "/");
    if (c.reason != nullptr) {
      EXPECT_NE(r.err.find("tandrel-cli: 削除しませんでした (" + std::string(c.reason) +
                           "): " + p.dir + "/" + c.record.substr(colon) + "\n"),
                std::string::npos)
          << r.err;
    } else {
      EXPECT_EQ(r.err.find("削除しませんでした"), std::string::npos) << r.err;
    }
  }

  // A link where the other side holds a file or a folder is not the same
  // entry: a content record, and neither side is touched.
  const std::vector<std::pair<const char*, std::function<void(Pair&)>>> links = {
      {"the file to delete is a link",
       [](Pair& p) {
         WriteFile(p / "o/f", "same");
         ::symlink("../elsewhere/f", (p / "b/f").c_str());
       }},
      {"the copy to keep is a link",
       [](Pair& p) {
         ::symlink("../elsewhere/f", (p / "o/f").c_str());
         WriteFile(p / "b/f", "same");
       }},
      {"a link to a folder in the original tree, a folder in the backup",
       [](Pair& p) {
         ::symlink("../elsewhere", (p / "o/f").c_str());
         p.Folder("b/f");
         WriteFile(p / "b/f/f", "same");
       }},
  };
  for (const auto& [name, build] : links) {
    SCOPED_TRACE(name);
    Pair p;
    p.Folder("elsewhere");
    WriteFile(p / "elsewhere/f", "same");
    build(p);
    const auto before = Contents(p.dir);
    const Result r = RunCli({"--delete", "backup", "--remove-folders", "o", "b"}, In(p.dir));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(Contents(p.dir), before) << "something went";
    EXPECT_NE(r.out.find("\r\n内容\r\n" + p.dir + "/o/f\r\n" + p.dir + "/b/f\r\n"),
              std::string::npos)
        << r.out;
  }
}

TEST(CliInput, RelativeRootsAndTrailingSeparatorsNameTheSameAbsoluteRoots) {
  Pair p;
  WriteFile(p / "o/gone", "x");
  const std::string base = p.dir.substr(p.dir.rfind('/') + 1);
  struct Case {
    std::string org, back, org_root, back_root;
  };
  const std::vector<Case> cases = {
      {"o", "b", p / "o/", p / "b/"},
      {"o/", "b//", p / "o/", p / "b/"},
      {"./o", "./b/.", p / "o/", p / "b/"},
      // ".." is kept as written: through a link it would not lead back here.
      {"../" + base + "/o", p.dir + "/b", p.dir + "/../" + base + "/o/", p / "b/"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.org + " / " + c.back);
    const Result r = RunCli({c.org, c.back}, In(p.dir));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("\r\nOriginal Folder = " + c.org_root +
                         "\r\nBackup Folder = " + c.back_root + "\r\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\r\n該当無：" + c.back_root + "gone\r\n"), std::string::npos) << r.out;
  }
}

// Every line of a report is one of the header's, a record's or a note's.
void ExpectOnlyReportLines(const std::string& report, const std::string& root) {
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < report.size()) {
    const std::size_t end = report.find("\r\n", at);
    lines.push_back(report.substr(at, end - at));
    at = end + 2;
  }
  const std::set<std::string> fixed = {
      "",
      "----------------------------------------",
      "Tandrel Ver 107",
      "サイズ",
      "内容",
      "読込",
      "Backup Folderのものと比較しました。",
      "Original Folder配下のものから",
      "Backup Folder配下のものへの一方方向の比較なので、",
      "Original Folderに存在するものだけが比較対象となります。",
      "内容が異なる場合は「内容」",
      "該当するものが存在しない場合は「該当無」",
      "読み取りエラーが発生した場合「読取」と以下に記録されます。"};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    for (unsigned char c : l) EXPECT_FALSE(c < 0x20 || c == 0x7F) << "control byte in line " << i;
    if (fixed.count(l) != 0 || i == 2 || i == 3 ||
        l.rfind("Original Folerに含まれている", 0) == 0 ||
        l.rfind("同一ファイルの存在した", 0) == 0)
      continue;
    std::string rest = l;
    for (const std::string tag :
         {"該当無：", "削除失敗：", "未確認：", "Original Folder = ", "Backup Folder = "})
      if (rest.rfind(tag, 0) == 0) rest = rest.substr(tag.size());
    EXPECT_EQ(rest.rfind(root, 0), 0u) << "line " << i << " is no line of a report: " << l;
  }
}

TEST(CliInput, NamesWithLineBreaksCannotForgeReportLines) {
  Pair p;
  // The roots themselves lie in a folder whose name breaks lines.
  const std::string top = p / "top\n該当無：/etc/passwd\r\nサイズ";
  ::mkdir((p / "top\n該当無：").c_str(), 0755);
  ::mkdir((p / "top\n該当無：/etc").c_str(), 0755);
  ::mkdir(top.c_str(), 0755);
  ::mkdir((top + "/o").c_str(), 0755);
  ::mkdir((top + "/b").c_str(), 0755);
  const std::vector<std::string> names = {
      "evil\n該当無：shadow", "cr\rline", "crlf\r\n内容", "tab\tname",
      "esc\x1b[31mred",       "del\x7f",  "bell\a"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    WriteFile(top + "/o/" + n, "data" + n);
    if (i % 3 == 1) WriteFile(top + "/b/" + n, "data" + n);         // identical: deleted
    if (i % 3 == 2) WriteFile(top + "/b/" + n, "other contents.");  // differs
  }
  const Result r = RunCli({"--delete", "backup", top + "/o", top + "/b"}, In(p.dir));
  EXPECT_EQ(r.status, 1) << r.err;
  ExpectOnlyReportLines(r.out, Vis(top) + "/");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& n = names[i];
    const std::string rec = i % 3 == 0 ? MissingRecord(top + "/b/" + n)
                            : i % 3 == 2
                                ? SizeRecord(top + "/o/" + n, 4 + n.size(), top + "/b/" + n, 15)
                                : "";
    if (!rec.empty()) {
      EXPECT_NE(r.out.find(rec), std::string::npos) << Vis(n);
    }
  }
  EXPECT_EQ(r.out.find("\r\n該当無：/etc/"), std::string::npos);
  // The summary on standard error shows no raw control character of a name.
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

TEST(CliInput, AnUnreadableFileWithAControlCharacterInItsNameIsShownSafely) {
  Pair p;
  if (!NobodyCanEnter(p.dir)) GTEST_SKIP() << "an unprivileged user cannot reach " << p.dir;
  const std::string name = "locked\x1b]0;title\a\nname";
  p.Same(name, "same bytes");
  ChownTree(p.dir);
  ::chmod((p / ("o/" + name)).c_str(), 0000);
  const Result r = RunCli({"--delete", "backup", "o", "b"}, In(p.dir, /*as_nobody=*/true));
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.err.find('\a'), std::string::npos);
  std::string kept;
  EXPECT_TRUE(ReadAll(p / ("b/" + name), kept));
  EXPECT_EQ(kept, "same bytes");
  ExpectOnlyReportLines(r.out, p.dir + "/");
  // The file could not be read: the report says it went unchecked.
  EXPECT_NE(r.out.find("\r\n" + UncheckedRecord(p / ("o/" + name))), std::string::npos) << r.out;
}

class Count : public ::testing::Environment {
 public:
  void TearDown() override { std::printf("[cli] %d bad inputs tried\n", bad_inputs); }
};
const auto* const kCount = ::testing::AddGlobalTestEnvironment(new Count);

}  // namespace
}  // namespace tandrel::proof
