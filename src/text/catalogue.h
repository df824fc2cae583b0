// Every text the window, its boxes, the summary box, the report and the
// command line's own messages show, in Japanese and in English. The language
// is chosen once, where the program starts (the window from the user's UI language or /lang, the
// command line from the locale or --lang), and handed down; nothing here is mutable.
//
// A text that has a number or a path inside is kept as the pieces around it
// (`..._lead`, `..._tail`), so the writer keeps one shape for both languages.
// The Japanese texts are the program's historic ones, byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tandrel::text {

enum class Language : std::uint8_t { Japanese, English };

// "ja" or "en" (as /lang and --lang take them), or nothing.
std::optional<Language> LanguageNamed(std::string_view name);

struct Catalogue {
  // The report's header: the notice line, the roots, the sentence around the
  // count of original files, and the legend of each mode.
  std::string_view header_notice;
  std::string_view original_folder;  // followed by the original root
  std::string_view backup_folder;    // followed by the backup root
  std::string_view count_lead;       // the count of original files follows
  std::string_view count_tail;
  std::array<std::string_view, 4> header_lines;
  std::array<std::string_view, 3> legend_compare;
  std::array<std::string_view, 2> legend_existence;

  // The records' tags: a path follows those that end with a colon.
  std::string_view tag_missing;
  std::string_view tag_size;
  std::string_view tag_content;
  std::string_view tag_read_error;
  std::string_view tag_delete_failed;
  std::string_view tag_unchecked;
  std::string_view tag_would_delete;
  std::string_view tag_unrecorded;    // a file the record does not list
  std::string_view tag_restored;      // a file given back its name; a path follows
  std::string_view tag_not_restored;  // one left under its private name

  // The header of a check against a record.
  std::string_view verify_notice;
  std::string_view verify_record;  // followed by the record's path
  std::string_view verify_folder;  // followed by the folder's path
  std::array<std::string_view, 5> verify_lines;

  // The footer: root_lead, the root, root_tail on one line; then the count
  // between deleted_lead and deleted_tail (would_delete_... in a dry run).
  std::string_view stop_note;
  std::string_view dry_run_note;
  std::string_view dry_run_on_view_note;  // a dry run over a view file system
  std::string_view root_lead;
  std::string_view root_tail;
  std::string_view deleted_lead;
  std::string_view deleted_tail;
  std::string_view would_delete_lead;
  std::string_view would_delete_tail;

  // The summary box.
  std::string_view finished_title;
  std::string_view stopped_box;
  std::string_view summary_missing_lead;
  std::string_view summary_missing_tail;
  std::string_view summary_different_lead;
  std::string_view summary_different_tail;
  std::string_view summary_deleted_lead;
  std::string_view summary_deleted_tail;
  std::string_view published;      // the report went to the clipboard
  std::string_view not_published;  // it could not
  std::string_view folders_lead;   // the root follows
  std::string_view folders_mid;    // the count of removed folders follows
  std::string_view folders_tail;

  // The run's other boxes.
  std::string_view no_path_box;
  std::string_view error_box_title;
  std::string_view nested_roots_box;
  std::string_view same_folder_twice_box;
  std::string_view error_mark;  // begins the error box's first line
  std::string_view error_53;
  std::string_view error_61;
  std::string_view error_75;
  std::string_view error_76;
  std::string_view error_other;
  std::string_view error_where;  // the line after the file's path

  // The folder panel's status line.
  std::string_view folders_listing;
  std::string_view folders_idle;

  // The main window: captions (the designer's English, in both languages,
  // except the folder panel's status) and tooltips.
  std::string_view none;  // a control without a caption or tooltip
  std::string_view cap_options;
  std::string_view cap_select;
  std::string_view cap_folders;
  std::string_view cap_from;
  std::string_view cap_to;
  std::string_view cap_set_options;
  std::string_view cap_top;
  std::string_view cap_top_off;  // TOP once pressed: the next press gives...
  std::string_view cap_top_on;
  std::string_view cap_swap;
  std::string_view cap_exit;
  std::string_view cap_run;
  std::string_view cap_read_errors;
  std::string_view cap_zero;
  std::string_view cap_different;
  std::string_view cap_missing;
  std::string_view cap_deleted;
  std::string_view cap_stop;
  std::string_view cap_from_folder;
  std::string_view cap_to_file;
  std::string_view cap_file_name;
  std::string_view cap_do_not_delete;
  std::string_view cap_use_recycle;
  std::string_view cap_existence_only;
  std::string_view cap_remove_folders;
  std::string_view cap_delete;
  std::string_view cap_set;
  std::string_view cap_results;

