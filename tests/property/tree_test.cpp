// The deletion-safety property on the real file system. Random folder pairs
// are built from a seed, and each is run in every option combination. After
// each run:
//   - every file deleted had, at the same relative path on the other side, a
//     byte-identical file that still exists, links between the two sides and
//     links to folders notwithstanding;
//   - every other entry is unchanged, nothing was added, and nothing outside
//     the two roots changed;
//   - every folder removed was under the delete root and is gone with
//     everything it held, which was only folders removed as well;
//   - what went to the recycle bin is exactly what was deleted;
//   - the report, the boxes and the counters equal those of a naive model of
//     the run, which works through a twin of the tree on its own, and the
//     twin ends in the same state.
//
// TANDREL_PROPERTY_SEED=n|random  first seed (fixed by default; printed)
// TANDREL_PROPERTY_TREES=n        trees in all (split over the shards)
// TANDREL_PROPERTY_ONLY=seed      just the tree of that seed, every combination
// TANDREL_PROPERTY_KEEP=1         keep the folders of a failing tree
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "platform/system.h"
#include "property/expect.h"
#include "property/sandbox.h"
#include "property/tree_gen.h"
#include "run/engine.h"
#include "support/fakes.h"

namespace tandrel::proof {
namespace {

constexpr int kShards = 6;
constexpr int kDefaultTrees = 200;
constexpr std::uint64_t kDefaultSeed = kFirstSeed;

// ---------------------------------------------------------------------------
// Option combinations

struct Combo {
  const char* name;
  run::RunOptions options;
  bool compare;
};

const Combo kCombos[] = {
    {"no delete", {std::nullopt, false, false, false}, true},
    {"delete original", {run::Side::Original, false, false, false}, true},
    {"delete original, recycle", {run::Side::Original, true, false, false}, true},
    {"delete original, remove folders", {run::Side::Original, false, true, false}, true},
    {"delete original, recycle, remove folders", {run::Side::Original, true, true, false}, true},
    {"delete backup", {run::Side::Backup, false, false, false}, true},
    {"delete backup, recycle", {run::Side::Backup, true, false, false}, true},
    {"delete backup, remove folders", {run::Side::Backup, false, true, false}, true},
    {"delete backup, recycle, remove folders", {run::Side::Backup, true, true, false}, true},
    {"existence only", {std::nullopt, false, false, true}, false},
};

// ---------------------------------------------------------------------------
// The naive model: the run's rules applied by hand to a twin of the tree.

struct Model {
  bool refused = false;            // nested roots with a delete side: nothing runs
  std::string records1, records2;  // of the first and the second pass
  std::int64_t not_exist = 0, not_same = 0, mov_del = 0, checked = 0;
  std::int64_t not_exist1 = 0, not_same1 = 0;
  std::int64_t delete_failed = 0, unchecked = 0;
  std::int64_t removed_folders = 0;
};

struct Roots {
  std::string io;   // where the model reads and deletes (the twin)
  std::string txt;  // how the run names it (the tree under test)
};

bool FolderChainIsPlain(const std::string& root, const std::string& rel) {
  std::size_t at = 0;
  while ((at = rel.find('/', at)) != std::string::npos) {
    struct stat st;
    if (::lstat((root + rel.substr(0, at)).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    ++at;
  }
  return true;
}

// What stands at a path itself (a link not followed): its kind, and for a
// link its text, for a device its number.
struct OnDisk {
  bool there = false;
  mode_t type = 0;
  std::string link;
  dev_t device = 0;
};

OnDisk EntryAt(const std::string& path) {
  OnDisk e;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return e;
  e.there = true;
  e.type = st.st_mode & S_IFMT;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) e.device = st.st_rdev;
  if (S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
    if (n > 0) e.link.assign(buf, static_cast<std::size_t>(n));
  }
  return e;
}

void ModelCheck(const Roots& org, const Roots& back, const std::string& rel, bool compare,
                const run::RunOptions& o, bool first, Model& m) {
  std::string& rec = first ? m.records1 : m.records2;
  if (first) ++m.checked;
  const std::string oi = org.io + rel, ot = org.txt + rel;
  const std::string ci = back.io + rel, ct = back.txt + rel;
  // Links are compared as links: each entry is what stands at its path.
  const OnDisk oe = EntryAt(oi), ce = EntryAt(ci);
  const bool regular = oe.type == S_IFREG;
  if (!ce.there || (regular && ce.type == S_IFDIR)) {
    rec += MissingRecord(ct);
    ++m.not_exist;
    return;
  }
  if (!compare) return;
  if (!regular || ce.type != S_IFREG) {
    // Links with one text and special files of one kind are the same entry;
    // anything else is not what the original holds.
    if (oe.type != ce.type || oe.link != ce.link || oe.device != ce.device) {
      rec += ContentRecord(ot, ct);
      ++m.not_same;
    }
    return;
  }
  struct stat cs, os;
  const bool c_ok = ::stat(ci.c_str(), &cs) == 0;
  const bool o_ok = ::stat(oi.c_str(), &os) == 0;
  if (!c_ok || !o_ok) throw std::runtime_error("model cannot look at " + rel);
  const std::uint64_t osz = static_cast<std::uint64_t>(os.st_size);
  const std::uint64_t csz = static_cast<std::uint64_t>(cs.st_size);
  if (osz != csz) {
    rec += SizeRecord(ot, osz, ct, csz);
    ++m.not_same;
    return;
  }
  if (osz != 0) {
    std::string a, b;
    if (!ReadAll(oi, a) || !ReadAll(ci, b)) throw std::runtime_error("model cannot read " + rel);
    if (a != b) {
      rec += ContentRecord(ot, ct);
      ++m.not_same;
      return;
    }
  }
  if (!o.delete_side) return;
  // Both names must be files of their own, no link (the one deleted would
  // not be the file compared, the one kept no copy), not one file under two
  // names, and both must sit in real folders of their trees. An identical
  // pair that is not deleted says so.
  const bool del_org = (o.delete_side == run::Side::Original);
  const Roots& side = del_org ? org : back;
  const Roots& kept = del_org ? back : org;
  struct stat ks, vs;
  const bool kept_is_link = ::lstat((kept.io + rel).c_str(), &ks) == 0 && S_ISLNK(ks.st_mode);
  const bool victim_is_link = ::lstat((side.io + rel).c_str(), &vs) == 0 && S_ISLNK(vs.st_mode);
  const bool one_file = o_ok && os.st_dev == cs.st_dev && os.st_ino == cs.st_ino;
  const bool files = o_ok && S_ISREG(os.st_mode) && S_ISREG(cs.st_mode) && !kept_is_link &&
                     !victim_is_link && !one_file;
  if (!files || !FolderChainIsPlain(side.io, rel) || !FolderChainIsPlain(kept.io, rel) ||
      ::unlink((side.io + rel).c_str()) != 0) {
    rec += DeleteFailedRecord(side.txt + rel);
    ++m.delete_failed;
    return;
  }
  ++m.mov_del;
}

// Breadth first in the order the folders list their entries, each entry
// looked at when it is read. A folder that cannot be listed is recorded
// where the walk came to it.
void ModelWalk(const Roots& org, const Roots& back, bool compare, const run::RunOptions& o,
               bool first, Model& m) {
  std::string& rec = first ? m.records1 : m.records2;
  std::vector<std::string> queue = {""};
  for (std::size_t q = 0; q < queue.size(); ++q) {
    const std::string rel = queue[q];
    DIR* d = ::opendir((org.io + rel).c_str());
    if (d == nullptr) {
      rec += UncheckedRecord(org.txt + rel);
      ++m.unchecked;
      continue;
    }
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat ls;
      const std::string p = org.io + rel + name;
      if (::lstat(p.c_str(), &ls) == 0 && S_ISDIR(ls.st_mode)) {
        queue.push_back(rel + name + "/");
        continue;
      }
      // Anything else, a link to a folder too, is an entry to check.
      ModelCheck(org, back, rel + name, compare, o, first, m);
    }
    ::closedir(d);
  }
}

// Every real folder under the root that holds nothing but such folders.
std::int64_t ModelRemoveFolders(const std::string& folder, bool is_root) {
  std::int64_t n = 0;
  std::vector<std::string> subs;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      struct stat st;
      if (name != "." && name != ".." && ::lstat((folder + name).c_str(), &st) == 0 &&
          S_ISDIR(st.st_mode))
        subs.push_back(folder + name + "/");
    }
    ::closedir(d);
  }
  for (const auto& s : subs) n += ModelRemoveFolders(s, false);
  if (!is_root && ::rmdir(folder.c_str()) == 0) ++n;
  return n;
}

