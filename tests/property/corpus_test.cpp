// What the window and the command line show today, kept: a few of the
// property test's fixed-seed trees, made on real folders, are run in every
// option combination through the window's model (driven as the window drives
// it, over the real file system and the trash) and through the tandrel-cli
// program, and everything either shows is compared with the corpus in
// corpus/: the report, the clipboard, the boxes in order and what the window
// did around them, the controls and the results list the window ends with,
// standard output and error, the --output file, the JSON lines, the exit
// status, and what changed in the trees and the trash. Only the sandbox's
// place (a placeholder) and the command line's clock (its date line and
// elapsed time) are taken out; everything else must match byte for byte.
//
// The walk goes in the order the folders list their entries, which is the
// file system's own. Where this machine lists a tree in another order than
// the one the corpus was recorded on, each file is compared as a set of
// lines instead, leaving out what names the last file the run came to, and
// the test says so.
//
// TANDREL_CORPUS_WRITE=1  rewrites the corpus from what the code gives now
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system.h"
#include "property/expect.h"
#include "property/sandbox.h"
#include "property/tree_gen.h"
#include "support/fakes.h"
#include "ui/layout.h"
#include "ui/main_window_model.h"

extern char** environ;

namespace tandrel::proof {
namespace {

using ui::Control;

// The trees, by their index among the property test's fixed seeds (tree i
// has the seed Mix(kFirstSeed + i)). Between them: files missing, of another
// size, of other contents, identical and empty on both sides; nested
// folders; links to files, to folders, up the tree, nowhere and across the
// two sides; hard links; named pipes; a folder where the original has a
// file and a file where it has a folder; odd names; and roots spelled
// through "..", through links and past decoys (20), one inside the other
// (21 and 37), the backup root a link to the original root (39), a root
// that does not exist (0).
constexpr int kTrees[] = {0, 3, 4, 10, 12, 20, 21, 37, 39};

const char* const kSandboxMark = "<sandbox>";
const char* const kHomeMark = "<home>";

std::string CorpusDir() { return TANDREL_CORPUS_DIR; }
bool Writing() {
  const char* w = std::getenv("TANDREL_CORPUS_WRITE");
  return w != nullptr && *w != '\0' && std::string(w) != "0";
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  if (from.empty()) return s;
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) throw std::runtime_error("realpath " + p);
  return buf;
}

// ---------------------------------------------------------------------------
// Where the trees are made: local storage. On a view (overlay, FUSE, a
// network file system) a deleting run guards and refuses otherwise and a dry
// run adds a note, by design; the corpus holds the runs on local storage.
// The temporary folder if it is local, else /dev/shm; "" when neither is.
std::string LocalBase() {
  static const std::string base = [] {
    auto fs = platform::MakeFileSystem();
    for (const std::string& b : {TempBase(), std::string("/dev/shm")}) {
      const auto s = fs->Storage(b + "/");
      if (s && !s->view) return b;
    }
    return std::string();
  }();
  return base;
}

std::string MakeLocalDir(const std::string& stem) {
  std::string templ = (LocalBase().empty() ? TempBase() : LocalBase()) + "/" + stem + "-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return RealPath(templ);
}

#define SKIP_UNLESS_LOCAL()                                                                 \
  if (LocalBase().empty())                                                                  \
  GTEST_SKIP() << "neither " << TempBase() << " nor /dev/shm lies on local storage, where " \
               << "the corpus was recorded"

// ---------------------------------------------------------------------------
// The trash: a home of this process's own, on the file system of the trees.

std::string g_home;
std::string DataHome() { return g_home + "/data"; }
std::string TrashDir() { return DataHome() + "/Trash"; }

class TrashHome : public ::testing::Environment {
 public:
  void SetUp() override {
    g_home = MakeLocalDir("tandrel-corpus-home");
    ::mkdir(DataHome().c_str(), 0700);
    ::setenv("HOME", g_home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", DataHome().c_str(), 1);
  }
  void TearDown() override { RemoveTree(g_home); }
};
const auto* const kTrashHome = ::testing::AddGlobalTestEnvironment(new TrashHome);

void EmptyTrash() { RemoveTree(TrashDir()); }

// ---------------------------------------------------------------------------
// Text as the corpus keeps it: UTF-8 as it stands, anything else visible.

bool Utf8At(std::string_view s, std::size_t i, std::size_t& n) {
  const auto c = static_cast<unsigned char>(s[i]);
  n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) return false;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
  return n != 2 || c >= 0xC2;
}

// Backslash, CR, tab and the other control bytes and bytes that are not
// UTF-8 as escapes; LF stays a line end unless `one_line`.
std::string Escaped(std::string_view s, bool one_line = false) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += one_line ? "\\n" : "\n";
    } else if (c < 0x20 || c == 0x7F || !Utf8At(s, i, n)) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
      n = 1;
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string OneLine(std::string_view s) { return Escaped(s, true); }

// One file of the corpus.
class Page {
 public:
  void Section(const std::string& name, std::string_view text) {
    out_ += "== " + name;
    const bool open_end = !text.empty() && text.back() != '\n';
    if (open_end) out_ += " (no line end at the end)";
    out_ += "\n" + Escaped(text);
    if (open_end) out_ += "\n";
  }
  void Line(const std::string& name, const std::string& value) {
    out_ += "== " + name + ": " + Escaped(value, true) + "\n";
  }
  // Lines made of OneLine() values.
  void Lines(const std::string& name, const std::string& escaped) {
    out_ += "== " + name + "\n" + escaped;
  }
  const std::string& text() const { return out_; }

 private:
  std::string out_;
};

// ---------------------------------------------------------------------------
// Trees on disk.

