// The files a deleting run moved aside and left there when it ended before
// removing them or putting them back: found folder by folder as the next run
// reaches them, and given back their names.
#include "platform/win32/win32_set_aside.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

// Whether the process may still be at work on what it moved aside: this one,
// or one the system still knows (a number in use again counts as alive).
bool RunAlive(DWORD pid) {
  if (pid == GetCurrentProcessId()) return true;
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (h == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
  const bool alive = WaitForSingleObject(h, 0) != WAIT_OBJECT_0;
  CloseHandle(h);
  return alive;
}

}  // namespace

std::optional<std::pair<DWORD, std::wstring_view>> ParseAside(std::wstring_view n) {
  if (n.substr(0, kAsidePrefix.size()) != kAsidePrefix) return std::nullopt;
  n.remove_prefix(kAsidePrefix.size());
  DWORD pid = 0;
  std::size_t i = 0;
  for (; i < n.size() && i < 10 && n[i] >= L'0' && n[i] <= L'9'; ++i)
    pid = pid * 10 + (n[i] - L'0');
  if (i == 0 || i >= n.size() || n[i] != L'-') return std::nullopt;
  n.remove_prefix(i + 1);
  if (n.size() < 16) return std::nullopt;
  for (std::size_t k = 0; k < 16; ++k) {
    if (std::wstring_view(L"0123456789abcdef").find(n[k]) == std::wstring_view::npos) {
      return std::nullopt;
    }
  }
  n.remove_prefix(16);
  if (n.empty()) return std::pair{pid, std::wstring_view()};
  if (n[0] != L'-' || n.size() < 2) return std::nullopt;
  return std::pair{pid, n.substr(1)};
}

bool Hidden(std::wstring_view name) {
  const auto parts = ParseAside(name);
  return parts && !parts->second.empty();
}

std::wstring AsideName() {
  static std::atomic<unsigned> counter{0};
  return L".tandrel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(counter++) + L".tmp";
}

std::wstring AsideNameFor(const std::wstring& name) {
  static std::atomic<unsigned> counter{0};
  unsigned long long mix =
      (static_cast<unsigned long long>(GetTickCount()) << 32) ^ (counter++ * 0x9E3779B97F4A7C15ull);
  std::wstring hex(16, L'0');
  for (int i = 15; i >= 0; --i, mix >>= 4) hex[i] = L"0123456789abcdef"[mix & 0xF];
  std::wstring aside =
      std::wstring(kAsidePrefix) + std::to_wstring(GetCurrentProcessId()) + L"-" + hex;
  if (aside.size() + 1 + name.size() <= 255) aside += L"-" + name;
  return aside;
}

struct Win32FileSystem::SetAsideSearch {
  std::mutex mutex;
  std::vector<std::string> roots;
  std::map<std::string, bool> searched;  // and whether anything was given back there
  std::vector<SetAsideFile> found;
};

void Win32FileSystem::GiveBackSetAside(std::vector<std::string> roots) {
  ForgetFolders();
  set_aside_ = std::make_shared<SetAsideSearch>();
  set_aside_->roots = std::move(roots);
}

std::vector<SetAsideFile> Win32FileSystem::TakeSetAside() {
  ForgetFolders();
  if (!set_aside_) return {};
  std::lock_guard lock(set_aside_->mutex);
  return std::exchange(set_aside_->found, {});
}

bool Win32FileSystem::GiveBackIn(std::string_view folder) {
  if (!set_aside_) return false;
  std::string key(folder);
  if (key.empty() || key.back() != '\\') key.push_back('\\');
  std::lock_guard lock(set_aside_->mutex);
  const bool under = std::any_of(set_aside_->roots.begin(), set_aside_->roots.end(),
                                 [&](const std::string& r) { return key.starts_with(r); });
  if (!under) return false;
  // Searched before (perhaps by another thread while this one looked): what
  // it gave back may be what this look-up sought.
  if (const auto it = set_aside_->searched.find(key); it != set_aside_->searched.end()) {
    return it->second;
  }
  bool& gave_back = set_aside_->searched[key];
  std::optional<std::wstring> dir = SystemPath(key);
  if (!dir) return false;
  if (dir->back() != L'\\') dir->push_back(L'\\');
  // The search itself picks out the private names: no listing of the rest.
  std::vector<std::wstring> aside;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileW((*dir + std::wstring(kAsidePrefix) + L"*").c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    aside.emplace_back(data.cFileName, wcsnlen(data.cFileName, MAX_PATH));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  bool any = false;
  for (const std::wstring& a : aside) {
    const auto parts = ParseAside(a);
    if (!parts || parts->second.empty() || RunAlive(parts->first)) continue;
    const std::wstring name(parts->second);
    SetAsideFile f;
    f.path = key + Wtf8FromWide(name);
    f.aside = key + Wtf8FromWide(a);
    if (MoveFileExW((*dir + a).c_str(), (*dir + name).c_str(), 0)) {
      f.restored = true;
      any = true;
    } else {
      const DWORD e = GetLastError();
      if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS) continue;  // gone meanwhile
    }
    set_aside_->found.push_back(std::move(f));
  }
  gave_back = any;
  return any;
}

}  // namespace tandrel::platform::win32
