// The ports the contract of the file system runs over on Windows (under
// Wine): the Windows port on a real temporary folder, and the in-memory file
// system as the engine's Windows tests set it up.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <set>
#include <string>
#include <string_view>

#include "platform/memory_port.h"
#include "platform/port_under_test.h"
#include "platform/win32/win32_file_system.h"
#include "temp_folder.h"

namespace tandrel::testing {

// Runs the shared file system contract against real Win32 calls. Test paths arrive relative, in
// UTF-8 and with forward slashes; WP turns them into wide paths under dir_, and the helpers work
// on those, while Path gives the same place as UTF-8 for use with fs_. The constructor probes once
// for symbolic and hard links, and the WhyNo methods report from those flags, an empty string
// meaning the feature is there. Ask them before calling Link or HardLink, which fail the test when
// the link cannot be made.
class Win32Port : public PortUnderTest {
 public:
  static constexpr const char* kName = "Win32";

  Win32Port() {
    // Links need a file system with reparse points (and, on Windows, the
    // right to make them); Wine has neither.
    MakeFolder(WP("probe-target"));
    CreateSymbolicLinkW(Ext(WP("probe-link")).c_str(), Ext(WP("probe-target")).c_str(),
                        SYMBOLIC_LINK_FLAG_DIRECTORY);
    // The attributes are those of the link itself, not of its target, so the reparse flag proves
    // that a link was really made.
    const DWORD attrs = GetFileAttributesW(Ext(WP("probe-link")).c_str());
    links_ = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // RemoveDirectoryW takes away the link and leaves its target. The probes must all go, or
    // Names("") would list them in every test.
    RemoveDirectoryW(Ext(WP("probe-link")).c_str());
    RemoveDirectoryW(Ext(WP("probe-target")).c_str());
    PutFile(WP("probe-file"), "");
    hard_links_ =
        CreateHardLinkW(Ext(WP("probe-hard")).c_str(), Ext(WP("probe-file")).c_str(), nullptr);
    DeleteFileW(Ext(WP("probe-hard")).c_str());
    DeleteFileW(Ext(WP("probe-file")).c_str());
  }

  platform::FileSystem& fs() override { return fs_; }
  std::string Path(std::string_view rel) const override { return U8(WP(rel)); }
  std::string VolumeRoot() const override { return dir_.utf8().substr(0, 3); }

  void File(std::string_view rel, std::string_view data) override { PutFile(WP(rel), data); }
  void Folder(std::string_view rel) override { MakeFolder(WP(rel)); }
  // Qualified because the member hides the free function of the same name.
  bool Exists(std::string_view rel) const override { return testing::Exists(WP(rel)); }
  std::string Read(std::string_view rel) const override { return ReadWholeFile(WP(rel)); }
  std::set<std::string> Names(std::string_view rel) const override {
    std::wstring folder = WP(rel);
    // WP("") already ends in a backslash, WP("sub") does not.
    if (folder.back() != L'\\') folder.push_back(L'\\');
    std::set<std::string> out;
    WIN32_FIND_DATAW d;
    HANDLE h = FindFirstFileW(Ext(folder + L"*").c_str(), &d);
    // A folder that is missing or cannot be opened gives an empty set, just like an empty one.
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      const std::wstring n = d.cFileName;
      if (n != L"." && n != L"..") out.insert(U8(n));
    } while (FindNextFileW(h, &d));
    FindClose(h);
    return out;
  }
  void Rename(std::string_view from, std::string_view to) override {
    // Without flags the move does not replace an existing target, so a taken name fails the test.
    ASSERT_TRUE(MoveFileExW(Ext(WP(from)).c_str(), Ext(WP(to)).c_str(), 0))
        << from << " error " << GetLastError();
  }
  bool RemoveFolderByPath(std::string_view rel) override {
    return RemoveDirectoryW(Ext(WP(rel)).c_str()) != 0;
  }
  void SetModified(std::string_view rel, std::int64_t ns) override {
    HANDLE h = CreateFileW(Ext(WP(rel)).c_str(), FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << rel;
    // FILETIME counts 100 ns ticks from 1601, so time since 1970 is scaled and shifted: 1 s
    // becomes 10000000 ticks plus the offset. The division drops anything below a tick, 150 ns
    // becoming 1.
    const auto ticks = static_cast<ULONGLONG>(ns / 100 + 116444736000000000LL);
    FILETIME ft{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    EXPECT_TRUE(SetFileTime(h, nullptr, nullptr, &ft)) << rel;
    CloseHandle(h);
  }
  bool SparseFile(std::string_view rel, std::uint64_t size) override {
    HANDLE h =
        CreateFileW(Ext(WP(rel)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD ignored;
    // Marked before the size is set, so that a huge length need not take up disk space. The result
    // is ignored: the return value tells only whether the length was set.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    const bool sized = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    return sized;
  }

  std::string WhyNoLinks() const override {
    return links_ ? "" : "symbolic links cannot be made here (Wine has no reparse points)";
  }
  void Link(std::string_view target, std::string_view rel) override {
    const DWORD attrs = GetFileAttributesW(Ext(WP(target)).c_str());
    // Windows keeps file links and folder links apart, so the target should exist first; a missing
    // one gets a file link.
    const bool folder = attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
    ASSERT_TRUE(CreateSymbolicLinkW(Ext(WP(rel)).c_str(), Ext(WP(target)).c_str(),
                                    folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0))
        << rel;
  }
  std::string WhyNoLinkLoops() const override { return WhyNoLinks(); }
  std::string WhyNoHardLinks() const override {
    return hard_links_ ? "" : "a file cannot be given a second name here";
  }
  void HardLink(std::string_view existing, std::string_view rel) override {
    ASSERT_TRUE(CreateHardLinkW(Ext(WP(rel)).c_str(), Ext(WP(existing)).c_str(), nullptr)) << rel;
  }

  bool CanHoldName(std::string_view name) const override {
    return name.find_first_of("<>:\"/\\|?*") == std::string_view::npos;
  }
  std::string WhyNoNameLimit() const override {
    // Only Wine's ntdll exports this function.
    const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine ? "Wine keeps names of any length its host takes, and looks them up as such" : "";
  }
  // One FILETIME tick, the step SetModified rounds to.
  std::int64_t StampResolutionNs() const override { return 100; }
  platform::DeleteReason KeptCopyGone() const override { return platform::DeleteReason::Changed; }
  platform::DeleteReason RootNoLongerResolved() const override {
    return platform::DeleteReason::Changed;
  }

 private:
  std::wstring WP(std::string_view rel) const {
    std::wstring p = dir_.path();
    // "sub/a" becomes the folder's path followed by "sub\a".
    for (wchar_t c : W(rel)) p.push_back(c == L'/' ? L'\\' : c);
    return p;
  }

  // Declared before fs_, so it is destroyed after it.
  TempFolder dir_;
  platform::win32::Win32FileSystem fs_;
  bool links_ = false;
  bool hard_links_ = false;
};

using ContractPorts = ::testing::Types<Win32Port, MemoryPort<'\\'>>;

}  // namespace tandrel::testing