// One root is the other, or lies inside it, once every link and ".." is
// resolved: told here by the resolved paths (no mount in the sandbox shows a
// folder twice), apart from the run's identity chains.
bool NestedOnDisk(const std::string& a, const std::string& b) {
  char ra[PATH_MAX], rb[PATH_MAX];
  if (::realpath(a.c_str(), ra) == nullptr || ::realpath(b.c_str(), rb) == nullptr) return false;
  std::string x = std::string(ra) + "/", y = std::string(rb) + "/";
  if (x.size() > y.size()) std::swap(x, y);
  return y.compare(0, x.size(), x) == 0;
}

Model RunModel(const std::string& twin, const std::string& tree, const Combo& c, const Tree& t) {
  Model m;
  const Roots org{twin + "/" + t.org_root + "/", tree + "/" + t.org_root + "/"};
  const Roots back{twin + "/" + t.back_root + "/", tree + "/" + t.back_root + "/"};
  if (!!c.options.delete_side && NestedOnDisk(org.io, back.io)) {
    m.refused = true;
    return m;
  }
  ModelWalk(org, back, c.compare, c.options, true, m);
  m.not_exist1 = m.not_exist;
  m.not_same1 = m.not_same;
  if (!c.compare) ModelWalk(back, org, false, c.options, false, m);
  if (!!c.options.delete_side && c.options.remove_folders) {
    m.removed_folders =
        ModelRemoveFolders((c.options.delete_side == run::Side::Original) ? org.io : back.io, true);
  }
  return m;
}

