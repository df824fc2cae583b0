/*
 * Turns what a run tells into console text: malformed bytes and control characters become '?',
 * widths are counted in display columns, and line ends are set last, in Console. Errors and
 * refusals are shown at once, while PassEnded collects pass summaries in deferred_ for
 * TellSummaries to tell later. TellSummaries has to come after the last pass has ended, because it
 * turns deferring off and empties the list.
 */
#include "cli/display.h"

#include <algorithm>

#include "cli/args.h"
#include "run/report.h"
#include "text/catalogue.h"
#include "text/text.h"

namespace tandrel::cli {

namespace {

// Decodes one UTF-8 sequence at `i`; returns its length, 0 when malformed.
std::size_t DecodeOne(std::string_view s, std::size_t i, char32_t& cp) {
  const text::Decoded d = text::DecodeAt(s, i);
  cp = d.code;
  return d.valid ? d.length : 0;
}

int Width(char32_t cp) { return text::DisplayWidth(cp); }

// The characters of `s` (already printable) with their byte offsets and widths.
struct Glyph {
  std::size_t offset;
  std::size_t length;
  int width;
};
std::vector<Glyph> Glyphs(std::string_view s) {
  std::vector<Glyph> out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    std::size_t n = DecodeOne(s, i, cp);
    // A malformed byte counts as one glyph as wide as '?', so the loop moves on by at least one
    // byte and ends.
    if (n == 0) n = 1, cp = '?';
    out.push_back({i, n, Width(cp)});
    i += n;
  }
  return out;
}

// Which way a pass of existence-only mode went.
std::string PassHeading(const text::Catalogue& t, bool back_way, const std::string& original,
                        const std::string& backup) {
  std::string m(back_way ? t.cli_pass_from_backup : t.cli_pass_from_original);
  m += back_way ? backup : original;
  m += back_way ? t.cli_pass_to_original : t.cli_pass_to_backup;
  m += back_way ? original : backup;
  m += t.cli_pass_tail;
  return m;
}

}  // namespace

int DisplayWidth(std::string_view utf8) {
  int w = 0;
  for (const Glyph& g : Glyphs(utf8)) w += g.width;
  return w;
}

// Joins prefix and tail when they fit, otherwise cuts the middle out of the tail. With 80 columns,
// a prefix 10 wide and a long tail, room is 67: up to 22 columns show the start of the tail, and
// its end gets what is left.
std::string FitLine(std::string_view prefix, std::string_view tail, int columns) {
  const int pw = DisplayWidth(prefix);
  const auto glyphs = Glyphs(tail);
  int tw = 0;
  for (const Glyph& g : glyphs) tw += g.width;
  if (pw + tw <= columns) return std::string(prefix) + std::string(tail);

  auto cut = [](std::string_view s, int columns_left) {
    std::string out;
    int w = 0;
    for (const Glyph& g : Glyphs(s)) {
      if (w + g.width > columns_left) break;
      out.append(s.substr(g.offset, g.length));
      w += g.width;
    }
    return out;
  };
  const int room = columns - pw - 3;  // for the tail, beside the "..."
  // With less than 8 columns of room there is no "...": the joined line is cut at the right edge.
  if (room < 8) return cut(std::string(prefix) + std::string(tail), std::max(columns, 0));

  // A third of the room for the start of the path, the rest for its end: the
  // last components tell most.
  const int head_room = room / 3;
  std::string head = cut(tail, head_room);
  int used = DisplayWidth(head);
  std::size_t from = glyphs.size();
  int end_width = 0;
  // The end grows backwards and also gets the columns the head left over, such as one where a wide
  // character did not fit. It cannot run into the head, since the whole tail is wider than room
  // here.
  while (from > 0 && used + end_width + glyphs[from - 1].width <= room) {
    --from;
    end_width += glyphs[from].width;
  }
  std::string line(prefix);
  line += head;
  line += "...";
  if (from < glyphs.size()) line.append(tail.substr(glyphs[from].offset));
  return line;
}

