// The workers of a run: each takes the next pair the walk handed over, looks
// its counterpart up, measures and compares the two with a file system and a
// comparison of its own, and leaves the outcome in the pair's slot. Nothing
// here touches the session, the observer or the event pump: the controller
// takes the slots in walk order and does all of that.
//
// In a run that deletes, an identical pair keeps the two files it opened, and
// their guards against writers, for the controller to decide on. A guard
// makes a writer wait (a lease) or fail (a share lock) for as long as it is
// held, so the pool watches what it holds: a pair whose writer is waiting
// lets go of its guards at once (it will not be deleted), and a pair the
// controller has not taken up for a while (it is held up by a box, say) lets
// go of its files altogether, to be compared again by the controller itself.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compare/pair.h"
#include "platform/file_system.h"
#include "platform/sha256.h"
#include "run/ranges.h"

namespace tandrel::run {

// One file of the walk and, once a worker is done with it, what became of it.
struct PairJob {
  std::string original;     // folder + name
  std::size_t name_at = 0;  // where the name begins in `original`
  std::string counterpart;
  platform::EntryKind listed = platform::EntryKind::File;  // as the walk's listing said
  bool follow = false;                                     // links followed
  bool contents = true;  // the bytes decide (else only whether a counterpart is there)

  // Written by the worker before `done`, read by the controller after it.
  // What the two paths' look-ups said (the original's only when the
  // counterpart exists): a run that deletes looks again before it uses the
  // outcome, since a deletion since may have changed what a path leads to.
  std::optional<platform::EntryInfo> original_entry, counterpart_entry;
  compare::EntryJudgement judgement;  // what the entries alone decided
  compare::PairOutcome outcome;
  std::optional<platform::FileError> error;  // opening or measuring the original failed
  std::uint64_t bytes = 0;                   // bytes compared
  // A run that deletes: the worker keeps an identical pair's files open, in
  // `held`, until the controller takes them, unless the pool gave them up.
  bool keep = false;
  compare::OpenPair held;
  bool given_up = false;
  std::chrono::steady_clock::time_point finished_at;

  // The progress of the comparison, for the pair being shown (-1: none yet).
  std::atomic<std::int64_t> progress_max{-1}, progress_value{-1};
  std::atomic<bool> abandon{false};  // the run stopped: give up at the next block
  bool stopped = false;              // given up (or never begun) on `abandon`
  // Set once the worker has written all of the above (released, so that the
  // controller may read the outcome without the pool's lock).
  std::atomic<bool> done{false};

  // Two regular files, whose bytes were to decide.
  bool Compared() const {
    return judgement.verdict == compare::EntryJudgement::Verdict::CompareFiles;
  }
  std::string_view Folder() const { return std::string_view(original).substr(0, name_at); }
  std::string_view Name() const { return std::string_view(original).substr(name_at); }
  // Ready for another pair, its paths' buffers kept.
  void Reuse();
  // Ready to be checked again: what the worker found is forgotten.
  void ForgetOutcome();
};

// What one pair is: its entries looked up and judged and, for two regular
// files, their bytes compared by `comparison` over `fs`, all left in `job`.
// A worker does this for the pairs ahead, the controller for the pair it
// compares itself. A comparison given up leaves `stopped`; an identical pair
// whose files are kept leaves them in `held`.
void CheckPair(platform::FileSystem& fs, compare::PairComparison& comparison, PairJob& job);

class ComparePool {
 public:
  // `file_systems` holds one file system per worker, each for that worker
  // alone. With `holding`, pairs may come back holding their files, and the
  // pool watches them until they are taken. The first `openers` workers
  // take pairs; every worker takes ranges of long pairs. With `make_hasher`,
  // each worker hashes the identical pairs it compares.
  ComparePool(std::vector<std::unique_ptr<platform::FileSystem>> file_systems, bool holding,
              int openers, std::function<std::unique_ptr<platform::Sha256>()> make_hasher = {});
  ComparePool(const ComparePool&) = delete;
  ComparePool& operator=(const ComparePool&) = delete;
  ~ComparePool();

  // What follows is called from one thread, the controller's.
  // Queues a pair; the caller keeps it alive until it is done or dropped.
  // Pairs are handed to the workers in batches, by Flush: one hand-off per
  // pair would cost a lock and a wake-up each, more than a small pair takes.
  void Submit(PairJob& job);
  // Hands the pairs submitted since the last flush over to the workers.
  void Flush();
  // Waits at most `wait` for the pair (flushing first); true once it is done.
  bool WaitDone(const PairJob& job, std::chrono::milliseconds wait);
  // Hands the files a done pair holds over to `into`; false when it holds
  // none any more because the pool gave them up.
  bool TakeHeld(PairJob& job, compare::OpenPair& into);
  // Forgets every queued pair, has the running ones give up, and waits for
  // them: afterwards no worker refers to any pair, nor to any range of one
  // (the worker that owns a long pair waits for the helpers of its ranges).
  void DropAll();
  // Forgets every queued pair and has the running ones give up, without
  // waiting: workers may still be on a pair (in a read already asked of the
  // system), so every pair handed over must outlive the pool.
  void GiveUpAll();
  // The same for every pair but `keep`, without waiting: the workers freed
  // help with keep's ranges.
  void DropAllBut(const PairJob& keep);

 private:
  // The pairs a worker took from the queue in one go, in walk order.
  // Changed under mutex_ only, apart from `next`, which the worker moves on
  // past a pair before it says the pair is done: the controller may free a
  // done pair, so what comes before `next` is never touched again.
  struct Batch {
    std::vector<PairJob*> jobs;
    std::atomic<std::size_t> next{0};
    bool busy = false;  // the worker is on them
  };
  void Work(platform::FileSystem& fs, Batch& batch, bool opens);
  void Finish(PairJob& job);
  void Abandon(const PairJob* keep = nullptr);  // under mutex_
  void WatchHeld();

  std::vector<std::unique_ptr<platform::FileSystem>> file_systems_;
  std::function<std::unique_ptr<platform::Sha256>()> make_hasher_;
  int openers_;                       // at least one, whatever was asked
  std::unique_ptr<Batch[]> batches_;  // one per worker
  std::mutex mutex_;
  // Workers that take pairs wait on work_, the others (ranges only) on
  // help_: a pair's wake-up never goes to a worker that cannot take it.
  std::condition_variable work_, help_, done_, watch_;
  std::vector<PairJob*> staged_;  // the controller's, not yet flushed
  std::deque<PairJob*> queue_;
  std::vector<PairJob*> held_;  // done, holding guarded files, not yet taken
  int idle_ = 0;                // workers waiting for work
  int busy_ = 0;                // workers on a batch
  // The pair the controller waits for, if any: only its end wakes it.
  std::atomic<const PairJob*> waiting_{nullptr};
  bool closing_ = false;
  // Ranges of long pairs, which idle workers take before a new pair.
  RangeBoard ranges_{[this] {
    { std::lock_guard lock(mutex_); }
    work_.notify_all();
    help_.notify_all();
  }};
  std::vector<std::thread> threads_;
};

}  // namespace tandrel::run
