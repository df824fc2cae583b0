// The record of identical files that --record writes and --verify reads: one
// line a file, in the form of the standard checksum tools (64 hex digits, two
// blanks, the path relative to the root with '/'), so that those tools can
// check it too. A name holding a backslash or a line break is escaped as they
// do it: the line begins with a backslash, and the name has "\\", "\n" and
// "\r" for them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sha256.h"
#include "text/catalogue.h"

namespace tandrel::cli {

// Appends the line (with its '\n') of a file at `relative` (separator '/').
void AppendRecordLine(std::string& out, std::string_view relative,
                      const platform::Sha256Digest& digest);

struct RecordedFile {
  std::string path;  // relative, '/' between the names, unescaped
  platform::Sha256Digest digest{};
  std::size_t line = 0;  // counted from 1
};

// What is wrong with a line that cannot be read (a text of the catalogue),
// and its number.
struct RecordError {
  std::size_t line = 0;
  text::TextField what = nullptr;
};

// Reads the lines of a record: those above, with '*' (binary) in place of the
// second blank, and those of the tagged form "SHA256 (path) = hex"; hex digits
// of either case; a CR before a line's end is dropped, and so is an empty last
// line. A path must stay inside the root: no leading '/', no "..", no name
// twice.
std::optional<RecordError> ParseRecord(std::string_view text, std::vector<RecordedFile>& out);

}  // namespace tandrel::cli
