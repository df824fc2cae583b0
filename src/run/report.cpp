/*
 * Builds the run's report and its message boxes as strings. The Append functions add to the
 * caller's string and keep no state, so the report's order is simply the order of the calls: the
 * header start, then the file count, then the header end, then records and notes. Fixed wording
 * comes from the catalogue passed in, while paths go through AppendPath, which makes control
 * characters visible. FinishedSummary and ErrorPrompt return whole texts with no closing line
 * break.
 */
#include "run/report.h"

#include <charconv>

#include "run/engine.h"
#include "tandrel/version.h"
#include "text/text.h"

namespace tandrel::run {

// Keeps a column for the sign: 5 gives " 5" and -5 gives "-5". A catalogue text placed before the
// number therefore gets its gap from here when the count is not negative.
std::string SignedDecimal(std::int64_t n) {
  std::string s;
  if (n >= 0) s += ' ';
  s += std::to_string(n);
  return s;
}

std::string PlainDecimal(std::int64_t n) { return std::to_string(n); }

namespace report {

namespace {

// The same leading space as SignedDecimal, but for the full unsigned range: a size above the
// signed 64-bit maximum would turn negative if it went through that function.
std::string UnsignedSigned(std::uint64_t n) {
  std::string s(1, ' ');
  s += std::to_string(n);
  return s;
}

// Writes the text unescaped, so a path must go through PathLine or AppendPath instead, or a line
// break in a file name would split the record.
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

void AppendHeaderStart(std::string& out, const text::Catalogue& t, std::string_view date_time,
                       std::string_view org, std::string_view back) {
  Line(out, "----------------------------------------");
  Line(out, TANDREL_TITLE);
  Line(out, t.header_notice);
  Line(out, date_time);
  out += t.original_folder;
  PathLine(out, org);
  out += t.backup_folder;
  PathLine(out, back);
  out += kCrLf;
  // No line break here: the count slot follows directly, and AppendHeaderEnd finishes this same
  // line with count_tail.
  out += t.count_lead;
}

void AppendHeaderEnd(std::string& out, const text::Catalogue& t, bool compare_contents) {
  Line(out, t.count_tail);
  for (std::string_view line : t.header_lines) Line(out, line);
  // The legend has to match the kind of run, since an existence-only run compares no contents;
  // either one is closed by a blank line.
  if (compare_contents) {
    for (std::string_view line : t.legend_compare) Line(out, line);
    out += kCrLf;
  } else {
    for (std::string_view line : t.legend_existence) Line(out, line);
    out += kCrLf;
  }
}

void AppendMissing(std::string& out, const text::Catalogue& t, std::string_view counterpart) {
  out += t.tag_missing;
  PathLine(out, counterpart);
}

void AppendSize(std::string& out, const text::Catalogue& t, std::string_view from,
                std::uint64_t from_size, std::string_view to, std::uint64_t to_size) {
  Line(out, t.tag_size);
  AppendPath(out, from);
  // This space and the one UnsignedSigned puts first make two between path and size: 120 bytes is
  // written as the path, two spaces, then "120".
  out += ' ';
  Line(out, UnsignedSigned(from_size));
  AppendPath(out, to);
  out += ' ';
  Line(out, UnsignedSigned(to_size));
  out += kCrLf;
}

void AppendContent(std::string& out, const text::Catalogue& t, std::string_view from,
                   std::string_view to) {
  Line(out, t.tag_content);
  PathLine(out, from);
  PathLine(out, to);
  out += kCrLf;
}

void AppendReadError(std::string& out, const text::Catalogue& t, std::string_view from,
                     std::string_view to) {
  Line(out, t.tag_read_error);
  PathLine(out, from);
  PathLine(out, to);
  out += kCrLf;
}

void AppendDeleteFailed(std::string& out, const text::Catalogue& t, std::string_view path) {
  out += t.tag_delete_failed;
  PathLine(out, path);
}

void AppendUnchecked(std::string& out, const text::Catalogue& t, std::string_view path) {
  out += t.tag_unchecked;
  PathLine(out, path);
}

void AppendWouldDelete(std::string& out, const text::Catalogue& t, std::string_view path) {
  out += t.tag_would_delete;
  PathLine(out, path);
}

void AppendWouldDeleteNote(std::string& out, const text::Catalogue& t, std::string_view root,
                           std::int32_t count) {
  out += kCrLf;
  Line(out, t.dry_run_note);
  out += t.root_lead;
  AppendPath(out, root);
  Line(out, t.root_tail);
  // The 32-bit count widens to 64 bits without loss; 3 is written as " 3" between the two
  // catalogue texts.
  Line(out,
       std::string(t.would_delete_lead) + SignedDecimal(count) + std::string(t.would_delete_tail));
}

void AppendRestored(std::string& out, const text::Catalogue& t, std::string_view path) {
  out += t.tag_restored;
  PathLine(out, path);
}

void AppendNotRestored(std::string& out, const text::Catalogue& t, std::string_view path,
                       std::string_view aside) {
  Line(out, t.tag_not_restored);
  // The private name comes first and the file's own name second, the reverse of the parameter
  // order.
  PathLine(out, aside);
  PathLine(out, path);
  out += kCrLf;
}

void AppendDryRunOnViewNote(std::string& out, const text::Catalogue& t) {
  Line(out, t.dry_run_on_view_note);
}

void AppendStopNote(std::string& out, const text::Catalogue& t) {
  out += kCrLf;
  Line(out, t.stop_note);
}

void AppendDeletionNote(std::string& out, const text::Catalogue& t, std::string_view root,
                        std::int32_t count) {
  out += kCrLf;
  out += t.root_lead;
  AppendPath(out, root);
  Line(out, t.root_tail);
  Line(out, std::string(t.deleted_lead) + SignedDecimal(count) + std::string(t.deleted_tail));
}

std::string FinishedSummary(const text::Catalogue& t, std::int32_t not_exist, std::int32_t not_same,
                            std::int32_t mov_del, std::string_view published_line, bool folder_line,
                            std::string_view root, std::int32_t removed_folders) {
  std::string m;
  m += std::string(t.summary_missing_lead) + SignedDecimal(not_exist) +
       std::string(t.summary_missing_tail);
  m += kCrLf;
  m += std::string(t.summary_different_lead) + SignedDecimal(not_same) +
       std::string(t.summary_different_tail);
  m += kCrLf;
  m += kCrLf;
  m += std::string(t.summary_deleted_lead) + SignedDecimal(mov_del) +
       std::string(t.summary_deleted_tail);
  m += kCrLf;
  // Added as given, without escaping, so the caller must already have made any path in it visible,
  // for instance with VisiblePath.
  m += published_line;
  // When this is false, root and removed_folders are ignored and the text ends with the published
  // line.
  if (folder_line) {
    m += kCrLf;
    m += kCrLf;
    m += t.folders_lead;
    AppendPath(m, root);
    // PlainDecimal adds no leading space, so any gap before the number has to be in folders_mid.
    m += std::string(t.folders_mid) + PlainDecimal(removed_folders) + std::string(t.folders_tail);
  }
  return m;
}

std::string ErrorPrompt(const text::Catalogue& t, int number, std::string_view original,
                        std::string_view system_text) {
  std::string m;
  // A system text overrides the number: 53 with a non-empty text selects -1, while 53 with an
  // empty one selects case 53. An unlisted number falls to the general text.
  switch (system_text.empty() ? number : -1) {
    case -1:
      m = t.error_mark;
      // Escaped like a path, so a line break inside the system's message cannot split the prompt.
      AppendPath(m, system_text);
      break;
    case 53:
      m = std::string(t.error_mark) + std::string(t.error_53);
      break;
    case 61:
      m = std::string(t.error_mark) + std::string(t.error_61);
      break;
    case 75:
      m = std::string(t.error_mark) + std::string(t.error_75);
      break;
    case 76:
      m = std::string(t.error_mark) + std::string(t.error_76);
      break;
    default:
      m = std::string(t.error_mark) + std::string(t.error_other);
      break;
  }
  m += kCrLf;
  AppendPath(m, original);
  m += kCrLf;
  m += t.error_where;
  return m;
}

}  // namespace report
}  // namespace tandrel::run
