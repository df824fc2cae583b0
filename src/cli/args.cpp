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

std::optional<bool> JapaneseAsked(const std::vector<std::string>& args) {
  std::optional<bool> ja;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--") break;
    std::optional<std::string> value;
    if (a == "--lang" && i + 1 < args.size()) {
      value = args[++i];
    } else if (a.rfind("--lang=", 0) == 0) {
      value = a.substr(7);
    }
    if (value == "ja") ja = true;
    if (value == "en") ja = false;
  }
  return ja;
}

std::optional<std::string> Parse(const std::vector<std::string>& args, bool ja, Options& o) {
  const text::Catalogue& t = TextsOf(ja);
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
    if (name == "-L") name = "--follow-links";
    const bool takes_value = name == "--delete" || name == "--output" || name == "--format" ||
                             name == "--exclude" || name == "--jobs" || name == "--include" ||
                             name == "--exclude-from" || name == "--record" || name == "--verify" ||
                             name == "--lang";
    const auto needs = [&]() -> std::string {
      if (name == "--delete") return std::string(t.cli_delete_needs);
      if (name == "--output") return std::string(t.cli_output_needs);
      if (name == "--format") return std::string(t.cli_format_needs);
      if (name == "--record" || name == "--verify") return name + std::string(t.cli_record_needs);
      if (name == "--jobs") return std::string(t.cli_jobs_needs);
      if (name == "--exclude-from") return std::string(t.cli_exclude_from_needs);
      if (name == "--lang") return std::string(t.cli_lang_needs);
      return name + std::string(t.cli_pattern_needs);
    };
    // A value that is none of those an option takes.
    const auto given = [&](std::string_view lead) {
      return std::string(lead) + Quoted(*value) + std::string(t.cli_given_tail);
    };
    if (!takes_value && value) {
      return std::string(t.cli_option_lead) + Quoted(name) + std::string(t.cli_takes_no_value);
    }
    if (takes_value && !value) {
      if (i + 1 >= args.size()) return needs();
      value = args[++i];
    }
    auto twice = [&](bool already) -> std::optional<std::string> {
      if (!already) return std::nullopt;
      return std::string(t.cli_option_lead) + Quoted(name) + std::string(t.cli_given_twice);
    };
    auto flag = [&](bool& f) -> std::optional<std::string> {
      if (auto e = twice(f)) return e;
      f = true;
      return std::nullopt;
    };
    std::optional<std::string> e;
    if (name == "--delete") {
      if (auto t = twice(o.del.has_value())) return t;
      if (*value != "original" && *value != "backup") return given(t.cli_delete_given);
      o.del = *value;
    } else if (name == "--output") {
      if (auto t = twice(o.output.has_value())) return t;
      if (value->empty()) return needs();
      o.output = *value;
    } else if (name == "--record" || name == "--verify") {
      std::optional<std::string>& slot = name == "--record" ? o.record : o.verify;
      if (auto t = twice(slot.has_value())) return t;
      if (value->empty()) return needs();
      slot = *value;
    } else if (name == "--format") {
      if (*value == "json") {
        o.json = true;
      } else if (*value != "report") {
        return given(t.cli_format_given);
      }
    } else if (name == "--exclude" || name == "--include" || name == "--exclude-from") {
      using Kind = Options::FilterArg::Kind;
      if (value->empty()) return needs();
      o.filters.push_back({name == "--include"   ? Kind::Include
                           : name == "--exclude" ? Kind::Exclude
                                                 : Kind::ExcludeFrom,
                           *value});
    } else if (name == "--lang") {
      if (*value != "ja" && *value != "en") return given(t.cli_lang_given);
      o.lang = *value;
    } else if (name == "--ignore-case") {
      e = flag(o.ignore_case);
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
    } else if (name == "--follow-links") {
      e = flag(o.follow_links);
    } else {
      return std::string(t.cli_unknown_option) + Quoted(a);
    }
    if (e) return e;
  }
  if (o.help || o.version) return std::nullopt;
  if (o.verify) {
    // One folder, checked against the record alone: nothing is compared
    // with another folder, so nothing is deleted or recorded anew.
    if (o.roots.size() != 1) return std::string(t.cli_verify_operands);
    for (const auto& [given, option] :
         {std::pair{o.del.has_value(), "--delete"}, std::pair{o.record.has_value(), "--record"},
          std::pair{o.exists_only, "--exists-only"},
          std::pair{o.remove_folders, "--remove-folders"}, std::pair{o.recycle, "--recycle"},
          std::pair{o.dry_run, "--dry-run"}}) {
      if (given) return std::string(option) + std::string(t.cli_not_with_verify);
    }
    return std::nullopt;
  }
  if (o.record && o.exists_only) return std::string(t.cli_record_exists_only);
  if (o.roots.size() != 2) return std::string(t.cli_two_roots);
  // The rules of the options panel: existence-only mode deletes nothing, and
  // what belongs to a deletion needs a delete side.
  if (o.del && o.exists_only) return std::string(t.cli_delete_exists_only);
  // A followed link leads out of the tree: what it leads to is not the
  // tree's own to delete.
  if (o.del && o.follow_links) return std::string(t.cli_delete_follow_links);
  for (const auto& [given, option] :
       {std::pair{o.remove_folders, "--remove-folders"}, std::pair{o.recycle, "--recycle"},
        std::pair{o.dry_run, "--dry-run"}}) {
    if (given && !o.del) return std::string(option) + std::string(t.cli_needs_delete);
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
  または: tandrel-cli --verify RECORD [オプション] FOLDER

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
        PATTERN に一致するファイルやフォルダを対象から外します（何度でも
        指定できます）。外したフォルダの中は調べず、外したものは比較も
        削除もせず、レポートにも記録しません。/ を含まないパターンは
        どの深さの名前にも一致し、/ を含むパターンは調べるフォルダ
        （ORIGINAL、--exists-only の2回目は BACKUP）からの相対パスの
        末尾に一致します。先頭の / はそのフォルダの直下に固定し、末尾の
        / はフォルダだけに一致させます。? は / 以外の任意の1文字、* は
        / を含まない任意の文字列、** は / も含む任意の文字列、[abc] や
        [!a-z] は列挙した文字（以外）の1文字に一致し、\ は次の文字を
        そのまま表します（Windows では \ も / と同じ区切りです）。
        例: --exclude Thumbs.db --exclude node_modules/ --exclude /tmp
  --include PATTERN
        PATTERN に一致するものを対象に残します。--include と --exclude は
        指定した順に調べ、最初に一致したものが決めます。どれにも一致
        しないものは対象に残ります。例えば .jpg のファイルだけを比較する
        には: --include '*/' --include '*.jpg' --exclude '*'
        （最初の規則ですべてのフォルダを残し、その中を調べさせます）。
  --exclude-from FILE
        FILE の各行を --exclude のパターンとして読みます。空の行と ; か #
        で始まる行は読み飛ばし、"+ " で始まる行は --include、"- " で
        始まる行は --exclude の規則になります。
        何にも一致しなかった規則は、最後に標準エラー出力で知らせます。
  --ignore-case
        パターンの英字の大文字と小文字を区別しません（Windows では常に
        区別しません）。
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
        出力の形式です。report（既定）はメッセージと同じ言語（--lang）の
        レポート、json は見つけたものを見つけたときに1行に1つの JSON で
        書き出します。
  --output FILE
        レポートを標準出力ではなく FILE に書き込みます。FILE は比較する
        フォルダの外に置いてください。- は標準出力です。レポートは同じ
        フォルダの一時ファイルに書き、書き終えてから FILE と置き換えます。
        それまで FILE は元のままです。
  --record RECORD
        内容が同一だったファイルそれぞれの SHA-256 を、比較のために読んだ
        バイトから求め、RECORD に記録します（--delete と一緒でもかまいません）。
        形式は sha256sum と同じ（16進64桁、空白2つ、ORIGINAL からの相対パスを
        / で区切ったもの）なので、あとで cd BACKUP && sha256sum -c RECORD でも
        確かめられます。RECORD は比較するフォルダの外に置いてください。実行の
        終わりに一度だけ、全体をまとめて書き込みます。中止した実行では、
        それまでに同一と確かめたファイルだけの記録になり、そのことを表示します。
        --exists-only とは同時に指定できません。
  --verify RECORD
        比較の代わりに、FOLDER 配下のファイルを記録 RECORD（--record で
        作ったもの、または sha256sum が書いたもの）と照合します。記録にあって
        存在しないものは「該当無：」、内容が記録と異なるものは「内容」、
        読み込めなかったものは「読込」、記録にないファイルは「記録無：」
        （JSON の kind は unrecorded）としてレポートに記録します。記録の行が
        正しくなければ、その行番号を表示し、何も照合せずに終了します（終了
        ステータス 2）。--exclude, --jobs, --format, --output, -q が使えます。
        -L で作った記録は -L を付けて照合します。
  --lang ja|en
        メッセージ、結果のまとめ、レポートの言語を、ロケールによらず
        日本語（ja）か英語（en）にします。JSON はどちらでも同じです。
  --crlf
        改行を CR LF にします（Windows では常に CR LF です）。
  -L, --follow-links
        シンボリック・リンク（Windows ではジャンクションなども）を
        たどり、ファイルへのリンクはリンク先の内容で比較し、フォルダへの
        リンクはその中も調べます。--delete とは同時に指定できません。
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
指定することはできません。

リンクと特殊なファイル:
  既定では、リンク（シンボリック・リンク、Windows のジャンクションなど）は
  たどらず、リンクそのものとして比較します。同じ相対パスに同じリンク先の
  リンクがあれば同一とし、リンク先が違うもの、ファイルやフォルダがあるものは
  「内容」として記録します。ファイルの代わりにリンクがある場合も「内容」です。
  パイプ、ソケット、デバイスは開かず、同じ種類（デバイスは同じ番号）があれば
  同一、それ以外は「内容」として記録します。リンクと特殊なファイルは削除せず、
  それらを含むフォルダは空ではありません。
  自分より上にあるフォルダと同じフォルダ（自分自身の中へのバインド・マウント、
  たどったリンクのループ）には入らず、「未確認：」として記録します。
  比較先を調べられなかったとき（アクセス拒否、入出力エラーなど）は、該当無では
  なく「未確認：」と比較元のパスを記録し、どちら側で何が起きたかを標準エラー
  出力に表示します。

出力:
  レポートは実行の最後に一度だけ、UTF-8 で標準出力（または --output の
  ファイル）に書き出されます。改行は LF（Windows と --crlf では CR LF）です。
  --exists-only では両方向の結果を含みます。
  --format json では、1行に1つのオブジェクトを書き出します。kind は
  missing, size, content, read-error, unchecked, deleted, recycled,
  delete-failed, would-delete, folder-removed, restored, not-restored
  （--verify では unrecorded も。side は folder）のいずれかで、path はその側
  のフォルダからの相対パス、side は original か backup です。read-error の
  side は読み込みに失敗した側で、error にシステムのメッセージが入ります。
  調べられずに unchecked となったものには error_side と error が付きます。
  最後の行は kind が summary のまとめです。UTF-8 として正しくない名前には、
  path のほかに、名前のバイト列を16進で表した path_bytes が付きます。
  レポートを書き終えたあと、結果のまとめを標準エラー出力に表示します
  （--exists-only では向きごとに、それぞれの数で2回）。中止したときも、
  それまでの数を表示します。
  端末では、標準エラー出力に進行状況（確認したファイル数、比較したバイト数と
  速さ、経過時間、時間のかかるファイルではその進み具合）を1行で表示します。
  ファイルを開けないなどのエラーは、標準エラー出力に表示し、そのファイルを
  比較せずに次のファイルへ進みます。

中止:
  Ctrl+C で処理を中止します。比較中のファイルは未確認として直ちに止まり、
  それまでのレポート（中止されたことを記録したもの）とまとめを出力します。
  もう一度 Ctrl+C を押すと、結果を書き出さずに直ちに終了します（終了コード
  130。--output のファイルは元のままです）。

終了コード:
  0    該当無・サイズや内容の相違がひとつもなかった
  1    該当無・サイズや内容の相違があった
  2    問題があった（1 より優先します）: 読み込みエラー、確認できなかった
       ファイルやフォルダ、削除できなかったファイル、引数の誤り、フォルダが
       存在しない・フォルダでない、同じフォルダが指定された（このときは何も
       実行しません）、レポートを書き込めなかった、以前の実行が途中で終わって
       退避したままのファイルを元の名前に戻せなかった
  130  Ctrl+C で中止された（2回目の Ctrl+C のときはレポートを書き出して
       いません）
)";
  }
  return R"(Usage: tandrel-cli [OPTION]... ORIGINAL BACKUP
  or:  tandrel-cli --verify RECORD [OPTION]... FOLDER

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
        "Not deleted: " in the report.
  --remove-folders
        Remove the folders left empty on the deleting side (needs --delete).
  --dry-run
        Check everything as --delete and the rest ask, but delete, move and
        remove nothing (needs --delete). Each file that would be deleted is
        recorded as "Would delete: " in the report.
  --exists-only
        Do not compare contents; only check that the files exist, both ways:
        from ORIGINAL to BACKUP, then from BACKUP to ORIGINAL. Cannot go with
        --delete.
  --exclude PATTERN
        Leave out the files and folders that match PATTERN (may be given
        many times). An excluded folder is not walked; nothing excluded is
        compared or deleted, or recorded. A PATTERN without / matches a name
        at any depth; one with / is matched against the end of the path
        relative to the folder walked (ORIGINAL; BACKUP in the second pass
        of --exists-only). A leading / anchors it at that folder, a trailing
        / matches folders only. ? matches one character but /, * any run of
        characters but /, ** any run, [abc] or [!a-z] one character of (not
        of) the list, and \ takes the next character as it stands (on
        Windows \ is a separator, as /).
        Example: --exclude Thumbs.db --exclude node_modules/ --exclude /tmp
  --include PATTERN
        Keep what matches PATTERN. The --include and --exclude rules are
        taken in the order given, and the first that matches a path decides;
        what none matches is kept. Only the .jpg files, for example:
          --include '*/' --include '*.jpg' --exclude '*'
        (the first rule keeps every folder, so that each is walked).
  --exclude-from FILE
        Read --exclude patterns from FILE, one a line. Blank lines and lines
        that begin with ; or # are skipped; a line that begins with "+ " is
        an --include rule, one that begins with "- " an --exclude rule.
        A rule that matched nothing is told on standard error at the end.
  --ignore-case
        Letters in patterns match in either case (always so on Windows).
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
        The output's form: report (the default) is the report, in the
        language of the messages (see --lang); json writes each finding as
        it is made, one JSON object a line.
  --output FILE
        Write the report to FILE rather than standard output; - is standard
        output. FILE must lie outside the folders compared. The report goes
        to a temporary file in the same folder, which replaces FILE once it
        is whole: until then FILE keeps what it held.
  --record RECORD
        Write to RECORD the SHA-256 of every file found identical, hashed
        from the bytes read for the comparison (with or without --delete).
        The form is sha256sum's (64 hex digits, two blanks, the path
        relative to ORIGINAL with /), so that cd BACKUP && sha256sum -c
        RECORD checks it too. RECORD must lie outside the folders compared;
        it is written whole, once, at the end of the run. A stopped run
        writes what it found identical so far and says the record is
        partial. Cannot go with --exists-only.
  --verify RECORD
        Rather than compare, check the files under FOLDER against RECORD
        (one --record wrote, or one written by sha256sum, in text, binary or
        --tag form). A recorded file that is missing is recorded as
        "Missing: ", one whose contents differ as "Content", one that cannot
        be read as "Read error", and a file the record does not list as
        "Not recorded: " (JSON kind unrecorded). A malformed line of RECORD
        is shown with its number, and nothing is checked (exit status 2).
        Goes with --exclude, --jobs, --format, --output and -q, and with
        -L for a record made with -L.
  --lang ja|en
        The language of the messages, the summary and the report: Japanese
        or English, whatever the locale says. JSON is the same in both.
  --crlf
        End lines with CR LF (always so on Windows).
  -L, --follow-links
        Follow symbolic links (on Windows junctions and the like as well):
        a link to a file is compared by what it leads to, a link to a folder
        is walked. Cannot go with --delete.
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
two folders must not be the same.

