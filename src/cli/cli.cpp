#include "cli/cli.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <utility>

#include "run/display.h"
#include "run/engine.h"
#include "run/report.h"
#include "run/session.h"
#include "text/text.h"

namespace tandrel::cli {

namespace {

constexpr std::string_view kProgram = "tandrel-cli";
constexpr std::int64_t kRedrawMs = 100;  // the progress line at most ten times a second

// ---------------------------------------------------------------------------
// Text helpers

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
    if (n == 0) n = 1, cp = '?';
    out.push_back({i, n, Width(cp)});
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

std::string Quoted(std::string_view path) { return Printable(path, false); }

// ---------------------------------------------------------------------------
// Arguments

struct Options {
  bool help = false;
  std::optional<std::string> del;  // "original" or "backup"
  bool recycle = false;
  bool remove_folders = false;
  bool exists_only = false;
  std::optional<std::string> output;
  std::vector<std::string> roots;
};

// Returns the complaint, or nothing when the arguments parse.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& o) {
  bool only_operands = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (only_operands || a.size() < 2 || a[0] != '-') {
      o.roots.push_back(a);
      continue;
    }
    if (a == "--") {
      only_operands = true;
      continue;
    }
    if (a == "-h" || a == "--help") {
      o.help = true;
      continue;
    }
    std::string name = a;
    std::optional<std::string> value;
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    const bool takes_value = name == "--delete" || name == "--output";
    if (!takes_value && value) return "オプション " + Quoted(name) + " に値は指定できません。";
    if (takes_value && !value) {
      if (i + 1 >= args.size()) {
        return name == "--delete"
                   ? std::string("--delete には original か backup を指定してください。")
                   : std::string("--output にはファイル名を指定してください。");
      }
      value = args[++i];
    }
    auto twice = [&](bool already) -> std::optional<std::string> {
      if (already) return "オプション " + Quoted(name) + " が2回以上指定されています。";
      return std::nullopt;
    };
    if (name == "--delete") {
      if (auto e = twice(o.del.has_value())) return e;
      if (*value != "original" && *value != "backup") {
        return "--delete には original か backup を指定してください（指定された値: " +
               Quoted(*value) + "）。";
      }
      o.del = *value;
    } else if (name == "--output") {
      if (auto e = twice(o.output.has_value())) return e;
      if (value->empty()) return std::string("--output にはファイル名を指定してください。");
      o.output = *value;
    } else if (name == "--recycle") {
      if (auto e = twice(o.recycle)) return e;
      o.recycle = true;
    } else if (name == "--remove-folders") {
      if (auto e = twice(o.remove_folders)) return e;
      o.remove_folders = true;
    } else if (name == "--exists-only") {
      if (auto e = twice(o.exists_only)) return e;
      o.exists_only = true;
    } else {
      return "不明なオプションです: " + Quoted(a);
    }
  }
  if (o.help) return std::nullopt;
  if (o.roots.size() != 2) {
    return std::string("比較元 (ORIGINAL) と比較先 (BACKUP) の2つのフォルダを指定してください。");
  }
  // The rules of the options panel: existence-only mode deletes nothing, and
  // folders are removed only on a delete side.
  if (o.del && o.exists_only) {
    return std::string("--exists-only（存在の確認だけ）と --delete は同時に指定できません。");
  }
  if (o.remove_folders && !o.del) {
    return std::string("--remove-folders は --delete と一緒に指定してください。");
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The ports the engine gets from the command line

// What the engine shows while it runs, kept as it comes: the progress line
// reads it when it redraws. Called for every file, so nothing is formatted.
class CliDisplay : public run::Display {
 public:
  void SetPanelVisible(run::Panel panel, bool visible) override {
    if (panel == run::Panel::Folders) removing = visible;
  }
  void SetCaption(run::Label label, std::string_view text, bool) override {
    switch (label) {
      case run::Label::OriginalRoot:
        original_root_label.assign(text);
        break;
      case run::Label::BackupRoot:
        backup_root_label.assign(text);
        break;
      case run::Label::FolderStatus:
        folder_status_label.assign(text);
        break;
      case run::Label::FolderPath:
        folder_path_label.assign(text);
        break;
      default:  // the counters: the progress line takes them from the session
        break;
    }
  }
  std::string Caption(run::Label label) const override {
    switch (label) {
      case run::Label::OriginalRoot:
        return original_root_label;
      case run::Label::BackupRoot:
        return backup_root_label;
      case run::Label::FolderStatus:
        return folder_status_label;
      case run::Label::FolderPath:
        return folder_path_label;
      default:
        return std::string();
    }
  }
  void ShowCurrentFolder(std::string_view text) override { folder.assign(text); }
  void ShowCurrentFile(std::string_view) override { ++files; }
  void ShowFolderPath(std::string_view text) override { folder_path_label.assign(text); }
  void SetProgressMax(std::int64_t) override {}
  void SetProgressValue(std::int64_t) override {}
  void HideMainWindow() override {}
  void ShowMainWindow() override {}

  std::string original_root_label, backup_root_label, folder_status_label, folder_path_label,
      folder;
  std::int64_t files = 0;
  bool removing = false;
};

// The live progress line on a terminal's standard error.
class ProgressLine {
 public:
  ProgressLine(CliEnv& env, const run::Session& s, const CliDisplay& d)
      : env_(env), s_(s), d_(d), enabled_(env.IsTerminal(Stream::Err)) {}

  void Tick() {
    if (!enabled_) return;
    const std::int64_t now = env_.NowMs();
    if (drawn_ && now - last_ < kRedrawMs) return;
    last_ = now;
    drawn_ = true;
    Draw();
  }

  void Clear() {
    if (shown_ == 0) return;
    std::string out = "\r";
    out.append(static_cast<std::size_t>(shown_), ' ');
    out += '\r';
    env_.Write(Stream::Err, out);
    shown_ = 0;
  }

 private:
  void Draw() {
    std::string prefix;
    std::string tail;
    if (d_.removing) {
      prefix = Printable(d_.folder_status_label, false) + "  ";
      tail = Printable(d_.folder_path_label, false);
    } else {
      prefix = "Checked " + std::to_string(d_.files) + "  NotExist " +
               std::to_string(s_.missing_count) + "  NotSame " +
               std::to_string(s_.different_count) + "  ReadErr " +
               std::to_string(s_.read_error_count) + "  Mov/Del " +
               std::to_string(s_.deleted_count) + "  ";
      tail = Printable(d_.folder, false);
    }
    int columns = env_.TerminalColumns();
    if (columns <= 0) columns = 80;
    // One column spare: a line that fills the last column wraps on some terminals.
    const std::string line = FitLine(prefix, tail, columns - 1);
    if (shown_ > 0 && line == last_line_) return;  // a long comparison: nothing new
    const int width = DisplayWidth(line);
    std::string out = "\r";
    out += line;
    if (width < shown_) out.append(static_cast<std::size_t>(shown_ - width), ' ');
    env_.Write(Stream::Err, out);
    shown_ = std::max(width, shown_);
    last_line_ = line;
  }

  CliEnv& env_;
  const run::Session& s_;
  const CliDisplay& d_;
  const bool enabled_;
  bool drawn_ = false;
  std::int64_t last_ = 0;
  int shown_ = 0;  // columns of the line now on the terminal
  std::string last_line_;
};

// The clipboard of the command line: it only keeps the text, which is written
// out once the run has ended.
class KeptText : public platform::Clipboard {
 public:
  bool Clear() override {
    text.clear();
    return true;
  }
  bool SetText(std::string_view t) override {
    text.assign(t);
    return true;
  }
  std::string text;
};

// Message boxes become text on standard error; nobody is there to answer, so
// the error box is answered Ignore and every other box OK.
class StderrBoxes : public platform::MessageBoxes {
 public:
  StderrBoxes(CliEnv& env, ProgressLine& progress) : env_(env), progress_(progress) {}

  int ShowMessage(std::string_view prompt, int style,
                  const std::optional<std::string>& title) override {
    if ((style & 0x0F) == platform::kMbOk && defer_) {
      // The summaries say where the report went: they wait until it has.
      deferred_.push_back({std::string(prompt), style, title});
      return platform::kAnswerOk;
    }
    return Show(prompt, style, title);
  }

  // Shows the summaries held back, with `marker` in them replaced by `truth`.
  void Flush(std::string_view marker, std::string_view truth) {
    defer_ = false;
    for (auto& d : deferred_) {
      for (std::size_t at; (at = d.prompt.find(marker)) != std::string::npos;)
        d.prompt.replace(at, marker.size(), truth);
      Show(d.prompt, d.style, d.title);
    }
    deferred_.clear();
  }

 private:
  struct Deferred {
    std::string prompt;
    int style;
    std::optional<std::string> title;
  };

  int Show(std::string_view prompt, int style, const std::optional<std::string>& title) {
    progress_.Clear();
    std::string out;
    if (shown_ > 0) out += '\n';
    if (title && !title->empty()) out += Printable(*title, false) + "\n";
    out += Printable(ToLf(prompt), true);
    out += '\n';
    const int buttons = style & 0x0F;
    int answer = platform::kAnswerOk;
    if (buttons == platform::kMbAbortRetryIgnore) {
      out += "このファイルは比較せずに、次のファイルへ進みます。\n";
      answer = platform::kAnswerIgnore;
    } else if (buttons == platform::kMbYesNo) {
      answer = platform::kAnswerNo;
    }
    ++shown_;
    env_.Write(Stream::Err, out);
    return answer;
  }

  CliEnv& env_;
  ProgressLine& progress_;
  int shown_ = 0;
  bool defer_ = true;
  std::vector<Deferred> deferred_;
};

// The word for why an identical file was not deleted, for the error stream.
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

// Tells on the error stream, as it happens, each identical file that was not
// deleted and why.
class StderrEvents : public run::RunEvents {
 public:
  StderrEvents(CliEnv& env, ProgressLine& progress) : env_(env), progress_(progress) {}
  void DeleteFailed(std::string_view path, platform::DeleteReason reason,
                    std::string_view detail) override {
    progress_.Clear();
    std::string m(kProgram);
    m += ": 削除しませんでした (";
    m += reason == platform::DeleteReason::SystemError && !detail.empty() ? detail
                                                                          : ReasonWord(reason);
    if (reason != platform::DeleteReason::SystemError && !detail.empty()) {
      m += ", ";
      m += detail;
    }
    m += "): ";
    m += Printable(run::report::VisiblePath(path), false);
    m += '\n';
    env_.Write(Stream::Err, m);
  }

 private:
  CliEnv& env_;
  ProgressLine& progress_;
};

// Called by the engine at each of its yield points: an interrupt becomes a
// STOP click there, and the progress line is redrawn now and then.
class InterruptPump : public platform::EventPump {
 public:
  InterruptPump(CliEnv& env, ProgressLine& progress) : env_(env), progress_(progress) {}

  void ProcessPendingEvents() override {
    if (!stopping && env_.InterruptRequested()) {
      stopping = true;
      progress_.Clear();
      env_.Write(
          Stream::Err,
          "中止します。（もう一度 Ctrl+C を押すと、結果を書き出さずに直ちに終了します。）\n");
    }
    // Kept up for the rest of the run, so that the second pass of existence-
    // only mode stops as well.
    if (stopping && engine != nullptr) engine->StopClicked();
    progress_.Tick();
  }

  run::Engine* engine = nullptr;
  bool stopping = false;

 private:
  CliEnv& env_;
  ProgressLine& progress_;
};

int Refuse(CliEnv& env, std::string_view message) {
  std::string out(kProgram);
  out += ": ";
  out += message;
  out += "\n使い方は tandrel-cli --help をご覧ください。\n";
  env.Write(Stream::Err, out);
  return kExitUsage;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string AbsolutePosixPath(std::string_view cwd, std::string_view path) {
  std::string joined;
  if (path.empty() || path[0] != '/') {
    joined.assign(cwd);
    joined += '/';
  }
  joined += path;
  std::string out;
  out.reserve(joined.size());
  std::size_t i = 0;
  while (i < joined.size()) {
    if (joined[i] == '/') {
      ++i;
      continue;
    }
    const std::size_t end = std::min(joined.find('/', i), joined.size());
    const std::string_view part = std::string_view(joined).substr(i, end - i);
    if (part != ".") {
      out += '/';
      out += part;
    }
    i = end;
  }
  if (out.empty()) out = "/";
  return out;
}

int DisplayWidth(std::string_view utf8) {
  int w = 0;
  for (const Glyph& g : Glyphs(utf8)) w += g.width;
  return w;
}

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
  if (room < 8) return cut(std::string(prefix) + std::string(tail), std::max(columns, 0));

  // A third of the room for the start of the path, the rest for its end: the
  // last components tell most.
  const int head_room = room / 3;
  std::string head = cut(tail, head_room);
  int used = DisplayWidth(head);
  std::size_t from = glyphs.size();
  int end_width = 0;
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

std::string HelpText() {
  return R"(使い方: tandrel-cli [オプション] ORIGINAL BACKUP

ORIGINAL（比較元のフォルダ）配下のすべてのファイルについて、BACKUP（比較先の
フォルダ）の同じ相対パスに同じ内容のファイルがあるかを調べます。該当するファイルが
ないもの、サイズや内容が異なるもの、読み込めなかったものをレポートに記録します。

オプション:
  --delete original|backup
        内容が同一のファイルを、指定した側から削除します。
        original は比較元 (ORIGINAL)、backup は比較先 (BACKUP) です。
  --recycle
        削除せず「ごみ箱」へ移動します（--delete と一緒に使います）。
        「ごみ箱」へ移動できなかったファイルは削除せずにそのまま残し、
        レポートに「削除失敗：」として記録します。
  --remove-folders
        削除した側で空になったフォルダを削除します。--delete が必要です。
  --exists-only
        内容を比較せず、ファイルが存在するかだけを両方向で確認します。
        比較元から比較先へ確認したあと、比較先から比較元へも確認します。
        --delete とは同時に指定できません。
  --output FILE
        レポートを標準出力ではなく FILE に書き込みます。FILE は比較する
        フォルダの外に置いてください。
  --help
        この説明を表示します。

値をとるオプションは --delete=backup、--output=FILE のようにも書けます。
-- のあとの引数は、- で始まるものもすべてフォルダ名として扱います。

フォルダ名は相対パスでもかまいません。現在のディレクトリを基準に絶対パスにします
（シンボリック・リンクは解決せず、名前をそのまま使います）。同じフォルダを両方に
指定することはできません。フォルダの中にあるフォルダへのシンボリック・リンクは
たどりません。

出力:
  レポートは実行の最後に一度だけ、UTF-8、改行 CR LF で標準出力（または
  --output のファイル）に書き出されます。--exists-only では両方向の結果を含みます。
  処理の終わりごとに、結果のまとめを標準エラー出力に表示します
  （--exists-only では2回）。
  端末では、標準エラー出力に進行状況（確認したファイル数、NotExist・NotSame・
  ReadErr・Mov/Del の数、処理中のフォルダ）を1行で表示します。
  ファイルを開けないなどのエラーは、標準エラー出力に表示し、そのファイルを
  比較せずに次のファイルへ進みます。

中止:
  Ctrl+C で処理を中止します。比較中のファイルを終えてから止まり、それまでの
  レポートとまとめを出力します。もう一度 Ctrl+C を押すと、結果を書き出さずに
  直ちに終了します。

終了コード:
  0  該当無・内容の相違・読み込みエラーがひとつもなかった
  1  いずれかがあった、または中止された、確認できなかったファイルや
     削除できなかったファイルがあった
  2  引数の誤り、フォルダが存在しない・フォルダでない、同じフォルダが
     指定された（このときは何も実行しません）、またはレポートを書き込めなかった
)";
}

int RunCli(const std::vector<std::string>& args, CliEnv& env) {
  Options o;
  if (auto complaint = Parse(args, o)) return Refuse(env, *complaint);
  if (o.help) {
    env.Write(Stream::Out, HelpText());
    return kExitClean;
  }

  platform::FileSystem& fs = env.Fs();
  const char sep = fs.Separator();

  // The roots as folder selection gives them: absolute, ending with the separator.
  std::string roots[2];
  for (int k = 0; k < 2; ++k) {
    const std::string& given = o.roots[static_cast<std::size_t>(k)];
    if (given.empty()) return Refuse(env, "フォルダ名が空です。");
    std::string root = env.AbsolutePath(given);
    if (root.empty()) return Refuse(env, "フォルダ名を絶対パスにできません: " + Quoted(given));
    if (root.back() != sep) root += sep;
    const auto info = fs.Lookup(root);
    if (!info) return Refuse(env, "フォルダが見つかりません: " + Quoted(root));
    if (info->kind != platform::EntryKind::Folder &&
        info->kind != platform::EntryKind::FolderLink) {
      return Refuse(env, "フォルダではありません: " + Quoted(root));
    }
    if (!fs.List(root)) return Refuse(env, "フォルダを読み取れません: " + Quoted(root));
    roots[k] = std::move(root);
  }
  // Each root as the file system sees it: nesting and sameness are decided
  // by identity, whatever way the paths were spelled ("..", links, bind mounts).
  std::optional<platform::FolderIdentity> ids[2];
  for (int k = 0; k < 2; ++k) {
    ids[k] = fs.ResolveFolder(roots[k]);
    if (!ids[k]) return Refuse(env, "フォルダを読み取れません: " + Quoted(roots[k]));
  }
  // Two names of one folder would compare every file with itself.
  if (ids[0]->chain.front().SameFile(ids[1]->chain.front())) {
    return Refuse(env, "比較元と比較先に同じフォルダが指定されています: " + Quoted(roots[0]) +
                           (roots[0] == roots[1] ? "" : " と " + Quoted(roots[1])));
  }
  if (o.del && run::RootsNested(*ids[0], *ids[1])) {
    return Refuse(env, "比較元と比較先のフォルダが入れ子になっているため、削除はできません: " +
                           Quoted(roots[0]) + " と " + Quoted(roots[1]));
  }

  // The report file is made before anything runs: a run whose report cannot
  // be written is not started. Inside a root it would be walked itself, and
  // perhaps deleted.
  std::unique_ptr<OutputFile> out_file;
  std::string out_path;
  if (o.output) {
    out_path = env.AbsolutePath(*o.output);
    if (out_path.empty()) return Refuse(env, "出力先を絶対パスにできません: " + Quoted(*o.output));
    const std::size_t cut = out_path.rfind(sep);
    const std::string out_folder = out_path.substr(0, cut == std::string::npos ? 0 : cut + 1);
    const auto folder_id = fs.ResolveFolder(out_folder);
    if (!folder_id) {
      return Refuse(
          env, "レポートの出力先を作れません: " + Quoted(out_path) + " (フォルダが見つかりません)");
    }
    for (int k = 0; k < 2; ++k) {
      const platform::FileStamp& root_id = ids[k]->chain.front();
      if (std::any_of(folder_id->chain.begin(), folder_id->chain.end(),
                      [&](const platform::FileStamp& f) { return f.SameFile(root_id); })) {
        return Refuse(env, "レポートの出力先 " + Quoted(out_path) + " が比較するフォルダ " +
                               Quoted(roots[k]) + " の中にあります。");
      }
    }
    std::string error;
    out_file = env.CreateOutputFile(out_path, error);
    if (!out_file) {
      return Refuse(env, "レポートの出力先を作れません: " + Quoted(out_path) + " (" + error + ")");
    }
  }

  // One folder seen through two views (a mirror mount, an overlay) has other
  // identities on each side; a file made on one side shows on the other.
  if (o.del) {
    const std::string& del_root = roots[*o.del == "original" ? 0 : 1];
    const std::string& other_root = roots[*o.del == "original" ? 1 : 0];
    const auto seen_twice = fs.SameFolderSeenTwice(del_root, other_root);
    if (seen_twice && *seen_twice) {
      return Refuse(env,
                    "比較元と比較先は同じフォルダを別の名前で見たものなので、削除はできません: " +
                        Quoted(roots[0]) + " と " + Quoted(roots[1]));
    }
  }

  run::Session s;
  s.original_root = roots[0];
  s.backup_root = roots[1];
  s.options.do_not_delete = !o.del.has_value();
  s.options.delete_original = o.del == "original";
  s.options.delete_backup = o.del == "backup";
  s.options.use_recycle_bin = o.recycle;
  s.options.remove_folders = o.remove_folders;
  s.options.existence_only = o.exists_only;
  s.compare_contents = !o.exists_only;

  CliDisplay display;
  display.original_root_label = s.original_root;
  display.backup_root_label = s.backup_root;
  ProgressLine progress(env, s, display);
  KeptText clipboard;
  StderrBoxes boxes(env, progress);
  InterruptPump pump(env, progress);

  // The summary's line on where the report went is filled in once the
  // report has been written, with what really happened.
  constexpr std::string_view kWhereMarker = "\x1F";
  run::EngineTexts texts;
  texts.published = std::string(kWhereMarker);
  texts.not_published = std::string(kWhereMarker);

  run::Engine engine(s, run::Ports{fs, clipboard, boxes, pump, env.Clock(), display}, texts);
  StderrEvents events(env, progress);
  engine.SetEvents(&events);
  pump.engine = &engine;
  env.InstallInterruptHandler();
  engine.RunClicked();
  progress.Clear();

  const bool written = out_file ? out_file->Write(s.report_text) && out_file->Close()
                                : env.Write(Stream::Out, s.report_text);
  boxes.Flush(kWhereMarker, !written ? std::string("結果を書き込めませんでした。")
                            : o.output ? "結果をファイル " + run::report::VisiblePath(out_path) +
                                             " に書き込みました。"
                                       : std::string("結果を標準出力に書き込みました。"));
  if (!written) {
    std::string m(kProgram);
    m += ": レポートを書き込めませんでした";
    if (o.output) m += ": " + Quoted(out_path);
    m += "\n";
    env.Write(Stream::Err, m);
    // What was found and deleted must not be lost with it.
    if (o.output || o.del) env.Write(Stream::Err, s.report_text);
    return kExitUsage;
  }

  const bool findings = s.missing_count != 0 || s.different_count != 0 || s.read_error_count != 0;
  const bool complete = !pump.stopping && s.skipped_count == 0 && s.delete_failed_count == 0;
  return findings || !complete ? kExitFindings : kExitClean;
}

}  // namespace tandrel::cli
