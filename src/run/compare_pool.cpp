#include "run/compare_pool.h"

#include <algorithm>
#include <cstring>

#include "run/workers.h"

namespace tandrel::run {

namespace {

// How long a done pair may hold its guarded files before the pool lets go of
// them, and how often it looks at them. The controller takes a pair within
// moments unless something holds it up; a writer waiting on a lease waits at
// most one look.
constexpr auto kHoldAtMost = std::chrono::milliseconds(250);
constexpr auto kLookEvery = std::chrono::milliseconds(10);
// The most pairs a worker takes in one go, and how many the controller
// submits before it hands them over unasked.
constexpr std::size_t kMostPerTake = 16;
constexpr std::size_t kFlushAt = 64;

// The guarded files a pair holds: those a writer may be kept from.
bool HoldsGuarded(const compare::OpenPair& pair) {
  for (const compare::OpenFile* f : {&pair.original, &pair.counterpart}) {
    if (f->handle && compare::Guarding(*f->handle)) return true;
  }
  return false;
}

// A worker's comparison reports into the pair's slot; the controller passes
// it on to the observer while that pair is the one shown.
class ProgressToSlot : public compare::PairProgress {
 public:
  void SetMax(std::int64_t max) override { job->progress_max.store(max); }
  void SetValue(std::int64_t value) override { job->progress_value.store(value); }
  void LetEventsThrough() override {
    if (job->abandon.load(std::memory_order_relaxed)) throw compare::PairGivenUp{};
  }
  void BytesCompared(std::uint64_t bytes) override { job->bytes += bytes; }
  PairJob* job = nullptr;
};

}  // namespace

void PairJob::Reuse() {
  original.clear();
  name_at = 0;
  counterpart.clear();
  listed = platform::EntryKind::File;
  follow = false;
  contents = true;
  keep = false;
  ForgetOutcome();
  progress_max = -1;
  progress_value = -1;
  abandon = false;
  done = false;
}

void PairJob::ForgetOutcome() {
  original_entry.reset();
  counterpart_entry.reset();
  judgement = {};
  outcome = {};
  error.reset();
  bytes = 0;
  held = compare::OpenPair{};
  given_up = false;
  finished_at = {};
  stopped = false;
}

namespace {

// The small pairs of a batch, read all at once through the port's batch
// reader (many files in flight, fewer calls into the system) in a run that
// only compares. A pair is taken this way when its counterpart looks like a
// regular file short enough to be compared in one piece; the original, a
// regular file as listed, is not looked up, but read one byte past the
// counterpart's length, which says whether the two are as long. Such a pair
// is settled from what was read only when both files came whole, that long,
// and then ends as the comparison would have ended it; anything else (a
// failure, a link, another length, an empty file) is checked the ordinary
// way from the start, so that what becomes of a pair does not depend on the
// way it was read.
class SmallPairs {
 public:
  // Pairs below one comparison block are compared in one piece; only those
  // are read here.
  static constexpr std::uint64_t kBound = compare::kCompareBlock;

  explicit SmallPairs(std::unique_ptr<platform::BatchReader> reader) : reader_(std::move(reader)) {}