// ---------------------------------------------------------------------------
// The run under test

struct RunResult {
  run::Session s;
  testing::ScriptedBoxes boxes;
  testing::MemoryClipboard clipboard;
  std::int64_t pump_calls = 0;
};

// Where each record of a run ends in its report, with the counters as they
// stood there: the places a stopped run may end its records.
class RecordEnds : public run::RunObserver {
 public:
  explicit RecordEnds(const run::Session& s) : s_(s) {}
  struct End {
    std::size_t at;
    std::int32_t missing, different, skipped;
  };
  std::vector<End> ends;
  void DeleteFailed(std::string_view, platform::DeleteReason, std::string_view) override { Mark(); }
  void Missing(std::string_view) override { Mark(); }
  void SizeDiffers(std::string_view, std::uint64_t, std::string_view, std::uint64_t) override {
    Mark();
  }
  void ContentDiffers(std::string_view, std::string_view) override { Mark(); }
  void ReadError(std::string_view, std::string_view, bool, std::string_view) override { Mark(); }
  void Unchecked(std::string_view) override { Mark(); }

 private:
  void Mark() {
    ends.push_back(
        {s_.report_text.size(), s_.counters.missing, s_.counters.different, s_.counters.unchecked});
  }
  const run::Session& s_;
};

struct EngineSetting {
  int jobs = 1;
  std::int64_t stop_at = 0;  // STOP inside this call of the event pump (0: never)
  run::RunObserver* events = nullptr;
  bool follow = false;  // links followed
};

void RunEngine(const std::string& tree, const Combo& c, const Tree& t, RunResult& r,
               EngineSetting setting = {}) {
  auto fs = platform::MakeFileSystem();
  testing::ScriptedPump pump;
  testing::FixedClock clock;
  testing::RecordingDisplay display;
  r.s.original_root = tree + "/" + t.org_root + "/";
  r.s.backup_root = tree + "/" + t.back_root + "/";
  r.s.options = c.options;
  r.s.compare_contents = c.compare;
  ui::RunPresenter presenter(display, r.boxes, r.clipboard, text::Texts(text::Language::Japanese));
  presenter.SetFindings(setting.events);
  run::Engine engine(r.s, run::Ports{*fs, pump, clock, presenter});
  engine.SetJobs(setting.jobs);
  engine.SetFollowLinks(setting.follow);
  if (setting.stop_at > 0) {
    pump.on_call = [&](std::int64_t call) {
      if (call == setting.stop_at) engine.Stop();
    };
  }
  engine.Run();
  r.pump_calls = pump.calls;
}

// ---------------------------------------------------------------------------
// The trash of this process: a home of its own under the temporary folder, on
// the same file system as the trees, set before anything asks GIO for it.

