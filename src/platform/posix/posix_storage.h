// The storage under a folder on Linux, from the block device's entry in
// sysfs: its queue says whether the device is rotational (a seek penalty).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tandrel::platform {

// The seek behaviour of block device `major`:`minor` as the sysfs tree at
// `sysfs` (normally "/sys") tells it: a partition is the disk's, a device of
// its own queue (device-mapper, md, loop, zram) its own. Unknown when the
// device has no entry or the entry says nothing readable.
StorageInfo::Seek BlockDeviceSeek(const std::string& sysfs, unsigned major, unsigned minor);

// Whether a file system of this statfs f_type keeps its files on this
// machine's own storage (ext4, xfs, btrfs, tmpfs, vfat...). Anything else is
// a view: FUSE, overlay, NFS, CIFS/SMB, 9p, virtiofs, ceph, and every type
// not known to be local.
bool LocalFileSystemType(std::uint64_t type);

// The storage holding `folder` (links followed), looked up under `sysfs`.
// A file system on no block device (major 0) is memory-backed (tmpfs,
// ramfs: no seek penalty) or else unknown (overlay, FUSE, network, btrfs's
// anonymous devices). nullopt when the folder cannot be reached.
std::optional<StorageInfo> StorageOfFolder(std::string_view folder, const std::string& sysfs);

}  // namespace tandrel::platform
