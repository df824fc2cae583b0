// The property tests' random folder pairs: a tree of folders, files, links,
// hard links and named pipes built from a seed, as a list of operations, and
// made on a real folder. The same seed always gives the same tree.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace tandrel::proof {

inline constexpr std::uint64_t kB = 32000;
// The first of the fixed seeds: tree i is Generator(Mix(kFirstSeed + i)).
inline constexpr std::uint64_t kFirstSeed = 20240501;

// ---------------------------------------------------------------------------
// Trees

struct Op {
  enum Kind { Dir, File, Link, Hard, Fifo } kind;
  std::string path;  // relative to the sandbox
  std::string data;  // contents, link target, or the existing path of a hard link
};

struct Tree {
  std::uint64_t seed = 0;
  std::vector<Op> ops;
  bool back_is_link = false;  // the backup root is a link to the original root
  bool cross = false;         // links lead from one side into the other
  // The roots as the user gives them, relative to the sandbox: "o" and "b",
  // or spelled through "..", through a link to the root or to a folder above
  // it, one root inside the other by way of a link, or a root that does not
  // exist. The run must show them as given and decide nesting by identity.
  std::string org_root = "o", back_root = "b";
};

inline const char* const kFileNames[] = {"a",
                                         "b.txt",
                                         "file with spaces.txt",
                                         "日本語のファイル.txt",
                                         "データ",
                                         "naïve café",
                                         "Ωμέγα",
                                         "😀 emoji",
                                         "star*",
                                         "what?",
                                         "[bracket]",
                                         "[!neg]",
                                         "a[b-c]d",
                                         "#hash",
                                         ".hidden",
                                         "trailing space ",
                                         " leading",
                                         "semi;colon",
                                         "back\\slash",
                                         "UPPER",
                                         "upper",
                                         "line\nbreak",
                                         "tab\there",
                                         "\xE9t\xE9 latin-1",
                                         "dos\r\nname",
                                         "del\x7f",
                                         "-dash",
                                         "%41",
                                         "*",
                                         "?",
                                         "[",
                                         "x.BIN"};
inline const char* const kFolderNames[] = {"sub", "Sub Folder", "日本",   "d*",
                                           "q?",  "[x]",        "nested", ".dot",
                                           "a b", "A",          "émigré", "new\nline"};

