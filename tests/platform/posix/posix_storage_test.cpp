// The storage under a folder, read from sysfs: fake trees laid out as the
// kernel lays them out, and the real one on this machine.
#include "platform/posix/posix_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include "mounts.h"
#include "platform/posix/posix_file_system.h"
#include "temp_dir.h"

namespace tandrel::platform {
namespace {

using testing::TempDir;
using Seek = StorageInfo::Seek;

// A sysfs tree: dev/block/M:m links into devices/, as the kernel has them.
class FakeSysfs {
 public:
  FakeSysfs() {
    dir_.Folder("dev");
    dir_.Folder("dev/block");
    dir_.Folder("devices");
  }
  const std::string& root() const { return dir_.path(); }
  // A device folder under devices/ (parents made as needed) and its
  // dev/block entry, linked relative as in the real tree.
  void Device(const std::string& rel, const std::string& number) {
    std::string made = "devices";
    std::size_t from = 0;
    while (from <= rel.size()) {
      const std::size_t slash = rel.find('/', from);
      made += "/" + rel.substr(from, slash - from);
      if (!dir_.Exists(made)) dir_.Folder(made);
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    dir_.Link("../../devices/" + rel, "dev/block/" + number);
  }
  void Rotational(const std::string& rel, std::string_view value) {
    if (!dir_.Exists("devices/" + rel + "/queue")) dir_.Folder("devices/" + rel + "/queue");
    dir_.File("devices/" + rel + "/queue/rotational", value);
  }
  // The driver a device's device/driver link leads to.
  void Driver(const std::string& rel, const std::string& name) {
    if (!dir_.Exists("drivers")) dir_.Folder("drivers");
    if (!dir_.Exists("drivers/" + name)) dir_.Folder("drivers/" + name);
    dir_.Folder("devices/" + rel + "/device");
    dir_.Link(dir_.path() + "/drivers/" + name, "devices/" + rel + "/device/driver");
  }
  void Partition(const std::string& rel, std::string_view number) {
    dir_.File("devices/" + rel + "/partition", number);
  }

 private:
  TempDir dir_;
};

TEST(BlockDeviceSeek, ReadsTheQueueOfTheDiskOrOfTheDeviceItself) {
  FakeSysfs sys;
  // A spinning disk and its partition; a solid-state disk and its partition.
  sys.Device("pci0/ata1/block/sda", "8:0");
  sys.Rotational("pci0/ata1/block/sda", "1\n");
  sys.Device("pci0/ata1/block/sda/sda1", "8:1");
  sys.Partition("pci0/ata1/block/sda/sda1", "1\n");
  sys.Device("pci0/nvme/block/nvme0n1", "259:0");
  sys.Rotational("pci0/nvme/block/nvme0n1", "0\n");
  sys.Device("pci0/nvme/block/nvme0n1/nvme0n1p2", "259:2");
  sys.Partition("pci0/nvme/block/nvme0n1/nvme0n1p2", "2\n");
  // Device-mapper and loop devices have a queue of their own, which may
  // say otherwise than the disk beneath.
  sys.Device("virtual/block/dm-0", "253:0");
  sys.Rotational("virtual/block/dm-0", "0\n");
  sys.Device("virtual/block/loop3", "7:3");
  sys.Rotational("virtual/block/loop3", "1\n");
  // A device without a queue, a partition whose disk has none, an
  // unreadable answer.
  sys.Device("virtual/block/odd", "250:0");
  sys.Device("pci0/bare/block/sdz", "65:144");
  sys.Device("pci0/bare/block/sdz/sdz1", "65:145");
  sys.Partition("pci0/bare/block/sdz/sdz1", "1\n");
  sys.Device("virtual/block/blank", "251:0");
  sys.Rotational("virtual/block/blank", "");
  // A hypervisor's disk says it spins whatever backs it; a real disk's
  // driver does not make it paravirtual.
  sys.Device("pci0/virtio2/block/vda", "254:0");
  sys.Rotational("pci0/virtio2/block/vda", "1\n");
  sys.Driver("pci0/virtio2/block/vda", "virtio_blk");
  sys.Device("pci0/virtio2/block/vda/vda1", "254:1");
  sys.Partition("pci0/virtio2/block/vda/vda1", "1\n");
  sys.Driver("pci0/ata1/block/sda", "sd");

  const struct {
    unsigned major, minor;
    Seek seek;
  } cases[] = {
      {8, 0, Seek::Penalty},   {8, 1, Seek::Penalty},    {259, 0, Seek::None},
      {259, 2, Seek::None},    {253, 0, Seek::None},     {7, 3, Seek::Penalty},
      {250, 0, Seek::Unknown}, {65, 145, Seek::Unknown}, {251, 0, Seek::Unknown},
      {254, 0, Seek::Unknown}, {254, 1, Seek::Unknown},  {9, 9, Seek::Unknown},  // no entry at all
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BlockDeviceSeek(sys.root(), c.major, c.minor), c.seek) << c.major << ":" << c.minor;
  }
  EXPECT_EQ(BlockDeviceSeek(sys.root() + "/nowhere", 8, 0), Seek::Unknown);
}

TEST(StorageOfFolder, NamesTheDeviceAndAsksSysfsForBlockDevices) {
  TempDir tmp;
  tmp.Folder("sub");
  struct stat st;
  ASSERT_EQ(::stat(tmp.path().c_str(), &st), 0);
  // A fake sysfs that says the temporary folder's device spins.
  FakeSysfs sys;
  const std::string number =
      std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  if (major(st.st_dev) != 0) {
    sys.Device("block/thedisk", number);
    sys.Rotational("block/thedisk", "1\n");
  }
  const auto info = StorageOfFolder(tmp / "sub/", sys.root());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->device, static_cast<std::uint64_t>(st.st_dev));
  if (major(st.st_dev) != 0) {
    EXPECT_EQ(info->seek, Seek::Penalty);
  }
  // Through a link, the storage of what it leads to.
  tmp.Link(tmp / "sub", "link");
  EXPECT_EQ(StorageOfFolder(tmp / "link/", sys.root())->device, info->device);
  EXPECT_FALSE(StorageOfFolder(tmp / "missing/", sys.root()));
}

TEST(StorageOfFolder, MemoryBackedFileSystemsHaveNoSeekPenalty) {
  // /dev/shm is a tmpfs on Linux systems; where it is not, nothing to see.
  struct stat st;
  if (::stat("/dev/shm", &st) != 0 || major(st.st_dev) != 0) GTEST_SKIP() << "no /dev/shm tmpfs";
  const auto info = StorageOfFolder("/dev/shm/", "/sys");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->seek, Seek::None);
  // /proc is on no block device and is not memory-backed storage either.
  EXPECT_EQ(StorageOfFolder("/proc/", "/sys")->seek, Seek::Unknown);
}

