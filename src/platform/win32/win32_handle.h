// Small pieces shared by the Windows port's files: an owned handle, what a
// handle tells of the file it has open, and the system's error text.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/file_system.h"

namespace tandrel::platform::win32 {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
inline constexpr DWORD kNameSurrogateBit = 0x20000000UL;

// A handle closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

inline std::uint64_t Join(DWORD high, DWORD low) {
  return (static_cast<std::uint64_t>(high) << 32) | static_cast<std::uint64_t>(low);
}

inline bool IsDir(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0; }
inline bool IsReparse(DWORD attrs) { return (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// 100-ns units since 1601 (FILETIME, LARGE_INTEGER times) to ns since 1970.
inline std::int64_t NsSince1970(std::int64_t ticks) { return (ticks - 116444736000000000LL) * 100; }

// The system's message for an error code, in the user's language.
std::string SystemErrorText(DWORD error);

// A failure of a file operation, with the system's own message.
FileError Failure(DWORD error);

// The attributes and reparse tag of what `h` has open (tag 0 when it is no
// reparse point); nullopt when the system cannot say.
std::optional<FILE_ATTRIBUTE_TAG_INFO> TagInfo(HANDLE h);

// True when the path itself (links not followed) is a reparse point that leads
// to another name, or when that cannot be told (which counts as a link).
bool LeadsElsewhere(const std::wstring& extended);

// The identity, size and stamps of what `h` has open. The 64-bit file index of
// GetFileInformationByHandle is kept as the identity: the 128-bit ids of ReFS
// do not fold into 64 bits without collisions, so the checks that decide a
// deletion compare those in full (SameObject) as well.
std::optional<FileStamp> StampOf(HANDLE h);

// True when the two handles have the same file open: the full 128-bit id
// where the system gives it, else volume serial and 64-bit index.
bool SameObject(HANDLE a, HANDLE b);

// Opens what the path resolves to (links followed) without asking for access
// to its contents; works for folders too.
HANDLE OpenForInformation(const std::wstring& extended);

// What the path resolves to (links followed), as GetFileInformationByHandle
// tells it; nullopt when it cannot be opened.
std::optional<BY_HANDLE_FILE_INFORMATION> InformationFollowingLinks(const std::wstring& extended);

}  // namespace tandrel::platform::win32