  std::string_view tip_choose_original;
  std::string_view tip_choose_backup;
  std::string_view tip_original_root;
  std::string_view tip_backup_root;
  std::string_view tip_set_options;
  std::string_view tip_top;
  std::string_view tip_swap;
  std::string_view tip_exit;
  std::string_view tip_run;
  std::string_view tip_progress;
  std::string_view tip_read_errors;
  std::string_view tip_different;
  std::string_view tip_missing;
  std::string_view tip_deleted;
  std::string_view tip_stop;
  std::string_view tip_current_folder;
  std::string_view tip_current_file;
  std::string_view tip_folder_stop;
  std::string_view tip_do_not_delete;
  std::string_view tip_use_recycle;
  std::string_view tip_existence_only;
  std::string_view tip_remove_folders;
  std::string_view tip_delete;
  std::string_view tip_delete_side;
  std::string_view tip_apply;
  std::string_view tip_results;

  // The notice below the panels: what the program is doing.
  std::string_view notice_idle;
  std::string_view notice_running;
  std::string_view notice_stopping;
  std::string_view notice_removing;
  std::string_view notice_stopped;
  std::string_view notice_finished;

  // The folder dialog's prompts and the delete option's confirmation.
  std::string_view from_prompt;
  std::string_view to_prompt;
  std::string_view confirm_title;
  std::string_view confirm_lead;  // the root follows on its own line
  std::string_view confirm_recycle;
  std::string_view confirm_delete;
  std::string_view confirm_no_undo;

  // The results window: indexed by the results list's kinds, kind filters,
  // columns, sides and the reasons a deletion did not happen.
  std::array<std::string_view, 9> result_kinds;
  std::array<std::string_view, 8> result_filters;
  std::array<std::string_view, 6> result_columns;
  std::array<std::string_view, 2> result_sides;
  std::array<std::string_view, 9> delete_reasons;
  std::string_view results_title;
  std::string_view results_kind_label;
  std::string_view results_filter_label;
  std::string_view results_save;
  std::string_view results_close;
  std::string_view results_rows_tail;   // after the count of rows shown
  std::string_view results_total_lead;  // the count of all rows follows
  std::string_view results_total_tail;
  std::string_view open_folder_failed;
  std::string_view save_refused_title;
  std::string_view save_no_folder;
  std::string_view save_inside_root;
  std::string_view save_failed;
  std::string_view save_text_files;  // the save dialog's two file types
  std::string_view save_all_files;

