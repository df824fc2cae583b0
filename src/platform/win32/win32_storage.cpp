// The storage under a folder on Windows: the volume that holds it, and what
// the storage stack says of that volume's seek penalty. Every step may fail
// (a network share, a volume set, an older driver, Wine): the answer is then
// Unknown, never an error.
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_system.h"

namespace tandrel::platform::win32 {

namespace {

class VolumeHandle {
 public:
  explicit VolumeHandle(const std::wstring& volume)
      // No access asked: the storage queries need none, and so no rights.
      : h_(CreateFileW(volume.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr)) {}
  VolumeHandle(const VolumeHandle&) = delete;
  VolumeHandle& operator=(const VolumeHandle&) = delete;
  ~VolumeHandle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

// The folder where the volume holding `path` is mounted (ends with a
// backslash), in the form given.
std::optional<std::wstring> MountPointOf(const std::wstring& path) {
  std::vector<wchar_t> buf(path.size() + 2);
  if (!GetVolumePathNameW(path.c_str(), buf.data(), static_cast<DWORD>(buf.size()))) {
    return std::nullopt;
  }
  std::wstring out(buf.data());
  if (out.empty()) return std::nullopt;
  if (out.back() != L'\\') out.push_back(L'\\');
  return out;
}

// \\?\Volume{...}\ for a mount point, tried as given and in its ordinary form.
std::optional<std::wstring> VolumeNameOf(const std::wstring& mount) {
  wchar_t name[64] = {};
  if (GetVolumeNameForVolumeMountPointW(mount.c_str(), name, 64)) return std::wstring(name);
  const std::wstring plain = PlainPath(mount);
  if (plain != mount && GetVolumeNameForVolumeMountPointW(plain.c_str(), name, 64)) {
    return std::wstring(name);
  }
  return std::nullopt;
}

StorageInfo::Seek SeekPenaltyOf(HANDLE volume) {
  STORAGE_PROPERTY_QUERY query = {};
  query.PropertyId = StorageDeviceSeekPenaltyProperty;
  query.QueryType = PropertyStandardQuery;
  DEVICE_SEEK_PENALTY_DESCRIPTOR answer = {};
  DWORD got = 0;
  if (!DeviceIoControl(volume, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof(query), &answer,
                       sizeof(answer), &got, nullptr)) {
    return StorageInfo::Seek::Unknown;
  }
  // A driver that fills in less than the flag has not answered.
  if (got < offsetof(DEVICE_SEEK_PENALTY_DESCRIPTOR, IncursSeekPenalty) + sizeof(BOOLEAN)) {
    return StorageInfo::Seek::Unknown;
  }
  return answer.IncursSeekPenalty ? StorageInfo::Seek::Penalty : StorageInfo::Seek::None;
}

std::optional<std::uint64_t> DeviceNumberOf(HANDLE volume) {
  STORAGE_DEVICE_NUMBER number = {};
  DWORD got = 0;
  if (!DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &number, sizeof(number),
                       &got, nullptr) ||
      got < sizeof(number)) {
    return std::nullopt;
  }
  return (static_cast<std::uint64_t>(number.DeviceType) << 32) | number.DeviceNumber;
}

std::optional<std::uint64_t> SerialOf(const std::wstring& mount) {
  DWORD serial = 0;
  for (const std::wstring& root : {mount, PlainPath(mount)}) {
    if (GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr, nullptr, 0)) {
      return serial;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<StorageInfo> Win32FileSystem::Storage(std::string_view folder) {
  const std::optional<std::wstring> sys = SystemPath(folder);
  if (!sys) return std::nullopt;
  const DWORD attrs = GetFileAttributesW(sys->c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return std::nullopt;
  }
  StorageInfo info;
  {
    HANDLE h = CreateFileW(sys->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    info.view = h == INVALID_HANDLE_VALUE || HandleOnView(h);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  std::optional<std::wstring> mount = MountPointOf(*sys);
  if (!mount) mount = MountPointOf(PlainPath(*sys));
  if (!mount) return info;
  if (GetDriveTypeW(PlainPath(*mount).c_str()) == DRIVE_REMOTE) info.view = true;

  std::optional<std::uint64_t> device;
  if (const auto volume = VolumeNameOf(*mount)) {
    // The volume itself, not its root folder: no trailing backslash.
    std::wstring name = *volume;
    if (!name.empty() && name.back() == L'\\') name.pop_back();
    VolumeHandle h(name);
    if (h.valid()) {
      info.seek = SeekPenaltyOf(h.get());
      device = DeviceNumberOf(h.get());
    }
  }
  if (!device) device = SerialOf(*mount);
  if (device) info.device = *device;
  return info;
}

}  // namespace tandrel::platform::win32