std::string g_home;
std::string TrashFiles() { return g_home + "/data/Trash/files"; }
std::string TrashInfo() { return g_home + "/data/Trash/info"; }

class TrashHome : public ::testing::Environment {
 public:
  void SetUp() override {
    g_home = MakeTempDir("tandrel-proof-home");
    ::mkdir((g_home + "/data").c_str(), 0700);
    ::setenv("HOME", g_home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_home + "/data").c_str(), 1);
  }
  void TearDown() override { RemoveTree(g_home); }
};
const auto* const kTrashHome = ::testing::AddGlobalTestEnvironment(new TrashHome);

void EmptyTrash() {
  for (const std::string& dir : {TrashFiles(), TrashInfo()}) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      ::closedir(d);
    }
    for (const auto& n : names) RemoveTree(dir + "/" + n);
  }
}

// ---------------------------------------------------------------------------
// The checks

struct Figures {
  std::int64_t trees = 0, runs = 0, deleted = 0, recycled = 0, folders_removed = 0, records = 0,
               cross_trees = 0, linked_roots = 0, spelled_roots = 0, refused = 0, unchecked = 0,
               delete_failed = 0, stopped = 0;
};
Figures g_figures;

bool Under(const std::string& rel, const std::string& prefix) {
  return rel.size() > prefix.size() && rel.compare(0, prefix.size(), prefix) == 0 &&
         rel[prefix.size()] == '/';
}

// The physical place of a root within the sandbox ("o" for a backup root
// that is a link to the original root).
std::string PhysicalRoot(const std::string& sandbox, const std::string& name) {
  char buf[PATH_MAX];
  char sb[PATH_MAX];
  if (::realpath((sandbox + "/" + name).c_str(), buf) == nullptr ||
      ::realpath(sandbox.c_str(), sb) == nullptr)
    return name;
  const std::string full = buf, base = sb;
  return full.substr(base.size() + 1);
}

// Type, size, mode, link target and which names share one file: what a twin
// must share. (Nothing in a run writes to a file, so sizes stand for bytes.)
std::map<std::string, std::string> Shape(const Snapshot& s) {
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> first_name;
  for (const auto& [rel, e] : s) first_name.emplace(std::make_pair(e.dev, e.ino), rel);
  std::map<std::string, std::string> out;
  for (const auto& [rel, e] : s) {
    out[rel] = std::string(1, e.type) + " mode " + std::to_string(e.mode) + ", size " +
               std::to_string(e.type == 'd' ? 0 : e.size) + " " + Vis(e.data) +
               (e.type == 'f' ? ", file of " + Vis(first_name[{e.dev, e.ino}]) : std::string());
  }
  return out;
}

// The entries in which two shapes differ, readably.
std::string ShapeDiff(const std::map<std::string, std::string>& a,
                      const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [rel, v] : a) {
    const auto it = b.find(rel);
    if (it == b.end()) {
      out += "  only in the tree: " + Vis(rel) + " (" + v + ")\n";
    } else if (it->second != v) {
      out += "  " + Vis(rel) + ": " + v + " / twin: " + it->second + "\n";
    }
  }
  for (const auto& [rel, v] : b)
    if (a.count(rel) == 0) out += "  only in the twin: " + Vis(rel) + " (" + v + ")\n";
  return out;
}

// ---------------------------------------------------------------------------
// Many pairs at once: the same report, boxes, counters and deletions as one
// at a time, and a STOP anywhere leaves the report of one at a time cut
// after some record.

// Every other tree runs with more workers than may open pairs at once on
// local storage: some of them then only read ranges of long pairs.
constexpr int kJobs = 4;
constexpr int kJobsPastTheOpeners = 12;
int JobsFor(const Tree& t) { return t.seed % 2 == 0 ? kJobs : kJobsPastTheOpeners; }

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

std::vector<std::string> Prompts(const RunResult& r) {
  std::vector<std::string> v;
  for (const auto& b : r.boxes.shown) v.push_back(b.prompt);
  return v;
}