  // Looks at the counterparts of the pairs of `jobs` that may be read at
  // once (in the folders the reads use), and reads those that may.
  void Prepare(const std::vector<PairJob*>& jobs) {
    ways_.assign(jobs.size(), Way{});
    if (!reader_) return;
    reads_.clear();
    for (std::size_t i = 0; i < jobs.size() && reads_.size() < 2 * kMostPairs; ++i) {
      PairJob& job = *jobs[i];
      // A run that deletes keeps its files open, under their guards; a link
      // followed is opened through it: both the ordinary way.
      if (job.keep || job.follow || !job.contents || job.listed != platform::EntryKind::File ||
          job.abandon.load()) {
        continue;
      }
      Way& way = ways_[i];
      const std::optional<std::uint64_t> length = reader_->RegularFileLength(job.counterpart);
      if (!length || *length == 0 || *length >= kBound) continue;
      way.counterpart.emplace();
      way.counterpart->size = *length;
      if (!buffers_) buffers_.reset(new unsigned char[kMostPairs * 2 * kBound]);
      const std::size_t k = reads_.size() / 2;
      way.read = k;
      const auto capacity = static_cast<std::size_t>(way.counterpart->size + 1);
      for (std::size_t side = 0; side < 2; ++side) {
        platform::BatchRead r;
        r.path = side == 0 ? std::string_view(job.original) : std::string_view(job.counterpart);
        r.buffer = buffers_.get() + (2 * k + side) * kBound;
        r.capacity = capacity;
        reads_.push_back(r);
      }
    }
    if (!reads_.empty()) reader_->ReadAll(reads_);
  }

  // Checks the pair at `i` of the batch prepared: from what was read, or
  // the ordinary way.
  void Check(std::size_t i, PairJob& job, platform::FileSystem& fs,
             compare::PairComparison& comparison, platform::Sha256* hasher) {
    if (ways_[i].read == kNotRead || !Settle(job, ways_[i], hasher)) {
      CheckPair(fs, comparison, job);
    }
  }

 private:
  static constexpr std::size_t kMostPairs = 32;
  static constexpr std::size_t kNotRead = static_cast<std::size_t>(-1);
  struct Way {
    std::optional<platform::EntryInfo> counterpart;  // as looked up
    std::size_t read = kNotRead;                     // the pair's reads, at 2 * read
  };

  // What the ordinary check leaves for two regular files of one length
  // compared in one piece: the entries, the outcome, the bytes compared and
  // the progress where it ends. False when the reads did not bring both
  // files whole and as long as the counterpart looked up.
  bool Settle(PairJob& job, const Way& way, platform::Sha256* hasher) {
    const platform::BatchRead& a = reads_[2 * way.read];
    const platform::BatchRead& b = reads_[2 * way.read + 1];
    const std::uint64_t size = way.counterpart->size;
    if (!a.done || !b.done || a.got != size || b.got != size) return false;
    job.counterpart_entry = way.counterpart;
    job.judgement = compare::EntryJudgement{};
    job.original_entry.emplace();
    job.original_entry->size = size;
    compare::PairOutcome& out = job.outcome;
    out.original_size = out.counterpart_size = size;
    const bool equal = std::memcmp(a.buffer, b.buffer, a.got) == 0;
    out.contents_differ = !equal;
    if (equal && hasher != nullptr) {
      hasher->Reset();
      hasher->Update(a.buffer, a.got);
      out.digest = hasher->Finish();
    }
    job.bytes += size;
    job.progress_max.store(3);
    job.progress_value.store(0);
    return true;
  }

