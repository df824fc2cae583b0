// The fixed texts of the run report and the summary box, and the record writers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::run::report {

inline constexpr std::string_view kCrLf = "\r\n";
inline constexpr std::string_view kStopNote = "ユーザーによって処理が中止されました。";
inline constexpr std::string_view kNoPathBox = "パスが設定されていません";
inline constexpr std::string_view kFinishedTitle = "処理を終了しました。";
inline constexpr std::string_view kStoppedBox = "処理が中止されました。";
inline constexpr std::string_view kErrorBoxTitle = "エラーが発生しました。";
inline constexpr std::string_view kNestedRootsBox =
    "比較元と比較先のフォルダが入れ子になっているため、ファイルを削除する処理は行いません。\r\n"
    "削除しないオプションを選ぶか、入れ子にならないフォルダを指定してください。";
inline constexpr std::string_view kSameFolderTwiceBox =
    "比較元と比較先のフォルダは同じフォルダを別の名前で見たものなので、ファイルを削除する処理は"
    "行いません。\r\n"
    "削除しないオプションを選ぶか、別々のフォルダを指定してください。";

// Appends a path as it stands, except that control characters (a line break in
// a POSIX file name, say) are written as their visible control pictures, and
// the Unicode line breaks U+0085, U+2028 and U+2029 as the symbol for newline
// U+2424, so a name can never forge a line of the report for any reader.
void AppendPath(std::string& out, std::string_view path);
std::string VisiblePath(std::string_view path);

// The header up to the count slot of line 8, and the rest after it.
void AppendHeaderStart(std::string& out, std::string_view date_time, std::string_view org,
                       std::string_view back);
void AppendHeaderEnd(std::string& out, bool compare_contents);

void AppendMissing(std::string& out, std::string_view counterpart);
void AppendSize(std::string& out, std::string_view from, std::uint64_t from_size,
                std::string_view to, std::uint64_t to_size);
void AppendContent(std::string& out, std::string_view from, std::string_view to);
void AppendReadError(std::string& out, std::string_view from, std::string_view to);
void AppendDeleteFailed(std::string& out, std::string_view path);
// A folder that was not walked (a link to a folder, a folder that cannot be
// searched; its path ends with the separator) or a file left unchecked.
void AppendUnchecked(std::string& out, std::string_view path);
// A dry run's record of a file it would have deleted, and its deletion note.
void AppendWouldDelete(std::string& out, std::string_view path);
void AppendWouldDeleteNote(std::string& out, std::string_view root, std::int32_t count);
// A dry run moves nothing aside: on a view it cannot see all that the real
// run, which checks every pair there again, will refuse.
inline constexpr std::string_view kDryRunOnViewNote =
    "比較元か比較先のフォルダがビュー（FUSE、ネットワーク共有など）の上にあるため、実際の実行では"
    "ペアごとに確かめ直し、ここに挙げたものの一部を削除しないことがあります。";
void AppendDryRunOnViewNote(std::string& out);
// A file that an earlier deleting run had left moved aside: given back its
// name, or left under the private name (`aside`) since another file now
// stands at its name.
void AppendRestored(std::string& out, std::string_view path);
void AppendNotRestored(std::string& out, std::string_view path, std::string_view aside);
void AppendStopNote(std::string& out);
void AppendDeletionNote(std::string& out, std::string_view root, std::int32_t count);

std::string FinishedSummary(std::int32_t not_exist, std::int32_t not_same, std::int32_t mov_del,
                            std::string_view published_line, bool folder_line,
                            std::string_view root, std::int32_t removed_folders);

// The prompt of the error box for a numbered error on one original file;
// with `system_text`, that names the failure instead of the number's text.
std::string ErrorPrompt(int number, std::string_view original, std::string_view system_text = {});

}  // namespace tandrel::run::report
