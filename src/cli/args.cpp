#include "cli/args.h"

#include "cli/cli.h"

namespace tandrel::cli {

namespace {

std::string Quoted(std::string_view s) { return Printable(s, false); }

}  // namespace

bool JapaneseLocale(const std::optional<std::string>& lc_all,
                    const std::optional<std::string>& lc_messages,
                    const std::optional<std::string>& lang, bool ui_language_japanese) {
  // The first one set decides, as for every program that reads them.
  for (const auto* v : {&lc_all, &lc_messages, &lang}) {
    if (*v && !(*v)->empty()) return (*v)->rfind("ja", 0) == 0;
  }
  return ui_language_japanese;
}

std::optional<std::string> Parse(const std::vector<std::string>& args, bool ja, Options& o) {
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
    std::string name = a;
    std::optional<std::string> value;
    if (const auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = a.substr(0, eq);
      value = a.substr(eq + 1);
    }
    if (name == "-h") name = "--help";
    if (name == "-q") name = "--quiet";
    const bool takes_value = name == "--delete" || name == "--output" || name == "--format" ||
                             name == "--exclude" || name == "--jobs";
    const auto needs = [&]() -> std::string {
      if (name == "--delete") {
        return std::string(Say(ja, "--delete には original か backup を指定してください。",
                               "--delete needs original or backup."));
      }
      if (name == "--output") {
        return std::string(Say(ja,
                               "--output にはファイル名（または標準出力の -）を指定してください。",
                               "--output needs a file name (or - for standard output)."));
      }
      if (name == "--format") {
        return std::string(Say(ja, "--format には report か json を指定してください。",
                               "--format needs report or json."));
      }
      if (name == "--jobs") {
        return std::string(Say(ja, "--jobs には 1 から 64 までの数を指定してください。",
                               "--jobs needs a number from 1 to 64."));
      }
      return std::string(
          Say(ja, "--exclude にはパターンを指定してください。", "--exclude needs a pattern."));
    };
    if (!takes_value && value) {
      return std::string(Say(ja, "オプション ", "option ")) + Quoted(name) +
             std::string(Say(ja, " に値は指定できません。", " takes no value."));
    }
    if (takes_value && !value) {
      if (i + 1 >= args.size()) return needs();
      value = args[++i];
    }
    auto twice = [&](bool already) -> std::optional<std::string> {
      if (!already) return std::nullopt;
      return std::string(Say(ja, "オプション ", "option ")) + Quoted(name) +
             std::string(Say(ja, " が2回以上指定されています。", " is given more than once."));
    };
    auto flag = [&](bool& f) -> std::optional<std::string> {
      if (auto e = twice(f)) return e;
      f = true;
      return std::nullopt;
    };
    std::optional<std::string> e;
    if (name == "--delete") {
      if (auto t = twice(o.del.has_value())) return t;
      if (*value != "original" && *value != "backup") {
        return std::string(
                   Say(ja, "--delete には original か backup を指定してください（指定された値: ",
                       "--delete needs original or backup (given: ")) +
               Quoted(*value) + std::string(Say(ja, "）。", ")."));
      }
      o.del = *value;
    } else if (name == "--output") {
      if (auto t = twice(o.output.has_value())) return t;
      if (value->empty()) return needs();
      o.output = *value;
    } else if (name == "--format") {
      if (*value == "json") {
        o.json = true;
      } else if (*value != "report") {
        return std::string(Say(ja,
                               "--format には report か json を指定してください（指定された値: ",
                               "--format needs report or json (given: ")) +
               Quoted(*value) + std::string(Say(ja, "）。", ")."));
      }
    } else if (name == "--exclude") {
      if (value->empty()) return needs();
      o.exclude.push_back(*value);
    } else if (name == "--jobs") {
      if (auto t = twice(o.jobs != 0)) return t;
      const bool digits = !value->empty() && value->size() <= 2 &&
                          value->find_first_not_of("0123456789") == std::string::npos;
      const int n = digits ? std::stoi(*value) : 0;
      if (n < 1 || n > 64) return needs();
      o.jobs = n;
    } else if (name == "--help") {
      o.help = true;
    } else if (name == "--version") {
      o.version = true;
    } else if (name == "--recycle") {
      e = flag(o.recycle);
    } else if (name == "--remove-folders") {
      e = flag(o.remove_folders);
    } else if (name == "--exists-only") {
      e = flag(o.exists_only);
    } else if (name == "--dry-run") {
      e = flag(o.dry_run);
    } else if (name == "--crlf") {
      e = flag(o.crlf);
    } else if (name == "--quiet") {
      e = flag(o.quiet);
    } else {
      return std::string(Say(ja, "不明なオプションです: ", "unknown option: ")) + Quoted(a);
    }
    if (e) return e;
  }
  if (o.help || o.version) return std::nullopt;
  if (o.roots.size() != 2) {
    return std::string(
        Say(ja, "比較元 (ORIGINAL) と比較先 (BACKUP) の2つのフォルダを指定してください。",
            "give two folders: ORIGINAL and BACKUP."));
  }
  // The rules of the options panel: existence-only mode deletes nothing, and
  // what belongs to a deletion needs a delete side.
  if (o.del && o.exists_only) {
    return std::string(Say(ja,
                           "--exists-only（存在の確認だけ）と --delete は同時に指定できません。",
                           "--exists-only (existence only) and --delete cannot go together."));
  }
  for (const auto& [given, option] :
       {std::pair{o.remove_folders, "--remove-folders"}, std::pair{o.recycle, "--recycle"},
        std::pair{o.dry_run, "--dry-run"}}) {
    if (given && !o.del) {
      return std::string(option) +
             std::string(Say(ja, " は --delete と一緒に指定してください。", " needs --delete."));
    }
  }
  return std::nullopt;
}

}  // namespace tandrel::cli

