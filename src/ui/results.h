// The findings of the last run as a list the user can sort, filter and act
// on. It hears each finding from the engine as it is made and keeps it as a
// compact record (a path relative to its root in one shared buffer, a kind, a
// side), so a run with a million findings stays small. The rows shown are a
// permutation of the records: filtered by kind and by a text in the path, in
// the order of one column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "run/engine.h"
#include "run/session.h"
#include "text/catalogue.h"

namespace tandrel::ui {

enum class FindingKind : std::uint8_t {
  Missing,         // no counterpart: the path is where it was looked for
  SizeDiffers,     // the sizes differ
  ContentDiffers,  // same size, other bytes
  ReadError,       // a read failed while comparing
  Unchecked,       // a file or folder that was not checked
  Deleted,         // an identical file deleted for good
  Recycled,        // an identical file moved to the recycle bin
  NotDeleted,      // an identical file that was not deleted
  WouldDelete,     // a dry run: would have been deleted
};

// What the kind filter offers: every kind, or one group of them.
enum class KindFilter : std::uint8_t {
  All,
  Missing,
  Differs,  // size or contents
  ReadError,
  Unchecked,
  Deleted,  // deleted or recycled
  NotDeleted,
  WouldDelete,
};
inline constexpr int kKindFilterCount = 8;

using Side = run::Side;

enum class ResultColumn : std::uint8_t { Kind, Side, Path, OriginalSize, BackupSize, Reason };
inline constexpr int kResultColumnCount = 6;

// The captions of the list and its filter (Japanese, as every text the user
// reads in the window's own words).
std::string_view KindText(FindingKind k, const text::Catalogue& t);
std::string_view KindFilterText(KindFilter f, const text::Catalogue& t);
std::string_view ColumnText(ResultColumn c, const text::Catalogue& t);
std::string_view SideText(Side s, const text::Catalogue& t);
std::string_view ReasonText(platform::DeleteReason r, const text::Catalogue& t);
bool InFilter(FindingKind k, KindFilter f);

class Results : public run::RunObserver {
 public:
  // The session whose roots the run's paths begin with (swapped in the
  // second pass of existence-only mode).
  // `texts`: the words of the kind, side and reason cells.
  Results(const run::Session& session, char separator, const text::Catalogue& texts);
  Results(const Results&) = delete;
  Results& operator=(const Results&) = delete;
  ~Results() override;

  // A run starts: everything is forgotten, the roots as the user chose them
  // are kept, and the filter and order stay as the user left them.
  void Start();

  // run::RunObserver: the findings.
  void DeleteFailed(std::string_view path, platform::DeleteReason reason,
                    std::string_view detail) override;
  void Missing(std::string_view counterpart) override;
  void SizeDiffers(std::string_view from, std::uint64_t from_size, std::string_view to,
                   std::uint64_t to_size) override;
  void ContentDiffers(std::string_view from, std::string_view to) override;
  void ReadError(std::string_view from, std::string_view to, bool backup,
                 std::string_view error) override;
  void Unchecked(std::string_view path) override;
  void Deleted(std::string_view path, bool recycled) override;
  void WouldDelete(std::string_view path) override;

  // Every record, in the order the findings were made.
  std::size_t Size() const { return records_.size(); }
  // Bytes the records take (records, paths, sizes, reasons, the orders).
  std::size_t MemoryBytes() const;
  const std::string& Root(Side s) const { return roots_[s == Side::Original ? 0 : 1]; }

  // The rows shown. Changes of the filters and the order, and findings
  // that came since, show once Update() has run.
  void SetKindFilter(KindFilter f);
  void SetTextFilter(std::string_view text);
  // Sorts by `c`; the same column again turns the order round. Ties keep the
  // order in which the findings were made.
  void SortBy(ResultColumn c);
  void SortBy(ResultColumn c, bool ascending);
  KindFilter kind_filter() const { return kind_filter_; }
  const std::string& text_filter() const { return text_filter_; }
  std::optional<ResultColumn> sort_column() const { return sort_column_; }
  bool ascending() const { return ascending_; }
  // Starts making the order by path on threads of their own, for a first
  // click on that column to find it made: for a long list, when no
  // findings are coming (each new one waits for it to end).
  void PrepareSortByPath();
  // Brings the rows up to date with the records; true when they changed.
  bool Update();
  std::size_t Rows() const { return row_count_; }
  // The record shown at `row` (0 <= row < Rows()).
  std::size_t Record(std::size_t row) const { return row_data_ ? row_data_[row] : row; }