void ExpectSameRun(const RunResult& one, const RunResult& many, const std::string& from,
                   const std::string& to) {
  EXPECT_EQ(ReplaceAll(many.s.report_text, from, to), one.s.report_text);
  EXPECT_EQ(ReplaceAll(many.clipboard.text, from, to), one.clipboard.text);
  std::vector<std::string> boxes;
  for (const auto& b : Prompts(many)) boxes.push_back(ReplaceAll(b, from, to));
  EXPECT_EQ(boxes, Prompts(one));
  const auto counters = [](const run::Session& s) {
    return std::vector<std::int64_t>{
        s.counters.missing,      s.counters.different,       s.counters.read_errors,
        s.counters.deleted,      s.counters.delete_failed,   s.counters.unchecked,
        s.counters.would_delete, s.counters.removed_folders, s.first_pass_file_count};
  };
  EXPECT_EQ(counters(many.s), counters(one.s));
}

void CheckJobs(const Tree& t, const Combo& c, const std::string& sandbox, const RunResult& one,
               const std::vector<RecordEnds::End>& ends) {
  const auto& o = c.options;
  const int jobs = JobsFor(t);
  if (!!o.delete_side) {
    // A run that deletes: a fresh copy of the tree, every few trees (each
    // costs a build and a run).
    if (t.seed % 4 != 0) return;
    const std::string copy = MakeTempDir("tandrel-proof-jobs");
    Build(t, copy);
    RunResult many;
    RunEngine(copy, c, t, many, {jobs});
    ExpectSameRun(one, many, copy, sandbox);
    const auto full = Shape(TakeSnapshot(sandbox, false));
    EXPECT_EQ(ShapeDiff(Shape(TakeSnapshot(copy, false)), full), "")
        << "the deletions differ with " << jobs << " jobs";
    EmptyTrash();
    RemoveTree(copy);
    if (many.pump_calls == 0) return;

    // STOP at a random call of the event pump, on another fresh copy: what
    // the stopped run removed, the whole run of one pair at a time removed
    // too, and nothing else is gone.
    std::mt19937_64 rng(t.seed ^ 0x5709);
    const std::int64_t stop_at =
        std::uniform_int_distribution<std::int64_t>(1, many.pump_calls)(rng);
    const std::string again = MakeTempDir("tandrel-proof-jobs");
    Build(t, again);
    const auto before = Shape(TakeSnapshot(again, false));
    RunResult stopped;
    RunEngine(again, c, t, stopped, {jobs, stop_at});
    const auto after = Shape(TakeSnapshot(again, false));
    for (const auto& [rel, v] : before) {
      if (after.count(rel) == 0) {
        EXPECT_EQ(full.count(rel), 0u)
            << "a stopped run removed " << Vis(rel) << ", which one pair at a time keeps";
      }
    }
    for (const auto& [rel, v] : after) {
      EXPECT_TRUE(before.count(rel) != 0 || full.count(rel) != 0) << "new: " << Vis(rel);
    }
    EXPECT_LE(stopped.s.counters.deleted, one.s.counters.deleted);
    EXPECT_LE(stopped.s.counters.removed_folders, one.s.counters.removed_folders);
    if (!stopped.s.run_flag) ++g_figures.stopped;
    EmptyTrash();
    RemoveTree(again);
    return;
  }
  // Nothing is deleted: the same tree serves again.
  RunResult many;
  RunEngine(sandbox, c, t, many, {jobs});
  ExpectSameRun(one, many, sandbox, sandbox);
  if (!c.compare || many.pump_calls == 0) return;

  // STOP at a random call of the event pump.
  std::mt19937_64 rng(t.seed);
  RunResult stopped;
  const std::int64_t stop_at = std::uniform_int_distribution<std::int64_t>(1, many.pump_calls)(rng);
  RunEngine(sandbox, c, t, stopped, {jobs, stop_at});
  if (stopped.s.run_flag) {
    ExpectSameRun(one, stopped, sandbox, sandbox);  // STOP came too late to matter
    return;
  }
  const std::string org = sandbox + "/" + t.org_root + "/",
                    back = sandbox + "/" + t.back_root + "/";
  const std::string full_head = Header(org, back, one.s.first_pass_file_count, true);
  const std::string head = Header(org, back, stopped.s.first_pass_file_count, true);
  const std::string& text = stopped.s.report_text;
  ASSERT_TRUE(text.size() >= head.size() + StopNote().size() && text.rfind(head, 0) == 0 &&
              text.compare(text.size() - StopNote().size(), StopNote().size(), StopNote()) == 0)
      << text;
  const std::string records =
      text.substr(head.size(), text.size() - head.size() - StopNote().size());
  ASSERT_EQ(one.s.report_text.compare(full_head.size(), records.size(), records), 0)
      << "not a beginning of the records of one pair at a time:\n"
      << records;
  // The ends were taken while the run went on, before the count was put in.
  const std::size_t records_at =
      full_head.size() - Signed(one.s.first_pass_file_count).size() + records.size();
  const bool at_end =
      records.empty() || std::any_of(ends.begin(), ends.end(),
                                     [&](const RecordEnds::End& e) { return e.at == records_at; });
  EXPECT_TRUE(at_end) << "cut inside a record:\n" << records;
  std::int32_t missing = 0, different = 0, skipped = 0;
  for (const auto& e : ends) {
    if (e.at == records_at) {
      missing = e.missing;
      different = e.different;
      skipped = e.skipped;
    }
  }
  EXPECT_EQ(stopped.s.counters.missing, missing);
  EXPECT_EQ(stopped.s.counters.different, different);
  EXPECT_EQ(stopped.s.counters.unchecked, skipped);
  EXPECT_LE(stopped.s.first_pass_file_count, one.s.first_pass_file_count);
  ++g_figures.stopped;
}