namespace tandrel::cli {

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

std::string HelpText(bool japanese) {
  if (japanese) {
    return R"(使い方: tandrel-cli [オプション] ORIGINAL BACKUP

ORIGINAL（比較元のフォルダ）配下のすべてのファイルについて、BACKUP（比較先の
フォルダ）の同じ相対パスに同じ内容のファイルがあるかを調べます。該当するファイルが
ないもの、サイズや内容が異なるもの、読み込めなかったものをレポートに記録します。

オプション:
  --delete original|backup
        内容が同一のファイルを、指定した側から削除します。
        original は比較元 (ORIGINAL)、backup は比較先 (BACKUP) です。
  --recycle
        削除せず「ごみ箱」へ移動します（--delete が必要です）。
        「ごみ箱」へ移動できなかったファイルは削除せずにそのまま残し、
        レポートに「削除失敗：」として記録します。
  --remove-folders
        削除した側で空になったフォルダを削除します（--delete が必要です）。
  --dry-run
        --delete などの指定どおりに確認だけを行い、何も削除・移動しません
        （--delete が必要です）。削除されるはずのファイルをレポートに
        「削除予定：」として記録します。
  --exists-only
        内容を比較せず、ファイルが存在するかだけを両方向で確認します。
        比較元から比較先へ確認したあと、比較先から比較元へも確認します。
        --delete とは同時に指定できません。
  --exclude PATTERN
        ORIGINAL からの相対パスが PATTERN に一致するファイルやフォルダを
        対象から外します（何度でも指定できます）。外したフォルダの中は
        調べず、外したものは比較も削除もせず、レポートにも記録しません。
        パターンでは ? が任意の1文字、* が任意の文字列、# が数字1文字、
        [abc] や [!a-z] が列挙した文字（以外）の1文字に一致します。
        例: --exclude Thumbs.db --exclude '*/node_modules'
  --jobs N
        同時に比較するファイルの組の数です（1 から 64）。既定では、二つの
        フォルダがある記憶装置の種類で決めます。どちらかがシークに時間の
        かかるディスク（回転するディスク）にあれば1組ずつ、両方が SSD や
        メモリ上の記憶域にあればプロセッサの数の 3/4（最大 16）、どちらかが
        ほかの場所のファイルを見せるファイル・システム（ネットワークや FUSE）
        にあれば 32、種類が分からないとき（仮想マシンのディスク）は最大 8
        です。削除するときは最大 4 です。そうしたファイル・システムのほかでは、
        同時に開くのは 8 組までで、残りは大きなファイルを分担して読みます。
        1 では1組ずつ比較します。レポートと削除されるものは N によらず同じ
        です。
  --format report|json
        出力の形式です。report（既定）は日本語のレポート、json は
        見つけたものを見つけたときに1行に1つの JSON で書き出します。
  --output FILE
        レポートを標準出力ではなく FILE に書き込みます。FILE は比較する
        フォルダの外に置いてください。- は標準出力です。
  --crlf
        改行を CR LF にします（Windows では常に CR LF です）。
  -q, --quiet
        結果のまとめを表示しません。
  -h, --help
        この説明を表示します。
  --version
        バージョンを表示します。

値をとるオプションは --delete=backup、--output=FILE のようにも書けます。
-- のあとの引数は、- で始まるものもすべてフォルダ名として扱います。

フォルダ名は相対パスでもかまいません。現在のディレクトリを基準に絶対パスにします
（シンボリック・リンクは解決せず、名前をそのまま使います）。同じフォルダを両方に
指定することはできません。フォルダの中にあるフォルダへのシンボリック・リンクは
たどりません。

出力:
  レポートは実行の最後に一度だけ、UTF-8 で標準出力（または --output の
  ファイル）に書き出されます。改行は LF（Windows と --crlf では CR LF）です。
  --exists-only では両方向の結果を含みます。
  --format json では、1行に1つのオブジェクトを書き出します。kind は
  missing, size, content, read-error, unchecked, deleted, recycled,
  delete-failed, would-delete, folder-removed のいずれかで、path はその側の
  フォルダからの相対パス、side は original か backup です。最後の行は
  kind が summary のまとめです。UTF-8 として正しくない名前には、path の
  ほかに、名前のバイト列を16進で表した path_bytes が付きます。
  レポートを書き終えたあと、結果のまとめを標準エラー出力に表示します
  （--exists-only では2回）。
  端末では、標準エラー出力に進行状況（確認したファイル数、比較したバイト数と
  速さ、経過時間、時間のかかるファイルではその進み具合）を1行で表示します。
  ファイルを開けないなどのエラーは、標準エラー出力に表示し、そのファイルを
  比較せずに次のファイルへ進みます。

中止:
  Ctrl+C で処理を中止します。比較中のファイルは未確認として直ちに止まり、
  それまでのレポート（中止されたことを記録したもの）とまとめを出力します。
  もう一度 Ctrl+C を押すと、結果を書き出さずに直ちに終了します。

終了コード:
  0    該当無・サイズや内容の相違がひとつもなかった
  1    該当無・サイズや内容の相違があった
  2    問題があった（1 より優先します）: 読み込みエラー、確認できなかった
       ファイルやフォルダ、削除できなかったファイル、引数の誤り、フォルダが
       存在しない・フォルダでない、同じフォルダが指定された（このときは何も
       実行しません）、レポートを書き込めなかった
  130  Ctrl+C で中止された（レポートは書き出されています）
)";
  }
  return R"(Usage: tandrel-cli [OPTION]... ORIGINAL BACKUP

Checks that every file under the folder ORIGINAL has a file with the same
contents at the same relative path under the folder BACKUP. Files with no
counterpart, files whose size or contents differ and files that could not be
read are recorded in the report.

Options:
  --delete original|backup
        Delete the identical files from the side given: original is
        ORIGINAL, backup is BACKUP.
  --recycle
        Move to the trash rather than delete (needs --delete). A file that
        cannot be moved to the trash is left where it is and recorded as
        "削除失敗：" (not deleted) in the report.
  --remove-folders
        Remove the folders left empty on the deleting side (needs --delete).
  --dry-run
        Check everything as --delete and the rest ask, but delete, move and
        remove nothing (needs --delete). Each file that would be deleted is
        recorded as "削除予定：" (would delete) in the report.
  --exists-only
        Do not compare contents; only check that the files exist, both ways:
        from ORIGINAL to BACKUP, then from BACKUP to ORIGINAL. Cannot go with
        --delete.
  --exclude PATTERN
        Leave out the files and folders whose path relative to ORIGINAL
        matches PATTERN (may be given many times). An excluded folder is not
        walked; nothing excluded is compared or deleted, or recorded. In a
        pattern ? matches one character, * any run of characters, # one
        digit, [abc] or [!a-z] one character of (not of) the list.
        Example: --exclude Thumbs.db --exclude '*/node_modules'
  --jobs N
        How many pairs of files are compared at once (1 to 64). By default
        the kind of storage under the two folders decides: one pair at a time
        when either lies on a disk with a seek penalty (a spinning disk),
        three for every four processors (at most 16) when both lie on
        solid-state or memory-backed storage, 32 when either is seen through
        a file system that shows files kept elsewhere (a network or FUSE
        file system), and at most 8 when the kind cannot be told (a virtual
        machine's disk); at most 4 in a run that deletes. Except on such file
        systems, at most 8 pairs are opened at once and the other workers
        share out the reading of large files. 1 compares one pair at a time.
        The report and the deletions are the same whatever N is.
  --format report|json
        The output's form: report (the default) is the Japanese report; json
        writes each finding as it is made, one JSON object a line.
  --output FILE
        Write the report to FILE rather than standard output; - is standard
        output. FILE must lie outside the folders compared.
  --crlf
        End lines with CR LF (always so on Windows).
  -q, --quiet
        Print no summary.
  -h, --help
        Show this help.
  --version
        Show the version (first line) and the copyright line.

Options that take a value may also be written --delete=backup, --output=FILE.
Every argument after -- is a folder name, even one that begins with -.

Folder names may be relative: they are made absolute against the current
directory (symbolic links are not resolved; the names are used as given). The
two folders must not be the same. Symbolic links to folders inside the folders
are not followed.

Output:
  The report is written once, at the end of the run, in UTF-8 to standard
  output (or the --output file), with LF line ends (CR LF on Windows and with
  --crlf). With --exists-only it holds the results of both ways.
  With --format json each line is one object: kind is one of missing, size,
  content, read-error, unchecked, deleted, recycled, delete-failed,
  would-delete, folder-removed; path is relative to the folder of its side;
  side is original or backup. The last line has kind summary. A name that is
  not valid UTF-8 also gets path_bytes: its bytes in hexadecimal.
  Once the report has been written, a summary goes to standard error (two
  with --exists-only).
  On a terminal, standard error shows one line of progress: files checked,
  bytes compared and their rate, the time taken, and for a file that takes a
  while its own percentage.
  An error such as a file that cannot be opened is shown on standard error;
  that file is left unchecked and the run goes on with the next one.

Stopping:
  Ctrl+C stops the run at once, the file being compared left unchecked; the
  report so far (marked as stopped) and the summary are written. A second
  Ctrl+C quits at once, without the results.

Exit status:
  0    nothing missing, nothing of another size or contents
  1    something missing, or of another size or contents
  2    trouble (wins over 1): a read error, a file or folder left unchecked,
       an identical file not deleted, bad arguments, a folder that does not
       exist or is not a folder, the same folder twice (nothing is run then),
       a report that could not be written
  130  stopped by Ctrl+C (the report was written)
)";
}

}  // namespace tandrel::cli