std::string Fnv(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  char buf[24];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// Each entry under `root` by its path: its kind, a file's size and bytes (as
// a hash) and the first name of the file it shares with others, a link's
// target.
std::map<std::string, std::string> Shape(const std::string& root) {
  const Snapshot s = TakeSnapshot(root);
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> first_name;
  for (const auto& [rel, e] : s) first_name.emplace(std::make_pair(e.dev, e.ino), rel);
  std::map<std::string, std::string> out;
  for (const auto& [rel, e] : s) {
    std::string d(1, e.type);
    if (e.type == 'f') {
      d += " " + std::to_string(e.size) + " bytes " + Fnv(e.data);
      const std::string& first = first_name[{e.dev, e.ino}];
      if (first != rel) d += " same file as " + first;
    } else if (e.type == 'l') {
      d += " -> " + Vis(e.data);
    }
    out[Vis(rel)] = d;
  }
  return out;
}

std::string ShapeText(const std::map<std::string, std::string>& shape) {
  std::string out;
  for (const auto& [rel, d] : shape) out += rel + "  " + d + "\n";
  return out;
}

// What changed from `before` to `after`.
std::string ShapeChanges(const std::map<std::string, std::string>& before,
                         const std::map<std::string, std::string>& after) {
  std::string out;
  for (const auto& [rel, d] : before) {
    const auto it = after.find(rel);
    if (it == after.end()) {
      out += "gone: " + rel + "  " + d + "\n";
    } else if (it->second != d) {
      out += "changed: " + rel + "  " + d + " -> " + it->second + "\n";
    }
  }
  for (const auto& [rel, d] : after)
    if (before.count(rel) == 0) out += "new: " + rel + "  " + d + "\n";
  return out;
}

// The trash: the files moved there, and their information files without the
// date of the deletion.
std::string TrashText(const std::string& sandbox) {
  std::string out;
  const Snapshot files = TakeSnapshot(TrashDir());
  const auto shape = Shape(TrashDir());
  for (const auto& [rel, e] : files) {
    const std::string& d = shape.at(Vis(rel));
    if (rel.rfind("info/", 0) == 0 && e.type == 'f') {
      const std::string& text = e.data;
      std::string kept;
      std::istringstream lines(text);
      for (std::string line; std::getline(lines, line);)
        if (line.rfind("DeletionDate=", 0) != 0) kept += "  " + line + "\n";
      out += Vis(rel) + "\n" + ReplaceAll(kept, sandbox, kSandboxMark);
    } else {
      out += Vis(rel) + "  " + d + "\n";
    }
  }
  return out;
}

// The order in which the folders under `root` list their entries.
void ListingOrderInto(const std::string& root, const std::string& rel, std::string& out) {
  DIR* d = ::opendir((root + "/" + rel).c_str());
  if (d == nullptr) return;
  std::vector<std::string> folders;
  out += (rel.empty() ? "." : Vis(rel)) + ":";
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    out += " " + Vis(n) + " /";
    const std::string r = rel.empty() ? n : rel + "/" + n;
    struct stat st;
    if (::lstat((root + "/" + r).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) folders.push_back(r);
  }
  ::closedir(d);
  out += "\n";
  std::sort(folders.begin(), folders.end());
  for (const auto& f : folders) ListingOrderInto(root, f, out);
}

struct Sandbox {
  std::string path;  // resolved
  explicit Sandbox(const Tree& t) : path(MakeLocalDir("tandrel-corpus")) { Build(t, path); }
  ~Sandbox() { RemoveTree(path); }
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
};

// ---------------------------------------------------------------------------
// The corpus.

// The lines of `text` as far as they do not depend on the order of the walk,
// sorted: without the labels that show the last file or folder the run came
// to (and the counts from before it, and its progress), and with the names
// the trash gave to files of the same name (one of them "name.2") as the
// name.
std::vector<std::string> SortedLines(const std::string& text) {
  static const char* const kLast[] = {"CurrentFolderLabel: ",  "CurrentFileLabel: ",
                                      "FolderPathLabel: ",     "ReadErrorCountLabel: ",
                                      "DifferentCountLabel: ", "MissingCountLabel: ",
                                      "DeletedCountLabel: ",   "progress "};
  static const std::regex trash_name(R"(^(files/.*)\.[0-9]+(  .*)$)");
  std::vector<std::string> v;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (std::any_of(std::begin(kLast), std::end(kLast),
                    [&](const char* p) { return line.rfind(p, 0) == 0; }))
      continue;
    v.push_back(std::regex_replace(line, trash_name, "$1$2"));
  }
  std::sort(v.begin(), v.end());
  return v;
}

// The first line in which `want` and `got` differ, with some lines around.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::vector<std::string> a, b;
  for (auto* p : {&want, &got}) {
    std::istringstream in(*p);
    auto& v = p == &want ? a : b;
    for (std::string line; std::getline(in, line);) v.push_back(line);
  }
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  std::string out = "first difference at line " + std::to_string(i + 1) + ":\n";
  const std::size_t from = i < 3 ? 0 : i - 3;
  for (std::size_t k = from; k < i; ++k) out += "  " + a[k] + "\n";
  for (std::size_t k = i; k < std::min(a.size(), i + 4); ++k) out += "- " + a[k] + "\n";
  for (std::size_t k = i; k < std::min(b.size(), i + 4); ++k) out += "+ " + b[k] + "\n";
  return out;
}

// The lines only one of `want` and `got` has, some of them.
std::string LinesDifference(const std::string& want, const std::string& got) {
  const auto a = SortedLines(want), b = SortedLines(got);
  std::vector<std::string> only_a, only_b;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(only_a));
  std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(only_b));
  std::string out;
  for (std::size_t k = 0; k < std::min<std::size_t>(only_a.size(), 6); ++k)
    out += "- " + only_a[k] + "\n";
  for (std::size_t k = 0; k < std::min<std::size_t>(only_b.size(), 6); ++k)
    out += "+ " + only_b[k] + "\n";
  return out;
}

std::string ReadText(const std::string& path) {
  std::string s;
  ReadAll(path, s);
  return s;
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  if (!f) throw std::runtime_error("cannot write " + path);
}

