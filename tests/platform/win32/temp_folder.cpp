/*
 * Builds and clears the real folders and files that the tests work on, and converts their names
 * between wide text and WTF-8. The helpers that touch a given path pass it through Ext first, so
 * tests can use paths beyond MAX_PATH or names such as "dot.". A TempFolder creates its folder
 * when constructed and deletes the whole tree when destroyed, so handles into it should be closed
 * by then. Failures to create or read are reported as test failures at once, while RemoveTree
 * ignores its own.
 */
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/win32/long_path.h"
#include "platform/win32/wtf8.h"

namespace tandrel::testing {

std::wstring Ext(std::wstring_view path) { return platform::win32::ExtendedPath(path); }

std::string U8(std::wstring_view wide) { return platform::win32::Wtf8FromWide(wide); }
// The text must be valid WTF-8, as the result is dereferenced unchecked.
std::wstring W(std::string_view utf8) { return *platform::win32::WideFromWtf8(utf8); }

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  wchar_t base[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, base);
  EXPECT_GT(n, 0u);
  path_ = std::wstring(base, n);
  if (path_.back() != L'\\') path_.push_back(L'\\');
  // The process id keeps test programs running side by side apart, and the counter separates
  // folders made within one tick.
  path_ += L"tandrel-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(counter++) + L"\\";
  MakeFolder(path_);
}

TempFolder::~TempFolder() { RemoveTree(path_); }

std::string TempFolder::utf8() const { return U8(path_); }

void MakeFolder(std::wstring_view path) {
  const std::wstring e = Ext(path);
  if (!CreateDirectoryW(e.c_str(), nullptr)) {
    ADD_FAILURE() << "CreateDirectoryW " << U8(path) << " error " << GetLastError();
  }
}

void PutFile(std::wstring_view path, std::string_view data) {
  HANDLE h = CreateFileW(Ext(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "CreateFileW " << U8(path) << " error " << GetLastError();
    return;
  }
  DWORD written = 0;
  if (!data.empty()) {
    EXPECT_TRUE(::WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr));
  }
  CloseHandle(h);
}

std::string ReadWholeFile(std::wstring_view path) {
  HANDLE h = CreateFileW(Ext(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "cannot read " << U8(path);
    return {};
  }
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  CloseHandle(h);
  return out;
}

bool Exists(std::wstring_view path) {
  return GetFileAttributesW(Ext(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(std::wstring_view path) {
  std::wstring dir(path);
  if (dir.back() != L'\\') dir.push_back(L'\\');
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(Ext(dir + L"*").c_str(), &d);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = d.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = dir + name;
      // A folder that is a reparse point is removed itself and never entered, so what it leads to
      // survives.
      if ((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(d.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        RemoveTree(child);
      } else if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveDirectoryW(Ext(child).c_str());
      } else {
        // DeleteFileW refuses read-only files, so the attributes are reset first.
        SetFileAttributesW(Ext(child).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(Ext(child).c_str());
      }
    } while (FindNextFileW(h, &d));
    // An open search handle would keep the folder from going away below.
    FindClose(h);
  }
  dir.pop_back();
  RemoveDirectoryW(Ext(dir).c_str());
}

std::wstring Env(const wchar_t* name) {
  wchar_t buf[32768];
  const DWORD n = GetEnvironmentVariableW(name, buf, 32768);
  // For a value that doesn't fit, the call returns the size needed, so that counts as unset too.
  if (n == 0 || n >= 32768) return {};
  return std::wstring(buf, n);
}

std::wstring FromUnixPath(std::wstring_view unix_path) {
  std::wstring out = L"Z:";
  for (wchar_t c : unix_path) out.push_back(c == L'/' ? L'\\' : c);
  return out;
}

}  // namespace tandrel::testing
