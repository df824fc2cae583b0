#include "run/pipeline.h"

#include <algorithm>

namespace tandrel::run {

namespace {

// Thrown out of a comparison whose pair nobody will look at any more.
struct Abandoned {};

// How long a done pair may hold its guarded files before the pool lets go of
// them, and how often it looks at them. The controller takes a pair within
// moments unless something holds it up; a writer waiting on a lease waits at
// most one look.
constexpr auto kHoldAtMost = std::chrono::milliseconds(250);
constexpr auto kLookEvery = std::chrono::milliseconds(10);

// The guarded files a pair holds: those a writer may be kept from.
bool HoldsGuarded(const compare::OpenPair& pair) {
  for (const compare::OpenFile* f : {&pair.original, &pair.counterpart}) {
    if (f->handle && compare::Guarding(*f->handle)) return true;
  }
  return false;
}

// A worker's comparison reports into the pair's slot; the controller passes
// it on to the display while that pair is the one shown.
class ProgressToSlot : public compare::PairProgress {
 public:
  void SetMax(std::int64_t max) override { job->progress_max.store(max); }
  void SetValue(std::int64_t value) override { job->progress_value.store(value); }
  void LetEventsThrough() override {
    if (job->abandon.load(std::memory_order_relaxed)) throw Abandoned{};
  }
  void BytesCompared(std::uint64_t bytes) override { job->bytes += bytes; }
  PairJob* job = nullptr;
};

void CheckPair(platform::FileSystem& fs, compare::PairComparison& comparison, PairJob& job) {
  const compare::PairEntries entries =
      compare::LookUpPair(fs, job.original, job.listed, job.counterpart, job.follow);
  job.counterpart_entry = entries.counterpart;
  job.judgement = compare::JudgeEntries(entries, true);
  if (!job.Compared()) return;
  // A regular file as listed is measured here; one a followed link led to
  // was measured by its look-up.
  job.original_entry =
      job.listed == platform::EntryKind::File ? fs.Lookup(job.original) : entries.original;
  comparison.pair().Close();
  comparison.pair().keep = job.keep;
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
  } catch (const Abandoned&) {
  }
  comparison.pair().Close();
}

}  // namespace

ComparePool::ComparePool(std::vector<std::unique_ptr<platform::FileSystem>> file_systems,
                         bool holding,
                         std::function<std::unique_ptr<platform::Sha256>()> make_hasher)
    : file_systems_(std::move(file_systems)), make_hasher_(std::move(make_hasher)) {
  threads_.reserve(file_systems_.size() + 1);
  for (auto& fs : file_systems_) threads_.emplace_back([this, f = fs.get()] { Work(*f); });
  if (holding) threads_.emplace_back([this] { WatchHeld(); });
}

ComparePool::~ComparePool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
    held_.clear();
    for (PairJob* job : running_) job->abandon = true;
  }
  work_.notify_all();
  watch_.notify_all();
  for (auto& t : threads_) t.join();
}

void ComparePool::Submit(PairJob& job) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(&job);
  }
  work_.notify_one();
}

bool ComparePool::WaitDone(const PairJob& job, std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  return done_.wait_for(lock, wait, [&] { return job.done; });
}

bool ComparePool::TakeHeld(PairJob& job, compare::OpenPair& into) {
  std::lock_guard lock(mutex_);
  held_.erase(std::remove(held_.begin(), held_.end(), &job), held_.end());
  if (job.given_up) return false;
  into = std::move(job.held);
  job.held = compare::OpenPair{};
  return true;
}

void ComparePool::DropAll() {
  std::unique_lock lock(mutex_);
  queue_.clear();
  held_.clear();
  for (PairJob* job : running_) job->abandon = true;
  done_.wait(lock, [&] { return running_.empty(); });
}

void ComparePool::Work(platform::FileSystem& fs) {
  ProgressToSlot progress;
  compare::PairComparison comparison(fs, progress);
  RangeBuffers buffers;
  BoardSplitter splitter(ranges_, buffers);
  comparison.SetSplitter(&splitter);
  const std::unique_ptr<platform::Sha256> hasher = make_hasher_ ? make_hasher_() : nullptr;
  comparison.SetHasher(hasher.get());
  for (;;) {
    PairJob* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return closing_ || ranges_.Pending() || !queue_.empty(); });
      if (closing_) return;
      // The ranges change under the board's own lock, not this one: what
      // woke this worker may be gone already, and the queue empty.
      if (!ranges_.Pending()) {
        if (queue_.empty()) continue;
        job = queue_.front();
        queue_.pop_front();
        running_.push_back(job);
      }
    }
    if (job == nullptr) {
      // The ranges of a pair being compared come before the next pair.
      ranges_.HelpOnce(buffers);
      continue;
    }
    progress.job = job;
    splitter.stop = &job->abandon;
    CheckPair(fs, comparison, *job);
    {
      std::lock_guard lock(mutex_);
      job->done = true;
      running_.erase(std::find(running_.begin(), running_.end(), job));
      if (HoldsGuarded(job->held)) {
        job->finished_at = std::chrono::steady_clock::now();
        held_.push_back(job);
      }
    }
    done_.notify_all();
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