// Compares one file of the corpus, or writes it. `same_order`: this machine
// lists the tree's folders as the recording one did.
void Keep(const std::string& rel, const std::string& text, bool same_order,
          std::set<std::string>& kept) {
  kept.insert(rel.substr(rel.find('/') + 1));
  const std::string path = CorpusDir() + "/" + rel;
  if (Writing()) {
    WriteText(path, text);
    return;
  }
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    ADD_FAILURE() << "no corpus file " << rel << " (TANDREL_CORPUS_WRITE=1 records it)";
    return;
  }
  const std::string want = ReadText(path);
  const bool same = same_order ? want == text : SortedLines(want) == SortedLines(text);
  if (!same) {
    ADD_FAILURE() << "the output differs from the corpus"
                  << (same_order ? "" : " (compared as sets of lines)")
                  << ": tests/property/corpus/" << rel << " (- recorded, + now)\n"
                  << (same_order ? FirstDifference(want, text) : LinesDifference(want, text));
  }
}

// The names in a folder of the corpus.
std::set<std::string> Names(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
  }
  return names;
}

// A file of the corpus that no run made any more: the test and its corpus
// have drifted apart.
void ExpectNoOthers(const std::string& folder, const std::set<std::string>& kept) {
  for (const auto& n : Names(CorpusDir() + "/" + folder)) {
    EXPECT_EQ(kept.count(n), 1u) << "tests/property/corpus/" << folder << "/" << n
                                 << " is made by no run (TANDREL_CORPUS_WRITE=1 drops it)";
  }
}

std::string TreeFolder(int index) { return "tree-" + std::to_string(index); }

// ---------------------------------------------------------------------------
// The window.

struct WindowCombo {
  const char* name;
  int side;  // 0 none, 1 the original's, 2 the backup's
  bool recycle, remove_folders, existence_only;
};

const WindowCombo kWindowCombos[] = {
    {"compare", 0, false, false, false},
    {"existence-only", 0, false, false, true},
    {"delete-original", 1, false, false, false},
    {"delete-original-recycle", 1, true, false, false},
    {"delete-original-remove-folders", 1, false, true, false},
    {"delete-original-recycle-remove-folders", 1, true, true, false},
    {"delete-backup", 2, false, false, false},
    {"delete-backup-recycle", 2, true, false, false},
    {"delete-backup-remove-folders", 2, false, true, false},
    {"delete-backup-recycle-remove-folders", 2, true, true, false},
};

struct WindowVariant {
  const char* name;
  int jobs;
  text::Language language;
};

const WindowVariant kWindowVariants[] = {
    {"j1-ja", 1, text::Language::Japanese},
    {"j4-ja", 4, text::Language::Japanese},
    {"j1-en", 1, text::Language::English},
};

// Shows every text whole: the paths in the labels are then the same
// whatever the sandbox's place, and can be told apart from it.
class WholeText : public platform::TextFitter {
 public:
  void SetFontSize(double) override {}
  double TextHeight(std::string_view) override { return 12; }
  int TextWidth(std::string_view) override { return 0; }
  std::string FitToWidth(std::string_view text, int, int) override { return std::string(text); }
};

class NoFolderDialog : public platform::FolderDialog {
 public:
  std::string BrowseForFolderFrom(std::string_view, std::string_view) override { return {}; }
};

class QuietWindow : public platform::WindowManager {
 public:
  void DisableCloseCommand() override {}
  void SetTopmost(bool) override {}
  double TwipsPerPixelX() const override { return 15; }
  double TwipsPerPixelY() const override { return 15; }
  void EndProgram() override {}
};

// What the window did, in order: the panel shown, the notice, the window
// hidden and shown again, the results restarted, and the boxes.
class Timeline : public ui::MainWindowView {
 public:
  explicit Timeline(const ui::MainWindowModel& m) : m_(m) {}
  void ControlChanged(Control c, bool) override {
    const auto panel = m_.VisiblePanel();
    const std::string p = panel ? std::string(ui::Design(*panel).name) : "(none or several)";
    if (p != panel_) {
      panel_ = p;
      events.push_back("panel " + p);
    }
    if (c == Control::NoticeLabel) events.push_back("notice " + m_.Text(c));
  }
  void WindowVisibilityChanged(bool visible) override {
    events.push_back(visible ? "window shown" : "window hidden");
  }
  void ResultsRestarted() override { events.push_back("results restarted"); }

  std::vector<std::string> events;

 private:
  const ui::MainWindowModel& m_;
  std::string panel_;
};

struct Window {
  explicit Window(text::Language language,
                  std::unique_ptr<platform::FileSystem> file_system = platform::MakeFileSystem())
      : texts(In(language)), fs(std::move(file_system)) {
    model.SetView(&view);
    model.Load();
    boxes.on_show = [this](const testing::ScriptedBoxes::Shown& b) {
      view.events.push_back("box " + std::to_string(boxes.shown.size()) + " (" +
                            std::string(b.prompt.substr(0, b.prompt.find('\n'))) + ")");
    };
  }
  static run::EngineTexts In(text::Language language) {
    run::EngineTexts t;
    t.language = language;
    return t;
  }

  run::EngineTexts texts;
  std::unique_ptr<platform::FileSystem> fs;
  testing::MemoryClipboard clipboard;
  testing::ScriptedBoxes boxes;
  testing::ScriptedPump pump;
  testing::FixedClock clock;
  WholeText fitter;
  QuietWindow wm;
  NoFolderDialog dialog;
  ui::MainWindowModel model{ui::UiPorts{*fs, clipboard, boxes, pump, clock, fitter, wm, dialog},
                            texts};
  Timeline view{model};
};