class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) { t_.seed = seed; }

  Tree Make() {
    t_.back_is_link = Chance(0.03);
    t_.cross = !t_.back_is_link && Chance(0.15);
    Dir("o");
    if (t_.back_is_link) {
      Emit(Op::Link, "b", "o");
    } else {
      Dir("b");
    }
    File("outside/ext.txt", "external");
    File("outside/dir/x", "x");

    // Folders of the original tree, and what stands at their place in the backup.
    std::vector<std::string> folders = {""};
    const int nfolders = Uniform(0, 6);
    for (int i = 0; i < nfolders; ++i) {
      const std::string parent = Pick(folders);
      const std::string rel = parent + Name(parent, kFolderNames) + "/";
      folders.push_back(rel);
      Dir("o/" + Strip(rel));
      if (Blocked(parent)) continue;
      const double r = Real();
      if (r < 0.05) {
        // A backup folder that is a link: up the tree, outside, or (crossing
        // over) to the same folder of the original.
        const std::string from = "b/" + Strip(rel);
        const int up = Depth(from) - 1;
        const double w = Real();
        const std::string target = w < 0.2                ? "."
                                   : w < 0.4              ? ".."
                                   : w < 0.8 || !t_.cross ? Up(up) + "outside/dir"
                                                          : Up(up) + "o/" + Strip(rel);
        Emit(Op::Link, from, target);
        blocked_.insert(rel);
      } else if (r < 0.08) {
        File("b/" + Strip(rel), "a file where the original has a folder");
        blocked_.insert(rel);
      }
    }

    std::vector<std::string> originals;
    const int nfiles = Uniform(2, 20);
    for (int i = 0; i < nfiles; ++i) {
      const std::string folder = Pick(folders);
      const std::string rel = folder + Name(folder, kFileNames);
      AddOriginal(folder, rel, originals);
      originals.push_back(rel);
    }
    // Files and folders of the backup alone, empty folders on both sides,
    // and links to folders, one of them back up the tree.
    for (int i = Uniform(0, 3); i > 0; --i) {
      const std::string folder = Pick(folders);
      if (!Blocked(folder)) File("b/" + folder + Name(folder, kFileNames), Content());
    }
    for (int i = Uniform(0, 4); i > 0; --i) {
      const std::string folder = Pick(folders);
      const std::string side = Chance(0.5) ? "o/" : "b/";
      if (side == "b/" && Blocked(folder)) continue;
      std::string rel = folder + Name(folder, kFolderNames);
      if (Chance(0.4)) rel += "/" + std::string(kFolderNames[Uniform(0, 11)]);
      Dir(side + rel);
    }
    for (int i = Uniform(0, 2); i > 0; --i) {
      const std::string folder = Pick(folders);
      const std::string side = Chance(0.5) ? "o/" : "b/";
      if (side == "b/" && Blocked(folder)) continue;
      const std::string path = side + folder + Name(folder, kFolderNames);
      const int up = Depth(path) - 1;
      const double w = Real();
      Emit(Op::Link, path, w < 0.3 ? "." : w < 0.6 ? ".." : Up(up) + "outside/dir");
    }

    t_.org_root = Spelling("o", "ro");
    if (!t_.back_is_link) t_.back_root = Spelling("b", "rb");
    // Now and then one root inside the other, which only identity tells: the
    // backup root a folder of the original reached through a link to the
    // original root, or the other way round.
    if (!t_.back_is_link && Chance(0.05)) {
      const bool back_inside = Chance(0.5);
      const std::string outer = back_inside ? "o/" : "b/";
      std::vector<std::string> inner;
      for (const auto& d : dirs_)
        if (d.size() > outer.size() && d.compare(0, outer.size(), outer) == 0) inner.push_back(d);
      if (!inner.empty()) {
        const std::string link = back_inside ? "ro" : "rb";
        TopLink(link, back_inside ? "o" : "b");
        (back_inside ? t_.back_root : t_.org_root) = link + Pick(inner).substr(1);
      }
    }
    Decoys();
    return t_;
  }

 private:
  void AddOriginal(const std::string& folder, const std::string& rel,
                   const std::vector<std::string>& originals) {
    const std::string o = "o/" + rel;
    const std::string b = "b/" + rel;
    const bool bside = !Blocked(folder);
    std::string d = Content();
    const double r = Real();
    if (r < 0.36) {  // identical
      File(o, d);
      if (bside) {
        File(b, d);
        copies_.push_back(rel);
        content_[rel] = d;
      }
    } else if (r < 0.44) {  // sizes differ
      File(o, d);
      if (bside) File(b, d.size() > 1 && Chance(0.5) ? d.substr(0, d.size() - 1) : d + "+");
    } else if (r < 0.58) {  // one byte differs: start, middle, block boundary or last
      File(o, d);
      std::string e = d.empty() ? "x" : d;
      if (!d.empty()) {
        std::vector<std::size_t> at = {0, d.size() / 2, d.size() - 1};
        if (d.size() > 32000) {
          at.push_back(31999);
          at.push_back(32000);
        }
        e[Pick(at)] ^= 0x20;
      }
      if (bside) File(b, e);
    } else if (r < 0.66) {  // missing in the backup
      File(o, d);
    } else if (r < 0.69) {  // a folder at the counterpart's place
      File(o, d);
      if (bside) {
        Dir(b);
        if (Chance(0.5)) File(b + "/inside", d);
      }
    } else if (r < 0.72) {  // the counterpart is a link to an identical sibling
      File(o, d);
      if (bside) {
        const std::string sib = Name(folder, kFileNames);
        File("b/" + folder + sib, d);
        Emit(Op::Link, b, sib);
      }
    } else if (r < 0.75) {  // the counterpart is a hard link to the original
      File(o, d);
      if (bside) Emit(Op::Hard, b, o);
    } else if (r < 0.78) {  // the counterpart is a link to the original
      File(o, d);
      if (bside) Emit(Op::Link, b, Up(Depth(b) - 1) + o);
    } else if (r < 0.81) {  // the original is a link to a sibling
      const std::string sib = Name(folder, kFileNames);
      File("o/" + folder + sib, d);
      if (bside && Chance(0.5)) File("b/" + folder + sib, d);
      Emit(Op::Link, o, sib);
      if (bside) File(b, d);
    } else if (r < 0.83) {  // the original is a link that leads nowhere
      Emit(Op::Link, o, "nowhere");
      if (bside && Chance(0.7)) File(b, Chance(0.5) ? "" : d);
    } else if (r < 0.84) {  // named pipes
      Emit(Op::Fifo, o, "");
      if (bside) {
        if (Chance(0.5)) {
          Emit(Op::Fifo, b, "");
        } else {
          File(b, "");
        }
      }
    } else if (r < 0.86) {  // the counterpart is a link that leads nowhere
      File(o, d);
      if (bside) Emit(Op::Link, b, "nowhere");
    } else if (r < 0.89 && !originals.empty()) {  // a hard link inside the original tree
      const std::string first = "o/" + Pick(originals);
      Emit(Op::Hard, o, first);
      if (bside) Emit(Op::Hard, b, first);  // the pair is one file: never deleted
    } else if (r < 0.92) {  // the counterpart is a link to a file outside both trees
      File(o, "external");
      if (bside) Emit(Op::Link, b, Up(Depth(b) - 1) + "outside/ext.txt");
    } else if (r < 0.95 && t_.cross && !copies_.empty()) {
      // Links across, to a file with the same bytes: the original leads to
      // another backup file, or the counterpart to another original. The
      // file a link leads to may be deleted later in the run.
      const std::string other = Pick(copies_);
      const std::string bytes = content_[other];
      if (Chance(0.5)) {
        Emit(Op::Link, o, Up(Depth(o) - 1) + "b/" + other);
        if (bside) File(b, bytes);
      } else {
        File(o, bytes);
        if (bside) Emit(Op::Link, b, Up(Depth(b) - 1) + "o/" + other);
      }
    } else {  // identical, and empty now and then
      if (Chance(0.3)) d.clear();
      File(o, d);
      if (bside) File(b, d);
    }
  }

  // How the user gives the root `name`; `link` is the name of a link to it.
  std::string Spelling(const std::string& name, const std::string& link) {
    const double r = Real();
    if (r < 0.6) return name;
    if (r < 0.67) return name + "/../" + name;
    if (r < 0.74) return "outside/dir/../../" + name;
    if (r < 0.82) {
      TopLink(link, name);
      return link;
    }
    if (r < 0.89) {
      TopLink("here", ".");
      return "here/" + name;
    }
    if (r < 0.97) {
      // Resolved, ".." follows the link's target: "deep/er/up/../.." is the
      // sandbox. Taken apart as text it is "deep", where a decoy of the
      // root's files waits: anything that shortens the path by hand would
      // act on those.
      TopLink("deep/er/up", "../../outside/dir");
      decoys_.insert(name);
      return "deep/er/up/../../" + name;
    }
    return "missing-" + name;  // a root that does not exist
  }
  // Files with the same relative paths as the root's, other bytes.
  void Decoys() {
    const std::vector<Op> ops = t_.ops;
    for (const std::string& name : decoys_) {
      for (const Op& op : ops) {
        if (op.kind == Op::File && op.path.compare(0, name.size() + 1, name + "/") == 0)
          File("deep/" + op.path, "decoy of " + op.path);
      }
    }
  }
  void TopLink(const std::string& path, const std::string& target) {
    if (top_links_.insert(path).second) Emit(Op::Link, path, target);
  }

  std::string Content() {
    const double r = Real();
    std::size_t n;
    if (r < 0.15) {
      n = 0;
    } else if (r < 0.6) {
      n = static_cast<std::size_t>(Uniform(1, 64));
    } else if (r < 0.9) {
      n = static_cast<std::size_t>(Uniform(100, 5000));
    } else if (r < 0.97) {
      n = Pick(std::vector<std::size_t>{kB - 1, kB, kB + 1});
    } else {
      n = Pick(std::vector<std::size_t>{2 * kB, 2 * kB + 1, 3 * kB + 17});
    }
    std::string s(n, '\0');
    std::uint64_t v = rng_();
    for (std::size_t i = 0; i < n; ++i) {
      if (i % 8 == 0) v = rng_();
      s[i] = static_cast<char>(v >> (8 * (i % 8)));
    }
    return s;
  }

  template <std::size_t N>
  std::string Name(const std::string& folder, const char* const (&pool)[N]) {
    auto& used = used_[folder];
    std::string n = pool[Uniform(0, static_cast<int>(N) - 1)];
    while (used.count(n) != 0) n += "_" + std::to_string(Uniform(0, 99));
    used.insert(n);
    return n;
  }

  // Parents first, each once.
  void Dir(const std::string& path) {
    std::size_t at = 0;
    while (at != std::string::npos) {
      at = path.find('/', at + 1);
      const std::string p = path.substr(0, at);
      if (dirs_.insert(p).second) t_.ops.push_back({Op::Dir, p, ""});
    }
  }
  void File(const std::string& path, std::string data) { Emit(Op::File, path, std::move(data)); }
  void Emit(Op::Kind k, const std::string& path, std::string data) {
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos) Dir(path.substr(0, slash));
    t_.ops.push_back({k, path, std::move(data)});
  }

  bool Blocked(const std::string& folder) const {
    for (const auto& b : blocked_)
      if (folder.compare(0, b.size(), b) == 0) return true;
    return t_.back_is_link;
  }
  static std::string Strip(const std::string& rel) { return rel.substr(0, rel.size() - 1); }
  static int Depth(const std::string& path) {
    int n = 1;
    for (char c : path) n += c == '/';
    return n;
  }
  static std::string Up(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "../";
    return s;
  }

  int Uniform(int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng_); }
  double Real() { return std::uniform_real_distribution<double>(0, 1)(rng_); }
  bool Chance(double p) { return Real() < p; }
  template <typename T>
  T Pick(const std::vector<T>& v) {
    return v[static_cast<std::size_t>(Uniform(0, static_cast<int>(v.size()) - 1))];
  }

  std::mt19937_64 rng_;
  Tree t_;
  std::set<std::string> dirs_;
  std::set<std::string> blocked_;    // original folders whose backup place is no folder
  std::set<std::string> top_links_;  // links beside the roots, for their spellings
  std::set<std::string> decoys_;     // roots whose files have decoys in "deep/"
  std::map<std::string, std::set<std::string>> used_;  // names taken, by relative folder
  std::vector<std::string> copies_;                    // identical pairs so far
  std::map<std::string, std::string> content_;         // ... and their bytes
};

inline void Build(const Tree& t, const std::string& root) {
  for (const Op& op : t.ops) {
    const std::string p = root + "/" + op.path;
    int rc = 0;
    switch (op.kind) {
      case Op::Dir:
        rc = ::mkdir(p.c_str(), 0755);
        break;
      case Op::File: {
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        rc = fd < 0 ? -1 : 0;
        if (fd >= 0) {
          rc = ::write(fd, op.data.data(), op.data.size()) == static_cast<ssize_t>(op.data.size())
                   ? 0
                   : -1;
          ::close(fd);
        }
        break;
      }
      case Op::Link:
        rc = ::symlink(op.data.c_str(), p.c_str());
        break;
      case Op::Hard:
        rc = ::link((root + "/" + op.data).c_str(), p.c_str());
        break;
      case Op::Fifo:
        rc = ::mkfifo(p.c_str(), 0644);
        break;
    }
    if (rc != 0) throw std::runtime_error("cannot build " + op.path + ": " + std::strerror(errno));
  }
}

inline std::uint64_t Mix(std::uint64_t x) {  // splitmix64: spreads consecutive seeds
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

}  // namespace tandrel::proof
