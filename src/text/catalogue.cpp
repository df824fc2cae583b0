/*
 * Holds the program's wording in Japanese and English as two constant tables, and builds the
 * summary shown after a comparison pass. A caller turns a name such as "ja" into a Language with
 * LanguageNamed, gets the matching table from Texts, and reads single phrases out of it or puts
 * values between a lead and a tail. PassSummaryText takes the counts of a finished or stopped pass
 * and writes its sentences in place, borrowing just two phrases from the Japanese table. The
 * tables are constant and nothing here keeps state between calls, so the functions need no order
 * and can run on several threads at once.
 */
#include "text/catalogue.h"

namespace tandrel::text {

namespace {

// The initializers are designated, so they must follow the order in which Catalogue declares its
// members. A member left out here still compiles and gets its default, so a new one has to be
// added to both tables by hand. Japanese puts a counter after the number, hence the lead and tail
// pairs: cli_verify_leads[0], 12 and cli_verify_tails[0] read "記録にあるファイル 12個のうち、". The lists go by
// position: result_kinds has 9 entries, result_filters 8, delete_reasons 9 with an empty first
// one. Reordering one list here would part it from its English twin.
constexpr Catalogue kJapanese{
    .header_notice = "このレポートはフォルダ比較の結果です。",
    .original_folder = "Original Folder = ",
    .backup_folder = "Backup Folder = ",
    .count_lead = "Original Folerに含まれている",
    .count_tail = "個のファイルを",
    .header_lines = {"Backup Folderのものと比較しました。", "Original Folder配下のものから",
                     "Backup Folder配下のものへの一方方向の比較なので、",
                     "Original Folderに存在するものだけが比較対象となります。"},
    .legend_compare = {"内容が異なる場合は「内容」", "該当するものが存在しない場合は「該当無」",
                       "読み取りエラーが発生した場合「読取」と以下に記録されます。"},
    .legend_existence = {"内容のチェックはしていません。",
                         "該当するものが存在しない場合のみ以下に記録されます。"},

    .tag_missing = "該当無：",
    .tag_size = "サイズ",
    .tag_content = "内容",
    .tag_read_error = "読込",
    .tag_delete_failed = "削除失敗：",
    .tag_unchecked = "未確認：",
    .tag_would_delete = "削除予定：",
    .tag_unrecorded = "記録無：",
    .tag_restored = "復元：",
    .tag_not_restored = "復元不可",

    .verify_notice = "このレポートは記録との照合の結果です。",
    .verify_record = "Record = ",
    .verify_folder = "Folder = ",
    .verify_lines = {"Folder配下のファイルを、記録にあるSHA-256と照合しました。",
                     "記録と内容が異なる場合は「内容」",
                     "記録にあるものが存在しない場合は「該当無」", "記録にないものは「記録無」",
                     "読み取りエラーが発生した場合「読込」と以下に記録されます。"},

    .stop_note = "ユーザーによって処理が中止されました。",
    .dry_run_note = "予行演習（--dry-run）のため、ファイルは1つも削除していません。",
    .dry_run_on_view_note =
        "比較元か比較先のフォルダがビュー（FUSE、ネットワーク共有など）の上にあるため、実際の実行で"
        "は"
        "ペアごとに確かめ直し、ここに挙げたものの一部を削除しないことがあります。",
    .root_lead = "",
    .root_tail = " 配下のファイルのうち、",
    .deleted_lead = "同一ファイルの存在した",
    .deleted_tail = "個を削除あるいは「ごみ箱」へ移動しました。",
    .would_delete_lead = "同一ファイルの存在した",
    .would_delete_tail = "個が、実際の実行なら削除あるいは「ごみ箱」へ移動される予定です。",

    .finished_title = "処理を終了しました。",
    .stopped_box = "処理が中止されました。",
    .summary_missing_lead = "該当するものが存在しなかったファイルが ",
    .summary_missing_tail = "個、",
    .summary_different_lead = "内容が異なっていたファイルが ",
    .summary_different_tail = "個という結果でした。",
    .summary_deleted_lead = "",
    .summary_deleted_tail = "個を削除あるいは「ごみ箱」へ移動し、",
    .published = "結果をクリップ・ボードに書き込みました。",
    .not_published = "結果をクリップ・ボードに書き込めませんでした。",
    .folders_lead = "",
    .folders_mid = "配下の",
    .folders_tail = "個のフォルダを削除しました。",

    .no_path_box = "パスが設定されていません",
    .error_box_title = "エラーが発生しました。",
    .nested_roots_box =
        "比較元と比較先のフォルダが入れ子になっているため、ファイルを削除する処理は行いません。\r\n"
        "削除しないオプションを選ぶか、入れ子にならないフォルダを指定してください。",
    .same_folder_twice_box =
        "比較元と比較先のフォルダは同じフォルダを別の名前で見たものなので、ファイルを削除する処理は"
        "行いません。\r\n"
        "削除しないオプションを選ぶか、別々のフォルダを指定してください。",
    .error_mark = "＞",
    .error_53 = "ファイルが見つかりません。",
    .error_61 = "ディスクの空き容量が不足しています。",
    .error_75 = "パス名が無効です。\r\nファイルが読み取り専用の属性になっている可能性があります。",
    .error_76 = "パスが見つかりません。",
    .error_other = "想定されていないものです。",
    .error_where = "で発生しました。",

    .folders_listing = "フォルダのリストを取得中です。",
    .folders_idle = "比較元のファイル名を取得中です",

    .none = "",
    .cap_options = "Options",
    .cap_select = "Select",
    .cap_folders = "Folders",
    .cap_from = "from",
    .cap_to = "to",
    .cap_set_options = "Set Options",
    .cap_top = "TOP",
    .cap_top_off = "Top",
    .cap_top_on = "noTop",
    .cap_swap = "Swap Folders",
    .cap_exit = "Exit",
    .cap_run = "RUN",
    .cap_read_errors = "ReadErr",
    .cap_zero = "0",
    .cap_different = "NotSame",
    .cap_missing = "NotExist",
    .cap_deleted = "Mov/Del",
    .cap_stop = "STOP",
    .cap_from_folder = "From Folder Name",
    .cap_to_file = "To File Name",
    .cap_file_name = "File Name",
    .cap_do_not_delete = "Do Not Delete",
    .cap_use_recycle = "Use Recycle Bin",
    .cap_existence_only = "Don't Compare",
    .cap_remove_folders = "Remove Folders",
    .cap_delete = "Delete",
    .cap_set = "Set",
    .cap_results = "Results",

    .tip_choose_original = "比較元のフォルダを選択します。",
    .tip_choose_backup = "比較先のフォルダを選択します。",
    .tip_original_root =
        "比較元のフォルダ名を表示します。ここへフォルダ名をドロップすることも可能です。",
    .tip_backup_root =
        "比較先のフォルダ名を表示します。ここへフォルダ名をドロップすることも可能です。",
    .tip_set_options = "オプション設定画面を表示します。",
    .tip_top = "最前面に表示する・しないを切り換えます。",
    .tip_swap = "fromとtoのフォルダを入れ替えます。",
    .tip_exit = "プログラムを終了します。",
    .tip_run = "ファイルの比較を実行します。",
    .tip_progress = "ファイルの読み込み状況を表示します。",
    .tip_read_errors = "読み込めなかったファイルの数です。",
    .tip_different = "内容が異なっていたファイルの数です。",
    .tip_missing = "該当するファイルが見つからなかったものの数です。",
    .tip_deleted = "内容が一致し、削除あるいは「ごみ箱」へ移動したファイルの数です。",
    .tip_stop = "押すと処理を中止します",
    .tip_current_folder = "比較中のフォルダ名です。",
    .tip_current_file = "比較中のファイル名です。",
    .tip_folder_stop = "処理を中止します。",
    .tip_do_not_delete = "削除や「ごみ箱」への移動を行いません。",
    .tip_use_recycle = "削除せず「ゴミ箱」へ移動します。",
    .tip_existence_only = "双方向でファイルの存在の確認だけ行います。",
    .tip_remove_folders = "空のフォルダを削除します。",
    .tip_delete = "同一ファイルを削除します。",
    .tip_delete_side =
        "同一のファイルがあった場合、チェックした方のフォルダに存在するファイルを削除します。",
    .tip_apply = "オプションを決定し元の画面に戻ります。",
    .tip_results = "比較結果の一覧を表示します。",

    .notice_idle = "二つのフォルダを選び、RUNで比較します。",
    .notice_running = "比較しています…",
    .notice_stopping = "中止しています…",
    .notice_removing = "空のフォルダを削除しています…",
    .notice_stopped = "中止しました。",
    .notice_finished = "比較を終えました。",

    .from_prompt = "オリジナルのファイルがあるフォルダを指定してください。",
    .to_prompt = "バックアップのファイルがあるフォルダを指定してください。",
    .confirm_title = "同じ内容のファイルを削除するオプションが選択されました。",
    .confirm_lead = "両方のフォルダに同一のファイルが存在した場合、",
    .confirm_recycle = "の配下に存在する方のファイルを「ごみ箱」へ移動します。",
    .confirm_delete = "の配下に存在する方のファイルを削除します。",
    .confirm_no_undo = "「ゴミ箱」への移動でないためファイルを元へ戻せません。",

    .result_kinds = {"該当無", "サイズ", "内容", "読込", "未確認", "削除", "ごみ箱", "削除失敗",
                     "削除予定"},
    .result_filters = {"すべて", "該当無", "サイズ・内容が異なる", "読込エラー", "未確認",
                       "削除・ごみ箱", "削除失敗", "削除予定"},
    .result_columns = {"種類", "側", "パス", "比較元のサイズ", "比較先のサイズ", "理由"},
    .result_sides = {"比較元", "比較先"},
    .delete_reasons = {"", "同じファイルを二つの名前で見ている", "ほかのプログラムが書き込み中",
                       "比較の後で変わった", "一つのファイルの別の見え方", "途中にリンクがある",
                       "残す側にない属性やストリームがある", "ごみ箱に移せない",
                       "システムのエラー"},
    .results_title = "比較結果の一覧",
    .results_kind_label = "種類(&K):",
    .results_filter_label = "パスに含む文字(&F):",
    .results_save = "保存(&S)…",
    .results_close = "閉じる",
    .results_rows_tail = " 件",
    .results_total_lead = "（全 ",
    .results_total_tail = " 件）",
    .open_folder_failed = "フォルダを開けませんでした。",
    .save_refused_title = "レポートを保存できません。",
    .save_no_folder = "保存先のフォルダが見つかりません。",
    .save_inside_root = "保存先が比較したフォルダの中にあります。ほかの場所を選んでください。",
    .save_failed = "レポートを書き込めませんでした。",
    .save_text_files = "テキスト ファイル (*.txt)",
    .save_all_files = "すべてのファイル (*.*)",

    .cli_see_help = "\n使い方は tandrel-cli --help をご覧ください。\n",
    .cli_delete_needs = "--delete には original か backup を指定してください。",
    .cli_output_needs = "--output にはファイル名（または標準出力の -）を指定してください。",
    .cli_format_needs = "--format には report か json を指定してください。",
    .cli_record_needs = " には記録のファイル名を指定してください。",
    .cli_jobs_needs = "--jobs には 1 から 64 までの数を指定してください。",
    .cli_exclude_from_needs = "--exclude-from にはファイル名を指定してください。",
    .cli_lang_needs = "--lang には ja か en を指定してください。",
    .cli_pattern_needs = " にはパターンを指定してください。",
    .cli_option_lead = "オプション ",
    .cli_takes_no_value = " に値は指定できません。",
    .cli_given_twice = " が2回以上指定されています。",
    .cli_delete_given = "--delete には original か backup を指定してください（指定された値: ",
    .cli_format_given = "--format には report か json を指定してください（指定された値: ",
    .cli_lang_given = "--lang には ja か en を指定してください（指定された値: ",
    .cli_given_tail = "）。",
    .cli_unknown_option = "不明なオプションです: ",
    .cli_verify_operands = "--verify には記録のファイルと1つのフォルダを指定してください。",
    .cli_not_with_verify = " と --verify は同時に指定できません。",
    .cli_record_exists_only =
        "--exists-only（存在の確認だけ）では内容を読まないため、--record は指定できません。",
    .cli_two_roots = "比較元 (ORIGINAL) と比較先 (BACKUP) の2つのフォルダを指定してください。",
    .cli_delete_exists_only = "--exists-only（存在の確認だけ）と --delete は同時に指定できません。",
    .cli_delete_follow_links =
        "--follow-links（リンクをたどる）と --delete は同時に指定できません。",
    .cli_needs_delete = " は --delete と一緒に指定してください。",
    .cli_patterns_unreadable = "パターンのファイルを読み込めません: ",
    .cli_rule_line_lead = " の ",
    .cli_rule_line_tail = " 行目)",
    .cli_rule_unused_lead = "規則 ",
    .cli_rule_unused_tail = " に一致したものはありませんでした。\n",
    .cli_empty_root = "フォルダ名が空です。",
    .cli_not_absolute = "フォルダ名を絶対パスにできません: ",
    .cli_no_such_folder = "フォルダが見つかりません: ",
    .cli_folder_unreadable = "フォルダを読み取れません: ",
    .cli_not_a_folder = "フォルダではありません: ",
    .cli_same_folder = "比較元と比較先に同じフォルダが指定されています: ",
    .cli_and = " と ",
    .cli_nested_roots = "比較元と比較先のフォルダが入れ子になっているため、削除はできません: ",
    .cli_seen_twice = "比較元と比較先は同じフォルダを別の名前で見たものなので、削除はできません: ",
    .cli_output_not_absolute = "出力先を絶対パスにできません: ",
    .cli_report_cannot_create = "レポートの出力先を作れません: ",
    .cli_record_cannot_create = "記録の出力先を作れません: ",
    .cli_no_such_folder_note = " (フォルダが見つかりません)",
    .cli_report_inside_lead = "レポートの出力先 ",
    .cli_record_inside_lead = "記録の出力先 ",
    .cli_inside_compared = " が比較するフォルダ ",
    .cli_inside_verified = " が照合するフォルダ ",
    .cli_inside_tail = " の中にあります。",
    .cli_output_is_link = "リンクです",
    .cli_output_other_names = "ほかの名前も持つファイルです",
    .cli_output_cut_short = "ファイルを最後まで書き込めませんでした",
    .cli_record_unreadable = "記録を読み取れません: ",
    .cli_record_bad_line = "SHA-256 の記録の行ではありません",
    .cli_record_bad_backslash = "不正なバックスラッシュがあります",
    .cli_record_outside = "パスがフォルダの外を指しています",
    .cli_record_twice = "同じファイルが二度あります",
    .cli_record_nothing_checked = "。何も照合していません。\n",
    .cli_no_sha256 = "SHA-256 を計算できません（ライブラリがありません）。",
    .cli_verify_stopping =
        "中止します。（もう一度 Ctrl+C を押すと、結果を書き出さずに直ちに終了します。）\n",
    .cli_verify_stopped = "照合が中止されました。\n",
    .cli_verify_finished = "記録との照合を終了しました。\n",
    .cli_verify_leads = {"記録にあるファイル ", "存在しなかったものが ",
                         "内容が記録と異なっていたものが ", "読み取れなかったものが ",
                         "記録にないファイルが ", "確認できなかったものが "},
    .cli_verify_tails = {"個のうち、\n", "個、\n", "個、\n", "個でした。\n", "個、\n",
                         "個ありました。\n"},
    .cli_results_not_written = "結果を書き込めませんでした。",
    .cli_results_file_lead = "結果をファイル ",
    .cli_results_file_tail = " に書き込みました。",
    .cli_results_stdout = "結果を標準出力に書き込みました。",
    .cli_report_not_written = ": レポートを書き込めませんでした",
    .cli_compare_stopping =
        "中止します。（もう一度 Ctrl+C を押すと、結果を書き出さずに直ちに終了します。）\n",
    .cli_not_regular_file_note = " (通常のファイルではありません)",
    .cli_same_file_lead = "レポートと記録に同じファイルは指定できません: ",
    .cli_quit_json = ": 直ちに終了しました。JSON の行はここまでで、まとめの行はありません。\n",
    .cli_quit_file_lead = ": 直ちに終了しました。レポートは書き出していません（",
    .cli_quit_file_tail = " は元のままです）。\n",
    .cli_quit_no_report = ": 直ちに終了しました。レポートは書き出していません。\n",
    .cli_record_not_written_lead = ": 記録を書き込めませんでした: ",
    .cli_record_partial_lead = ": 中止したため、記録 ",
    .cli_record_partial_tail = " は中止までに同一と確かめたファイルだけの、一部の記録です。\n",
    .cli_left_unchecked = "このファイルは比較せずに、次のファイルへ進みます。\n",
    .cli_not_deleted_lead = ": 削除しませんでした (",
    .cli_cannot_look_original_lead = ": 比較元を調べられませんでした (",
    .cli_cannot_look_backup_lead = ": 比較先を調べられませんでした (",
    .cli_no_longer_there = "見つかりません",
    .cli_restored_lead = ": 途中で終わった削除から元の名前に戻しました: ",
    .cli_not_restored_lead =
        ": 途中で終わった削除のファイルを戻せませんでした（同じ名前のファイルがあります）: ",
    .cli_pass_from_original = "比較元 ",
    .cli_pass_to_backup = " から比較先 ",
    .cli_pass_from_backup = "比較先 ",
    .cli_pass_to_original = " から比較元 ",
    .cli_pass_tail = " への確認\n",
    .cli_progress_checked = "Checked ",
    .cli_progress_differ = "  differ ",
    .cli_progress_trouble = "  trouble ",
    .cli_help = R"(使い方: tandrel-cli [オプション] ORIGINAL BACKUP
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
        （読みながらハッシュを求める --record では 12）です。削除するときは
        最大 4 です。そうしたファイル・システムのほかでは、同時に開くのは
        8 組（--record では 12 組）までで、残りは大きなファイルを分担して
        読みます。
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
)",
};

// Mirrors the Japanese table entry for entry; many tails are empty because English puts the number
// last. Blanks and line ends inside an entry are part of the text: the box texts break with CR LF,
// the cli_ ones with LF. The help is a raw string, so its backslashes and indentation are printed
// as typed, and a closing parenthesis followed by a double quote would end it early. It quotes
// tags such as "Would delete: " and repeats the worker limits of run/workers.h (16, 32, 8, 12, 4),
// so changing either means editing both help texts.
constexpr Catalogue kEnglish{
    .header_notice = "This report is the result of a folder comparison.",
    .original_folder = "Original Folder = ",
    .backup_folder = "Backup Folder = ",
    .count_lead = "Files in Original Folder compared with Backup Folder:",
    .count_tail = "",
    .header_lines = {"The comparison goes one way, from the files under",
                     "Original Folder to those under Backup Folder,",
                     "so only what exists in Original Folder", "is compared."},
    .legend_compare = {"A file whose contents differ is recorded below as \"Content\",",
                       "one with no counterpart as \"Missing:\",",
                       "and one that could not be read as \"Read error\"."},
    .legend_existence = {"Contents were not checked.",
                         "Only files with no counterpart are recorded below."},

    .tag_missing = "Missing: ",
    .tag_size = "Size",
    .tag_content = "Content",
    .tag_read_error = "Read error",
    .tag_delete_failed = "Not deleted: ",
    .tag_unchecked = "Not checked: ",
    .tag_would_delete = "Would delete: ",
    .tag_unrecorded = "Not recorded: ",
    .tag_restored = "Restored: ",
    .tag_not_restored = "Not restored",

    .verify_notice = "This report is the result of a check against a record.",
    .verify_record = "Record = ",
    .verify_folder = "Folder = ",
    .verify_lines =
        {"The files under Folder were checked against the SHA-256 in the record.",
         "A file whose contents differ from the record is recorded below as \"Content\",",
         "one in the record that does not exist as \"Missing:\",",
         "one the record does not list as \"Not recorded:\",",
         "and one that could not be read as \"Read error\"."},

    .stop_note = "The run was stopped by the user.",
    .dry_run_note = "This was a dry run (--dry-run): no file was deleted.",
    .dry_run_on_view_note =
        "A folder lies on a view (FUSE, a network share...), so a real run checks each pair "
        "again and may not delete some of the files listed here.",
    .root_lead = "Of the files under ",
    .root_tail = ":",
    .deleted_lead = "deleted or moved to the trash, having an identical copy:",
    .deleted_tail = "",
    .would_delete_lead = "a real run would delete or move to the trash, having an identical copy:",
    .would_delete_tail = "",

    .finished_title = "Finished.",
    .stopped_box = "The run was stopped.",
    .summary_missing_lead = "Files with no counterpart:",
    .summary_missing_tail = "",
    .summary_different_lead = "Files whose size or contents differ:",
    .summary_different_tail = "",
    .summary_deleted_lead = "Deleted or moved to the trash:",
    .summary_deleted_tail = "",
    .published = "The results were put on the clipboard.",
    .not_published = "The results could not be put on the clipboard.",
    .folders_lead = "Under ",
    .folders_mid = ", folders removed: ",
    .folders_tail = "",

    .no_path_box = "No folder has been chosen.",
    .error_box_title = "An error occurred.",
    .nested_roots_box =
        "One folder lies inside the other, so no file will be deleted.\r\n"
        "Choose Do Not Delete, or two folders that do not lie inside each other.",
    .same_folder_twice_box =
        "The two folders are one folder seen under two names, so no file will be deleted.\r\n"
        "Choose Do Not Delete, or two different folders.",
    .error_mark = "> ",
    .error_53 = "File not found.",
    .error_61 = "The disk is full.",
    .error_75 = "The path is not valid.\r\nThe file may be read-only.",
    .error_76 = "Path not found.",
    .error_other = "An unexpected error.",
    .error_where = "is where it happened.",

    .folders_listing = "Listing the folders.",
    .folders_idle = "Reading the original's file names",

    .none = "",
    .cap_options = "Options",
    .cap_select = "Select",
    .cap_folders = "Folders",
    .cap_from = "from",
    .cap_to = "to",
    .cap_set_options = "Set Options",
    .cap_top = "TOP",
    .cap_top_off = "Top",
    .cap_top_on = "noTop",
    .cap_swap = "Swap Folders",
    .cap_exit = "Exit",
    .cap_run = "RUN",
    .cap_read_errors = "ReadErr",
    .cap_zero = "0",
    .cap_different = "NotSame",
    .cap_missing = "NotExist",
    .cap_deleted = "Mov/Del",
    .cap_stop = "STOP",
    .cap_from_folder = "From Folder Name",
    .cap_to_file = "To File Name",
    .cap_file_name = "File Name",
    .cap_do_not_delete = "Do Not Delete",
    .cap_use_recycle = "Use Recycle Bin",
    .cap_existence_only = "Don't Compare",
    .cap_remove_folders = "Remove Folders",
    .cap_delete = "Delete",
    .cap_set = "Set",
    .cap_results = "Results",

    .tip_choose_original = "Choose the original folder.",
    .tip_choose_backup = "Choose the backup folder.",
    .tip_original_root = "The original folder. A folder can also be dropped here.",
    .tip_backup_root = "The backup folder. A folder can also be dropped here.",
    .tip_set_options = "Show the options.",
    .tip_top = "Keep the window above the others, or stop keeping it there.",
    .tip_swap = "Exchange the from and to folders.",
    .tip_exit = "End the program.",
    .tip_run = "Compare the files.",
    .tip_progress = "How much of the current file has been read.",
    .tip_read_errors = "Files that could not be read.",
    .tip_different = "Files whose contents differ.",
    .tip_missing = "Files with no counterpart.",
    .tip_deleted = "Identical files deleted or moved to the recycle bin.",
    .tip_stop = "Stop the run.",
    .tip_current_folder = "The folder being compared.",
    .tip_current_file = "The file being compared.",
    .tip_folder_stop = "Stop the run.",
    .tip_do_not_delete = "Delete nothing and move nothing to the recycle bin.",
    .tip_use_recycle = "Move to the recycle bin rather than delete.",
    .tip_existence_only = "Only check that the files exist, both ways.",
    .tip_remove_folders = "Remove the folders left empty.",
    .tip_delete = "Delete the identical files.",
    .tip_delete_side = "Where both folders hold the same file, delete it from the folder chosen.",
    .tip_apply = "Keep these options and go back.",
    .tip_results = "Show the list of findings.",

    .notice_idle = "Choose two folders and press RUN to compare.",
    .notice_running = "Comparing…",
    .notice_stopping = "Stopping…",
    .notice_removing = "Removing the empty folders…",
    .notice_stopped = "Stopped.",
    .notice_finished = "The comparison is finished.",

    .from_prompt = "Choose the folder that holds the original files.",
    .to_prompt = "Choose the folder that holds the backup files.",
    .confirm_title = "An option that deletes identical files was chosen.",
    .confirm_lead = "Where both folders hold the same file, the one under",
    .confirm_recycle = "will be moved to the recycle bin.",
    .confirm_delete = "will be deleted.",
    .confirm_no_undo = "It is not moved to the recycle bin, so it cannot be restored.",

    .result_kinds = {"Missing", "Size", "Content", "Read error", "Not checked", "Deleted",
                     "Recycled", "Not deleted", "Would delete"},
    .result_filters = {"All", "Missing", "Size or contents differ", "Read errors", "Not checked",
                       "Deleted or recycled", "Not deleted", "Would delete"},
    .result_columns = {"Kind", "Side", "Path", "Original size", "Backup size", "Reason"},
    .result_sides = {"Original", "Backup"},
    .delete_reasons = {"", "The same file under two names", "Another program is writing to it",
                       "Changed after the comparison", "Two views of one file", "A link on the way",
                       "Attributes or streams the kept copy lacks",
                       "The recycle bin cannot take it", "A system error"},
    .results_title = "Findings",
    .results_kind_label = "&Kind:",
    .results_filter_label = "&Find:",
    .results_save = "&Save…",
    .results_close = "Close",
    .results_rows_tail = " shown",
    .results_total_lead = " of ",
    .results_total_tail = "",
    .open_folder_failed = "The folder could not be opened.",
    .save_refused_title = "The report cannot be saved.",
    .save_no_folder = "The folder to save in cannot be found.",
    .save_inside_root = "That place lies inside a folder compared. Choose another one.",
    .save_failed = "The report could not be written.",
    .save_text_files = "Text files (*.txt)",
    .save_all_files = "All files (*.*)",

    .cli_see_help = "\nSee tandrel-cli --help.\n",
    .cli_delete_needs = "--delete needs original or backup.",
    .cli_output_needs = "--output needs a file name (or - for standard output).",
    .cli_format_needs = "--format needs report or json.",
    .cli_record_needs = " needs the name of a record file.",
    .cli_jobs_needs = "--jobs needs a number from 1 to 64.",
    .cli_exclude_from_needs = "--exclude-from needs a file name.",
    .cli_lang_needs = "--lang needs ja or en.",
    .cli_pattern_needs = " needs a pattern.",
    .cli_option_lead = "option ",
    .cli_takes_no_value = " takes no value.",
    .cli_given_twice = " is given more than once.",
    .cli_delete_given = "--delete needs original or backup (given: ",
    .cli_format_given = "--format needs report or json (given: ",
    .cli_lang_given = "--lang needs ja or en (given: ",
    .cli_given_tail = ").",
    .cli_unknown_option = "unknown option: ",
    .cli_verify_operands = "--verify needs a record file and one folder.",
    .cli_not_with_verify = " cannot go with --verify.",
    .cli_record_exists_only = "--exists-only reads no contents, so it cannot go with --record.",
    .cli_two_roots = "give two folders: ORIGINAL and BACKUP.",
    .cli_delete_exists_only = "--exists-only (existence only) and --delete cannot go together.",
    .cli_delete_follow_links = "--follow-links and --delete cannot go together.",
    .cli_needs_delete = " needs --delete.",
    .cli_patterns_unreadable = "cannot read the file of patterns: ",
    .cli_rule_line_lead = ", line ",
    .cli_rule_line_tail = ")",
    .cli_rule_unused_lead = "the rule ",
    .cli_rule_unused_tail = " matched nothing.\n",
    .cli_empty_root = "an empty folder name.",
    .cli_not_absolute = "cannot make an absolute path of: ",
    .cli_no_such_folder = "no such folder: ",
    .cli_folder_unreadable = "cannot read the folder: ",
    .cli_not_a_folder = "not a folder: ",
    .cli_same_folder = "ORIGINAL and BACKUP are the same folder: ",
    .cli_and = " and ",
    .cli_nested_roots = "one folder is inside the other, so nothing can be deleted: ",
    .cli_seen_twice =
        "ORIGINAL and BACKUP are one folder seen under two names, so nothing can be deleted: ",
    .cli_output_not_absolute = "cannot make an absolute path of the output: ",
    .cli_report_cannot_create = "cannot create the report: ",
    .cli_record_cannot_create = "cannot create the record: ",
    .cli_no_such_folder_note = " (no such folder)",
    .cli_report_inside_lead = "the report ",
    .cli_record_inside_lead = "the record ",
    .cli_inside_compared = " would be inside ",
    .cli_inside_verified = " would be inside ",
    .cli_inside_tail = ".",
    .cli_output_is_link = "a link",
    .cli_output_other_names = "a file with other names",
    .cli_output_cut_short = "the file could not be written in full",
    .cli_record_unreadable = "cannot read the record: ",
    .cli_record_bad_line = "not a line of a SHA-256 record",
    .cli_record_bad_backslash = "a backslash that escapes nothing known",
    .cli_record_outside = "the path leads outside the folder",
    .cli_record_twice = "a file listed twice",
    .cli_record_nothing_checked = "; nothing was checked.\n",
    .cli_no_sha256 = "SHA-256 is not available (no library).",
    .cli_verify_stopping =
        "Stopping after the file being checked. (Press Ctrl+C again to quit at once, without "
        "the results.)\n",
    .cli_verify_stopped = "Stopped by the user; the report is marked as stopped.\n",
    .cli_verify_finished = "Checked against the record.\n",
    .cli_verify_leads = {"Files in the record: ", "Missing: ", "Contents other than recorded: ",
                         "Read errors: ", "Files the record does not list: ", "Not checked: "},
    .cli_verify_tails = {"\n", "\n", "\n", "\n", "\n", "\n"},
    .cli_results_not_written = "The results could not be written.",
    .cli_results_file_lead = "The results were written to ",
    .cli_results_file_tail = ".",
    .cli_results_stdout = "The results were written to standard output.",
    .cli_report_not_written = ": the report could not be written",
    .cli_compare_stopping =
        "Stopping; the file being checked is left unchecked. (Press Ctrl+C again to quit at "
        "once, without the results.)\n",
    .cli_not_regular_file_note = " (not a regular file)",
    .cli_same_file_lead = "the report and the record cannot be one file: ",
    .cli_quit_json = ": quit at once; the JSON lines end here, without the summary line.\n",
    .cli_quit_file_lead = ": quit at once; no report was written (",
    .cli_quit_file_tail = " is as it was).\n",
    .cli_quit_no_report = ": quit at once; no report was written.\n",
    .cli_record_not_written_lead = ": the record could not be written: ",
    .cli_record_partial_lead = ": stopped, so the record ",
    .cli_record_partial_tail =
        " is partial: it lists only the files found identical before the stop.\n",
    .cli_left_unchecked = "This file is left unchecked; going on with the next one.\n",
    .cli_not_deleted_lead = ": not deleted (",
    .cli_cannot_look_original_lead = ": could not look at the original (",
    .cli_cannot_look_backup_lead = ": could not look at the backup (",
    .cli_no_longer_there = "no longer there",
    .cli_restored_lead = ": given back its name after a deletion that ended halfway: ",
    .cli_not_restored_lead =
        ": left under its private name after a deletion that ended halfway (its name is "
        "taken): ",
    .cli_pass_from_original = "From ORIGINAL ",
    .cli_pass_to_backup = " to BACKUP ",
    .cli_pass_from_backup = "From BACKUP ",
    .cli_pass_to_original = " to ORIGINAL ",
    .cli_pass_tail = ":\n",
    .cli_progress_checked = "Checked ",
    .cli_progress_differ = "  differ ",
    .cli_progress_trouble = "  trouble ",
    .cli_help = R"(Usage: tandrel-cli [OPTION]... ORIGINAL BACKUP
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
        machine's disk; 12 in a run that records, which hashes as it reads);
        at most 4 in a run that deletes. Except on such file systems, at most
        8 pairs (12 in a run that records) are opened at once and the other
        workers share out the reading of large files. 1 compares one pair at
        a time.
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
)",
};

}  // namespace

