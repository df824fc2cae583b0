#include "run/pipeline.h"

#include <algorithm>

namespace tandrel::run {

namespace {

// Thrown out of a comparison whose pair nobody will look at any more.
struct Abandoned {};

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
  const std::optional<platform::EntryInfo> found = fs.Lookup(job.counterpart);
  job.exists = found && (found->kind == platform::EntryKind::File ||
                         found->kind == platform::EntryKind::Other);
  if (!job.exists) return;
  job.counterpart_size = found->kind == platform::EntryKind::File ? found->size : 0;
  job.original_size = compare::EntrySize(fs, job.original);
  comparison.pair().Close();
  comparison.pair().keep = false;
  try {
    job.outcome =
        comparison.Compare(job.original, job.original_size, job.counterpart, job.counterpart_size);
  } catch (const platform::FileError& e) {
    job.error = e.number;
  } catch (const Abandoned&) {
  }
  comparison.pair().Close();
}

}  // namespace

ComparePool::ComparePool(std::vector<std::unique_ptr<platform::FileSystem>> file_systems)
    : file_systems_(std::move(file_systems)) {
  threads_.reserve(file_systems_.size());
  for (auto& fs : file_systems_) threads_.emplace_back([this, f = fs.get()] { Work(*f); });
}

ComparePool::~ComparePool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    queue_.clear();
    for (PairJob* job : running_) job->abandon = true;
  }
  work_.notify_all();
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

void ComparePool::DropAll() {
  std::unique_lock lock(mutex_);
  queue_.clear();
  for (PairJob* job : running_) job->abandon = true;
  done_.wait(lock, [&] { return running_.empty(); });
}

void ComparePool::Work(platform::FileSystem& fs) {
  ProgressToSlot progress;
  compare::PairComparison comparison(fs, progress);
  RangeBuffers buffers;
  BoardSplitter splitter(ranges_, buffers);
  comparison.SetSplitter(&splitter);
  for (;;) {
    PairJob* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [&] { return closing_ || ranges_.Pending() || !queue_.empty(); });
      if (closing_) return;
      if (!ranges_.Pending()) {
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
    }
    done_.notify_all();
  }
}

}  // namespace tandrel::run
