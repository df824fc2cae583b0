// The engine's paths are ordinary Windows paths (C:\a\b, \\server\share\x).
// Every file-system call gets them in the extended form (\\?\C:\a\b,
// \\?\UNC\server\share\x): no MAX_PATH limit, and no silent rewriting by the
// Win32 layer (a trailing dot or blank dropped from a name, "CON" or "NUL"
// turned into a device), so the call reaches exactly the entry that was
// listed. The engine never sees the prefix.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tandrel::platform::win32 {

inline constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
inline constexpr std::wstring_view kExtendedUncPrefix = L"\\\\?\\UNC\\";

// The extended form of `path`. A fully qualified drive or UNC path without "."
// or ".." parts and without forward slashes is prefixed as it stands; a path
// that is already extended or names a device (\\.\) is returned unchanged;
// anything else (relative, "/", "..") is first made full by the system's own
// rules and then prefixed.
std::wstring ExtendedPath(std::wstring_view path);

// The engine's WTF-8 path in its extended form; nullopt when the text cannot
// name a file (malformed WTF-8, an embedded NUL, empty).
std::optional<std::wstring> SystemPath(std::string_view engine_path);

// The ordinary form of an extended path (\\?\C:\x -> C:\x,
// \\?\UNC\s\share\x -> \\s\share\x).
std::wstring PlainPath(std::wstring_view extended);

// True for the root of a volume in extended form: \\?\C:\ or
// \\?\UNC\server\share\ (trailing separator optional for the share).
bool IsVolumeRoot(std::wstring_view extended);

// `extended` without its trailing backslash, unless it is a volume root (which
// keeps the one it needs).
std::wstring WithoutTrailingSeparator(std::wstring_view extended);

// True when `plain` is fully qualified (drive or UNC) and clean: no "/", no
// "." or ".." part, no empty part (a trailing separator is allowed).
bool IsCleanAbsolute(std::wstring_view plain);

// True when the text holds a character that some file-system call would take
// as a pattern: * and ?, and the DOS wildcards < > " of the native layer.
bool HasWildcard(std::wstring_view path);

// True when the shell (SHFileOperationW), which takes neither the prefix nor
// paths of MAX_PATH or more, would address exactly the file at `extended`:
// the ordinary form is shorter than MAX_PATH, clean, free of wildcards, and
// the system's path rules leave it unchanged (no trailing dots or blanks, no
// device names).
bool ShellCanAddress(std::wstring_view extended);

}  // namespace tandrel::platform::win32
