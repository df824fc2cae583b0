#include "ui/results.h"

#include <algorithm>
#include <cstring>

#include "run/report.h"

namespace tandrel::ui {

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Paths compare as the file manager lists them: letter case aside first,
// then byte by byte (UTF-8 keeps the code points' order).
int ComparePaths(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

bool ContainsFolded(std::string_view hay, std::string_view folded_needle) {
  if (folded_needle.empty()) return true;
  if (hay.size() < folded_needle.size()) return false;
  const std::size_t last = hay.size() - folded_needle.size();
  const char first = folded_needle[0];
  for (std::size_t i = 0; i <= last; ++i) {
    if (Fold(hay[i]) != first) continue;
    std::size_t k = 1;
    while (k < folded_needle.size() && Fold(hay[i + k]) == folded_needle[k]) ++k;
    if (k == folded_needle.size()) return true;
  }
  return false;
}

}  // namespace

// The catalogue has one text for each kind, filter, column, side and reason.
template <typename Array>
constexpr std::size_t kSize = std::tuple_size_v<Array>;
static_assert(kSize<decltype(text::Catalogue::result_kinds)> ==
              static_cast<std::size_t>(FindingKind::WouldDelete) + 1);
static_assert(kSize<decltype(text::Catalogue::result_filters)> == kKindFilterCount);
static_assert(kSize<decltype(text::Catalogue::result_columns)> == kResultColumnCount);
static_assert(kSize<decltype(text::Catalogue::result_sides)> ==
              static_cast<std::size_t>(Side::Backup) + 1);
static_assert(kSize<decltype(text::Catalogue::delete_reasons)> ==
              static_cast<std::size_t>(platform::DeleteReason::SystemError) + 1);

std::string_view KindText(FindingKind k, const text::Catalogue& t) {
  return t.result_kinds[static_cast<std::size_t>(k)];
}

std::string_view KindFilterText(KindFilter f, const text::Catalogue& t) {
  return t.result_filters[static_cast<std::size_t>(f)];
}

std::string_view ColumnText(ResultColumn c, const text::Catalogue& t) {
  return t.result_columns[static_cast<std::size_t>(c)];
}

std::string_view SideText(Side s, const text::Catalogue& t) {
  return t.result_sides[static_cast<std::size_t>(s)];
}

std::string_view ReasonText(platform::DeleteReason r, const text::Catalogue& t) {
  return t.delete_reasons[static_cast<std::size_t>(r)];
}

bool InFilter(FindingKind k, KindFilter f) {
  switch (f) {
    case KindFilter::All:
      return true;
    case KindFilter::Missing:
      return k == FindingKind::Missing;
    case KindFilter::Differs:
      return k == FindingKind::SizeDiffers || k == FindingKind::ContentDiffers;
    case KindFilter::ReadError:
      return k == FindingKind::ReadError;
    case KindFilter::Unchecked:
      return k == FindingKind::Unchecked;
    case KindFilter::Deleted:
      return k == FindingKind::Deleted || k == FindingKind::Recycled;
    case KindFilter::NotDeleted:
      return k == FindingKind::NotDeleted;
    case KindFilter::WouldDelete:
      return k == FindingKind::WouldDelete;
  }
  return false;
}

Results::Results(const run::Session& session, char separator, const text::Catalogue& texts)
    : t_(texts), session_(session), sep_(separator) {}

void Results::Start() {
  roots_[0] = session_.original_root;
  roots_[1] = session_.backup_root;
  records_.clear();
  records_.shrink_to_fit();
  paths_.clear();
  paths_.shrink_to_fit();
  sizes_.clear();
  details_.clear();
  sorted_.clear();
  sorted_.shrink_to_fit();
  sorted_by_.reset();
  by_path_.clear();
  by_path_.shrink_to_fit();
  rows_.clear();
  rows_.shrink_to_fit();
  rows_made_of_ = 0;
  stale_ = true;
}

void Results::Add(FindingKind kind, Side side, std::string_view path, std::uint32_t extra,
                  platform::DeleteReason reason) {
  const std::string& root = Root(side);
  if (path.size() >= root.size() && path.substr(0, root.size()) == root)
    path.remove_prefix(root.size());
  Finding r{static_cast<std::uint32_t>(paths_.size()),
            static_cast<std::uint32_t>(path.size()),
            extra,
            kind,
            static_cast<std::uint8_t>(side),
            static_cast<std::uint8_t>(reason)};
  paths_.append(path);
  records_.push_back(r);
}

void Results::DeleteFailed(std::string_view path, platform::DeleteReason reason,
                           std::string_view detail) {
  std::uint32_t extra = kNone;
  if (!detail.empty()) {
    extra = static_cast<std::uint32_t>(details_.size());
    details_.emplace_back(detail);
  }
  Add(FindingKind::NotDeleted, DeleteSide(), path, extra, reason);
}

void Results::Missing(std::string_view counterpart) {
  Add(FindingKind::Missing, OtherSide(), counterpart);
}

void Results::SizeDiffers(std::string_view from, std::uint64_t from_size, std::string_view,
                          std::uint64_t to_size) {
  const auto extra = static_cast<std::uint32_t>(sizes_.size());
  if (Swapped())
    sizes_.emplace_back(to_size, from_size);
  else
    sizes_.emplace_back(from_size, to_size);
  Add(FindingKind::SizeDiffers, WalkedSide(), from, extra);
}

void Results::ContentDiffers(std::string_view from, std::string_view) {
  Add(FindingKind::ContentDiffers, WalkedSide(), from);
}

void Results::ReadError(std::string_view from, std::string_view, bool, std::string_view) {
  Add(FindingKind::ReadError, WalkedSide(), from);
}

void Results::Unchecked(std::string_view path) { Add(FindingKind::Unchecked, WalkedSide(), path); }

void Results::Deleted(std::string_view path, bool recycled) {
  Add(recycled ? FindingKind::Recycled : FindingKind::Deleted, DeleteSide(), path);
}

void Results::WouldDelete(std::string_view path) {
  Add(FindingKind::WouldDelete, DeleteSide(), path);
}

std::size_t Results::MemoryBytes() const {
  std::size_t n =
      records_.capacity() * sizeof(Finding) + paths_.capacity() +
      sizes_.capacity() * sizeof(sizes_[0]) +
      (sorted_.capacity() + rows_.capacity() + by_path_.capacity()) * sizeof(std::uint32_t);
  for (const auto& d : details_) n += sizeof d + d.capacity();
  return n;
}

std::string_view Results::RelativePath(std::size_t record) const {
  const Finding& r = records_[record];
  return std::string_view(paths_).substr(r.path_at, r.path_size);
}

std::optional<std::uint64_t> Results::Size(std::size_t record, Side s) const {
  const Finding& r = records_[record];
  if (r.kind != FindingKind::SizeDiffers) return std::nullopt;
  const auto& sz = sizes_[r.extra];
  return s == Side::Original ? sz.first : sz.second;
}

std::string_view Results::ReasonDetail(std::size_t record) const {
  const Finding& r = records_[record];
  if (r.kind != FindingKind::NotDeleted || r.extra == kNone) return {};
  return details_[r.extra];
}

std::string Results::Cell(std::size_t record, ResultColumn c) const {
  switch (c) {
    case ResultColumn::Kind:
      return std::string(KindText(Kind(record), t_));
    case ResultColumn::Side:
      return std::string(SideText(SideOf(record), t_));
    case ResultColumn::Path:
      return run::report::VisiblePath(RelativePath(record));
    case ResultColumn::OriginalSize:
    case ResultColumn::BackupSize: {
      const auto n = Size(record, c == ResultColumn::OriginalSize ? Side::Original : Side::Backup);
      return n ? std::to_string(*n) : std::string();
    }
    case ResultColumn::Reason: {
      if (Kind(record) != FindingKind::NotDeleted) return {};
      std::string t(ReasonText(Reason(record), t_));
      if (const auto d = ReasonDetail(record); !d.empty()) {
        t += t.empty() ? "" : ": ";
        t += d;
      }
      return t;
    }
  }
  return {};
}

std::string Results::FullPath(std::size_t record) const {
  std::string p = Root(SideOf(record));
  p += RelativePath(record);
  return p;
}

std::string Results::PathToShow(std::size_t record) const {
  const FindingKind k = Kind(record);
  if (k != FindingKind::Missing && k != FindingKind::Deleted && k != FindingKind::Recycled)
    return FullPath(record);
  std::string p = Root(SideOf(record) == Side::Original ? Side::Backup : Side::Original);
  p += RelativePath(record);
  return p;
}

// ---------------------------------------------------------------------------
// The rows.

void Results::SetKindFilter(KindFilter f) {
  if (f == kind_filter_) return;
  kind_filter_ = f;
  stale_ = true;
}

void Results::SetTextFilter(std::string_view text) {
  std::string folded(text);
  for (char& ch : folded) ch = Fold(ch);
  if (folded == text_filter_) return;
  text_filter_ = std::move(folded);
  stale_ = true;
}

void Results::SortBy(ResultColumn c) { SortBy(c, sort_column_ == c ? !ascending_ : true); }

void Results::SortBy(ResultColumn c, bool ascending) {
  if (sort_column_ == c && ascending_ == ascending) return;
  sort_column_ = c;
  ascending_ = ascending;
  stale_ = true;
}

int Results::Compare(std::uint32_t a, std::uint32_t b, ResultColumn c) const {
  const Finding& x = records_[a];
  const Finding& y = records_[b];
  auto three = [](auto m, auto n) { return m < n ? -1 : (n < m ? 1 : 0); };
  switch (c) {
    case ResultColumn::Kind:
      return three(x.kind, y.kind);
    case ResultColumn::Side:
      return three(x.side, y.side);
    case ResultColumn::Path: {
      const int k = ComparePaths(RelativePath(a), RelativePath(b));
      return k != 0 ? k : three(x.side, y.side);
    }
    case ResultColumn::OriginalSize:
    case ResultColumn::BackupSize: {
      // Rows without sizes come after every row with one.
      const Side s = c == ResultColumn::OriginalSize ? Side::Original : Side::Backup;
      const auto m = Size(a, s), n = Size(b, s);
      if (m.has_value() != n.has_value()) return m.has_value() ? -1 : 1;
      return m ? three(*m, *n) : 0;
    }
    case ResultColumn::Reason: {
      const bool p = x.kind == FindingKind::NotDeleted, q = y.kind == FindingKind::NotDeleted;
      if (p != q) return p ? -1 : 1;
      if (!p) return 0;
      if (x.reason != y.reason) return three(x.reason, y.reason);
      const int k = ReasonDetail(a).compare(ReasonDetail(b));
      return three(k, 0);
    }
  }
  return 0;
}

namespace {

// A stable sort of `order` by a key of 64 bits, eight bits a pass; a pass in
// which every key has the same digit is left out.
void RadixSortByKey(std::vector<std::uint32_t>& order, std::vector<std::uint64_t>& keys) {
  const std::size_t n = order.size();
  std::vector<std::uint32_t> order2(n);
  std::vector<std::uint64_t> keys2(n);
  for (int shift = 0; shift < 64; shift += 8) {
    std::size_t count[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[(keys[i] >> shift) & 0xFF];
    if (std::any_of(std::begin(count), std::end(count), [n](std::size_t k) { return k == n; }))
      continue;
    std::size_t at = 0;
    for (auto& k : count) {
      const std::size_t here = k;
      k = at;
      at += here;
    }
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t to = count[(keys[i] >> shift) & 0xFF]++;
      order2[to] = order[i];
      keys2[to] = keys[i];
    }
    order.swap(order2);
    keys.swap(keys2);
  }
}

}  // namespace

void Results::SortAll(ResultColumn c) {
  const auto n = static_cast<std::uint32_t>(records_.size());
  sorted_.resize(n);
  for (std::uint32_t i = 0; i < n; ++i) sorted_[i] = i;
  sorted_by_ = c;
  if (n < 2) return;
  if (c == ResultColumn::Path) return SortAllByPath();
  // The other columns have small keys: a radix sort, stable, so ties keep
  // the order found.
  std::vector<std::uint64_t> keys(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const Finding& f = records_[i];
    switch (c) {
      case ResultColumn::Kind:
        keys[i] = static_cast<std::uint64_t>(f.kind);
        break;
      case ResultColumn::Side:
        keys[i] = f.side;
        break;
      case ResultColumn::OriginalSize:
      case ResultColumn::BackupSize:
        keys[i] =
            Size(i, c == ResultColumn::OriginalSize ? Side::Original : Side::Backup).value_or(0);
        break;
      case ResultColumn::Reason:
        keys[i] = f.kind == FindingKind::NotDeleted ? f.reason : 0x100;
        break;
      case ResultColumn::Path:
        break;
    }
  }
  RadixSortByKey(sorted_, keys);
  if (c == ResultColumn::OriginalSize || c == ResultColumn::BackupSize) {
    const Side s = c == ResultColumn::OriginalSize ? Side::Original : Side::Backup;
    std::stable_partition(sorted_.begin(), sorted_.end(),
                          [&](std::uint32_t r) { return Size(r, s).has_value(); });
  }
  if (c == ResultColumn::Reason && !details_.empty()) {
    // The system's words order the refusals of one reason among themselves.
    auto end = std::find_if(sorted_.begin(), sorted_.end(), [this](std::uint32_t r) {
      return records_[r].kind != FindingKind::NotDeleted;
    });
    std::sort(sorted_.begin(), end, [this, c](std::uint32_t a, std::uint32_t b) {
      const int k = Compare(a, b, c);
      return k != 0 ? k < 0 : a < b;
    });
  }
}

void Results::SortAllByPath() {
  // A stable radix sort on the paths' bytes with letter case aside, eight
  // bytes a level: each segment of names alike so far is put in order of
  // its next eight bytes (a least-significant-first radix sort of one 64-bit
  // key, ties in the order found), and each run of equal keys is taken on
  // to the next eight. Small segments and equal names are finished by
  // comparing.
  const auto n = static_cast<std::uint32_t>(sorted_.size());
  std::vector<std::uint64_t> keys(n), keys2(n);
  std::vector<std::uint32_t> tmp(n);
  // Eight bytes from `depth`, folded, the first the most significant; past
  // the end, zero (no name holds a zero byte, so it ends the name).
  auto chunk = [this](std::uint32_t r, std::uint32_t depth) {
    const Finding& f = records_[r];
    const char* p = paths_.data() + f.path_at + depth;
    const std::uint32_t left = f.path_size > depth ? f.path_size - depth : 0;
    std::uint64_t k = 0;
    if (left >= 8) {
      unsigned char b[8];
      std::memcpy(b, p, 8);
      for (unsigned char c : b) k = k << 8 | c;
    } else {
      for (std::uint32_t i = 0; i < 8; ++i)
        k = k << 8 | (i < left ? static_cast<unsigned char>(p[i]) : 0u);
    }
    // A to Z made a to z in all eight bytes at once: a byte below 0x80 in
    // that range gets 0x20 added.
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const std::uint64_t low = k & (0x7F * kOnes);
    const std::uint64_t from_a = low + (0x80 - 'A') * kOnes;
    const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * kOnes;
    const std::uint64_t upper = from_a & ~past_z & ~k & (0x80 * kOnes);
    return k | upper >> 2;
  };
  auto finish = [this](std::uint32_t* begin, std::uint32_t* end) {
    std::sort(begin, end, [this](std::uint32_t a, std::uint32_t b) {
      const int k = Compare(a, b, ResultColumn::Path);
      return k != 0 ? k < 0 : a < b;
    });
  };
  struct Segment {
    std::uint32_t begin, end, depth;
  };
  std::vector<Segment> todo{{0, n, 0}};
  std::uint32_t* const base = sorted_.data();
  while (!todo.empty()) {
    const Segment seg = todo.back();
    todo.pop_back();
    const std::uint32_t size = seg.end - seg.begin;
    if (size < 2) continue;
    if (size <= 16) {
      finish(base + seg.begin, base + seg.end);
      continue;
    }
    // Every digit's counts in one pass; the digits all names share are
    // left out.
    std::uint32_t count[8][256] = {};
    for (std::uint32_t i = seg.begin; i < seg.end; ++i) {
      const std::uint64_t k = keys[i] = chunk(base[i], seg.depth);
      for (int d = 0; d < 8; ++d) ++count[d][(k >> (8 * d)) & 0xFF];
    }
    std::uint32_t* from = base;
    std::uint32_t* to = tmp.data();
    std::uint64_t* from_keys = keys.data();
    std::uint64_t* to_keys = keys2.data();
    for (int d = 0; d < 8; ++d) {
      auto& c = count[d];
      if (std::any_of(std::begin(c), std::end(c), [size](std::uint32_t k) { return k == size; }))
        continue;
      std::uint32_t at = seg.begin;
      for (auto& k : c) {
        const std::uint32_t here = k;
        k = at;
        at += here;
      }
      for (std::uint32_t i = seg.begin; i < seg.end; ++i) {
        const std::uint32_t place = c[(from_keys[i] >> (8 * d)) & 0xFF]++;
        to[place] = from[i];
        to_keys[place] = from_keys[i];
      }
      std::swap(from, to);
      std::swap(from_keys, to_keys);
    }
    if (from != base) {
      std::copy(from + seg.begin, from + seg.end, base + seg.begin);
      std::copy(from_keys + seg.begin, from_keys + seg.end, keys.data() + seg.begin);
    }
    for (std::uint32_t i = seg.begin; i < seg.end;) {
      std::uint32_t j = i + 1;
      while (j < seg.end && keys[j] == keys[i]) ++j;
      if (j - i > 1) {
        if ((keys[i] & 0xFF) == 0)  // the names end here: equal but for letter case
          finish(base + i, base + j);
        else
          todo.push_back({i, j, seg.depth + 8});
      }
      i = j;
    }
  }
}

bool Results::Passes(std::uint32_t record) const {
  return InFilter(records_[record].kind, kind_filter_) &&
         ContainsFolded(RelativePath(record), text_filter_);
}

void Results::Rebuild() {
  const auto n = static_cast<std::uint32_t>(records_.size());
  if (!sort_column_) {
    sorted_.clear();
    sorted_by_.reset();
    // Findings that came since, with the filters unchanged, are appended.
    std::uint32_t from = 0;
    if (!stale_)
      from = static_cast<std::uint32_t>(rows_made_of_);
    else
      rows_.clear();
    for (std::uint32_t i = from; i < n; ++i)
      if (Passes(i)) rows_.push_back(i);
  } else {
    rows_.clear();
    const ResultColumn c = *sort_column_;
    auto less = [this, c](std::uint32_t a, std::uint32_t b) {
      const int k = Compare(a, b, c);
      return k != 0 ? k < 0 : a < b;  // the order the findings were made
    };
    if (sorted_by_ != c) {
      // The order by path, the dearest to make, is kept when another column
      // is chosen, and taken up again with the findings that came since.
      if (sorted_by_ == ResultColumn::Path) by_path_.swap(sorted_);
      if (c == ResultColumn::Path && !by_path_.empty()) {
        sorted_.swap(by_path_);
        by_path_.clear();
        sorted_by_ = c;
      } else {
        SortAll(c);
      }
    }
    if (sorted_.size() < n) {
      // Findings that came since: sorted on their own and merged in.
      const auto old = static_cast<std::ptrdiff_t>(sorted_.size());
      for (auto i = static_cast<std::uint32_t>(old); i < n; ++i) sorted_.push_back(i);
      std::sort(sorted_.begin() + old, sorted_.end(), less);
      std::inplace_merge(sorted_.begin(), sorted_.begin() + old, sorted_.end(), less);
    }
    const bool everything = kind_filter_ == KindFilter::All && text_filter_.empty();
    if (ascending_) {
      if (everything) {
        rows_ = sorted_;
      } else {
        for (std::uint32_t i : sorted_)
          if (Passes(i)) rows_.push_back(i);
      }
    } else {
      // Turned round; ties still in the order the findings were made.
      if (everything) rows_.reserve(sorted_.size());
      std::size_t end = sorted_.size();
      while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && SameKey(sorted_[begin - 1], sorted_[end - 1], c)) --begin;
        for (std::size_t i = begin; i < end; ++i)
          if (everything || Passes(sorted_[i])) rows_.push_back(sorted_[i]);
        end = begin;
      }
    }
  }
  rows_made_of_ = n;
  stale_ = false;
}

bool Results::SameKey(std::uint32_t a, std::uint32_t b, ResultColumn c) const {
  const Finding& x = records_[a];
  const Finding& y = records_[b];
  switch (c) {
    case ResultColumn::Kind:
      return x.kind == y.kind;
    case ResultColumn::Side:
      return x.side == y.side;
    case ResultColumn::Path:
      return x.side == y.side && RelativePath(a) == RelativePath(b);
    default:
      return Compare(a, b, c) == 0;
  }
}

bool Results::Update() {
  if (!stale_ && rows_made_of_ == records_.size()) return false;
  const std::size_t before = rows_.size();
  const bool was_stale = stale_;
  Rebuild();
  return was_stale || rows_.size() != before;
}

}  // namespace tandrel::ui