// Links followed (never in a run that deletes): links to folders are walked,
// loops and all, and the run still ends, with each folder entered once on
// its way down, nothing on disk changed, and the same report one pair at a
// time as with many.
void CheckFollowed(const Tree& t, const Combo& c, const std::string& sandbox) {
  const auto before = Shape(TakeSnapshot(sandbox, false));
  RunResult one, many;
  RunEngine(sandbox, c, t, one, {1, 0, nullptr, true});
  RunEngine(sandbox, c, t, many, {kJobs, 0, nullptr, true});
  ExpectSameRun(one, many, sandbox, sandbox);
  EXPECT_EQ(ShapeDiff(Shape(TakeSnapshot(sandbox, false)), before), "") << "links followed";
  // No line of the report stands twice: no folder was walked twice.
  std::set<std::string> lines;
  const std::string& text = one.s.report_text;
  std::size_t at = text.find("\r\n\r\n");
  for (std::size_t end;
       at != std::string::npos && (end = text.find("\r\n", at + 2)) != std::string::npos;
       at = end) {
    const std::string line = text.substr(at + 2, end - at - 2);
    if (line.rfind("該当無：", 0) == 0 || line.rfind("未確認：", 0) == 0) {
      EXPECT_TRUE(lines.insert(line).second) << "twice: " << line;
    }
  }
}