  // The command line's own messages (a path or a value follows a text that
  // ends with ": "). A refusal ends with cli_see_help.
  std::string_view cli_see_help;
  // The arguments.
  std::string_view cli_delete_needs;
  std::string_view cli_output_needs;
  std::string_view cli_format_needs;
  std::string_view cli_record_needs;  // after --record or --verify
  std::string_view cli_jobs_needs;
  std::string_view cli_exclude_from_needs;
  std::string_view cli_lang_needs;
  std::string_view cli_pattern_needs;  // after --exclude or --include
  std::string_view cli_option_lead;    // the option follows
  std::string_view cli_takes_no_value;
  std::string_view cli_given_twice;
  std::string_view cli_delete_given;  // the value given follows, then cli_given_tail
  std::string_view cli_format_given;
  std::string_view cli_lang_given;
  std::string_view cli_given_tail;
  std::string_view cli_unknown_option;
  std::string_view cli_verify_operands;
  std::string_view cli_not_with_verify;  // after an option
  std::string_view cli_record_exists_only;
  std::string_view cli_two_roots;
  std::string_view cli_delete_exists_only;
  std::string_view cli_delete_follow_links;
  std::string_view cli_needs_delete;  // after an option
  // The filters.
  std::string_view cli_patterns_unreadable;
  std::string_view cli_rule_line_lead;  // between the file of patterns and the line number
  std::string_view cli_rule_line_tail;
  std::string_view cli_rule_unused_lead;  // the rule follows
  std::string_view cli_rule_unused_tail;
  // The roots.
  std::string_view cli_empty_root;
  std::string_view cli_not_absolute;
  std::string_view cli_no_such_folder;
  std::string_view cli_folder_unreadable;
  std::string_view cli_not_a_folder;
  std::string_view cli_same_folder;
  std::string_view cli_and;  // between the two roots
  std::string_view cli_nested_roots;
  std::string_view cli_seen_twice;
  // The places of the report and of the record.
  std::string_view cli_output_not_absolute;
  std::string_view cli_report_cannot_create;
  std::string_view cli_record_cannot_create;
  std::string_view cli_no_such_folder_note;  // after either
  std::string_view cli_report_inside_lead;   // the report's path follows
  std::string_view cli_record_inside_lead;
  std::string_view cli_inside_compared;  // between the path and the root compared
  std::string_view cli_inside_verified;  // between the path and the folder checked
  std::string_view cli_inside_tail;
  std::string_view cli_output_is_link;  // why the report's file is refused
  std::string_view cli_output_other_names;
  std::string_view cli_output_cut_short;  // a whole file could not be written
  // --verify.
  std::string_view cli_record_unreadable;
  std::string_view cli_record_bad_line;  // what is wrong with a line of a record
  std::string_view cli_record_bad_backslash;
  std::string_view cli_record_outside;
  std::string_view cli_record_twice;
  std::string_view cli_record_nothing_checked;  // after the line's fault
  std::string_view cli_no_sha256;
  std::string_view cli_verify_stopping;
  std::string_view cli_verify_stopped;
  std::string_view cli_verify_finished;
  // Each count of the summary stands between a lead and a tail: the files in
  // the record, missing, different, unreadable, not in the record, unchecked.
  std::array<std::string_view, 6> cli_verify_leads;
  std::array<std::string_view, 6> cli_verify_tails;
  std::string_view cli_results_not_written;
  std::string_view cli_results_file_lead;  // the report's path follows
  std::string_view cli_results_file_tail;
  std::string_view cli_results_stdout;
  std::string_view cli_report_not_written;  // after the program's name; a path may follow
  // The comparison's own lines on stderr.
  std::string_view cli_compare_stopping;       // at the first Ctrl+C
  std::string_view cli_not_regular_file_note;  // after the record's path
  std::string_view cli_same_file_lead;         // the report's path follows
  // What a second Ctrl+C leaves, after the program's name.
  std::string_view cli_quit_json;
  std::string_view cli_quit_file_lead;  // the report's path follows
  std::string_view cli_quit_file_tail;
  std::string_view cli_quit_no_report;
  std::string_view cli_record_not_written_lead;  // after the program's name; the path follows
  std::string_view cli_record_partial_lead;      // the same; the record's path follows
  std::string_view cli_record_partial_tail;
  std::string_view cli_left_unchecked;             // after a question on an error
  std::string_view cli_not_deleted_lead;           // after the program's name; the reason follows
  std::string_view cli_cannot_look_original_lead;  // the same; the error follows
  std::string_view cli_cannot_look_backup_lead;
  std::string_view cli_no_longer_there;  // the error when there is none
  std::string_view cli_restored_lead;    // after the program's name; the path follows
  std::string_view cli_not_restored_lead;
  // The heading of each pass of an existence-only run, around the roots.
  std::string_view cli_pass_from_original;
  std::string_view cli_pass_to_backup;
  std::string_view cli_pass_from_backup;
  std::string_view cli_pass_to_original;
  std::string_view cli_pass_tail;
  // The words of the progress line, before its counts (the same in both
  // languages: the line is kept short and plain).
  std::string_view cli_progress_checked;
  std::string_view cli_progress_differ;
  std::string_view cli_progress_trouble;
  // --help, with '\n' line ends.
  std::string_view cli_help;
};

const Catalogue& Texts(Language language);

// The figures of one pass of a command-line run, for its summary on
// standard error. The two languages lay them out differently: Japanese as
// the window's sentences, English as a labelled list.
struct PassSummary {
  bool stopped = false;
  std::string heading;  // the pass's direction (existence-only mode), or empty
  bool both_ways = false;
  std::int64_t files = 0;
  std::int32_t missing = 0, different = 0, read_errors = 0, unchecked = 0;
  std::int32_t deleted = 0, delete_failed = 0, would_delete = 0, removed_folders = 0;
  bool deleting = false;  // the run has a delete side
  bool dry_run = false;
  bool roots_on_view = false;
  std::string where;  // where the report went: the last pass only
  bool folders = false;
  std::string root;            // the delete side's root, as it is shown
  std::string root_printable;  // the same, with what cannot be shown escaped
};
std::string PassSummaryText(Language language, const PassSummary& p);

// A member of the catalogue, for tables that name a text without choosing
// the language yet.
using TextField = std::string_view Catalogue::*;

}  // namespace tandrel::text