// Matches the whole name exactly, with no trimming, case folding or locale parsing: "ja" and "en"
// are found, while "JA", "ja_JP" and an empty name give nullopt. A caller that starts from a
// locale string has to cut out the language part first. The two names are the values the help
// lists for --lang, so a third language needs a line here, a table, and a branch in both functions
// below.
std::optional<Language> LanguageNamed(std::string_view name) {
  // Comparing string_views looks at the length and the bytes, so the name needs no terminating
  // null and may be a slice of a longer argument, such as what follows the equals sign in
  // --lang=ja.
  if (name == "ja") return Language::Japanese;
  if (name == "en") return Language::English;
  // No default is chosen here. The empty optional lets the caller tell an unknown name from a
  // known one, and either refuse it, quoting what was given, or fall back to a language of its own
  // choosing.
  return std::nullopt;
}

// Hands out a reference to one of the two tables, never a copy. Both are constexpr objects at
// namespace scope, so they exist before dynamic initialization starts and last until the program
// ends. RecordCheck in run/verify.h depends on this: it stores the address of the returned table
// in a member and switches language by pointing that member at the other table. A table built on
// the stack or replaced at run time would leave such pointers dangling.
const Catalogue& Texts(Language language) {
  // Only English is tested for, so whatever else the enum holds gets the Japanese table.
  // PassSummaryText tests the other way round and treats whatever is not Japanese as English. With
  // two languages the two agree; a third enumerator would get Japanese phrases from here and an
  // English summary from there until both tests are extended.
  return language == Language::English ? kEnglish : kJapanese;
}

