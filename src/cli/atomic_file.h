// The report file that --output names, written whole or not at all: the
// bytes go to a temporary file in the same folder, which takes the name only
// when everything has been written and flushed. Until then the name keeps
// what it held; a run killed (or quit by a second Ctrl+C) leaves it so. A
// name that is not a regular file (a device, a pipe) is written in place.
// One implementation per platform: atomic_file_posix.cpp, atomic_file_win32.cpp.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/console.h"
#include "platform/file_system.h"

namespace tandrel::cli::console {

// The file for `path`, or nullptr with a short reason in `error` (a link at
// the name, a file with other names, a folder that refuses a new file, a
// full or read-only file system). Close() puts it in place; a file dropped
// without a successful Close() leaves the name as it was.
std::unique_ptr<OutputFile> CreateReportFile(const std::string& path, std::string& error);

// A view of a root (a FUSE mount, an overlay, a network share) gives its
// folders identities of its own, so that comparing identities cannot tell a
// file named through it from one outside the root. The file `pending` just
// made (an OutputFile's PendingPath) is looked for under each of `roots`
// (each ending with `sep`) as it would show there if its folder, or a folder
// above it, were that root, or a folder above the root, seen another way:
// the index of the first root it shows under, or nothing. Platform-free, in
// atomic_file.cpp.
std::optional<std::size_t> ShowsUnderARoot(platform::FileSystem& fs, const std::string& pending,
                                           std::span<const std::string> roots, char sep);

// The temporary file a second Ctrl+C removes before the program ends (the
// interrupt handler's part); empty: none.
void RemoveOnHardInterrupt(const std::string& path);

}  // namespace tandrel::cli::console