void CheckRun(const Tree& t, const Combo& c, const std::string& sandbox, const std::string& twin) {
  const Snapshot before = TakeSnapshot(sandbox);

  RunResult r;
  RecordEnds ends(r.s);
  RunEngine(sandbox, c, t, r, {1, 0, &ends});
  const Model m = RunModel(twin, sandbox, c, t);
  const Snapshot after = TakeSnapshot(sandbox, false);

  // Report, boxes and counters as the model has them. The roots are shown
  // as they were given.
  const auto& o = c.options;
  const bool deleting = !!o.delete_side;
  const std::string org = sandbox + "/" + t.org_root + "/",
                    back = sandbox + "/" + t.back_root + "/";
  const std::string del_root = (o.delete_side == run::Side::Original) ? org : back;
  std::vector<std::string> boxes;
  for (const auto& b : r.boxes.shown) boxes.push_back(b.prompt);
  const bool folder_line = deleting && o.remove_folders && !m.refused;
  if (m.refused) {
    // One root inside the other: the box says why, and nothing runs.
    EXPECT_EQ(r.s.report_text, "");
    EXPECT_EQ(r.clipboard.text, "");
    EXPECT_EQ(boxes, std::vector<std::string>{NestedRootsBox()});
    EXPECT_EQ(r.s.first_pass_file_count, 0);
    EXPECT_EQ(r.s.counters.missing + r.s.counters.different + r.s.counters.deleted +
                  r.s.counters.delete_failed + r.s.counters.unchecked,
              0);
    ++g_figures.refused;
  } else {
    std::string report = Header(org, back, m.checked, c.compare) + m.records1;
    if (deleting) report += DeletionNote(del_root, m.mov_del);
    report += m.records2;
    EXPECT_EQ(r.s.report_text, report);
    EXPECT_EQ(r.clipboard.text, report);
    EXPECT_EQ(r.s.counters.missing, m.not_exist);
    EXPECT_EQ(r.s.counters.different, m.not_same);
    EXPECT_EQ(r.s.counters.read_errors, 0);
    EXPECT_EQ(r.s.counters.deleted, m.mov_del);
    EXPECT_EQ(r.s.counters.delete_failed, m.delete_failed);
    EXPECT_EQ(r.s.counters.unchecked, m.unchecked);
    std::vector<std::string> want_boxes = {
        FinishedBox(c.compare ? m.not_exist : m.not_exist1, c.compare ? m.not_same : m.not_same1,
                    m.mov_del, del_root, folder_line ? m.removed_folders : -1)};
    if (!c.compare) want_boxes.push_back(FinishedBox(m.not_exist, m.not_same, 0));
    EXPECT_EQ(boxes, want_boxes);
    g_figures.unchecked += m.unchecked;
    g_figures.delete_failed += m.delete_failed;
  }

  // The twin the model worked on ends as the tree does.
  EXPECT_EQ(ShapeDiff(Shape(after), Shape(TakeSnapshot(twin, false))), "");

  // What went, and what stayed.
  const std::string del_phys =
      deleting
          ? PhysicalRoot(sandbox, (o.delete_side == run::Side::Original) ? t.org_root : t.back_root)
          : "";
  const std::string other_name = (o.delete_side == run::Side::Original) ? t.back_root : t.org_root;
  std::multiset<std::string> gone_files;
  std::int64_t folders_gone = 0, files_gone = 0;
  for (const auto& [rel, e] : before) {
    const auto it = after.find(rel);
    if (it != after.end()) {
      const Entry& a = it->second;
      EXPECT_TRUE(a.type == e.type && (a.type == 'f' || a.data == e.data) && a.size == e.size &&
                  a.dev == e.dev && a.ino == e.ino && a.mode == e.mode && a.mtime_ns == e.mtime_ns)
          << "changed: " << rel;
      continue;
    }
    const bool under_delete_root = deleting && Under(rel, del_phys);
    EXPECT_TRUE(under_delete_root) << "gone, but not under the delete root: " << rel;
    if (!under_delete_root) continue;
    if (e.type == 'd') {
      ++folders_gone;
      EXPECT_TRUE(o.remove_folders) << "folder gone: " << rel;
      for (const auto& [inner, ie] : before) {
        if (Under(inner, rel)) {
          EXPECT_EQ(after.count(inner), 0u) << rel << " held " << inner;
        }
      }
      continue;
    }
    ++files_gone;
    // A deleted file: never a link (its target is not what the name held
    // when it was compared), and its bytes still exist at the counterpart's
    // place.
    ASSERT_EQ(e.type, 'f') << "deleted what is no file: " << Vis(rel);
    const std::string& bytes = e.data;
    const std::string rel_in_root = rel.substr(del_phys.size() + 1);
    std::string kept;
    const bool kept_ok = ReadAll(sandbox + "/" + other_name + "/" + rel_in_root, kept);
    EXPECT_TRUE(kept_ok && kept == bytes) << "deleted " << Vis(rel) << " without its copy";
    gone_files.insert(std::string(1, e.type) + e.data);
  }
  for (const auto& [rel, e] : after) EXPECT_EQ(before.count(rel), 1u) << "added: " << rel;
  EXPECT_EQ(files_gone, m.mov_del);
  EXPECT_EQ(folders_gone, m.removed_folders);
  EXPECT_EQ(r.s.counters.removed_folders, folder_line ? m.removed_folders : 0);

  // The recycle bin holds exactly what was deleted; without it, nothing.
  std::multiset<std::string> trashed;
  for (const auto& [rel, e] : TakeSnapshot(TrashFiles())) {
    if (rel.find('/') == std::string::npos) trashed.insert(std::string(1, e.type) + e.data);
  }
  if (deleting && o.use_recycle_bin) {
    EXPECT_EQ(trashed, gone_files);
    g_figures.recycled += static_cast<std::int64_t>(trashed.size());
  } else {
    EXPECT_TRUE(trashed.empty());
  }
  EmptyTrash();

  CheckJobs(t, c, sandbox, r, ends.ends);
  if (!o.delete_side) CheckFollowed(t, c, sandbox);

  ++g_figures.runs;
  g_figures.deleted += files_gone;
  g_figures.folders_removed += folders_gone;
  for (std::size_t at = 0; (at = r.s.report_text.find("\r\n", at)) != std::string::npos; ++at)
    ++g_figures.records;
}