// Everything the window shows once it is done.
std::string WindowPage(Window& w, const std::string& sandbox, bool ran) {
  const auto mark = [&](const std::string& s) { return ReplaceAll(s, sandbox, kSandboxMark); };
  auto& m = w.model;
  Page page;
  page.Line("RUN", ran ? "clicked" : "cannot be clicked");
  std::string boxes;
  for (std::size_t i = 0; i < w.boxes.shown.size(); ++i) {
    const auto& b = w.boxes.shown[i];
    boxes += "-- box " + std::to_string(i + 1) + ", style " + std::to_string(b.style) + ", title " +
             (b.title ? "\"" + OneLine(*b.title) + "\"" : std::string("none")) + "\n" +
             Escaped(mark(b.prompt)) + "\n";
  }
  page.Lines("boxes", boxes);
  std::string timeline;
  for (const auto& e : w.view.events) timeline += OneLine(mark(e)) + "\n";
  page.Lines("timeline", timeline);
  const auto& s = m.session();
  page.Line("clipboard", std::to_string(w.clipboard.clears) + " cleared, " +
                             std::to_string(w.clipboard.sets) + " set");
  page.Section("clipboard text", mark(w.clipboard.text));
  if (s.report_text == w.clipboard.text) {
    page.Line("report", "the clipboard's text");
  } else {
    page.Section("report", mark(s.report_text));
  }
  page.Line("counters", "missing " + std::to_string(s.counters.missing) + ", different " +
                            std::to_string(s.counters.different) + ", read errors " +
                            std::to_string(s.counters.read_errors) + ", deleted " +
                            std::to_string(s.counters.deleted) + ", not deleted " +
                            std::to_string(s.counters.delete_failed) + ", unchecked " +
                            std::to_string(s.counters.unchecked) + ", would delete " +
                            std::to_string(s.counters.would_delete) + ", folders removed " +
                            std::to_string(s.counters.removed_folders) + ", restored " +
                            std::to_string(s.counters.restored) + ", not restored " +
                            std::to_string(s.counters.not_restored) + ", checked " +
                            std::to_string(s.first_pass_file_count));
  std::string controls;
  for (const auto& d : ui::Designs()) {
    controls += std::string(d.name) + ": \"" + OneLine(mark(m.Text(d.id))) + "\"" +
                (m.Enabled(d.id) ? "" : ", disabled") + (m.Visible(d.id) ? "" : ", hidden") +
                (m.Value(d.id) ? ", set" : "") + "\n";
  }
  controls += "progress " + std::to_string(m.ProgressValue()) + " of " +
              std::to_string(m.ProgressMax()) + ", window " +
              (m.WindowVisible() ? "shown" : "hidden") + "\n";
  page.Lines("controls", controls);
  auto& results = m.results();
  std::string rows;
  for (std::size_t i = 0; i < results.Size(); ++i) {
    for (auto c :
         {ui::ResultColumn::Kind, ui::ResultColumn::Side, ui::ResultColumn::Path,
          ui::ResultColumn::OriginalSize, ui::ResultColumn::BackupSize, ui::ResultColumn::Reason})
      rows += (c == ui::ResultColumn::Kind ? "" : " | ") + OneLine(mark(results.Cell(i, c)));
    rows += " | " + OneLine(mark(results.FullPath(i))) + "\n";
  }
  page.Lines("results", rows);
  return page.text();
}

void SetOptions(Window& w, const WindowCombo& c) {
  auto& m = w.model;
  if (c.side == 0 && !c.existence_only) return;
  m.Click(Control::SetOptionsButton);
  if (c.side != 0)
    m.Click(c.side == 1 ? Control::DeleteOriginalOption : Control::DeleteBackupOption);
  if (m.Value(Control::UseRecycleBox) != c.recycle) m.Click(Control::UseRecycleBox);
  if (m.Value(Control::RemoveFoldersBox) != c.remove_folders) m.Click(Control::RemoveFoldersBox);
  if (c.existence_only) m.Click(Control::ExistenceOnlyBox);
  w.boxes.answers = {platform::kAnswerYes};
  m.Click(Control::ApplyOptionsButton);
  ASSERT_EQ(m.VisiblePanel(), Control::SelectPanel) << c.name;
  ASSERT_EQ(m.Value(Control::DeleteOriginalOption), c.side == 1) << c.name;
  ASSERT_EQ(m.Value(Control::DeleteBackupOption), c.side == 2) << c.name;
  ASSERT_EQ(m.Value(Control::UseRecycleBox), c.recycle) << c.name;
  ASSERT_EQ(m.Value(Control::RemoveFoldersBox), c.remove_folders) << c.name;
  ASSERT_EQ(m.Value(Control::ExistenceOnlyBox), c.existence_only) << c.name;
}

// One run from the window over a fresh copy of the tree.
std::string RunWindow(const Tree& t, const WindowCombo& c, const WindowVariant& v,
                      const std::map<std::string, std::string>& built) {
  Sandbox sb(t);
  Window w(v.language);
  w.model.engine().SetJobs(v.jobs);
  w.model.Drop(Control::OriginalRootLabel, {sb.path + "/" + t.org_root});
  w.model.Drop(Control::BackupRootLabel, {sb.path + "/" + t.back_root});
  SetOptions(w, c);
  const bool ran = w.model.Clickable(Control::RunButton);
  w.model.Click(Control::RunButton);
  std::string page = WindowPage(w, sb.path, ran);
  Page tail;
  tail.Section("tree changes", ShapeChanges(built, Shape(sb.path)));
  tail.Section("trash", TrashText(sb.path));
  EmptyTrash();
  return page + tail.text();
}

// ---------------------------------------------------------------------------
// The window when files cannot be opened or looked at. The real file system
// with faults put in by name: an original that cannot be opened once (the
// box's Retry then reads it), always (Ignore), or once (Abort); a counterpart
// that cannot be opened (a read error); a counterpart that cannot be looked
// at. The box's answer is chosen by the file it names, whatever the order
// of the walk.

struct Faults {
  std::mutex m;
  std::map<std::string, int> open_fails;  // by the path's end: how many more times
  std::set<std::string> unreadable;       // by the path's end: Lookup says Unreadable

  bool Fails(std::string_view path) {
    std::lock_guard<std::mutex> lock(m);
    for (auto& [end, left] : open_fails) {
      if (left > 0 && path.size() >= end.size() && path.substr(path.size() - end.size()) == end) {
        --left;
        return true;
      }
    }
    return false;
  }
  bool Unreadable(std::string_view path) {
    std::lock_guard<std::mutex> lock(m);
    for (const auto& end : unreadable)
      if (path.size() >= end.size() && path.substr(path.size() - end.size()) == end) return true;
    return false;
  }
};