Links and special files:
  By default a link (a symbolic link; on Windows a junction or mount point
  too) is not followed but compared as a link: the same link at the same
  relative path is identical; one that leads elsewhere, or a file or folder
  in its place, is recorded as different ("Content"), and so is a link in
  place of a file. Pipes, sockets and devices are never opened: the same
  kind (a device of the same number) is identical, anything else different.
  Links and special files are never deleted, and a folder that holds one is
  not empty. A folder that is one of the folders above it (a bind mount
  inside itself, a loop of followed links) is not entered: "Not checked: ".
  A backup entry that cannot be looked at (access denied, an I/O error...)
  is not missing: the original's path is recorded as "Not checked: ", and
  standard error names the side and the system's error.

Output:
  The report is written once, at the end of the run, in UTF-8 to standard
  output (or the --output file), with LF line ends (CR LF on Windows and with
  --crlf). With --exists-only it holds the results of both ways.
  With --format json each line is one object: kind is one of missing, size,
  content, read-error, unchecked, deleted, recycled, delete-failed,
  would-delete, folder-removed, restored, not-restored, and with --verify
  unrecorded; path is relative to the folder of its side; side is original
  or backup (with --verify: folder). A read-error's side is the side whose
  reading failed, with the system's message in error; an unchecked entry
  that could not be looked at has error_side and error. The last line has
  kind summary. A name that is not valid UTF-8 also gets path_bytes: its
  bytes in hexadecimal.
  Once the report has been written, a summary goes to standard error (with
  --exists-only one for each way, with its own counts); after a stop it
  gives the counts reached.
  On a terminal, standard error shows one line of progress: files checked,
  bytes compared and their rate, the time taken, and for a file that takes a
  while its own percentage.
  An error such as a file that cannot be opened is shown on standard error;
  that file is left unchecked and the run goes on with the next one.

Stopping:
  Ctrl+C stops the run at once, the file being compared left unchecked; the
  report so far (marked as stopped) and the summary are written. A second
  Ctrl+C quits at once, without the results (exit status 130; an --output
  file keeps what it held).

Exit status:
  0    nothing missing, nothing of another size or contents
  1    something missing, or of another size or contents
  2    trouble (wins over 1): a read error, a file or folder left unchecked,
       an identical file not deleted, bad arguments, a folder that does not
       exist or is not a folder, the same folder twice (nothing is run then),
       a report that could not be written, a file an earlier run left moved
       aside that could not get its name back
  130  stopped by Ctrl+C (after a second Ctrl+C no report was written)
)";
}

}  // namespace tandrel::cli
