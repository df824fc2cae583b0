#include "ui/results.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "run/report.h"

namespace tandrel::ui {

namespace {

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Eight bytes of a name from `p`, A to Z made a to z, the first the most
// significant, so that two of them compare as the bytes do; past the end
// (`left` < 8), zero: no name holds a zero byte, so it ends the name.
std::uint64_t FoldedChunk(const char* p, std::size_t left) {
  std::uint64_t k = 0;
  if (left >= 8) {
    unsigned char b[8];
    std::memcpy(b, p, 8);
    for (unsigned char c : b) k = k << 8 | c;
  } else {
    for (std::size_t i = 0; i < 8; ++i)
      k = k << 8 | (i < left ? static_cast<unsigned char>(p[i]) : 0u);
  }
  // A to Z in all eight bytes at once: a byte below 0x80 in that range gets
  // 0x20 added.
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  const std::uint64_t low = k & (0x7F * kOnes);
  const std::uint64_t from_a = low + (0x80 - 'A') * kOnes;
  const std::uint64_t past_z = low + (0x80 - 'Z' - 1) * kOnes;
  const std::uint64_t upper = from_a & ~past_z & ~k & (0x80 * kOnes);
  return k | upper >> 2;
}

// Paths compare as the file manager lists them: letter case aside first,
// then byte by byte (UTF-8 keeps the code points' order). Eight bytes at a
// time while both have them.
int ComparePaths(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const std::uint64_t x = FoldedChunk(a.data() + i, 8), y = FoldedChunk(b.data() + i, 8);
    if (x != y) return x < y ? -1 : 1;
  }
  for (; i < n; ++i) {
    const char x = Fold(a[i]), y = Fold(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// A list of a million rows is sorted and searched on several threads; one
// of a few thousand is done before threads would have started.
constexpr std::size_t kThreadsFrom = 1u << 15;

unsigned ThreadsFor(std::size_t n, unsigned most = 8) {
  if (n < kThreadsFrom) return 1;
  return std::clamp(std::thread::hardware_concurrency(), 1u, most);
}

// Slice t of [0, n) in `threads` slices, each a multiple of `grain` long
// but the last.
std::pair<std::size_t, std::size_t> Slice(std::size_t n, unsigned threads, unsigned t,
                                          std::size_t grain = 1) {
  const std::size_t units = (n + grain - 1) / grain;
  const std::size_t b = units * t / threads * grain, e = units * (t + 1) / threads * grain;
  return {std::min(b, n), std::min(e, n)};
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

// Threads that wait for one another between the steps of one job.
class Barrier {
 public:
  explicit Barrier(unsigned threads) : threads_(threads) {}
  // Waits until every thread has come; the last one to come runs `last`
  // first.
  template <typename Last>
  void Wait(const Last& last) {
    std::unique_lock<std::mutex> lock(mutex_);
    const unsigned round = round_;
    if (++come_ == threads_) {
      last();
      come_ = 0;
      ++round_;
      lock.unlock();
      all_come_.notify_all();
      return;
    }
    all_come_.wait(lock, [&] { return round_ != round; });
  }
  void Wait() {
    Wait([] {});
  }

 private:
  std::mutex mutex_;
  std::condition_variable all_come_;
  const unsigned threads_;
  unsigned come_ = 0;
  unsigned round_ = 0;
};

// Runs job(t, team, barrier) for t in [0, team) on a team of at most
// `threads` threads, the first of them the caller's: team is less where the
// system would not start another thread. What a job throws (after its last
// wait: memory that cannot be had) is thrown again here once all are done.
template <typename Job>
void OnThreads(unsigned threads, const Job& job) {
  std::mutex mutex;
  std::condition_variable known;
  unsigned team = 0;  // not known yet
  std::optional<Barrier> barrier;
  std::vector<std::thread> pool;
  std::vector<std::exception_ptr> thrown(threads);
  for (unsigned t = 1; t < threads; ++t) {
    try {
      pool.emplace_back([&, t] {
        {
          std::unique_lock<std::mutex> lock(mutex);
          known.wait(lock, [&] { return team != 0; });
        }
        try {
          job(t, team, *barrier);
        } catch (...) {
          thrown[t] = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      break;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    barrier.emplace(static_cast<unsigned>(pool.size()) + 1);
    team = static_cast<unsigned>(pool.size()) + 1;
  }
  known.notify_all();
  try {
    job(0u, static_cast<unsigned>(pool.size()) + 1, *barrier);
  } catch (...) {
    thrown[0] = std::current_exception();
  }
  for (auto& th : pool) th.join();
  for (const auto& e : thrown)
    if (e) std::rethrow_exception(e);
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

Results::~Results() { Settle(); }

void Results::Start() {
  Settle();
  prepared_.clear();
  prepared_.shrink_to_fit();
  prepared_ties_.clear();
  prepared_ties_.shrink_to_fit();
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
  ties_.clear();
  ties_.shrink_to_fit();
  ties_made_ = false;
  rows_.clear();
  rows_.shrink_to_fit();
  row_data_ = nullptr;
  row_count_ = 0;
  rows_made_of_ = 0;
  stale_ = true;
}

void Results::Add(FindingKind kind, Side side, std::string_view path, std::uint32_t extra,
                  platform::DeleteReason reason) {
  Settle();  // the order made ahead reads the records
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
  Settle();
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
  Settle();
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
      (sorted_.capacity() + rows_.capacity() + by_path_.capacity()) * sizeof(std::uint32_t) +
      ties_.capacity() * sizeof(std::uint64_t);
  if (!preparing_.joinable())
    n += prepared_.capacity() * sizeof(std::uint32_t) +
         prepared_ties_.capacity() * sizeof(std::uint64_t);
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
  if (c == ResultColumn::Path) {
    SortByPath(sorted_, ties_, ThreadsFor(n));
    ties_made_ = true;
    return;
  }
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

namespace {

// The first bytes of a path, as FoldedChunk gives them, with its record:
// most paths differ within them, so most of a sort compares these alone.
constexpr std::uint32_t kKeyChunks = 3;
struct PathKey {
  std::uint64_t chunk[kKeyChunks];
  std::uint32_t record;
};

int CompareKeys(const PathKey& a, const PathKey& b) {
  for (std::uint32_t j = 0; j < kKeyChunks; ++j)
    if (a.chunk[j] != b.chunk[j]) return a.chunk[j] < b.chunk[j] ? -1 : 1;
  return 0;
}

}  // namespace

void Results::SortByPath(std::vector<std::uint32_t>& order, std::vector<std::uint64_t>& ties,
                         unsigned threads) const {
  // A sample sort: the records are dealt into buckets by splitters taken
  // from an even sample (each bucket a stretch of the final order), each
  // with the first 24 bytes of its path beside it, and each bucket is sorted
  // on its own, on several threads: by those bytes, then each run of equal
  // ones by the rest of the names. The order is the comparison's (ties in
  // the order found) whoever sorts which bucket.
  const auto n = static_cast<std::uint32_t>(order.size());
  std::uint32_t* const base = order.data();
  auto key_of = [this](std::uint32_t r) {
    const Finding& f = records_[r];
    PathKey k;
    for (std::uint32_t j = 0; j < kKeyChunks; ++j) {
      const std::uint32_t depth = 8 * j;
      k.chunk[j] = FoldedChunk(paths_.data() + f.path_at + std::min(depth, f.path_size),
                               f.path_size > depth ? f.path_size - depth : 0);
    }
    k.record = r;
    return k;
  };
  auto less = [this](std::uint32_t a, std::uint32_t b) {
    const int k = Compare(a, b, ResultColumn::Path);
    return k != 0 ? k < 0 : a < b;
  };
  // Exactly `less`, the bytes beside each record looked at first.
  auto key_less = [&less](const PathKey& a, const PathKey& b) {
    const int k = CompareKeys(a, b);
    return k != 0 ? k < 0 : less(a.record, b.record);
  };
  // More buckets than threads: a large one is not waited for alone.
  const unsigned buckets = threads == 1 ? 1 : threads * 4;
  std::vector<PathKey> splitters;
  if (buckets > 1) {
    const std::uint32_t samples = buckets * 32;
    std::vector<PathKey> sample;
    for (std::uint32_t i = 0; i < samples; ++i)
      sample.push_back(
          key_of(static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * n / samples)));
    std::sort(sample.begin(), sample.end(), key_less);
    for (unsigned k = 1; k < buckets; ++k) splitters.push_back(sample[k * samples / buckets]);
  }

  // One team of threads for every step: under Wine a thread takes a while
  // to start. Each thread deals the records of its slice; then each sorts
  // buckets while there are some.
  std::vector<std::uint8_t> bucket_of(buckets > 1 ? n : 0);
  std::vector<std::uint32_t> at(static_cast<std::size_t>(threads) * buckets);
  std::vector<std::uint32_t> bucket_begin(buckets + 1);
  const std::unique_ptr<PathKey[]> keys(new PathKey[n]);  // each written once, when dealt
  std::atomic<unsigned> next{0};
  // Ties within a bucket, by position; those across are looked at after.
  std::vector<std::vector<std::uint32_t>> ties_of(threads);
  ties.assign((n + 63) / 64, 0);
  unsigned dealt_by = threads;  // the team's size
  auto offsets = [&] {
    std::uint32_t total = 0;
    for (unsigned k = 0; k < buckets; ++k) {
      bucket_begin[k] = total;
      for (unsigned t = 0; t < dealt_by; ++t) {
        std::uint32_t& c = at[static_cast<std::size_t>(t) * buckets + k];
        const std::uint32_t here = c;
        c = total;
        total += here;
      }
    }
    bucket_begin[buckets] = total;
  };
  OnThreads(threads, [&](unsigned t, unsigned team, Barrier& barrier) {
    const auto [b, e] = Slice(n, team, t);
    {
      std::uint32_t count[256] = {};  // here, not beside another thread's
      if (buckets == 1) {
        count[0] = static_cast<std::uint32_t>(e - b);
      } else {
        for (auto i = static_cast<std::uint32_t>(b); i < e; ++i) {
          const auto k = static_cast<std::uint8_t>(
              std::upper_bound(splitters.begin(), splitters.end(), key_of(i), key_less) -
              splitters.begin());
          bucket_of[i] = k;
          ++count[k];
        }
      }
      std::copy_n(count, buckets, &at[static_cast<std::size_t>(t) * buckets]);
    }
    if (t == 0) dealt_by = team;
    barrier.Wait(offsets);
    // Dealt with their first bytes, read in the order of the records in
    // memory: the sorting of a bucket then reads nothing else but where
    // those are alike.
    std::uint32_t* place = &at[static_cast<std::size_t>(t) * buckets];
    for (auto i = static_cast<std::uint32_t>(b); i < e; ++i)
      keys[place[buckets > 1 ? bucket_of[i] : 0]++] = key_of(i);
    barrier.Wait();

    std::vector<std::uint64_t> scratch_keys, scratch_keys2;
    std::vector<std::uint32_t> scratch;
    for (unsigned k; (k = next.fetch_add(1)) < buckets;) {
      const std::uint32_t from = bucket_begin[k], to = bucket_begin[k + 1];
      PathKey* const bucket = keys.get() + from;
      const std::uint32_t size = to - from;
      std::sort(bucket, bucket + size, [](const PathKey& x, const PathKey& y) {
        const int c = CompareKeys(x, y);
        return c != 0 ? c < 0 : x.record < y.record;
      });
      for (std::uint32_t i = 0; i < size; ++i) base[from + i] = bucket[i].record;
      // Runs of equal first bytes: put in order by the rest.
      for (std::uint32_t i = 0; i < size;) {
        std::uint32_t j = i + 1;
        while (j < size && CompareKeys(bucket[j], bucket[i]) == 0) ++j;
        if (j - i > 1) {
          std::uint32_t* run = base + from + i;
          if ((bucket[i].chunk[kKeyChunks - 1] & 0xFF) == 0) {
            std::sort(run, run + (j - i), less);  // the names end: equal but for letter case
          } else {
            if (scratch.size() < j - i) {
              scratch_keys.resize(j - i);
              scratch_keys2.resize(j - i);
              scratch.resize(j - i);
            }
            SortPathRange(run, 0, j - i, 8 * kKeyChunks, scratch_keys.data(), scratch_keys2.data(),
                          scratch.data());
          }
          for (std::uint32_t m = 1; m < j - i; ++m)
            if (SameKey(run[m - 1], run[m], ResultColumn::Path)) ties_of[t].push_back(from + i + m);
        }
        i = j;
      }
    }
  });
  for (const auto& list : ties_of)
    for (std::uint32_t i : list) ties[i / 64] |= std::uint64_t{1} << (i % 64);
  for (unsigned k = 1; k < buckets; ++k) {
    const std::uint32_t i = bucket_begin[k];
    if (i > 0 && i < n && SameKey(base[i - 1], base[i], ResultColumn::Path))
      ties[i / 64] |= std::uint64_t{1} << (i % 64);
  }
}

void Results::PrepareSortByPath() {
  const std::size_t n = records_.size();
  if (n < kThreadsFrom || preparing_.joinable() || prepared_.size() == n) return;
  if ((sorted_by_ == ResultColumn::Path && sorted_.size() == n) || by_path_.size() == n) return;
  // One thread fewer than a click would have: the window is drawn meanwhile.
  const unsigned threads = std::max(1u, ThreadsFor(n) - 1);
  try {
    preparing_ = std::thread([this, threads, n] {
      try {
        prepared_.resize(n);
        for (std::size_t i = 0; i < n; ++i) prepared_[i] = static_cast<std::uint32_t>(i);
        SortByPath(prepared_, prepared_ties_, threads);
      } catch (const std::bad_alloc&) {
        prepared_ = {};  // made on demand, if it can be
        prepared_ties_ = {};
      }
    });
  } catch (const std::system_error&) {
    // Made on demand then.
  }
}

void Results::Settle() {
  if (preparing_.joinable()) preparing_.join();
}

void Results::SortPathRange(std::uint32_t* base, std::uint32_t begin, std::uint32_t end,
                            std::uint32_t depth, std::uint64_t* keys, std::uint64_t* keys2,
                            std::uint32_t* tmp) const {
  // A stable radix sort on the paths' bytes with letter case aside, eight
  // bytes a level: each segment of names alike so far is put in order of
  // its next eight bytes (a least-significant-first radix sort of one 64-bit
  // key, ties in the order they came: found), and each run of equal keys is
  // taken on to the next eight. Small segments and equal names are finished by
  // comparing.
  auto chunk = [this](std::uint32_t r, std::uint32_t depth) {
    const Finding& f = records_[r];
    return FoldedChunk(paths_.data() + f.path_at + std::min(depth, f.path_size),
                       f.path_size > depth ? f.path_size - depth : 0);
  };
  auto finish = [this](std::uint32_t* from, std::uint32_t* to) {
    std::sort(from, to, [this](std::uint32_t a, std::uint32_t b) {
      const int k = Compare(a, b, ResultColumn::Path);
      return k != 0 ? k < 0 : a < b;
    });
  };
  struct Segment {
    std::uint32_t begin, end, depth;
  };
  std::vector<Segment> todo{{begin, end, depth}};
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
    std::uint32_t* to = tmp;
    std::uint64_t* from_keys = keys;
    std::uint64_t* to_keys = keys2;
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
      std::copy(from_keys + seg.begin, from_keys + seg.end, keys + seg.begin);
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

void Results::FindTies(ResultColumn c) {
  const std::size_t n = sorted_.size();
  ties_.assign((n + 63) / 64, 0);
  const unsigned threads = ThreadsFor(n);
  OnThreads(threads, [&](unsigned t, unsigned team, Barrier&) {
    const auto [b, e] = Slice(n, team, t, 64);  // whole words: no word is shared
    for (std::size_t i = std::max<std::size_t>(b, 1); i < e; ++i)
      if (SameKey(sorted_[i - 1], sorted_[i], c)) ties_[i / 64] |= std::uint64_t{1} << (i % 64);
  });
  ties_made_ = true;
}

std::vector<std::uint64_t> Results::PassingRecords() const {
  // In the order found, which is the order of the records and their paths
  // in memory.
  const std::size_t n = records_.size();
  std::vector<std::uint64_t> pass((n + 63) / 64, 0);
  const unsigned threads = ThreadsFor(n);
  OnThreads(threads, [&](unsigned t, unsigned team, Barrier&) {
    const auto [b, e] = Slice(n, team, t, 64);
    for (std::size_t i = b; i < e; ++i)
      if (Passes(static_cast<std::uint32_t>(i))) pass[i / 64] |= std::uint64_t{1} << (i % 64);
  });
  return pass;
}

bool Results::Passes(std::uint32_t record) const {
  return InFilter(records_[record].kind, kind_filter_) &&
         ContainsFolded(RelativePath(record), text_filter_);
}

void Results::Rebuild() {
  const auto n = static_cast<std::uint32_t>(records_.size());
  const bool everything = kind_filter_ == KindFilter::All && text_filter_.empty();
  if (!sort_column_) {
    sorted_.clear();
    sorted_by_.reset();
    ties_made_ = false;
    if (everything) {
      // Every record in the order found: no list of rows to make.
      rows_.clear();
      row_data_ = nullptr;
      row_count_ = n;
    } else {
      // Findings that came since, with the filters unchanged, are appended.
      std::uint32_t from = 0;
      if (!stale_ && row_data_ == rows_.data())
        from = static_cast<std::uint32_t>(rows_made_of_);
      else
        rows_.clear();
      for (std::uint32_t i = from; i < n; ++i)
        if (Passes(i)) rows_.push_back(i);
      row_data_ = rows_.data();
      row_count_ = rows_.size();
    }
  } else {
    rows_.clear();
    const ResultColumn c = *sort_column_;
    auto less = [this, c](std::uint32_t a, std::uint32_t b) {
      const int k = Compare(a, b, c);
      return k != 0 ? k < 0 : a < b;  // the order the findings were made
    };
    if (sorted_by_ != c) {
      ties_made_ = false;
      // The order by path, the dearest to make, is kept when another column
      // is chosen, and taken up again with the findings that came since.
      if (sorted_by_ == ResultColumn::Path) by_path_.swap(sorted_);
      if (c == ResultColumn::Path && !by_path_.empty()) {
        sorted_.swap(by_path_);
        by_path_.clear();
        sorted_by_ = c;
      } else if (c == ResultColumn::Path && (Settle(), !prepared_.empty())) {
        // Made ahead, of the records there were then.
        sorted_.swap(prepared_);
        ties_.swap(prepared_ties_);
        prepared_.clear();
        sorted_by_ = c;
        ties_made_ = true;
      } else {
        SortAll(c);
      }
    }
    if (sorted_.size() < n) {
      // Findings that came since: sorted on their own and merged in.
      ties_made_ = false;
      const auto old = static_cast<std::ptrdiff_t>(sorted_.size());
      for (auto i = static_cast<std::uint32_t>(old); i < n; ++i) sorted_.push_back(i);
      std::sort(sorted_.begin() + old, sorted_.end(), less);
      std::inplace_merge(sorted_.begin(), sorted_.begin() + old, sorted_.end(), less);
    }
    // The filters are looked at in the order found (the records' order in
    // memory), then the rows taken in the column's order.
    std::vector<std::uint64_t> pass;
    if (!everything) pass = PassingRecords();
    auto passes = [&pass](std::uint32_t r) { return (pass[r / 64] >> (r % 64)) & 1u; };
    if (ascending_) {
      if (!everything) {
        for (std::uint32_t i : sorted_)
          if (passes(i)) rows_.push_back(i);
      }
    } else {
      // Turned round; ties still in the order the findings were made.
      if (!ties_made_) FindTies(c);
      if (everything) rows_.reserve(sorted_.size());
      std::size_t end = sorted_.size();
      while (end > 0) {
        std::size_t begin = end - 1;
        while (begin > 0 && Tie(begin)) --begin;
        for (std::size_t i = begin; i < end; ++i)
          if (everything || passes(sorted_[i])) rows_.push_back(sorted_[i]);
        end = begin;
      }
    }
    const std::vector<std::uint32_t>& shown = ascending_ && everything ? sorted_ : rows_;
    row_data_ = shown.data();
    row_count_ = shown.size();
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
  const std::size_t before = row_count_;
  const bool was_stale = stale_;
  Rebuild();
  return was_stale || row_count_ != before;
}

}  // namespace tandrel::ui