class FaultyFs : public platform::FileSystem {
 public:
  FaultyFs(std::unique_ptr<platform::FileSystem> inner, std::shared_ptr<Faults> faults)
      : inner_(std::move(inner)), faults_(std::move(faults)) {}

  char Separator() const override { return inner_->Separator(); }
  std::unique_ptr<platform::DirListing> List(std::string_view folder) override {
    return inner_->List(folder);
  }
  std::optional<platform::EntryInfo> Lookup(std::string_view path) override {
    if (faults_->Unreadable(path)) {
      platform::EntryInfo e;
      e.kind = platform::EntryKind::Unreadable;
      e.error = "Permission denied";
      return e;
    }
    return inner_->Lookup(path);
  }
  std::optional<platform::EntryInfo> LookupFollowing(std::string_view path) override {
    return inner_->LookupFollowing(path);
  }
  std::unique_ptr<platform::FileHandle> Open(std::string_view path) override {
    if (faults_->Fails(path)) throw platform::FileError(75, "Permission denied");
    return inner_->Open(path);
  }
  std::unique_ptr<platform::FileHandle> OpenGuarded(std::string_view path) override {
    if (faults_->Fails(path)) throw platform::FileError(75, "Permission denied");
    return inner_->OpenGuarded(path);
  }
  std::optional<platform::FolderIdentity> ResolveFolder(std::string_view path) override {
    return inner_->ResolveFolder(path);
  }
  std::optional<platform::StorageInfo> Storage(std::string_view folder) override {
    return inner_->Storage(folder);
  }
  std::int64_t NowNs() override { return inner_->NowNs(); }
  void Sleep(std::int64_t ns) override { inner_->Sleep(ns); }
  std::optional<bool> SameFolderSeenTwice(std::string_view root,
                                          std::string_view other_root) override {
    return inner_->SameFolderSeenTwice(root, other_root);
  }
  platform::DeleteOutcome RemoveCompared(const platform::CheckedFile& victim,
                                         const platform::CheckedFile& kept, bool recycle) override {
    return inner_->RemoveCompared(victim, kept, recycle);
  }
  void GiveBackSetAside(std::vector<std::string> roots) override {
    inner_->GiveBackSetAside(std::move(roots));
  }
  std::vector<platform::SetAsideFile> TakeSetAside() override { return inner_->TakeSetAside(); }
  std::unique_ptr<platform::FileSystem> ForAnotherThread() override {
    auto other = inner_->ForAnotherThread();
    if (!other) return nullptr;
    return std::make_unique<FaultyFs>(std::move(other), faults_);
  }
  std::optional<platform::FileId> Identity(std::string_view path) override {
    return inner_->Identity(path);
  }
  bool RemoveEmptyFolderBelow(std::string_view root, std::string_view path) override {
    return inner_->RemoveEmptyFolderBelow(root, path);
  }

 private:
  std::unique_ptr<platform::FileSystem> inner_;
  std::shared_ptr<Faults> faults_;
};

// Tree 12's files the faults are put on.
std::shared_ptr<Faults> FaultsOfTree12() {
  auto f = std::make_shared<Faults>();
  f->open_fails = {{"/o/upper", 1}, {"/o/x.BIN", 1000}, {"/o/[!neg]", 1}, {"/b/?", 1000}};
  f->unreadable = {"/b/#hash"};
  return f;
}

int AnswerFor(std::string_view prompt) {
  if (prompt.find("upper") != std::string_view::npos) return platform::kAnswerRetry;
  if (prompt.find("[!neg]") != std::string_view::npos) return platform::kAnswerAbort;
  return platform::kAnswerIgnore;
}

// ---------------------------------------------------------------------------
// The command line.

struct CliMode {
  std::string name;
  std::vector<std::string> args;
  bool every_variant = true;  // else text one pair at a time and JSON with workers only
  // --verify of the backup root (1) or the original root (2) against a
  // record made of the pair first.
  int verify = 0;
};

std::vector<CliMode> CliModes() {
  std::vector<CliMode> modes = {{"compare", {}}, {"exists-only", {"--exists-only"}}};
  for (const std::string side : {"original", "backup"}) {
    const std::vector<std::string> del = {"--delete", side};
    const auto with = [&](std::vector<std::string> more) {
      std::vector<std::string> a = del;
      a.insert(a.end(), more.begin(), more.end());
      return a;
    };
    modes.push_back({"delete-" + side, del});
    modes.push_back({"delete-" + side + "-recycle", with({"--recycle"})});
    modes.push_back({"delete-" + side + "-remove-folders", with({"--remove-folders"})});
    modes.push_back(
        {"delete-" + side + "-recycle-remove-folders", with({"--recycle", "--remove-folders"})});
    modes.push_back({"dry-run-" + side, with({"--dry-run"})});
    modes.push_back(
        {"dry-run-" + side + "-remove-folders", with({"--dry-run", "--remove-folders"})});
  }
  // What the walk passes over, links followed, the record of identical
  // files, and the report's own switches.
  const std::vector<std::string> exclude = {"--exclude", "*.txt",   "--exclude", "sub/",
                                            "--exclude", "/nested", "--include", "UPPER",
                                            "--exclude", "[A-Z]*"};
  const auto plus = [&](std::vector<std::string> a) {
    a.insert(a.end(), exclude.begin(), exclude.end());
    return a;
  };
  modes.push_back({"compare-exclude", exclude, false});
  modes.push_back({"compare-exclude-ignore-case", plus({"--ignore-case"}), false});
  modes.push_back({"exists-only-exclude", plus({"--exists-only"}), false});
  modes.push_back({"delete-backup-recycle-remove-folders-exclude",
                   plus({"--delete", "backup", "--recycle", "--remove-folders"}), false});
  modes.push_back({"follow-links", {"-L"}, false});
  modes.push_back({"exists-only-follow-links", {"--exists-only", "-L"}, false});
  modes.push_back({"record", {"--record", "<record>"}, false});
  modes.push_back(
      {"delete-original-record", {"--delete", "original", "--record", "<record>"}, false});
  modes.push_back({"quiet-crlf", {"-q", "--crlf"}, false});
  modes.push_back({"exclude-from", {"--exclude-from", "<rules>"}, false});
  modes.push_back({"verify-backup", {}, false, 1});
  modes.push_back({"verify-original-exclude", {"--exclude", "*.txt"}, false, 2});
  return modes;
}

