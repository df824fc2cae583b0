// The report file that --output names, written whole or not at all: the
// bytes go to a temporary file in the same folder, which takes the name only
// when everything has been written and flushed. Until then the name keeps
// what it held; a run killed (or quit by a second Ctrl+C) leaves it so. A
// name that is not a regular file (a device, a pipe) is written in place.
// One implementation per platform: atomic_file_posix.cpp, atomic_file_win32.cpp.
#pragma once

#include <memory>
#include <string>

#include "cli/console.h"
#include "text/catalogue.h"

namespace tandrel::cli::console {

// The file for `path`, or nullptr with a short reason in `error`, in
// `language` (a link at the name, a file with other names) or the system's
// (a folder that refuses a new file, a full or read-only file system).
// Close() puts it in place; a file dropped without a successful Close()
// leaves the name as it was.
std::unique_ptr<OutputFile> CreateReportFile(const std::string& path, text::Language language,
                                             std::string& error);

// The temporary files a second Ctrl+C removes before the program ends (the
// interrupt handler's part): a few at once, the report's and the record's.
// Remove... adds `path`; Keep... takes it off again (it took its place, or
// is gone).
void RemoveOnHardInterrupt(const std::string& path);
void KeepOnHardInterrupt(const std::string& path);

}  // namespace tandrel::cli::console