// Each malformed byte and each control character leaves one '?', tabs included. The ranges are
// tested on decoded code points, because bytes from 0x80 to 0x9F also occur inside ordinary
// multi-byte characters. An ESC in a file name thus starts no terminal sequence.
std::string Printable(std::string_view text, bool keep_newlines) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = DecodeOne(text, i, cp);
    if (n == 0) {
      out += '?';
      ++i;
      continue;
    }
    const bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0);
    if (control && !(keep_newlines && cp == '\n')) {
      out += '?';
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

std::string ToLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Expects bare '\n' line ends: with crlf_ set, a CR LF passed in would come out as CR CR LF.
std::string Console::Lines(std::string_view text) const {
  if (!crlf_) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void Console::Err(std::string_view text) {
  if (progress_ != nullptr) progress_->Clear();
  env_.Write(Stream::Err, Lines(text));
}

text::Language RunMessages::Language() const {
  return console_.Japanese() ? text::Language::Japanese : text::Language::English;
}

// Nothing is read from the user: the prompt is shown with the left-unchecked line below it, and
// the answer is Skip.
run::Answer RunMessages::AskAfterError(const run::ErrorQuestion& question) {
  const text::Catalogue& t = text::Texts(Language());
  // The system's own message for the failure, in the user's language, where
  // it gave one.
  Show(run::report::ErrorPrompt(t, question.error, question.path, question.detail),
       t.error_box_title, true);
  return run::Answer::Skip;
}

void RunMessages::Refused(run::Refusal why) {
  const text::Catalogue& t = text::Texts(Language());
  refused_ = true;
  switch (why) {
    case run::Refusal::NoRoots:
      return Show(t.no_path_box, {}, false);
    case run::Refusal::NestedRoots:
      return Show(t.nested_roots_box, {}, false);
    case run::Refusal::SameFolderSeenTwice:
      return Show(t.same_folder_twice_box, {}, false);
  }
}

// Keeps a copy of the counters as they stand now, for Text to subtract from those of the next
// pass. Once TellSummaries has run, further passes are not kept.
void RunMessages::PassEnded(const run::PassEnd& end, std::int64_t files) {
  // The summaries say where the report went: they wait until it has.
  if (!defer_) return;
  Pass p;
  p.stopped = end.stopped;
  p.counters = end.counters;
  // The first pass's count is the one the report's header carries.
  p.files = deferred_.empty() ? s_.first_pass_file_count : files;
  p.root.assign(end.delete_root);
  p.folders = end.removes_folders;
  deferred_.push_back(std::move(p));
}

// With quiet_ the loop does not run, but the list is still emptied. The clear has to stay after
// the loop, as Text reads both pass k and the one before it from deferred_.
void RunMessages::TellSummaries(std::string_view where) {
  defer_ = false;
  for (std::size_t k = 0; k < deferred_.size() && !quiet_; ++k) {
    const Pass& p = deferred_[k];
    // A stopped pass's summary has no title; a finished one has the
    // window's title for a finished run.
    const std::string_view title =
        p.stopped ? std::string_view() : text::Texts(Language()).finished_title;
    // The window's own summary where it tells the truth: a finished run
    // that compared contents and deleted what it says.
    const bool window_text =
        console_.Japanese() && !s_.options.dry_run && !s_.options.existence_only && !p.stopped;
    if (window_text) {
      const run::Counters& c = p.counters;
      Show(run::report::FinishedSummary(text::Texts(text::Language::Japanese), c.missing,
                                        c.different, c.deleted, where, p.folders, p.root,
                                        c.removed_folders),
           title, false);
      continue;
    }
    Show(Text(k, where), title, false);
  }
  deferred_.clear();
}

// Files, missing and unchecked run on between passes, so pass k gets the difference: with missing
// at 3 after the first pass and 5 after the second, the second summary says 2. The other counters
// are handed on as they stand.
std::string RunMessages::Text(std::size_t k, std::string_view where) const {
  const Pass& p = deferred_[k];
  const Pass none;
  const Pass& before = k == 0 ? none : deferred_[k - 1];
  text::PassSummary f;
  f.stopped = p.stopped;
  f.both_ways = s_.options.existence_only;
  if (f.both_ways) {
    // The roots are back in the order the user gave them.
    const std::string original = Printable(run::report::VisiblePath(s_.original_root), false);
    const std::string backup = Printable(run::report::VisiblePath(s_.backup_root), false);
    f.heading = PassHeading(TextsOf(console_.Japanese()), k % 2 == 1, original, backup);
  }
  f.files = p.files - before.files;
  f.missing = p.counters.missing - before.counters.missing;
  f.unchecked = p.counters.unchecked - before.counters.unchecked;
  f.different = p.counters.different;
  f.read_errors = p.counters.read_errors;
  f.deleted = p.counters.deleted;
  f.delete_failed = p.counters.delete_failed;
  f.would_delete = p.counters.would_delete;
  f.removed_folders = p.counters.removed_folders;
  f.deleting = !p.root.empty();
  f.dry_run = s_.options.dry_run;
  f.roots_on_view = s_.roots_on_view;
  if (k + 1 == deferred_.size()) f.where = where;
  f.folders = p.folders;
  if (p.folders) {
    f.root = run::report::VisiblePath(p.root);
    f.root_printable = Printable(f.root, false);
  }
  return text::PassSummaryText(
      console_.Japanese() ? text::Language::Japanese : text::Language::English, f);
}

// An empty line parts each message from the one before. ToLf has to run before Printable, which
// would otherwise turn the CR of each CR LF into '?'. A newline in the title becomes '?', so the
// title stays on one line.
void RunMessages::Show(std::string_view text, std::string_view title, bool left_unchecked) {
  std::string out;
  if (shown_ > 0) out += '\n';
  if (!title.empty()) out += Printable(title, false) + "\n";
  out += Printable(ToLf(text), true);
  out += '\n';
  if (left_unchecked) {
    out += TextsOf(console_.Japanese()).cli_left_unchecked;
  }
  ++shown_;
  console_.Err(out);
}

// The words are not translated, as they also serve as the JSON reason of a failed deletion.
// SystemError and None share "error".
std::string_view ReasonWord(platform::DeleteReason reason) {
  switch (reason) {
    case platform::DeleteReason::SameFile:
      return "same-file";
    case platform::DeleteReason::InUse:
      return "in-use";
    case platform::DeleteReason::Changed:
      return "changed";
    case platform::DeleteReason::Alias:
      return "alias";
    case platform::DeleteReason::LinkInPath:
      return "link-in-path";
    case platform::DeleteReason::Metadata:
      return "metadata";
    case platform::DeleteReason::TrashRefused:
      return "trash-refused";
    case platform::DeleteReason::SystemError:
    case platform::DeleteReason::None:
      break;
  }
  return "error";
}

}  // namespace tandrel::cli
