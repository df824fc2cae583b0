// A real temporary folder for the Windows tests, removed with everything in it
// (long paths included) when the test ends.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::testing {

class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();

  // Ordinary path, ending with a backslash.
  const std::wstring& path() const { return path_; }
  // The same as UTF-8 (WTF-8), as the engine gets it.
  std::string utf8() const;

 private:
  std::wstring path_;
};

// The extended form (\\?\) of an ordinary path, for the helpers below.
std::wstring Ext(std::wstring_view path);

// Helpers on ordinary paths of any length; each fails the test on error.
void MakeFolder(std::wstring_view path);
void PutFile(std::wstring_view path, std::string_view data);
std::string ReadWholeFile(std::wstring_view path);
bool Exists(std::wstring_view path);
void RemoveTree(std::wstring_view path);

std::string U8(std::wstring_view wide);
std::wstring W(std::string_view utf8);

// An environment variable, empty when unset.
std::wstring Env(const wchar_t* name);
// Windows path of a Unix path under Wine (Z: maps to /).
std::wstring FromUnixPath(std::wstring_view unix_path);

}  // namespace tandrel::testing
