// A file written whole or not at all: the bytes go into a new file in the
// same folder, are flushed to the disk, and that file is then renamed over
// the name. Whatever stood at the name (a file, a link) stays as it was until
// the rename, and a reader never sees a part. One implementation per
// platform: atomic_file_posix.cpp, atomic_file_win32.cpp.
#pragma once

#include <string>
#include <string_view>

namespace tandrel::cli::console {

// False, with a short reason in `error`, when the file could not be written;
// nothing is left behind then.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace tandrel::cli::console
