// The report's record writers, notes, summary and error prompt on arbitrary
// paths, sizes and counts. Each text must have exactly its own lines: no CR,
// LF, other control character or Unicode line break but the line ends it
// writes itself, every path shown with its control characters as visible
// control pictures and its Unicode line breaks as the symbol for newline,
// sizes and counts in their number forms.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "run/engine.h"
#include "run/report.h"

namespace tandrel::fuzz {
namespace {

// The reference escaping, written apart from the report's: a C0 control or
// DEL becomes its control picture (E2 90 80+c, DEL E2 90 A1); the UTF-8 forms
// of NEL (C2 85), LINE SEPARATOR (E2 80 A8) and PARAGRAPH SEPARATOR
// (E2 80 A9) become the symbol for newline (E2 90 A4).
std::string Visible(std::string_view path) {
  std::string out;
  const auto byte = [&](std::size_t k) {
    return k < path.size() ? static_cast<unsigned char>(path[k]) : 0u;
  };
  std::size_t i = 0;
  while (i < path.size()) {
    const unsigned c = byte(i);
    if (c == 0xC2 && byte(i + 1) == 0x85) {
      out += "\xE2\x90\xA4";
      i += 2;
    } else if (c == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
      out += "\xE2\x90\xA4";
      i += 3;
    } else if (c < 0x20 || c == 0x7F) {
      out += "\xE2\x90";
      out += static_cast<char>(0x80 + (c == 0x7F ? 0x21 : c));
      ++i;
    } else {
      out += path[i];
      ++i;
    }
  }
  return out;
}

// True when `line` holds a Unicode line break that a reader splitting on
// them would take for the end of a line.
bool HasUnicodeBreak(std::string_view line) {
  return line.find("\xC2\x85") != std::string_view::npos ||
         line.find("\xE2\x80\xA8") != std::string_view::npos ||
         line.find("\xE2\x80\xA9") != std::string_view::npos;
}

// The lines of `text`, which must end with CR LF when `ends_with_line_end`.
std::vector<std::string> Lines(const std::string& text, bool ends_with_line_end, const char* what) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      if (ends_with_line_end && at != text.size()) Fail(what, "no line end at the end");
      if (!ends_with_line_end) lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
    if (at == text.size() && ends_with_line_end) break;
  }
  for (const auto& l : lines) {
    for (unsigned char c : l)
      if (c < 0x20 || c == 0x7F) Fail(what, "a control character within a line");
    if (HasUnicodeBreak(l)) Fail(what, "a Unicode line break within a line");
  }
  return lines;
}

void Expect(const std::vector<std::string>& got, const std::vector<std::string>& want,
            const char* what) {
  if (got != want) {
    std::string detail;
    for (const auto& l : got) detail += "got:  " + l + "\n";
    for (const auto& l : want) detail += "want: " + l + "\n";
    Fail(what, detail);
  }
}

}  // namespace
}  // namespace tandrel::fuzz

TANDREL_FUZZ_TARGET(FuzzReport) {
  using namespace tandrel;
  using namespace tandrel::fuzz;
  namespace report = tandrel::run::report;
  const auto& kJa = tandrel::text::Texts(tandrel::text::Language::Japanese);
  Input in(data, size);
  const std::uint64_t size1 = in.U64(), size2 = in.U64();
  const auto count = static_cast<std::int32_t>(in.U64());
  const int number = static_cast<int>(in.Byte()) - 8;
  const std::string from = in.Until(0), to = in.Until(0);
  const std::string vf = Visible(from), vt = Visible(to);
  if (run::report::VisiblePath(from) != vf) Fail("VisiblePath");

  std::string out;
  report::AppendMissing(out, kJa, to);
  Expect(Lines(out, true, "missing"), {"該当無：" + vt}, "missing-counterpart record");

  out.clear();
  report::AppendSize(out, kJa, from, size1, to, size2);
  Expect(Lines(out, true, "size"),
         {"サイズ", vf + "  " + std::to_string(size1), vt + "  " + std::to_string(size2), ""},
         "size record");

  out.clear();
  report::AppendContent(out, kJa, from, to);
  Expect(Lines(out, true, "content"), {"内容", vf, vt, ""}, "content record");

  out.clear();
  report::AppendReadError(out, kJa, from, to);
  Expect(Lines(out, true, "read"), {"読込", vf, vt, ""}, "read-error record");

  out.clear();
  report::AppendDeleteFailed(out, kJa, from);
  Expect(Lines(out, true, "delete"), {"削除失敗：" + vf}, "failed-deletion record");

  out.clear();
  report::AppendUnchecked(out, kJa, from);
  Expect(Lines(out, true, "unchecked"), {"未確認：" + vf}, "unchecked record");

  const std::string signed_count = (count < 0 ? "" : " ") + std::to_string(count);
  out.clear();
  report::AppendDeletionNote(out, kJa, from, count);
  Expect(Lines(out, true, "note"),
         {"", vf + " 配下のファイルのうち、",
          "同一ファイルの存在した" + signed_count + "個を削除あるいは「ごみ箱」へ移動しました。"},
         "deletion note");

  out.clear();
  report::AppendHeaderStart(out, kJa, "2024/05/01 10:15:30", from, to);
  report::AppendHeaderEnd(out, kJa, (size1 & 1) != 0);
  const auto header = Lines(out, true, "header");
  if (header.size() != ((size1 & 1) != 0 ? 16u : 15u)) Fail("header lines");
  if (header[4] != "Original Folder = " + vf || header[5] != "Backup Folder = " + vt)
    Fail("header roots");

  const bool folder_line = (size2 & 1) != 0;
  const std::string summary = report::FinishedSummary(
      kJa, count, static_cast<std::int32_t>(size1), static_cast<std::int32_t>(size2),
      "結果をクリップ・ボードに書き込みました。", folder_line, from, count);
  const auto box = Lines(summary, false, "summary");
  if (box.size() != (folder_line ? 7u : 5u)) Fail("summary lines");
  if (folder_line &&
      box[6] != vf + "配下の" + std::to_string(count) + "個のフォルダを削除しました。")
    Fail("summary folder line");

  const auto prompt = Lines(report::ErrorPrompt(kJa, number, from), false, "prompt");
  if (prompt.size() != (number == 75 ? 4u : 3u) || prompt[prompt.size() - 2] != vf ||
      prompt.back() != "で発生しました。")
    Fail("error prompt");
  return 0;
}
