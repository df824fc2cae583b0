// A real temporary folder for tests of the POSIX port and the command line,
// made under $TMPDIR (or /tmp) and removed with everything in it afterwards.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tandrel::testing {

// Every name in a folder, "." and ".." left out.
inline std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> out;
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return out;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") out.insert(n);
  }
  ::closedir(d);
  return out;
}

class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string templ = std::string(base != nullptr && *base != '\0' ? base : "/tmp");
    templ += "/tandrel-test-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~TempDir() { ::nftw(path_.c_str(), RemoveOne, 16, FTW_DEPTH | FTW_PHYS); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The folder's path without a trailing slash.
  const std::string& path() const { return path_; }
  std::string operator/(std::string_view rel) const { return path_ + "/" + std::string(rel); }

  // Builders; paths are relative to the folder.
  void File(std::string_view rel, std::string_view data) const {
    const std::string p = *this / rel;
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot create " + p);
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
  void Folder(std::string_view rel) const {
    const std::string p = *this / rel;
    if (::mkdir(p.c_str(), 0755) != 0) throw std::runtime_error("cannot mkdir " + p);
  }
  // A link at `rel` whose content is `target` as written.
  void Link(std::string_view target, std::string_view rel) const {
    const std::string p = *this / rel;
    if (::symlink(std::string(target).c_str(), p.c_str()) != 0) {
      throw std::runtime_error("cannot symlink " + p);
    }
  }
  bool Exists(std::string_view rel) const {
    struct stat st;
    return ::lstat((*this / rel).c_str(), &st) == 0;
  }
  std::string Read(std::string_view rel) const {
    std::string out;
    std::FILE* f = std::fopen((*this / rel).c_str(), "rb");
    if (f == nullptr) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
  }

 private:
  static int RemoveOne(const char* p, const struct stat*, int type, struct FTW*) {
    if (type == FTW_DP) {
      ::rmdir(p);
    } else {
      ::unlink(p);
    }
    return 0;
  }

  std::string path_;
};

}  // namespace tandrel::testing
