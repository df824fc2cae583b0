// The report file on Windows: a temporary file beside the name, moved over
// it once written and flushed.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "cli/atomic_file.h"
#include "cli/write_all.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wtf8.h"

namespace tandrel::cli::console {

namespace {

namespace w32 = platform::win32;

// Gives the system's text followed by the code, such as "Access is denied (5)", or just "(5)" when
// the system has no text for it.
std::string SystemMessage(DWORD error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer, which LocalFree has to release. Inserts are ignored because
  // no arguments are passed for them.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  // System messages end with a full stop and a line break, which would separate the text from the
  // code added below.
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  std::string out = w32::Wtf8FromWide(message);
  if (!out.empty()) out += " ";
  return out + "(" + std::to_string(error) + ")";
}

// A device at the name: written in place.
class InPlaceFile : public OutputFile {
 public:
  explicit InPlaceFile(HANDLE h) : h_(h) {}
  ~InPlaceFile() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;
  bool Write(std::string_view bytes) override {
    return h_ != INVALID_HANDLE_VALUE && WriteAll(h_, bytes);
  }
  // The handle is given up before closing, so the destructor doesn't close it again. A second
  // Close() returns false.
  bool Close() override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE h_;
};

// Owns the temporary file until Close() moves it over the target name. While placed_ is false, the
// destructor deletes the temporary file, so every failed or abandoned write ends the same way.
class ReplacingFile : public OutputFile {
 public:
  ReplacingFile(HANDLE h, std::wstring temp, std::wstring path, std::string temp_utf8)
      : h_(h), temp_(std::move(temp)), path_(std::move(path)), temp_utf8_(std::move(temp_utf8)) {
    RemoveOnHardInterrupt(temp_utf8_);
  }
  ~ReplacingFile() override {
    // Closed first: the file was opened without sharing deletion, so DeleteFileW would fail while
    // the handle is open.
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    if (!placed_) DeleteFileW(temp_.c_str());
    KeepOnHardInterrupt(temp_utf8_);
  }
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  bool Write(std::string_view bytes) override {
    return h_ != INVALID_HANDLE_VALUE && WriteAll(h_, bytes);
  }
  bool Close() override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    // Flushed before the move, so that the name is not given to a file whose bytes may not have
    // reached the disk.
    const bool flushed = FlushFileBuffers(h) != 0;
    // CloseHandle comes first in the test so that the handle is closed even when the flush failed.
    if (!CloseHandle(h) || !flushed) return false;
    // Copying is not allowed for here, so the move works only within one volume; the temporary
    // file is made in the target's folder for that reason.
    if (!MoveFileExW(temp_.c_str(), path_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return false;
    }
    // From here on the temporary name is no longer this object's: the destructor must not delete
    // it, and PendingPath() turns empty.
    placed_ = true;
    KeepOnHardInterrupt(temp_utf8_);
    return true;
  }
  std::string PendingPath() const override { return placed_ ? std::string() : temp_utf8_; }

 private:
  HANDLE h_;
  std::wstring temp_, path_;
  std::string temp_utf8_;
  bool placed_ = false;
};

}  // namespace

// Looks at what holds the name first, then makes the temporary file. The target itself is opened
// for writing only when it is a device or pipe.
std::unique_ptr<OutputFile> CreateReportFile(const std::string& path, text::Language language,
                                             std::string& error) {
  const std::optional<std::wstring> sys = w32::SystemPath(path);
  if (!sys) {
    error = SystemMessage(ERROR_INVALID_NAME);
    return nullptr;
  }
  // What stands at the name now, looked at without following a link.
  HANDLE old = CreateFileW(sys->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (old == INVALID_HANDLE_VALUE) {
    const DWORD e = GetLastError();
    // Only a missing file is fine. A missing folder gives a different error and is refused here.
    if (e != ERROR_FILE_NOT_FOUND) {
      error = SystemMessage(e);
      return nullptr;
    }
  } else {
    BY_HANDLE_FILE_INFORMATION info;
    const bool disk = GetFileType(old) == FILE_TYPE_DISK;
    // info is filled only when known is true, so each test of it below asks for known first.
    const bool known = disk && GetFileInformationByHandle(old, &info);
    CloseHandle(old);
    if (!disk) {
      HANDLE h = CreateFileW(sys->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        error = SystemMessage(GetLastError());
        return nullptr;
      }
      return std::make_unique<InPlaceFile>(h);
    }
    // Tested before the folder case, since a link to a folder carries both attributes and should
    // be reported as a link.
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      error = text::Texts(language).cli_output_is_link;
      return nullptr;
    }
    if (known && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      error = SystemMessage(ERROR_DIRECTORY);
      return nullptr;
    }
    // Moving a new file over this name would leave the file's other hard links with the old
    // contents.
    if (known && info.nNumberOfLinks > 1) {
      error = text::Texts(language).cli_output_other_names;
      return nullptr;
    }
  }
  // Either separator may end the folder part: "C:\out\r.txt" is cut after "C:\out\". A bare name
  // has no folder part, and the temporary file goes to the current directory.
  const std::size_t cut = path.find_last_of("\\/");
  const std::string prefix = (cut == std::string::npos ? "" : path.substr(0, cut + 1)) +
                             ".tandrel-report-" + std::to_string(GetCurrentProcessId()) + "-";
  std::mt19937_64 random(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Sixteen hex digits for 64 bits, and the terminating null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(random()));
    const std::string temp = prefix + hex + ".tmp";
    const std::optional<std::wstring> temp_sys = w32::SystemPath(temp);
    if (!temp_sys) break;
    // CREATE_NEW fails on a name already in use, so no existing file is overwritten. Others may
    // read the file while it is being written, but not write to it.
    HANDLE h = CreateFileW(temp_sys->c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      // Another file has this random name: try the next one, up to 100 times. Any other error
      // would only repeat, so it ends the search.
      if (e == ERROR_FILE_EXISTS || e == ERROR_ALREADY_EXISTS) continue;
      error = SystemMessage(e);
      return nullptr;
    }
    return std::make_unique<ReplacingFile>(h, *temp_sys, *sys, temp);
  }
  error = SystemMessage(ERROR_FILE_EXISTS);
  return nullptr;
}

}  // namespace tandrel::cli::console
