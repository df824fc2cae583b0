// The recycle bin: whether it can take a file (the shell destroys one it
// cannot take, in silence when asked to be silent), and the shell's deletion.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstring>
#include <string>

#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_system.h"

namespace tandrel::platform::win32 {
namespace {

std::optional<DWORD> ReadDword(HKEY root, const wchar_t* key, const wchar_t* value) {
  DWORD data = 0;
  DWORD size = sizeof(data);
  if (RegGetValueW(root, key, value, RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return data;
}

bool RecyclingForbiddenByPolicy() {
  const wchar_t* key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer";
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    if (ReadDword(root, key, L"NoRecycleFiles").value_or(0) != 0) return true;
  }
  return false;
}

}  // namespace

bool RecycleBinCanTake(const RecycleFacts& f) {
  if (!f.shell_can_address) return false;
  // Removable, network, optical and RAM drives have no recycle bin.
  if (f.drive_type != DRIVE_FIXED) return false;
  if (!f.bin_answers || f.deletes_immediately) return false;
  if (f.capacity && f.size > *f.capacity) return false;
  return true;
}

RecycleFacts GatherRecycleFacts(std::wstring_view extended, std::uint64_t size) {
  RecycleFacts f;
  f.size = size;
  f.shell_can_address = ShellCanAddress(extended);
  if (!f.shell_can_address) return f;
  const std::wstring plain = PlainPath(extended);

  // The volume the file is on (a volume mounted in a folder counts as itself).
  wchar_t volume[MAX_PATH + 1] = {};
  if (!GetVolumePathNameW(plain.c_str(), volume, MAX_PATH + 1)) return f;
  f.drive_type = GetDriveTypeW(volume);

  SHQUERYRBINFO bin;
  std::memset(&bin, 0, sizeof(bin));
  bin.cbSize = sizeof(bin);
  f.bin_answers = SHQueryRecycleBinW(volume, &bin) == S_OK;

  f.deletes_immediately = RecyclingForbiddenByPolicy();
  // The per-volume settings of the recycle bin: "remove files immediately"
  // and its size limit in megabytes.
  wchar_t name[64] = {};
  if (GetVolumeNameForVolumeMountPointW(volume, name, 64)) {
    const std::wstring_view n(name);
    const std::size_t open = n.find(L'{');
    const std::size_t close = n.find(L'}');
    if (open != std::wstring_view::npos && close != std::wstring_view::npos && close > open) {
      const std::wstring key =
          L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\BitBucket\\Volume\\" +
          std::wstring(n.substr(open, close - open + 1));
      if (ReadDword(HKEY_CURRENT_USER, key.c_str(), L"NukeOnDelete").value_or(0) != 0) {
        f.deletes_immediately = true;
      }
      if (const auto mb = ReadDword(HKEY_CURRENT_USER, key.c_str(), L"MaxCapacity")) {
        f.capacity = static_cast<std::uint64_t>(*mb) * 1024 * 1024;
      }
    }
  }
  return f;
}

bool Win32FileSystem::ShellDelete(const std::wstring& extended, bool recycle) {
  std::wstring from = PlainPath(extended);
  from.push_back(L'\0');  // the list ends with two NULs (c_str adds the second)
  SHFILEOPSTRUCTW op;
  std::memset(&op, 0, sizeof(op));
  op.hwnd = static_cast<HWND>(owner_);
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_FILESONLY;
  // Should the bin refuse the file after all, the shell asks before it
  // destroys the file instead of doing so in silence.
  if (recycle) op.fFlags |= FOF_ALLOWUNDO | FOF_WANTNUKEWARNING;
  return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

}  // namespace tandrel::platform::win32