TEST(PosixFileSystemStorage, AnswersForRealFolders) {
  PosixFileSystem fs;
  TempDir tmp;
  const auto seek_name = [](Seek s) {
    return s == Seek::Penalty ? "seek penalty" : s == Seek::None ? "no seek penalty" : "unknown";
  };
  for (const std::string& folder : {tmp.path() + "/", std::string("/")}) {
    const auto info = fs.Storage(folder);
    ASSERT_TRUE(info) << folder;
    std::printf("storage of %s: device %llu, %s\n", folder.c_str(),
                static_cast<unsigned long long>(info->device), seek_name(info->seek));
  }
  EXPECT_FALSE(fs.Storage(tmp / "missing/"));
}

}  // namespace
}  // namespace tandrel::platform

namespace tandrel::platform {
namespace {

// Only what is known to keep its files on this machine is local; a FUSE
// mirror, an overlay and any file system whose type is not known are views,
// for the folder and for a file opened on it alike.
TEST(StorageOfFolder, TellsLocalFileSystemsFromViews) {
  struct Type {
    std::uint64_t magic;
    bool local;
  };
  for (const Type& t :
       {Type{0xEF53, true}, Type{0x58465342, true}, Type{0x01021994, true}, Type{0x2011BAB0, true},
        Type{0x65735546, false}, Type{0x794C7630, false}, Type{0x6969, false},
        Type{0xFE534D42, false}, Type{0x01021997, false}, Type{0x12345678, false}}) {
    EXPECT_EQ(LocalFileSystemType(t.magic), t.local) << std::hex << t.magic;
  }
  struct stat st;
  if (::stat("/dev/shm", &st) == 0 && major(st.st_dev) == 0) {
    EXPECT_FALSE(StorageOfFolder("/dev/shm/", "/sys")->view);
  }
  EXPECT_TRUE(StorageOfFolder("/proc/", "/sys")->view);

  TempDir tmp;
  tmp.Folder("real");
  tmp.Folder("view");
  tmp.File("real/f", "x");
  PosixFileSystem fs;
  testing::Mount mirror;
  const std::string why = mirror.Bindfs(tmp / "real", tmp / "view");
  if (!why.empty()) GTEST_SKIP() << why;
  EXPECT_TRUE(fs.Storage(tmp / "view/")->view);
  EXPECT_TRUE(fs.Open(tmp / "view/f")->OnView());
  if (!fs.Storage(tmp / "real/")->view) {
    EXPECT_FALSE(fs.Open(tmp / "real/f")->OnView());
  }
}

}  // namespace
}  // namespace tandrel::platform