  // Declared first, so that it outlives the reader: a ring given up part way
  // may still have reads into it in flight until the reader is let go of.
  std::unique_ptr<unsigned char[]> buffers_;  // two of kBound a pair, made when first needed
  std::unique_ptr<platform::BatchReader> reader_;
  std::vector<Way> ways_;
  std::vector<platform::BatchRead> reads_;
};

}  // namespace

void CheckPair(platform::FileSystem& fs, compare::PairComparison& comparison, PairJob& job) {
  comparison.pair().Close();
  comparison.pair().keep = job.keep;
  // Two regular files are told, and measured, by opening them; anything
  // else by looking it up.
  compare::PairEntries entries;
  const bool opened = job.listed == platform::EntryKind::File && job.contents &&
                      comparison.OpenListed(job.original, job.counterpart, entries);
  if (!opened) {
    entries = compare::LookUpPair(fs, job.original, job.listed, job.counterpart, job.follow,
                                  job.contents);
  }
  job.counterpart_entry = entries.counterpart;
  job.judgement = compare::JudgeEntries(entries, job.contents);
  if (!job.Compared()) return;
  // A regular file as listed and looked up is measured here; one a followed
  // link led to was measured by its look-up.
  job.original_entry = !opened && job.listed == platform::EntryKind::File ? fs.Lookup(job.original)
                                                                          : entries.original;
  try {
    job.outcome = comparison.Compare(job.original, compare::FileSize(job.original_entry),
                                     job.counterpart, compare::FileSize(job.counterpart_entry));
    // Only an identical pair can be deleted: its files stay open for that.
    if (job.keep && job.outcome.Identical()) {
      job.held = std::move(comparison.pair());
      comparison.pair() = compare::OpenPair{};
    }
  } catch (const platform::FileError& e) {
    job.error = e;
  } catch (const compare::PairGivenUp&) {
    job.stopped = true;
  }
  comparison.pair().Close();
}

ComparePool::ComparePool(std::vector<std::unique_ptr<platform::FileSystem>> file_systems,
                         bool holding, int openers,
                         std::function<std::unique_ptr<platform::Sha256>()> make_hasher)
    : file_systems_(std::move(file_systems)),
      make_hasher_(std::move(make_hasher)),
      openers_(std::clamp(openers, 1, static_cast<int>(file_systems_.size()))),
      batches_(std::make_unique<Batch[]>(file_systems_.size())) {
  threads_.reserve(file_systems_.size() + 1);
  for (std::size_t i = 0; i < file_systems_.size(); ++i) {
    const bool opens = static_cast<int>(i) < openers_;
    threads_.emplace_back([this, i, opens] { Work(*file_systems_[i], batches_[i], opens); });
  }
  if (holding) threads_.emplace_back([this] { WatchHeld(); });
}

ComparePool::~ComparePool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
    held_.clear();
    Abandon();
  }
  work_.notify_all();
  help_.notify_all();
  watch_.notify_all();
  for (auto& t : threads_) t.join();
}

void ComparePool::Submit(PairJob& job) {
  staged_.push_back(&job);
  if (staged_.size() >= kFlushAt) Flush();
}

void ComparePool::Flush() { HandOver(staged_, queue_, mutex_, idle_, work_); }

bool ComparePool::WaitDone(const PairJob& job, std::chrono::milliseconds wait) {
  Flush();
  if (job.done.load(std::memory_order_acquire)) return true;
  std::unique_lock lock(mutex_);
  // Published before `done` is looked at, as the worker sets `done` before it
  // looks here: one of the two sees the other.
  waiting_.store(&job);
  const bool done = done_.wait_for(lock, wait, [&] { return job.done.load(); });
  waiting_.store(nullptr);
  return done;
}

bool ComparePool::TakeHeld(PairJob& job, compare::OpenPair& into) {
  // A pair that keeps nothing was never held: no lock for it.
  if (!job.keep) return true;
  std::lock_guard lock(mutex_);
  held_.erase(std::remove(held_.begin(), held_.end(), &job), held_.end());
  if (job.given_up) return false;
  into = std::move(job.held);
  job.held = compare::OpenPair{};
  return true;
}

void ComparePool::DropAll() {
  staged_.clear();
  std::unique_lock lock(mutex_);
  queue_.clear();
  held_.clear();
  Abandon();
  done_.wait(lock, [&] { return busy_ == 0; });
}

void ComparePool::GiveUpAll() {
  staged_.clear();
  std::lock_guard lock(mutex_);
  queue_.clear();
  // What is held stays watched: a writer waiting on it is let through.
  Abandon();
}

void ComparePool::DropAllBut(const PairJob& keep) {
  std::erase_if(staged_, [&](PairJob* job) { return job != &keep; });
  std::lock_guard lock(mutex_);
  std::erase_if(queue_, [&](PairJob* job) { return job != &keep; });
  // What is held stays watched: a writer waiting on it is let through.
  Abandon(&keep);
}