struct CliVariant {
  const char* name;
  std::vector<std::string> args;
  bool every_mode = true;  // else only with the modes that go with every variant
  // The locale (LC_ALL) of the program. Only the language of the messages
  // depends on it: no system message appears in these runs, so a machine
  // without the Japanese locale gives the same.
  const char* locale = "C";
};

// Japanese is asked for by --lang, and once by the locale; the report and the
// JSON lines go to standard output, and once each to --output.
const CliVariant kCliVariants[] = {
    {"text-j1-en", {"--jobs", "1"}},
    {"text-j4-ja-output", {"--jobs", "4", "--lang", "ja", "--output", "<report>"}, false},
    {"json-j1-en-output", {"--jobs", "1", "--format=json", "--output=<report>"}, false},
    {"json-j4-ja", {"--jobs", "4", "--format", "json"}, true, "ja_JP.UTF-8"},
};

struct Exit {
  int status = -1;
  std::string out, err;
};

// The program in `cwd` with `args`, in the C locale, with this process's
// home (and so its trash).
Exit RunProgram(const std::string& cwd, const std::vector<std::string>& args,
                const std::string& locale = "C") {
  const std::string out_path = g_home + "/stdout", err_path = g_home + "/stderr";
  std::vector<std::string> argv_s = {TANDREL_CLI};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_s = {"PATH=/usr/bin:/bin", "HOME=" + g_home,
                                    "XDG_DATA_HOME=" + DataHome(), "LC_ALL=" + locale};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (v.starts_with("ASAN_") || v.starts_with("UBSAN_") || v.starts_with("LSAN_"))
      env_s.emplace_back(v);
  }
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  // Spawned rather than forked: a fork copies the whole of this process's
  // sanitizer mappings, hundreds of times.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv_s[0]);
  Exit r;
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    r.status = WEXITSTATUS(status);
  r.out = ReadText(out_path);
  r.err = ReadText(err_path);
  ::unlink(out_path.c_str());
  ::unlink(err_path.c_str());
  return r;
}

// The command line's clock taken out: the report's date and time line, and
// the JSON summary's elapsed time.
std::string Timeless(std::string s) {
  static const std::regex date(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2})");
  static const std::regex elapsed(R"("elapsed_seconds":[-+0-9.eE]+)");
  s = std::regex_replace(s, date, "<date>");
  return std::regex_replace(s, elapsed, "\"elapsed_seconds\":<seconds>");
}

// The files the program may write, outside the sandbox.
std::string ReportFile() { return g_home + "/report.txt"; }
std::string RecordFile() { return g_home + "/record.sha256"; }

std::string CliPage(const std::vector<std::string>& args, const Exit& r, const std::string& sandbox,
                    const std::string& locale = "C") {
  const auto mark = [&](const std::string& s) {
    return Timeless(ReplaceAll(ReplaceAll(s, sandbox, kSandboxMark), g_home, kHomeMark));
  };
  Page page;
  std::string line;
  for (const auto& a : args) line += (line.empty() ? "" : " ") + mark(a);
  page.Line("arguments", line);
  if (locale != "C") page.Line("locale", locale);
  page.Line("exit status", std::to_string(r.status));
  page.Section("standard output", mark(r.out));
  page.Section("standard error", mark(r.err));
  std::string file;
  if (ReadAll(ReportFile(), file)) page.Section("output file", mark(file));
  if (ReadAll(RecordFile(), file)) page.Section("record file", mark(file));
  ::unlink(ReportFile().c_str());
  ::unlink(RecordFile().c_str());
  return page.text();
}

// Rules of an --exclude-from file: comments, blank lines, both kinds of
// rule, and one that matches nothing.
const char* const kRules =
    "# the rules of the corpus\n"
    "; a comment too\n"
    "\n"
    "+ UPPER\n"
    "- [A-Z]*\n"
    "- *.txt\n"
    "- matches-nothing\n"
    "- /nested\n"
    "- sub/\n";

std::string RunCli(const Tree& t, const CliMode& mode, const CliVariant& v,
                   const std::map<std::string, std::string>& built) {
  Sandbox sb(t);
  std::vector<std::string> args;
  args.insert(args.end(), v.args.begin(), v.args.end());
  args.insert(args.end(), mode.args.begin(), mode.args.end());
  std::string made_with;  // the exit status of the run that made the record
  if (mode.verify != 0) {
    const Exit made =
        RunProgram(sb.path, {"--record", RecordFile(), "--", t.org_root, t.back_root});
    made_with = std::to_string(made.status);
    args.insert(args.end(),
                {"--verify", RecordFile(), "--", mode.verify == 1 ? t.back_root : t.org_root});
  } else {
    args.insert(args.end(), {"--", t.org_root, t.back_root});
  }
  const std::string rules = g_home + "/rules.txt";
  for (auto& a : args) {
    if (a == "<report>") a = ReportFile();
    if (a == "--output=<report>") a = "--output=" + ReportFile();
    if (a == "<record>") a = RecordFile();
    if (a == "<rules>") {
      WriteText(rules, kRules);
      a = rules;
    }
  }
  const Exit r = RunProgram(sb.path, args, v.locale);
  ::unlink(rules.c_str());
  std::string page = CliPage(args, r, sb.path, v.locale);
  if (!made_with.empty()) page = "== the record made with exit status " + made_with + "\n" + page;
  Page tail;
  tail.Section("tree changes", ShapeChanges(built, Shape(sb.path)));
  tail.Section("trash", TrashText(sb.path));
  EmptyTrash();
  return page + tail.text();
}