// Builds the text from top to bottom in one string: the stop notice, the heading, the counts, what
// deletion did or would do, the caller's closing text in where, and the folders removed. It counts
// nothing itself, so the numbers must be final before the call. Each language has its own complete
// branch, because the sentences differ in word order and in which counts they mention; a new count
// has to be placed in both. The returned string is the caller's own, and p is only read.
std::string PassSummaryText(Language language, const PassSummary& p) {
  // Turns a count into a std::string, which is what makes the concatenations below work: a string
  // literal plus a bare integer would move a pointer instead of appending digits. Narrower
  // counters widen to 64 bits on the way in. The digits come without grouping, so 100000 is
  // written as "100000" in both languages.
  const auto n = [](std::int64_t v) { return std::to_string(v); };
  // Starts empty and only grows until the single trailing line end is taken off near the end of
  // each branch. The pieces carry their own line ends, so moving one piece means checking the ends
  // of its neighbours too.
  std::string m;
  // The Japanese branch is complete in itself and returns at its end; nothing below that return is
  // shared with it. A change to the layout, such as a new line or another order, therefore has to
  // be made twice.
  if (language == Language::Japanese) {
    // The notice comes before the heading, so a reader knows that the counts below are partial
    // before reading them. The phrase is the catalogue's stopped_box, which has no line end of its
    // own, hence the added one. Wrapping it in a std::string gives the + an owned string to work
    // on and leaves the constant table untouched.
    if (p.stopped) m += std::string(Texts(Language::Japanese).stopped_box) + "\n";
    // Goes in as it is, with no separator before or after. A heading meant to stand on its own
    // line must bring its own line end, or the first count continues on the same line. An empty
    // heading leaves no gap.
    m += p.heading;
    // The two blanks before the number are part of the wording: with files at 120 the line reads
    // "確認したファイルが  120個、". It ends in a comma because the sentence runs on through the next counts.
    m += "確認したファイルが  " + n(p.files) + "個、\n";
    // Stops right after the counter, without punctuation or a line end, because how the sentence
    // goes on depends on the kind of pass. Both arms of the following test have to finish it, one
    // with the closing words, the other with a comma and a further count.
    m += "該当するものが存在しなかったファイルが  " + n(p.missing) + "個";
    // In a pass that only checks existence, no contents were compared, so a count of differing
    // files would mean nothing, and the sentence closes at once. The deletion part sits inside the
    // other arm and is skipped as well; the help says that --exists-only and --delete cannot go
    // together. With missing at 2 the line ends "2個という結果でした。".
    if (p.both_ways) {
      m += "という結果でした。\n";
    } else {
      // Begins with the comma and line end that the previous piece left off. With missing at 2 and
      // different at 1 the two lines read "…2個、" and "…1個という結果でした。". The final line end matters to
      // the deletion text, which adds one more to make a blank line.
      m += "、\n内容が異なっていたファイルが  " + n(p.different) + "個という結果でした。\n";
      // Chooses which of two counters is told: would_delete in a dry run, deleted in a real one.
      // They are never shown together. This branch does not look at p.deleting, unlike the English
      // one, which wraps its whole deletion part in that flag.
      if (p.dry_run) {
        // The line end in front makes a blank line, since the text before it already ended its
        // own. The sentence speaks of files and folders alike, which fits the folder sentence
        // further down: in a dry run that one speaks of a plan as well.
        m += "\n予行演習（--dry-run）なので、ファイルもフォルダも1つも削除していません。\n";
        // Worded as a plan, not as something done. With would_delete at 7 it begins "実際の実行なら 7個を".
        // The real count in p.deleted is not consulted here.
        m += "実際の実行なら " + n(p.would_delete) +
             "個を削除あるいは「ごみ箱」へ移動する予定です。\n";
        // Asked only in a dry run, because the note is about the gap between the list and a later
        // real run: on a view the real run checks each pair again and may leave some of the files
        // alone. The sentence comes from dry_run_on_view_note in the Japanese table, so rewording
        // it there changes it here too. It has no line end of its own, so one is added.
        if (p.roots_on_view)
          m += std::string(Texts(Language::Japanese).dry_run_on_view_note) + "\n";
      } else {
        // Printed for each pass that compared contents and was not a dry run, whatever the number,
        // so a pass that removed nothing says 0個. The line end in front opens a blank line, and
        // the blank after it belongs to the wording. Deleted and recycled files share the one
        // count.
        m += "\n " + n(p.deleted) + "個を削除あるいは「ごみ箱」へ移動し、\n";
      }
    }
    // The caller's closing words are added as they stand. The text so far ends in a line end
    // whichever arm was taken, so they begin on a fresh line. They have to go in before the trim
    // below, which works on whatever comes last: the end of these words, or the last count line
    // when they are empty.
    m += p.where;
    // Takes off one line end, not a run of them: text ending in two keeps one. This way the
    // summary finishes without a trailing break, and the folder sentence below can bring a fixed
    // number of its own. Calling back() on an empty string is undefined behaviour, so the
    // emptiness test has to stay first in the condition.
    if (!m.empty() && m.back() == '\n') m.pop_back();
    // The dry run is tested first, and the order matters: if the plain folders test came first, it
    // would also catch the dry run and report folders as removed when none were touched. With
    // folders false neither sentence is added and the text stays as trimmed.
    if (p.folders && p.dry_run) {
      // Two line ends after the trim give exactly one blank line before the sentence. No number is
      // given here, and removed_folders is left out of account, since a dry run removes nothing.
      m += "\n\n" + p.root + "配下の空になったフォルダも、実際の実行なら削除する予定です。";
    } else if (p.folders) {
      // The root is joined directly to the words that follow, as Japanese needs no blank there: a
      // root of /data/a/ with 3 folders gives "/data/a/配下の3個のフォルダを削除しました。". The count is told even
      // when it is 0, because the folders flag alone decides whether this sentence appears.
      m += "\n\n" + p.root + "配下の" + n(p.removed_folders) + "個のフォルダを削除しました。";
    }
    // Without this return the English text would be appended after the Japanese. From here on the
    // branch is English, for any language value other than Japanese.
    return m;
  }
  // The wording is written out here and not read from the English table, whose stopped_box says
  // something shorter. The same sentence also stands there as cli_verify_stopped, for the check
  // against a record, so rewording one leaves the other as it was unless both are edited.
  if (p.stopped) m += "Stopped by the user; the report is marked as stopped.\n";
  // The same rule holds as in the Japanese branch: the heading brings its own line end, or "Files
  // checked" starts on its line.
  m += p.heading;
  // English puts one count on each line, label first, so each line is complete in itself and can
  // be left out or moved without mending a sentence. With files at 120 and missing at 2 the text
  // reads "Files checked: 120", then "Files with no counterpart: 2".
  m += "Files checked: " + n(p.files) + "\n";
  m += "Files with no counterpart: " + n(p.missing) + "\n";
  // A pass that only checks existence reads no contents, so it can find neither differences nor
  // read errors, and both lines are left out rather than shown as 0. That keeps a zero from
  // looking like a comparison that found nothing.
  if (!p.both_ways) {
    m += "Files that differ: " + n(p.different) + "\n";
    // Read errors have a line of their own because a file that could not be read was found neither
    // equal nor different. Adding them to the count above would claim a difference that nobody
    // saw.
    m += "Read errors: " + n(p.read_errors) + "\n";
  }
  // Stands outside the test above, so both kinds of pass show it. A folder or a backup entry that
  // cannot be looked at is left unchecked even when only existence is asked, and without this line
  // the other counts could look complete when they are not.
  m += "Not checked: " + n(p.unchecked) + "\n";
  // A pass that was not asked to delete says nothing about deletion, so its summary ends with the
  // counts and the caller's closing words. The dry run flag matters only inside this test: with
  // deleting false, dry_run adds no line here, though it still decides the folder sentence at the
  // end.
  if (p.deleting) {
    // One arm tells of a plan, the other of what happened, so a reader never sees a planned count
    // beside a real one. A new deletion counter belongs in the arm whose run fills it.
    if (p.dry_run) {
      // Said before the planned count, so that the number below is not taken for files already
      // gone. "Removed" covers the folders, which --remove-folders would take away in a real run.
      m += "Dry run: nothing was deleted, moved or removed.\n";
      // With would_delete at 7 the line reads "Would be deleted or moved to the trash: 7". It does
      // not tell deleting from recycling, just as the real run's line does not.
      m += "Would be deleted or moved to the trash: " + n(p.would_delete) + "\n";
      // The count above is firm only where the real run will not judge the pairs anew. On a view
      // it checks them again and may refuse some, so the real number can come out lower than the
      // planned one, and the reader is told so next to it.
      if (p.roots_on_view) {
        // Two adjacent literals make one string, so the blank after "pair" at the end of the first
        // piece is needed to keep the words apart. The text is separate from dry_run_on_view_note
        // in the English table and worded differently; a change of meaning has to be made in both
        // places.
        m += "A folder lies on a view (FUSE, a network share): the real run checks every pair "
             "there again and may refuse some of those listed.\n";
      }
    } else {
      // Covers both ways of taking a file away, as a single counter serves them. With 5 files gone
      // the line reads "Deleted or moved to the trash: 5".
      m += "Deleted or moved to the trash: " + n(p.deleted) + "\n";
      // Failures are told even at 0, so a real deleting run always accounts for both outcomes. The
      // dry run has no such line, as it attempts no deletion that could fail.
      m += "Not deleted: " + n(p.delete_failed) + "\n";
    }
  }
  // Comes after the optional lines and, since each of them ends its own line, starts on a new one.
  // Placed after the trim instead, it would be glued to the last count and could leave its own
  // line end at the close of the summary.
  m += p.where;
  // Takes off a single line end, so the text closes without a break and the folder line can start
  // with one of its own. When the closing words are empty, it is the last count line that gives up
  // its line end, for example "Not checked: 0" in a pass that deletes nothing.
  if (!m.empty() && m.back() == '\n') m.pop_back();
  // The flag decides, not the number: with folders set and none removed, the line still appears
  // and says 0. It is tested outside the deleting block, so the caller sets it only for a pass
  // that was to remove folders.
  if (p.folders) {
    // The conditional is evaluated first and its result appended, since += binds no tighter than
    // the conditional and groups from the right. A single line end comes in front, where the
    // Japanese sentence has two, so this line follows directly without a blank one. It takes
    // root_printable while the Japanese branch takes root, so a caller has to fill in both. Three
    // folders removed under /data/a/ read "Folders removed under /data/a/: 3"; a dry run gives no
    // number.
    m += p.dry_run ? "\nFolders left empty under " + p.root_printable + " would be removed."
                   : "\nFolders removed under " + p.root_printable + ": " + n(p.removed_folders);
  }
  // When folders is set, the text ends in a full stop or a digit. Otherwise it ends as the trim
  // left it, so a caller that wants the summary to close its line has to add the line end itself.
  return m;
}

}  // namespace tandrel::text
