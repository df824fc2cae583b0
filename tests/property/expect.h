// Expected report texts, written out independently of the engine's report
// writer, for the property, fault and STOP tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::proof {

// A path as the report must show it: control characters as their visible
// control pictures (U+2400 + c, U+2421 for DEL), the Unicode line breaks
// NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR (their UTF-8 bytes, wherever
// they stand) as U+2424, everything else as it stands.
inline std::string Vis(std::string_view path) {
  static constexpr std::string_view kBreaks[] = {"\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
  std::string out;
  for (std::size_t i = 0; i < path.size();) {
    bool broke = false;
    for (std::string_view b : kBreaks) {
      if (path.substr(i, b.size()) == b) {
        out += "\xE2\x90\xA4";
        i += b.size();
        broke = true;
        break;
      }
    }
    if (broke) continue;
    const auto c = static_cast<unsigned char>(path[i++]);
    if (c < 0x20 || c == 0x7F) {
      out += "\xE2\x90";
      out += static_cast<char>(0x80 + (c == 0x7F ? 0x21 : c));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

inline std::string Signed(std::int64_t n) { return (n < 0 ? "" : " ") + std::to_string(n); }

inline std::string MissingRecord(std::string_view counterpart) {
  return "該当無：" + Vis(counterpart) + "\r\n";
}
inline std::string SizeRecord(std::string_view from, std::uint64_t a, std::string_view to,
                              std::uint64_t b) {
  return "サイズ\r\n" + Vis(from) + "  " + std::to_string(a) + "\r\n" + Vis(to) + "  " +
         std::to_string(b) + "\r\n\r\n";
}
inline std::string ContentRecord(std::string_view from, std::string_view to) {
  return "内容\r\n" + Vis(from) + "\r\n" + Vis(to) + "\r\n\r\n";
}
inline std::string ReadErrorRecord(std::string_view from, std::string_view to) {
  return "読込\r\n" + Vis(from) + "\r\n" + Vis(to) + "\r\n\r\n";
}
inline std::string DeleteFailedRecord(std::string_view path) {
  return "削除失敗：" + Vis(path) + "\r\n";
}
// A folder of the original tree that was not walked (its path ends with the
// separator), or a file left unchecked after the error box's Ignore.
inline std::string UncheckedRecord(std::string_view path) {
  return "未確認：" + Vis(path) + "\r\n";
}
inline std::string StopNote() { return "\r\nユーザーによって処理が中止されました。\r\n"; }
inline std::string DeletionNote(std::string_view root, std::int64_t count) {
  return "\r\n" + Vis(root) + " 配下のファイルのうち、\r\n同一ファイルの存在した" + Signed(count) +
         "個を削除あるいは「ごみ箱」へ移動しました。\r\n";
}

// The box of a run refused because one root lies inside the other.
inline std::string NestedRootsBox() {
  return "比較元と比較先のフォルダが入れ子になっているため、ファイルを削除する処理は行いません。"
         "\r\n削除しないオプションを選ぶか、入れ子にならないフォルダを指定してください。";
}

// The header as the fixed clock of the fakes writes it.
inline std::string Header(std::string_view org, std::string_view back, std::int64_t count,
                          bool compare) {
  std::string s =
      "----------------------------------------\r\n"
      "Tandrel Ver 107\r\n"
      "このレポートはフォルダ比較の結果です。\r\n"
      "2024/05/01 10:15:30\r\n";
  s += "Original Folder = " + Vis(org) + "\r\n";
  s += "Backup Folder = " + Vis(back) + "\r\n\r\n";
  s += "Original Folerに含まれている" + Signed(count) + "個のファイルを\r\n";
  s += "Backup Folderのものと比較しました。\r\n"
       "Original Folder配下のものから\r\n"
       "Backup Folder配下のものへの一方方向の比較なので、\r\n"
       "Original Folderに存在するものだけが比較対象となります。\r\n";
  if (compare) {
    s += "内容が異なる場合は「内容」\r\n"
         "該当するものが存在しない場合は「該当無」\r\n"
         "読み取りエラーが発生した場合「読取」と以下に記録されます。\r\n\r\n";
  } else {
    s += "内容のチェックはしていません。\r\n"
         "該当するものが存在しない場合のみ以下に記録されます。\r\n\r\n";
  }
  return s;
}

// What follows the header's legend: the records and the footer.
inline std::string AfterLegend(const std::string& report) {
  for (std::string_view end : {"読み取りエラーが発生した場合「読取」と以下に記録されます。\r\n\r\n",
                               "該当するものが存在しない場合のみ以下に記録されます。\r\n\r\n"}) {
    const std::size_t at = report.find(end);
    if (at != std::string::npos) return report.substr(at + end.size());
  }
  return "<no legend in the report>";
}

inline std::string FinishedBox(std::int64_t not_exist, std::int64_t not_same, std::int64_t mov_del,
                               std::string_view folder_root = {}, std::int64_t removed = -1) {
  std::string m = "該当するものが存在しなかったファイルが " + Signed(not_exist) + "個、\r\n" +
                  "内容が異なっていたファイルが " + Signed(not_same) +
                  "個という結果でした。\r\n\r\n" + Signed(mov_del) +
                  "個を削除あるいは「ごみ箱」へ移動し、\r\n" +
                  "結果をクリップ・ボードに書き込みました。";
  if (removed >= 0) {
    m += "\r\n\r\n" + Vis(folder_root) + "配下の" + std::to_string(removed) +
         "個のフォルダを削除しました。";
  }
  return m;
}

}  // namespace tandrel::proof
