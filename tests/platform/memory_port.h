// The in-memory file system of the engine's tests, put through the contract
// of the file-system port as the real ports are: with '/' as on POSIX, and
// with '\' and names in either case as on Windows.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "port_under_test.h"
#include "support/memory_fs.h"

namespace tandrel::testing {

// Runs the port contract against a MemoryFs held in the object, so no disk is touched. The tests'
// setup calls and the port returned by fs() work on that same fs_, so what a setup call makes is
// at once what the port is asked about. Relative names pass through Path() first, which makes them
// full paths in the separator chosen by the template argument.
template <char kSeparator>
class MemoryPort : public PortUnderTest {
 public:
  static constexpr const char* kName = kSeparator == '/' ? "Memory" : "MemoryWindows";

  // Makes the test's own folder at once, since tests build below it. Calling Path() here is sound
  // because it reads no member, only kSeparator.
  MemoryPort() : fs_(kSeparator, kSeparator == '\\') { fs_.AddFolder(Path("")); }

  platform::FileSystem& fs() override { return fs_; }
  std::string Path(std::string_view rel) const override {
    std::string p = VolumeRoot() + "test" + kSeparator;
    // Path("a/b") is "/test/a/b" with '/' and "C:\test\a\b" with '\'. Path("") keeps the closing
    // separator.
    for (char c : rel) p += c == '/' ? kSeparator : c;
    return p;
  }
  std::string VolumeRoot() const override {
    return kSeparator == '/' ? std::string("/") : std::string("C:\\");
  }

  void File(std::string_view rel, std::string_view data) override {
    // A second File() on the same name changes the contents of the entry that is there instead of
    // adding it again.
    if (fs_.Exists(Path(rel))) {
      fs_.Rewrite(Path(rel), std::string(data));
    } else {
      fs_.AddFile(Path(rel), std::string(data));
    }
  }
  void Folder(std::string_view rel) override { fs_.AddFolder(Path(rel)); }
  bool Exists(std::string_view rel) const override { return fs_.Exists(Path(rel)); }
  std::string Read(std::string_view rel) const override {
    // A file without contents to give reads as "", just like an empty one; use Exists() to tell
    // them apart.
    return fs_.Contents(Path(rel)).value_or("");
  }
  std::set<std::string> Names(std::string_view rel) const override {
    std::set<std::string> out;
    std::string folder = Path(rel);
    // Path("") already ends with the separator, Path("sub") does not; the check keeps it from
    // being doubled. A null listing gives an empty set.
    if (folder.back() != kSeparator) folder += kSeparator;
    auto listing = const_cast<MemoryFs&>(fs_).List(folder);
    platform::DirEntry e;
    while (listing && listing->Next(e)) {
      if (e.name != "." && e.name != "..") out.insert(e.name);
    }
    return out;
  }
  void Rename(std::string_view from, std::string_view to) override {
    fs_.Rename(Path(from), Path(to));
  }
  bool RemoveFolderByPath(std::string_view rel) override {
    const auto info = fs_.LookupFollowing(Path(rel));
    // A missing entry or a plain file is refused here, before Remove() could take it away.
    if (!info || (info->kind != platform::EntryKind::Folder &&
                  info->kind != platform::EntryKind::FolderLink)) {
      return false;
    }
    fs_.Remove(Path(rel));
    return true;
  }
  void SetModified(std::string_view rel, std::int64_t ns) override { fs_.Touch(Path(rel), ns); }
  bool SparseFile(std::string_view rel, std::uint64_t size) override {
    fs_.AddFilledFile(Path(rel), size, 0);
    return true;
  }

  std::string WhyNoLinks() const override { return {}; }
  void Link(std::string_view target, std::string_view rel) override {
    fs_.AddLink(Path(rel), Path(target), Path(target));
  }
  std::string WhyNoLinkLoops() const override {
    return "a link of the memory file system leads to what stands at its target when it is "
           "made: two cannot lead to each other";
  }
  std::string WhyNoHardLinks() const override { return {}; }
  void HardLink(std::string_view existing, std::string_view rel) override {
    fs_.AddAlias(Path(existing), Path(rel));
  }

  bool CanHoldName(std::string_view) const override { return true; }
  std::string WhyNoNameLimit() const override {
    return "the memory file system takes names of any length";
  }
  std::int64_t StampResolutionNs() const override { return 1; }
  // PosixPort answers Alias for the same event, so a shared test must ask the port instead of
  // naming a reason.
  platform::DeleteReason KeptCopyGone() const override { return platform::DeleteReason::Changed; }
  platform::DeleteReason RootNoLongerResolved() const override {
    return platform::DeleteReason::Changed;
  }

 private:
  MemoryFs fs_;
};

}  // namespace tandrel::testing