  FindingKind Kind(std::size_t record) const { return records_[record].kind; }
  Side SideOf(std::size_t record) const { return static_cast<Side>(records_[record].side); }
  // Relative to the root of its side, as the file system spells it; a folder
  // ends with the separator.
  std::string_view RelativePath(std::size_t record) const;
  std::optional<std::uint64_t> Size(std::size_t record, Side s) const;
  platform::DeleteReason Reason(std::size_t record) const {
    return static_cast<platform::DeleteReason>(records_[record].reason);
  }
  std::string_view ReasonDetail(std::size_t record) const;
  // The text of one cell as the list shows it (paths made visible).
  std::string Cell(std::size_t record, ResultColumn c) const;

  // The full path of the record's file.
  std::string FullPath(std::size_t record) const;
  // The file to show selected in its folder: the record's own file, except
  // where that is not there to show (a missing counterpart, a deleted file):
  // then the file of the other side, at the same relative path.
  std::string PathToShow(std::size_t record) const;

 private:
  const text::Catalogue& t_;
  struct Finding {
    std::uint32_t path_at;    // into paths_
    std::uint32_t path_size;  // bytes
    std::uint32_t extra;      // index into sizes_ or details_, or kNone
    FindingKind kind;
    std::uint8_t side;
    std::uint8_t reason;  // platform::DeleteReason
    std::uint8_t pad = 0;
  };
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  bool Swapped() const { return session_.original_root != roots_[0]; }
  // Side of a path under the pass's walked (original) root, or its other one.
  Side WalkedSide() const { return Swapped() ? Side::Backup : Side::Original; }
  Side OtherSide() const { return Swapped() ? Side::Original : Side::Backup; }
  Side DeleteSide() const { return session_.options.delete_side.value_or(Side::Backup); }
  void Add(FindingKind kind, Side side, std::string_view path, std::uint32_t extra = kNone,
           platform::DeleteReason reason = platform::DeleteReason::None);
  // Three-way, by column alone (ties are the caller's).
  int Compare(std::uint32_t a, std::uint32_t b, ResultColumn c) const;
  bool SameKey(std::uint32_t a, std::uint32_t b, ResultColumn c) const;
  bool Passes(std::uint32_t record) const;
  void SortAll(ResultColumn c);
  // Sorts `order` (the records, each once, in the order found) by path,
  // on as many threads, and marks in `ties` the rows alike in the order
  // turned round.
  void SortByPath(std::vector<std::uint32_t>& order, std::vector<std::uint64_t>& ties,
                  unsigned threads) const;
  // Waits for the order by path being made ahead.
  void Settle();
  // Sorts base[begin, end), names alike in their first `depth` bytes (a
  // multiple of eight), by path. The scratch arrays are indexed as `base` is.
  void SortPathRange(std::uint32_t* base, std::uint32_t begin, std::uint32_t end,
                     std::uint32_t depth, std::uint64_t* keys, std::uint64_t* keys2,
                     std::uint32_t* tmp) const;
  // Bit i of ties_: sorted_[i] has the same key as sorted_[i - 1].
  void FindTies(ResultColumn c);
  bool Tie(std::size_t i) const { return (ties_[i / 64] >> (i % 64)) & 1u; }
  // Bit i: record i passes the filters.
  std::vector<std::uint64_t> PassingRecords() const;
  void Rebuild();

  const run::Session& session_;
  char sep_;
  std::string roots_[2];
  std::vector<Finding> records_;
  std::string paths_;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes_;  // original, backup
  std::vector<std::string> details_;

  KindFilter kind_filter_ = KindFilter::All;
  std::string text_filter_;  // folded
  std::optional<ResultColumn> sort_column_;
  bool ascending_ = true;
  // Every record in the order of the sort column (ascending), kept while
  // the column stays; the rows are the filtered walk through it.
  std::vector<std::uint32_t> sorted_;
  std::optional<ResultColumn> sorted_by_;
  std::vector<std::uint32_t> by_path_;  // the order by path, while another is shown
  std::vector<std::uint64_t> ties_;     // for sorted_, made when it is turned round
  // The order by path made ahead, of the first prepared_.size() records,
  // while preparing_ runs and until it is taken.
  std::thread preparing_;
  std::vector<std::uint32_t> prepared_;
  std::vector<std::uint64_t> prepared_ties_;
  bool ties_made_ = false;
  // The rows: rows_, or sorted_ itself (ascending, nothing filtered out), or
  // every record in the order found (row_data_ null).
  std::vector<std::uint32_t> rows_;
  const std::uint32_t* row_data_ = nullptr;
  std::size_t row_count_ = 0;
  bool stale_ = true;
  std::size_t rows_made_of_ = 0;  // records_ when rows_ was made
};

}  // namespace tandrel::ui
