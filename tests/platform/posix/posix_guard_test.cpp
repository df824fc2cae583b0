// What keeps writers off a file while it is checked: read leases against
// real writers in other processes, and what is left when no lease is had
// (the time stamps, their granularity, the clock). Also the metadata a file
// carries besides its bytes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/posix/mounts.h"
#include "platform/posix/posix_file_system.h"
#include "platform/posix/temp_dir.h"

namespace tandrel::platform {
namespace {

using testing::Mount;
using testing::Pipe;
using testing::TempDir;

class PosixGuardTest : public ::testing::Test {
 protected:
  TempDir dir;
  PosixFileSystem fs;
};

// Forks a child that runs `body` and exits with its result.
template <typename F>
pid_t Child(F body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int ExitOf(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(PosixGuardTest, NoWriterGetsALeaseThatHoldsUntilReleased) {
  dir.File("f", "data");
  auto f = fs.OpenGuarded(dir / "f");
  EXPECT_EQ(f->Guard(), WriteGuard::Lease);
  EXPECT_TRUE(f->GuardHeld());
  // A second reader does not disturb it, nor does a second lease on the file.
  auto again = fs.OpenGuarded(dir / "f");
  EXPECT_EQ(again->Guard(), WriteGuard::Lease);
  EXPECT_TRUE(f->GuardHeld());
  f->ReleaseGuard();
  f->ReleaseGuard();
  EXPECT_FALSE(f->GuardHeld());
  EXPECT_EQ(f->Guard(), WriteGuard::Lease);  // what opening got
  // Released, a writer opens at once (it would fail with EWOULDBLOCK on a
  // held lease).
  again->ReleaseGuard();
  const int w = ::open((dir / "f").c_str(), O_WRONLY | O_NONBLOCK);
  EXPECT_GE(w, 0) << strerror(errno);
  ::close(w);
}

TEST_F(PosixGuardTest, AFileOpenForWritingInAnotherProcessIsInUse) {
  dir.File("f", "data");
  Pipe ready, done;
  const std::string path = dir / "f";
  const pid_t pid = Child([&] {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ready.Send();
    done.Wait();
    return fd >= 0 ? 0 : 1;
  });
  ASSERT_TRUE(ready.Wait());
  auto f = fs.OpenGuarded(path);
  EXPECT_EQ(f->Guard(), WriteGuard::InUse);
  EXPECT_FALSE(f->GuardHeld());
  done.Send();
  EXPECT_EQ(ExitOf(pid), 0);
  // Once the writer is gone, the file is guarded again.
  EXPECT_EQ(fs.OpenGuarded(path)->Guard(), WriteGuard::Lease);
}

TEST_F(PosixGuardTest, AWritableSharedMappingMakesItInUseEvenWithItsDescriptorClosed) {
  dir.File("f", std::string(4096, 'm'));
  const int fd = ::open((dir / "f").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  void* map = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  ::close(fd);
  EXPECT_EQ(fs.OpenGuarded(dir / "f")->Guard(), WriteGuard::InUse);
  ::munmap(map, 4096);
  EXPECT_EQ(fs.OpenGuarded(dir / "f")->Guard(), WriteGuard::Lease);
}

// The writer that comes while the lease is held: the lease reads as broken
// at once, the break's SIGIO does not end us, and once we let go the writer
// goes on and its write is there.
TEST_F(PosixGuardTest, AWriterThatComesBreaksTheLeaseAndGoesOnOnceReleased) {
  dir.File("f", "old!");
  const std::string path = dir / "f";
  auto f = fs.OpenGuarded(path);
  ASSERT_EQ(f->Guard(), WriteGuard::Lease);

  Pipe opening, opened;
  const pid_t pid = Child([&] {
    opening.Send();
    const int fd = ::open(path.c_str(), O_WRONLY);  // waits for the lease
    if (fd < 0 || ::write(fd, "new!", 4) != 4) return 1;
    ::close(fd);
    opened.Send();
    return 0;
  });
  ASSERT_TRUE(opening.Wait());
  // The child's open starts the break; until it has, the lease holds.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (f->GuardHeld() && std::chrono::steady_clock::now() < give_up) ::sched_yield();
  ASSERT_FALSE(f->GuardHeld());

  const auto released = std::chrono::steady_clock::now();
  f->ReleaseGuard();
  ASSERT_TRUE(opened.Wait());
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - released).count();
  EXPECT_EQ(ExitOf(pid), 0);
  // Without the release the writer would wait the whole break time (45 s
  // by default); with it, it goes on at once.
  EXPECT_LT(waited, 10.0);
  RecordProperty("writer_waited_after_release_s", std::to_string(waited));
  EXPECT_EQ(dir.Read("f"), "new!");
  // We are still here: the break's SIGIO was sent to us and ignored.
  struct sigaction now;
  ASSERT_EQ(::sigaction(SIGIO, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// Where no lease can be had, the handle says so: the guard is then the
// time stamps alone.
TEST_F(PosixGuardTest, NoLeaseWhereTheFileSystemOrTheRightsRefuseIt) {
  // procfs grants no leases.
  auto proc = fs.OpenGuarded("/proc/self/status");
  EXPECT_EQ(proc->Guard(), WriteGuard::None);
  EXPECT_FALSE(proc->GuardHeld());
  proc->ReleaseGuard();

  // Neither the owner nor CAP_LEASE: a user who may only read the file.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  dir.File("root-owned", "r");
  const std::string path = dir / "root-owned";
  const pid_t pid = Child([&] {
    const gid_t nogroup = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0) return 9;
    PosixFileSystem other;
    auto f = other.OpenGuarded(path);
    return static_cast<int>(f->Guard());
  });
  EXPECT_EQ(ExitOf(pid), static_cast<int>(WriteGuard::None));
}

TEST_F(PosixGuardTest, StampsComeFromTheHandleAndTheClockThatMakesThem) {
  const std::int64_t before = fs.NowNs();
  dir.File("f", "12345");
  auto f = fs.OpenGuarded(dir / "f");
  const auto s = f->Stamp();
  ASSERT_TRUE(s);
  struct stat st;
  ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(s->index, st.st_ino);
  EXPECT_EQ(s->size, 5u);
  // The file's stamp lies between two readings of the port's clock, give or
  // take the stamp granularity.
  const std::int64_t after = fs.NowNs();
  EXPECT_GE(s->mtime_ns, before - f->StampTickNs());
  EXPECT_LE(s->mtime_ns, after);
  // ctime moves with any change, also one that puts the mtime back.
  const struct timespec keep[2] = {{0, UTIME_OMIT}, st.st_mtim};
  ::chmod((dir / "f").c_str(), 0600);
  ::utimensat(AT_FDCWD, (dir / "f").c_str(), keep, 0);
  const auto moved = f->Stamp();
  EXPECT_EQ(moved->mtime_ns, s->mtime_ns);
  EXPECT_GE(moved->ctime_ns, s->ctime_ns);
  EXPECT_NE(*moved, *s);

  const std::int64_t t0 = fs.NowNs();
  fs.Sleep(2'000'000);
  EXPECT_GE(fs.NowNs() - t0, 2'000'000);
}

TEST_F(PosixGuardTest, StampGranularityFollowsTheFileSystemType) {
  dir.File("f", "x");
  EXPECT_EQ(fs.OpenGuarded(dir / "f")->StampTickNs(), 10'000'000);  // ext4 (or another local one)
  EXPECT_EQ(fs.OpenGuarded("/proc/self/status")->StampTickNs(), 2'000'000'000);  // unknown

  dir.Folder("tmp");
  dir.Folder("o");
  dir.Folder("fuse");
  dir.File("o/f", "x");
  Mount tmpfs;
  const std::string why = tmpfs.Make("tmpfs", "none", dir / "tmp", 0, "size=1m");
  if (!why.empty()) GTEST_SKIP() << why;
  dir.File("tmp/f", "x");
  EXPECT_EQ(fs.OpenGuarded(dir / "tmp/f")->StampTickNs(), 10'000'000);
  Mount fuse;
  const std::string no_fuse = fuse.Bindfs(dir / "o", dir / "fuse");
  if (!no_fuse.empty()) GTEST_SKIP() << no_fuse;
  EXPECT_EQ(fs.OpenGuarded(dir / "fuse/f")->StampTickNs(), 2'000'000'000);
}

TEST_F(PosixGuardTest, MetadataIsTheUserAttributesSortedByName) {
  dir.File("plain", "x");
  dir.File("tagged", "x");
  const std::string tagged = dir / "tagged";
  ASSERT_EQ(::setxattr(tagged.c_str(), "user.z", "last", 4, 0), 0) << strerror(errno);
  ASSERT_EQ(::setxattr(tagged.c_str(), "user.a", "", 0, 0), 0);
  const std::string big(3000, 'v');  // within one ext4 block
  ASSERT_EQ(::setxattr(tagged.c_str(), "user.big", big.data(), big.size(), 0), 0);
  // Not the user's: set by privileged services, never compared.
  ASSERT_EQ(::setxattr(tagged.c_str(), "trusted.t", "t", 1, 0), 0);

  const Metadata want = {{"user.a", ""}, {"user.big", big}, {"user.z", "last"}};
  EXPECT_EQ(fs.OpenGuarded(tagged)->ReadMetadata(), want);
  EXPECT_EQ(fs.Open(tagged)->ReadMetadata(), want);
  EXPECT_EQ(fs.OpenGuarded(dir / "plain")->ReadMetadata(), Metadata{});
}

}  // namespace
}  // namespace tandrel::platform
