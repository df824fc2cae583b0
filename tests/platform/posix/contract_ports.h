// The ports the contract of the file system runs over on POSIX systems: the
// POSIX port on a real temporary folder, and the in-memory file system.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <string_view>

#include "platform/memory_port.h"
#include "platform/port_under_test.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/temp_dir.h"

namespace tandrel::testing {

// Runs the port contract against PosixFileSystem on a real folder owned by dir_. Setup goes
// through dir_ or straight to system calls, while the port under test is reached only through
// fs(), so a mistake in the port cannot hide in the setup as well. A failed ASSERT in a setup
// method leaves that method only; the test that called it goes on.
class PosixPort : public PortUnderTest {
 public:
  static constexpr const char* kName = "Posix";

  platform::FileSystem& fs() override { return fs_; }
  std::string Path(std::string_view rel) const override { return dir_ / rel; }
  std::string VolumeRoot() const override { return "/"; }

  void File(std::string_view rel, std::string_view data) override { dir_.File(rel, data); }
  void Folder(std::string_view rel) override { dir_.Folder(rel); }
  bool Exists(std::string_view rel) const override { return dir_.Exists(rel); }
  std::string Read(std::string_view rel) const override { return dir_.Read(rel); }
  std::set<std::string> Names(std::string_view rel) const override {
    // The qualifier is needed: plain Names would find this member, which hides the free function.
    return testing::Names(dir_ / rel);
  }
  void Rename(std::string_view from, std::string_view to) override {
    ASSERT_EQ(::rename(Path(from).c_str(), Path(to).c_str()), 0) << from;
  }
  // rmdir refuses a folder that still has entries, and a link as the last part of the path; both
  // come back as false.
  bool RemoveFolderByPath(std::string_view rel) override { return ::rmdir(Path(rel).c_str()) == 0; }
  void SetModified(std::string_view rel, std::int64_t ns) override {
    // The first entry is the access time, left as it is; the second is the modification time.
    // 1'500'000'000 ns becomes 1 s and 500'000'000 ns. ns must not be negative: -1 would give -1
    // nanoseconds, which utimensat rejects.
    const struct timespec times[2] = {
        {0, UTIME_OMIT}, {static_cast<time_t>(ns / 1'000'000'000), ns % 1'000'000'000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path(rel).c_str(), times, 0), 0) << rel;
  }
  bool SparseFile(std::string_view rel, std::uint64_t size) override {
    const int fd = ::open(Path(rel).c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd < 0) return false;
    // Growing the file by ftruncate writes no data; the added range reads as zeros. Without
    // O_TRUNC, a file already there keeps its first bytes.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    return sized;
  }

  std::string WhyNoLinks() const override { return {}; }
  void Link(std::string_view target, std::string_view rel) override {
    // The link's text is the target's path from Path(), because a relative text would be resolved
    // from the folder the link stands in.
    dir_.Link(Path(target), rel);
  }
  std::string WhyNoLinkLoops() const override { return {}; }
  std::string WhyNoHardLinks() const override { return {}; }
  void HardLink(std::string_view existing, std::string_view rel) override {
    ASSERT_EQ(::link(Path(existing).c_str(), Path(rel).c_str()), 0) << rel;
  }

  bool CanHoldName(std::string_view name) const override {
    return name.find('/') == std::string_view::npos;
  }
  std::string WhyNoNameLimit() const override { return {}; }
  std::int64_t StampResolutionNs() const override { return 1; }
  platform::DeleteReason KeptCopyGone() const override { return platform::DeleteReason::Alias; }
  platform::DeleteReason RootNoLongerResolved() const override {
    return platform::DeleteReason::LinkInPath;
  }

 private:
  // Declared before fs_, so it is destroyed after it: the folder's owner outlives the port.
  TempDir dir_;
  platform::PosixFileSystem fs_;
};

using ContractPorts = ::testing::Types<PosixPort, MemoryPort<'/'>>;

}  // namespace tandrel::testing
