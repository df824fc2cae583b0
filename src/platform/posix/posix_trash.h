// The freedesktop.org trash, reached from an open folder: a file goes into a
// trash by one rename from the folder descriptor that was verified, never by a
// path looked up again.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace tandrel::platform::posix {

enum class TrashResult {
  Moved,    // the entry now stands in a trash's files/ folder
  Refused,  // no trash could take it; the entry is where it was
};

// Moves the entry `entry` of the folder `dirfd` into the trash that serves
// the file system it lives on (`device`): the home trash
// ($XDG_DATA_HOME/Trash) for the home file system, otherwise
// $topdir/.Trash/$uid or $topdir/.Trash-$uid of its volume. The .trashinfo
// file is written first and records `original` (made absolute against the
// current folder when relative) and the time of deletion; `shown_name` is the
// name the entry gets in the trash (the original file name).
TrashResult MoveToTrash(int dirfd, const std::string& entry, std::string_view shown_name,
                        dev_t device, std::string_view original);

// The percent-escaped form of a path for the Path= key of a .trashinfo file.
std::string EscapeTrashPath(std::string_view path);

}  // namespace tandrel::platform::posix