// ---------------------------------------------------------------------------
// The tests.

struct TreeFacts {
  Tree tree;
  std::map<std::string, std::string> shape;
  std::string order;
  std::string text;  // tree.txt
};

// What a fresh copy of the tree holds, in `sb`.
TreeFacts Facts(const Tree& t, const Sandbox& sb) {
  TreeFacts f;
  f.tree = t;
  f.shape = Shape(sb.path);
  ListingOrderInto(sb.path, "", f.order);
  Page page;
  page.Line("seed", std::to_string(t.seed));
  page.Line("original root", f.tree.org_root);
  page.Line("backup root", f.tree.back_root);
  page.Section("entries", ShapeText(f.shape));
  page.Section("listing order", f.order);
  f.text = page.text();
  return f;
}

// The listing order recorded with the corpus, from its tree.txt.
const char* const kOrderHead = "== listing order\n";
std::string RecordedOrder(const std::string& tree_txt) {
  const std::size_t at = tree_txt.find(kOrderHead);
  return at == std::string::npos ? std::string() : tree_txt.substr(at + std::strlen(kOrderHead));
}

// The tree of `folder` in the corpus, written, or checked: it must be the
// one recorded, and only the order in which its folders list their entries
// may differ from one file system to another. True when that order is the
// recorded one.
bool TreeAsRecorded(const std::string& folder, const TreeFacts& f, std::set<std::string>& kept) {
  const std::string dir = CorpusDir() + "/" + folder;
  kept.insert("tree.txt");
  if (Writing()) {
    RemoveTree(dir);
    if (::mkdir(dir.c_str(), 0755) != 0) throw std::runtime_error("cannot make " + dir);
    WriteText(dir + "/tree.txt", f.text);
    return true;
  }
  const std::string recorded = ReadText(dir + "/tree.txt");
  const auto entries = [](const std::string& s) { return s.substr(0, s.find(kOrderHead)); };
  [&] {
    ASSERT_TRUE(entries(recorded) == entries(f.text))
        << "the tree is not the one recorded: tests/property/corpus/" << folder << "/tree.txt\n"
        << FirstDifference(recorded, f.text);
  }();
  const bool same_order = RecordedOrder(recorded) == Escaped(f.order);
  if (!same_order) {
    std::printf(
        "[corpus] %s: this file system lists the folders in another order than the one "
        "recorded; each file is compared as a set of lines\n",
        folder.c_str());
  }
  return same_order;
}

class Corpus : public ::testing::TestWithParam<int> {};

TEST_P(Corpus, WindowAndCommandLineShowWhatTheyShowedWhenRecorded) {
  SKIP_UNLESS_LOCAL();
  const int index = GetParam();
  const Tree t = Generator(Mix(kFirstSeed + static_cast<std::uint64_t>(index))).Make();
  const TreeFacts f = Facts(t, Sandbox(t));
  const std::string folder = TreeFolder(index);
  std::set<std::string> kept;
  const bool same_order = TreeAsRecorded(folder, f, kept);
  if (HasFatalFailure()) return;

  for (const auto& c : kWindowCombos) {
    for (const auto& v : kWindowVariants) {
      const std::string name = folder + "/window-" + c.name + "-" + v.name + ".txt";
      Keep(name, RunWindow(f.tree, c, v, f.shape), same_order, kept);
    }
  }
  // A root that does not exist: the command line refuses before anything
  // runs, whatever the options, so a few of them say enough.
  const bool root_missing =
      t.org_root.rfind("missing-", 0) == 0 || t.back_root.rfind("missing-", 0) == 0;
  const std::set<std::string> when_root_missing = {"compare", "exists-only",
                                                   "delete-original-recycle-remove-folders",
                                                   "dry-run-backup", "verify-backup"};
  for (const auto& m : CliModes()) {
    if (root_missing && when_root_missing.count(m.name) == 0) continue;
    for (const auto& v : kCliVariants) {
      if (!m.every_variant && !v.every_mode) continue;
      const std::string name = folder + "/cli-" + m.name + "-" + v.name + ".txt";
      Keep(name, RunCli(f.tree, m, v, f.shape), same_order, kept);
    }
  }
  ExpectNoOthers(folder, kept);
}

INSTANTIATE_TEST_SUITE_P(Trees, Corpus, ::testing::ValuesIn(kTrees));