void ComparePool::Abandon(const PairJob* keep) {
  for (std::size_t w = 0; w < file_systems_.size(); ++w) {
    Batch& batch = batches_[w];
    if (!batch.busy) continue;
    for (std::size_t i = batch.next.load(); i < batch.jobs.size(); ++i) {
      if (batch.jobs[i] != keep) batch.jobs[i]->abandon = true;
    }
  }
}

void ComparePool::Finish(PairJob& job) {
  if (HoldsGuarded(job.held)) {
    std::lock_guard lock(mutex_);
    job.finished_at = std::chrono::steady_clock::now();
    held_.push_back(&job);
    job.done.store(true);
  } else {
    job.done.store(true);
  }
  // From here on the pair may be gone: only its address is compared.
  if (waiting_.load() == &job) {
    { std::lock_guard lock(mutex_); }
    done_.notify_all();
  }
}

void ComparePool::Work(platform::FileSystem& fs, Batch& batch, bool opens) {
  ProgressToSlot progress;
  compare::PairComparison comparison(fs, progress);
  RangeBuffers buffers;
  BoardSplitter splitter(ranges_, buffers);
  comparison.SetSplitter(&splitter);
  const std::unique_ptr<platform::Sha256> hasher = make_hasher_ ? make_hasher_() : nullptr;
  comparison.SetHasher(hasher.get());
  // Made here: the reader is for this thread alone.
  SmallPairs small(opens ? fs.NewBatchReader() : nullptr);
  const auto workers = static_cast<std::size_t>(openers_);
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      if (opens) {
        ++idle_;
        work_.wait(lock, [&] { return closing_ || ranges_.Pending() || !queue_.empty(); });
        --idle_;
      } else {
        help_.wait(lock, [&] { return closing_ || ranges_.Pending(); });
      }
      if (closing_) return;
      // The ranges change under the board's own lock, not this one: what
      // woke this worker may be gone already, and the queue empty.
      if (!ranges_.Pending()) {
        if (!opens || queue_.empty()) continue;
        // A share of what is queued, so that every worker gets some: the
        // pairs of one batch are a stretch of the walk, compared in its order.
        const std::size_t n =
            std::clamp<std::size_t>(queue_.size() / (2 * workers), 1, kMostPerTake);
        batch.jobs.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        batch.next.store(0);
        batch.busy = true;
        ++busy_;
      }
    }
    if (!batch.busy) {
      // The ranges of a pair being compared come before the next pair.
      ranges_.HelpOnce(buffers);
      continue;
    }
    while (ranges_.Pending() && ranges_.HelpOnce(buffers)) {
    }
    small.Prepare(batch.jobs);
    for (std::size_t i = 0; i < batch.jobs.size(); ++i) {
      PairJob& job = *batch.jobs[i];
      while (ranges_.Pending() && ranges_.HelpOnce(buffers)) {
      }
      if (!job.abandon.load()) {
        progress.job = &job;
        splitter.stop = &job.abandon;
        small.Check(i, job, fs, comparison, hasher.get());
      } else {
        job.stopped = true;
      }
      batch.next.store(i + 1);
      Finish(job);
    }
    {
      std::lock_guard lock(mutex_);
      batch.jobs.clear();
      batch.busy = false;
      // Only DropAll waits for this.
      if (--busy_ == 0) done_.notify_all();
    }
  }
}

void ComparePool::WatchHeld() {
  std::unique_lock lock(mutex_);
  while (!closing_) {
    watch_.wait_for(lock, kLookEvery);
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(held_, [&](PairJob* job) {
      compare::OpenPair& pair = job->held;
      // As when a writer comes during the comparison: not deleted, and
      // nobody waits for the decision.
      if (pair.LetGoIfAWriterWaits()) return true;
      if (now - job->finished_at < kHoldAtMost) return false;
      pair.Close();
      job->given_up = true;
      return true;
    });
  }
}

}  // namespace tandrel::run
