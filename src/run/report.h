// The run report's lines and the summary box, in the words of the catalogue
// each writer is given, and the record writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/catalogue.h"

namespace tandrel::run::report {

inline constexpr std::string_view kCrLf = "\r\n";
// Appends a path as it stands, except that control characters (a line break in
// a POSIX file name, say) are written as their visible control pictures, and
// the Unicode line breaks U+0085, U+2028 and U+2029 as the symbol for newline
// U+2424, so a name can never forge a line of the report for any reader.
void AppendPath(std::string& out, std::string_view path);
std::string VisiblePath(std::string_view path);

// The header up to the count slot of line 8, and the rest after it.
void AppendHeaderStart(std::string& out, const text::Catalogue& t, std::string_view date_time,
                       std::string_view org, std::string_view back);
void AppendHeaderEnd(std::string& out, const text::Catalogue& t, bool compare_contents);

void AppendMissing(std::string& out, const text::Catalogue& t, std::string_view counterpart);
void AppendSize(std::string& out, const text::Catalogue& t, std::string_view from,
                std::uint64_t from_size, std::string_view to, std::uint64_t to_size);
void AppendContent(std::string& out, const text::Catalogue& t, std::string_view from,
                   std::string_view to);
void AppendReadError(std::string& out, const text::Catalogue& t, std::string_view from,
                     std::string_view to);
void AppendDeleteFailed(std::string& out, const text::Catalogue& t, std::string_view path);
// A folder that was not walked (a link to a folder, a folder that cannot be
// searched; its path ends with the separator) or a file left unchecked.
void AppendUnchecked(std::string& out, const text::Catalogue& t, std::string_view path);
// A dry run's record of a file it would have deleted, and its deletion note.
void AppendWouldDelete(std::string& out, const text::Catalogue& t, std::string_view path);
void AppendWouldDeleteNote(std::string& out, const text::Catalogue& t, std::string_view root,
                           std::int32_t count);
// A dry run moves nothing aside: on a view it cannot see all that the real
// run, which checks every pair there again, will refuse.
void AppendDryRunOnViewNote(std::string& out, const text::Catalogue& t);
// A file that an earlier deleting run had left moved aside: given back its
// name, or left under the private name (`aside`) since another file now
// stands at its name.
void AppendRestored(std::string& out, const text::Catalogue& t, std::string_view path);
void AppendNotRestored(std::string& out, const text::Catalogue& t, std::string_view path,
                       std::string_view aside);
void AppendStopNote(std::string& out, const text::Catalogue& t);
void AppendDeletionNote(std::string& out, const text::Catalogue& t, std::string_view root,
                        std::int32_t count);

std::string FinishedSummary(const text::Catalogue& t, std::int32_t not_exist, std::int32_t not_same,
                            std::int32_t mov_del, std::string_view published_line, bool folder_line,
                            std::string_view root, std::int32_t removed_folders);

// The prompt of the error box for a numbered error on one original file;
// with `system_text`, that names the failure instead of the number's text.
std::string ErrorPrompt(const text::Catalogue& t, int number, std::string_view original,
                        std::string_view system_text = {});

}  // namespace tandrel::run::report