// The run's refusals where nothing is compared: no roots, one root, the
// same folder twice (as such and through a link), one root inside the
// other.
TEST(CorpusRefusals, WindowAndCommandLineRefuseAsWhenRecorded) {
  SKIP_UNLESS_LOCAL();
  const Tree t = Generator(Mix(kFirstSeed + 12)).Make();
  // The tree, with a link to the original root beside it and a folder in it.
  const auto make = [](const Sandbox& sb) {
    ::symlink("o", (sb.path + "/alias").c_str());
    ::mkdir((sb.path + "/o/inner").c_str(), 0755);
  };
  std::set<std::string> kept;
  bool same_order;
  {
    Sandbox sb(t);
    make(sb);
    same_order = TreeAsRecorded("refusals", Facts(t, sb), kept);
    if (HasFatalFailure()) return;
  }
  {
    Sandbox sb(t);
    make(sb);
    const auto before = Shape(sb.path);
    struct Roots {
      const char* name;
      std::vector<std::string> given;  // relative to the sandbox; "": none
      bool deleting;                   // the backup's side chosen first
    };
    const Roots cases[] = {
        {"no-roots", {"", ""}, false},
        {"original-only", {"o", ""}, false},
        {"same-folder-twice", {"o", "o"}, false},
        {"same-folder-with-separator", {"o", "o/"}, false},
        {"same-folder-through-a-link", {"o", "alias"}, false},
        {"same-folder-through-a-link-delete-backup", {"o", "alias"}, true},
        {"nested-roots", {"o", "o/inner"}, false},
        {"nested-roots-delete-backup", {"o", "o/inner"}, true},
        {"nested-roots-through-a-link-delete-backup", {"alias/inner", "o"}, true},
    };
    for (const auto& c : cases) {
      Window w(text::Language::Japanese);
      if (!c.given[0].empty())
        w.model.Drop(Control::OriginalRootLabel, {sb.path + "/" + c.given[0]});
      if (!c.given[1].empty()) w.model.Drop(Control::BackupRootLabel, {sb.path + "/" + c.given[1]});
      if (c.deleting) SetOptions(w, kWindowCombos[6]);
      const bool ran = w.model.Clickable(Control::RunButton);
      w.model.Click(Control::RunButton);
      Page tail;
      tail.Section("tree changes", ShapeChanges(before, Shape(sb.path)));
      tail.Section("trash", TrashText(sb.path));
      EmptyTrash();
      Keep(std::string("refusals/window-") + c.name + ".txt",
           WindowPage(w, sb.path, ran) + tail.text(), same_order, kept);
    }
  }
  // The command line: every refusal in English and in Japanese, as text
  // and as JSON.
  struct CliCase {
    const char* name;
    std::vector<std::string> args;
  };
  const CliCase cases[] = {
      {"no-roots", {}},
      {"one-root", {"o"}},
      {"empty-root", {"o", ""}},
      {"same-folder-twice", {"o", "o"}},
      {"same-folder-spelled-otherwise", {"o", "o/../o/"}},
      {"same-folder-through-a-link", {"--delete", "backup", "o", "alias"}},
      {"nested-roots", {"--delete", "backup", "o", "o/inner"}},
      {"nested-roots-through-a-link", {"--delete", "original", "alias/inner", "o"}},
      {"nested-roots-compare", {"o", "o/inner"}},
      {"missing-root", {"o", "missing"}},
      {"root-is-a-file", {"o", "outside/ext.txt"}},
      {"output-inside-a-root", {"--output", "b/report.txt", "o", "b"}},
      {"record-inside-a-root", {"--record", "o/record.sha256", "o", "b"}},
      {"exists-only-with-delete", {"--exists-only", "--delete", "backup", "o", "b"}},
      {"follow-links-with-delete", {"-L", "--delete", "original", "o", "b"}},
      {"dry-run-without-delete", {"--dry-run", "o", "b"}},
      {"recycle-without-delete", {"--recycle", "o", "b"}},
      {"jobs-out-of-range", {"--jobs", "65", "o", "b"}},
  };
  for (const auto& c : cases) {
    for (const CliVariant& v :
         {CliVariant{"en", {}}, CliVariant{"ja-json", {"--lang", "ja", "--format=json"}},
          CliVariant{"ja-locale", {}, true, "ja_JP.UTF-8"}}) {
      Sandbox sb(t);
      make(sb);
      const auto before = Shape(sb.path);
      std::vector<std::string> args = v.args;
      args.insert(args.end(), c.args.begin(), c.args.end());
      const Exit r = RunProgram(sb.path, args, v.locale);
      Page tail;
      tail.Section("tree changes", ShapeChanges(before, Shape(sb.path)));
      tail.Section("trash", TrashText(sb.path));
      EmptyTrash();
      Keep(std::string("refusals/cli-") + c.name + "-" + v.name + ".txt",
           CliPage(args, r, sb.path, v.locale) + tail.text(), same_order, kept);
    }
  }
  ExpectNoOthers("refusals", kept);
}

// Errors in the window's runs: the box after each (answered Retry, Ignore or
// Abort by the file it names), read errors, and entries that could not be
// looked at.
TEST(CorpusFaults, TheWindowAsksAndRecordsAsWhenRecorded) {
  SKIP_UNLESS_LOCAL();
  const Tree t = Generator(Mix(kFirstSeed + 12)).Make();
  std::set<std::string> kept;
  bool same_order;
  {
    Sandbox sb(t);
    same_order = TreeAsRecorded("faults", Facts(t, sb), kept);
    if (HasFatalFailure()) return;
  }
  const auto built = [&] {
    Sandbox sb(t);
    return Shape(sb.path);
  }();
  for (const int combo : {0, 1, 2, 9}) {
    const WindowCombo& c = kWindowCombos[combo];
    for (const auto& v : kWindowVariants) {
      Sandbox sb(t);
      Window w(v.language,
               std::make_unique<FaultyFs>(platform::MakeFileSystem(), FaultsOfTree12()));
      w.boxes.on_show = [&w, chain = w.boxes.on_show](const testing::ScriptedBoxes::Shown& b) {
        chain(b);
        if ((b.style & 0xF) == platform::kMbAbortRetryIgnore)
          w.boxes.answers = {AnswerFor(b.prompt)};
      };
      w.model.engine().SetJobs(v.jobs);
      w.model.Drop(Control::OriginalRootLabel, {sb.path + "/" + t.org_root});
      w.model.Drop(Control::BackupRootLabel, {sb.path + "/" + t.back_root});
      SetOptions(w, c);
      const bool ran = w.model.Clickable(Control::RunButton);
      w.model.Click(Control::RunButton);
      Page tail;
      tail.Section("tree changes", ShapeChanges(built, Shape(sb.path)));
      tail.Section("trash", TrashText(sb.path));
      EmptyTrash();
      Keep(std::string("faults/window-") + c.name + "-" + v.name + ".txt",
           WindowPage(w, sb.path, ran) + tail.text(), same_order, kept);
    }
  }
  ExpectNoOthers("faults", kept);
}

// No folder of the corpus is left from trees no longer run.
TEST(CorpusFolders, EachBelongsToARun) {
  std::set<std::string> folders = {"refusals", "faults", "README.md"};
  for (int index : kTrees) folders.insert(TreeFolder(index));
  for (const auto& n : Names(CorpusDir()))
    EXPECT_EQ(folders.count(n), 1u) << "tests/property/corpus/" << n << " belongs to no run";
}

}  // namespace
}  // namespace tandrel::proof
