#include "platform/posix/posix_storage.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

namespace tandrel::platform {

namespace {

// From <linux/magic.h>, written here so that no kernel header is needed.
constexpr unsigned long kTmpfsMagic = 0x01021994;
constexpr unsigned long kRamfsMagic = 0x858458f6;

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The first character of a small sysfs attribute, or 0 when it cannot be read.
char FirstChar(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "re");
  if (f == nullptr) return 0;
  const int c = std::fgetc(f);
  std::fclose(f);
  return c == EOF ? 0 : static_cast<char>(c);
}

// The driver of a disk that a hypervisor offers: such a disk says it spins
// by default, whatever lies beneath it (an image on solid-state storage as
// often as not), so its flag tells nothing.
bool Paravirtual(const std::string& device) {
  std::unique_ptr<char, decltype(&::free)> driver(
      ::realpath((device + "/device/driver").c_str(), nullptr), &::free);
  if (!driver) return false;
  const std::string_view name = driver.get();
  const std::string_view base = name.substr(name.rfind('/') + 1);
  return base == "virtio_blk" || base == "vbd";
}

}  // namespace

bool LocalFileSystemType(std::uint64_t type) {
  switch (type) {
    case 0xEF53:      // ext2, ext3, ext4
    case 0x58465342:  // xfs
    case 0x9123683E:  // btrfs
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
    case 0xF2F52010:  // f2fs
    case 0x4D44:      // vfat, msdos
    case 0x2011BAB0:  // exfat
    case 0x7366746E:  // ntfs3
    case 0x5346544E:  // ntfs
    case 0x2FC12FC1:  // zfs
    case 0xCA451A4E:  // bcachefs
    case 0x52654973:  // reiserfs
    case 0x3153464A:  // jfs
    case 0x3434:      // nilfs
    case 0x482B:      // hfs+
    case 0x4244:      // hfs
    case 0x9660:      // iso9660
    case 0x15013346:  // udf
    case 0xE0F5E1E2:  // erofs
    case 0x73717368:  // squashfs
      return true;
    default:  // fuse and virtiofs, overlay, nfs, cifs, smb2, 9p, ceph, unknown
      return false;
  }
}

StorageInfo::Seek BlockDeviceSeek(const std::string& sysfs, unsigned major, unsigned minor) {
  const std::string link =
      sysfs + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
  // The entry is a link into the device tree; a partition sits in the
  // folder of its disk, which alone has the queue.
  std::unique_ptr<char, decltype(&::free)> real(::realpath(link.c_str(), nullptr), &::free);
  if (!real) return StorageInfo::Seek::Unknown;
  std::string device = real.get();
  if (Exists(device + "/partition")) {
    const std::size_t slash = device.rfind('/');
    if (slash == std::string::npos || slash == 0) return StorageInfo::Seek::Unknown;
    device.resize(slash);
  }
  switch (FirstChar(device + "/queue/rotational")) {
    case '1':
      return Paravirtual(device) ? StorageInfo::Seek::Unknown : StorageInfo::Seek::Penalty;
    case '0':
      return StorageInfo::Seek::None;
    default:
      return StorageInfo::Seek::Unknown;
  }
}

std::optional<StorageInfo> StorageOfFolder(std::string_view folder, const std::string& sysfs) {
  const std::string path(folder);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  StorageInfo info;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  struct statfs sf;
  const bool typed = ::statfs(path.c_str(), &sf) == 0;
  const auto type = typed ? static_cast<std::uint64_t>(sf.f_type) : 0;
  info.view = !typed || !LocalFileSystemType(type);
  const unsigned maj = major(st.st_dev), min = minor(st.st_dev);
  if (maj != 0) {
    info.seek = BlockDeviceSeek(sysfs, maj, min);
    return info;
  }
  if (type == kTmpfsMagic || type == kRamfsMagic) info.seek = StorageInfo::Seek::None;
  return info;
}

}  // namespace tandrel::platform