std::uint64_t EnvNumber(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  if (std::string(v) == "random")
    return std::random_device{}() * 0x100000001ull ^ std::random_device{}();
  return std::strtoull(v, nullptr, 10);
}

void CheckTree(std::uint64_t seed) {
  const Tree t = Generator(seed).Make();
  ++g_figures.trees;
  g_figures.cross_trees += t.cross;
  g_figures.linked_roots += t.back_is_link;
  g_figures.spelled_roots += t.org_root != "o" || t.back_root != "b";
  // Every combination's copy of the tree is built before the first run: a
  // tree younger than the stamps' granularity makes the deletion wait once
  // for the clock and compare again, and so that wait falls on the first
  // run of the tree, not on each.
  constexpr std::size_t kRuns = std::size(kCombos);
  std::string sandboxes[kRuns], twins[kRuns];
  for (std::size_t i = 0; i < kRuns; ++i) {
    sandboxes[i] = MakeTempDir("tandrel-proof");
    twins[i] = MakeTempDir("tandrel-proof-twin");
    Build(t, sandboxes[i]);
    Build(t, twins[i]);
  }
  bool failed = false;
  for (std::size_t i = 0; i < kRuns; ++i) {
    const Combo& c = kCombos[i];
    if (!failed) {
      CheckRun(t, c, sandboxes[i], twins[i]);
      failed = ::testing::Test::HasFailure();
      if (failed) {
        ADD_FAILURE() << "tree seed " << seed << " failed in \"" << c.name
                      << "\"; run it alone with TANDREL_PROPERTY_ONLY=" << seed
                      << (std::getenv("TANDREL_PROPERTY_KEEP") ? "; kept in " + sandboxes[i] : "");
        if (std::getenv("TANDREL_PROPERTY_KEEP")) sandboxes[i].clear();
      }
    }
    if (!sandboxes[i].empty()) RemoveTree(sandboxes[i]);
    RemoveTree(twins[i]);
  }
}

class RealTrees : public ::testing::TestWithParam<int> {};

TEST_P(RealTrees, NothingIsLostAndTheReportIsRight) {
  const std::uint64_t only = EnvNumber("TANDREL_PROPERTY_ONLY", 0);
  if (only != 0) {
    if (GetParam() == 0) CheckTree(only);
    return;
  }
  const std::uint64_t base = EnvNumber("TANDREL_PROPERTY_SEED", kDefaultSeed);
  const std::uint64_t trees = EnvNumber("TANDREL_PROPERTY_TREES", kDefaultTrees);
  std::printf("[property] first seed %llu, %llu trees over %d shards\n",
              static_cast<unsigned long long>(base), static_cast<unsigned long long>(trees),
              kShards);
  std::fflush(stdout);  // seen even if the run dies
  for (std::uint64_t i = static_cast<std::uint64_t>(GetParam()); i < trees; i += kShards) {
    CheckTree(Mix(base + i));
    if (HasFailure()) return;
  }
  std::printf(
      "[property] shard %d: %lld trees (%lld with links across, %lld with linked roots, %lld "
      "with roots given through \"..\" or links), %lld runs (%lld refused for nested roots), "
      "%lld files deleted (%lld to the recycle bin), %lld identical files not deleted, %lld "
      "folders removed, %lld folders not walked, %lld report lines, %lld runs of %d or %d jobs "
      "stopped, "
      "nothing lost\n",
      GetParam(), static_cast<long long>(g_figures.trees),
      static_cast<long long>(g_figures.cross_trees), static_cast<long long>(g_figures.linked_roots),
      static_cast<long long>(g_figures.spelled_roots), static_cast<long long>(g_figures.runs),
      static_cast<long long>(g_figures.refused), static_cast<long long>(g_figures.deleted),
      static_cast<long long>(g_figures.recycled), static_cast<long long>(g_figures.delete_failed),
      static_cast<long long>(g_figures.folders_removed),
      static_cast<long long>(g_figures.unchecked), static_cast<long long>(g_figures.records),
      static_cast<long long>(g_figures.stopped), kJobs, kJobsPastTheOpeners);
}

INSTANTIATE_TEST_SUITE_P(Shards, RealTrees, ::testing::Range(0, kShards));

}  // namespace
}  // namespace tandrel::proof
