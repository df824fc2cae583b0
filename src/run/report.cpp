#include "run/report.h"

#include <charconv>

#include "run/engine.h"
#include "tandrel/version.h"
#include "text/text.h"

namespace tandrel::run {

std::string SignedDecimal(std::int64_t n) {
  std::string s;
  if (n >= 0) s += ' ';
  s += std::to_string(n);
  return s;
}

std::string PlainDecimal(std::int64_t n) { return std::to_string(n); }

namespace report {

namespace {

std::string UnsignedSigned(std::uint64_t n) {
  std::string s(1, ' ');
  s += std::to_string(n);
  return s;
}

void Line(std::string& out, std::string_view text) {
  out += text;
  out += kCrLf;
}

void PathLine(std::string& out, std::string_view path) {
  AppendPath(out, path);
  out += kCrLf;
}

}  // namespace

void AppendPath(std::string& out, std::string_view path) { text::AppendVisible(out, path); }

std::string VisiblePath(std::string_view path) {
  std::string s;
  AppendPath(s, path);
  return s;
}

void AppendHeaderStart(std::string& out, std::string_view date_time, std::string_view org,
                       std::string_view back) {
  Line(out, "----------------------------------------");
  Line(out, TANDREL_TITLE);
  Line(out, "このレポートはフォルダ比較の結果です。");
  Line(out, date_time);
  out += "Original Folder = ";
  PathLine(out, org);
  out += "Backup Folder = ";
  PathLine(out, back);
  out += kCrLf;
  out += "Original Folerに含まれている";
}

void AppendHeaderEnd(std::string& out, bool compare_contents) {
  Line(out, "個のファイルを");
  Line(out, "Backup Folderのものと比較しました。");
  Line(out, "Original Folder配下のものから");
  Line(out, "Backup Folder配下のものへの一方方向の比較なので、");
  Line(out, "Original Folderに存在するものだけが比較対象となります。");
  if (compare_contents) {
    Line(out, "内容が異なる場合は「内容」");
    Line(out, "該当するものが存在しない場合は「該当無」");
    Line(out, "読み取りエラーが発生した場合「読取」と以下に記録されます。");
    out += kCrLf;
  } else {
    Line(out, "内容のチェックはしていません。");
    Line(out, "該当するものが存在しない場合のみ以下に記録されます。");
    out += kCrLf;
  }
}

void AppendMissing(std::string& out, std::string_view counterpart) {
  out += "該当無：";
  PathLine(out, counterpart);
}

void AppendSize(std::string& out, std::string_view from, std::uint64_t from_size,
                std::string_view to, std::uint64_t to_size) {
  Line(out, "サイズ");
  AppendPath(out, from);
  out += ' ';
  Line(out, UnsignedSigned(from_size));
  AppendPath(out, to);
  out += ' ';
  Line(out, UnsignedSigned(to_size));
  out += kCrLf;
}

void AppendContent(std::string& out, std::string_view from, std::string_view to) {
  Line(out, "内容");
  PathLine(out, from);
  PathLine(out, to);
  out += kCrLf;
}

void AppendReadError(std::string& out, std::string_view from, std::string_view to) {
  Line(out, "読込");
  PathLine(out, from);
  PathLine(out, to);
  out += kCrLf;
}

void AppendDeleteFailed(std::string& out, std::string_view path) {
  out += "削除失敗：";
  PathLine(out, path);
}

void AppendUnchecked(std::string& out, std::string_view path) {
  out += "未確認：";
  PathLine(out, path);
}

void AppendWouldDelete(std::string& out, std::string_view path) {
  out += "削除予定：";
  PathLine(out, path);
}

void AppendWouldDeleteNote(std::string& out, std::string_view root, std::int32_t count) {
  out += kCrLf;
  Line(out, "予行演習（--dry-run）のため、ファイルは1つも削除していません。");
  AppendPath(out, root);
  Line(out, " 配下のファイルのうち、");
  Line(out, "同一ファイルの存在した" + SignedDecimal(count) +
                "個が、実際の実行なら削除あるいは「ごみ箱」へ移動される予定です。");
}

void AppendRestored(std::string& out, std::string_view path) {
  out += "復元：";
  PathLine(out, path);
}

void AppendNotRestored(std::string& out, std::string_view path, std::string_view aside) {
  Line(out, "復元不可");
  PathLine(out, aside);
  PathLine(out, path);
  out += kCrLf;
}

void AppendDryRunOnViewNote(std::string& out) { Line(out, kDryRunOnViewNote); }

void AppendStopNote(std::string& out) {
  out += kCrLf;
  Line(out, kStopNote);
}

void AppendDeletionNote(std::string& out, std::string_view root, std::int32_t count) {
  out += kCrLf;
  AppendPath(out, root);
  Line(out, " 配下のファイルのうち、");
  Line(out, "同一ファイルの存在した" + SignedDecimal(count) +
                "個を削除あるいは「ごみ箱」へ移動しました。");
}

std::string FinishedSummary(std::int32_t not_exist, std::int32_t not_same, std::int32_t mov_del,
                            std::string_view published_line, bool folder_line,
                            std::string_view root, std::int32_t removed_folders) {
  std::string m;
  m += "該当するものが存在しなかったファイルが " + SignedDecimal(not_exist) + "個、";
  m += kCrLf;
  m += "内容が異なっていたファイルが " + SignedDecimal(not_same) + "個という結果でした。";
  m += kCrLf;
  m += kCrLf;
  m += SignedDecimal(mov_del) + "個を削除あるいは「ごみ箱」へ移動し、";
  m += kCrLf;
  m += published_line;
  if (folder_line) {
    m += kCrLf;
    m += kCrLf;
    AppendPath(m, root);
    m += "配下の" + PlainDecimal(removed_folders) + "個のフォルダを削除しました。";
  }
  return m;
}

std::string ErrorPrompt(int number, std::string_view original, std::string_view system_text) {
  std::string m;
  switch (system_text.empty() ? number : -1) {
    case -1:
      m = "＞";
      AppendPath(m, system_text);
      break;
    case 53:
      m = "＞ファイルが見つかりません。";
      break;
    case 61:
      m = "＞ディスクの空き容量が不足しています。";
      break;
    case 75:
      m = "＞パス名が無効です。\r\nファイルが読み取り専用の属性になっている可能性があります。";
      break;
    case 76:
      m = "＞パスが見つかりません。";
      break;
    default:
      m = "＞想定されていないものです。";
      break;
  }
  m += kCrLf;
  AppendPath(m, original);
  m += kCrLf;
  m += "で発生しました。";
  return m;
}

}  // namespace report
}  // namespace tandrel::run
