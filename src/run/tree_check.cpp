// The walk of the original tree as the run takes it up, and the check of each
// file in it. The walk runs ahead of the pair shown, on the controller's
// thread, by a bounded stretch: by one step when the controller compares each
// pair itself, one at a time, and by many when workers compare the pairs
// ahead (a run that compares contents with more than one job). Each step is
// taken up again in the walk's order, and shown, counted, recorded and
// decided the same way whoever compared it, so that the report is the same
// byte for byte.
#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "compare/walk.h"
#include "run/compare_pool.h"
#include "run/engine.h"
#include "run/report.h"

namespace tandrel::run {

namespace {

// How far the walk may run ahead of the pair shown, with workers: steps per
// worker, and bytes of path text in all. A run that deletes keeps few pairs
// ahead: each identical one holds its files open, under their guards, until
// decided. A worker takes many small pairs at a time and reads them at
// once: with fewer steps ahead the workers wait for the walk (100,000 small
// files, warm, medians: 0.374 s with 32 a worker, 0.325 s with 128).
constexpr std::size_t kAheadPerJob = 128;
constexpr std::size_t kAheadBytes = std::size_t{1} << 20;
constexpr std::size_t kHeldPerJob = 2;
// How many entries the walk looks at between two chances for the events,
// whether or not it yields them.
constexpr std::uint32_t kPassedOverYieldEvery = 256;
// How often the window gets its events while the pair shown is compared.
constexpr auto kPumpEvery = std::chrono::milliseconds(10);

struct Ahead {
  enum class Kind { Folder, Loop, Unsearchable, File } kind;
  std::string path;              // of a folder, one not entered, or one not searched
  std::unique_ptr<PairJob> job;  // of a file
  std::size_t Bytes() const {
    return path.size() + (job ? job->original.size() + job->counterpart.size() : 0);
  }
};

// The stamps the held files' handles give now are those they gave when first
// opened.
bool StampsAsFirstSeen(compare::OpenPair& pair) {
  for (compare::OpenFile* f : {&pair.original, &pair.counterpart}) {
    if (!f->handle) continue;
    const auto now = f->handle->Stamp();
    if (!now || !f->first || !(*now == *f->first)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<compare::TreeWalk> WalkOfRun(platform::FileSystem& fs, std::string root,
                                             const bool& run_flag,
                                             const compare::PathFilter& filter, bool follow_links,
                                             const std::vector<platform::FileStamp>& above,
                                             platform::EventPump* events) {
  // The entries the walk passes over (excluded ones, "." and "..") yield no
  // step, and the run lets events through only at steps: a long stretch of
  // them would hold a stop up for as long as it takes to list them.
  auto walk = std::make_unique<compare::TreeWalk>(
      fs, std::move(root), [&run_flag, events, asked = std::uint32_t{0}]() mutable {
        if (events != nullptr && ++asked % kPassedOverYieldEvery == 0)
          events->ProcessPendingEvents();
        return run_flag;
      });
  walk->Exclude(compare::ExclusionOf(filter, fs.Separator()));
  walk->FollowLinks(follow_links);
  if (!above.empty()) walk->SetAncestors(above);
  return walk;
}

bool Engine::WithWorkers() const { return jobs_ > 1 && s_.compare_contents; }

std::unique_ptr<PairJob> Engine::NewPair(std::string_view folder, std::string_view name,
                                         platform::EntryKind listed) {
  std::unique_ptr<PairJob> job;
  if (!spare_pairs_.empty()) {
    job = std::move(spare_pairs_.back());
    spare_pairs_.pop_back();
    job->Reuse();
  } else {
    job = std::make_unique<PairJob>();
  }
  job->original.reserve(folder.size() + name.size());
  job->original += folder;
  job->name_at = job->original.size();
  job->original += name;
  AppendCounterpart(job->counterpart, folder, name);
  job->listed = listed;
  job->follow = follow_links_;
  job->contents = s_.compare_contents;
  job->keep = Deleting();
  return job;
}

void Engine::CheckFile(std::string_view folder, std::string_view file_name,
                       platform::EntryKind listed) {
  std::unique_ptr<PairJob> job = NewPair(folder, file_name, listed);
  CheckFile(nullptr, *job);
  spare_pairs_.push_back(std::move(job));
}

bool Engine::WaitForWorker(ComparePool& pool, PairJob& job) {
  // The pair shown is the only one whose progress reaches the observer.
  std::int64_t shown_max = -1, shown_value = -1;
  const auto show_progress = [&] {
    const std::int64_t max = job.progress_max.load();
    const std::int64_t value = job.progress_value.load();
    if (max >= 0 && max != shown_max) p_.observer.PairBytesTotal(shown_max = max);
    if (value >= 0 && value != shown_value) p_.observer.PairBytesDone(shown_value = value);
  };
  bool others_dropped = false;
  while (!pool.WaitDone(job, kPumpEvery)) {
    show_progress();
    p_.events.ProcessPendingEvents();
    if (stop_now_) {
      // Not waited for: the worker may be in a read that takes long (a
      // cold disk shared with others, a slow network), and what it would
      // find is not wanted.
      job.abandon = true;
      return false;
    }
    if (!s_.run_flag && !others_dropped) {
      // STOP lets the pair shown complete, and nothing after it is taken
      // up: the workers leave the pairs ahead to help with this one.
      pool.DropAllBut(job);
      others_dropped = true;
    }
  }
  show_progress();
  return true;
}

void Engine::CheckFile(ComparePool* pool, PairJob& job) {
  if (first_pass_) ++s_.first_pass_file_count;
  p_.observer.CheckingFile(job.Folder(), job.Name(), s_.counters);

  // What the comparison left open of an identical pair in a run that
  // deletes: the controller's from here on.
  compare::OpenPair held;
  bool have_held = true;
  const bool deleting = Deleting();
  bool here = pool == nullptr;
  if (!here) {
    if (!WaitForWorker(*pool, job)) {
      // Given up by StopNow: nothing the worker writes into the slot is
      // looked at.
      RecordUnchecked(job.original);
      return;
    }
    have_held = pool->TakeHeld(job, held);
    if (job.stopped) {
      // Only StopNow gives up the pair shown.
      RecordUnchecked(job.original);
      return;
    }
    if (job.bytes != 0) p_.observer.BytesCompared(job.bytes);
    std::optional<platform::EntryInfo> found;  // the counterpart as looked up again
    if (deleting && !StillAsCompared(job, found)) {
      // A deletion since the worker looked (of a file a link here led to,
      // say) changed what these paths lead to: checked again here, as one
      // pair at a time would have found it.
      held.Close();
      have_held = true;
      job.ForgetOutcome();
      here = true;
    }
  }
  if (here) {
    // The controller checks the pair itself, as a worker would; only
    // StopNow gives its comparison up part way.
    comparing_ = true;
    CheckPair(p_.fs, comparison_, job);
    comparing_ = false;
    held = std::move(job.held);
    if (job.stopped) {
      RecordUnchecked(job.original);
      return;
    }
  }

  if (!job.Compared()) {
    RecordJudgement(job.judgement, job.original, job.counterpart);
  } else if (job.error) {
    // The error box, and what its answer asks for.
    if (!CompareAndDecide(job.original, job.counterpart, std::nullopt, job.error)) return;
  } else if (deleting && job.outcome.Identical()) {
    // Decided on the files compared, unless the pool had to let go of them,
    // or they changed since a worker compared them (a deletion of another
    // name of one of them moves its stamps): then they are opened and
    // compared again.
    comparison_.pair() = std::move(held);
    if (have_held && (here || StampsAsFirstSeen(comparison_.pair()))) {
      if (job.outcome.digest) p_.observer.Identical(job.original, *job.outcome.digest);
      DeleteIdentical(job.original, job.counterpart);
      comparison_.pair().Close();
    } else {
      comparison_.pair().Close();
      if (!CompareAndDecide(job.original, job.counterpart, std::nullopt, std::nullopt)) return;
    }
  } else {
    RecordOutcome(job.outcome, job.original, job.counterpart);
  }
  p_.events.ProcessPendingEvents();
}

bool Engine::StillAsCompared(const PairJob& job, std::optional<platform::EntryInfo>& counterpart) {
  const auto same = [](const std::optional<platform::EntryInfo>& a,
                       const std::optional<platform::EntryInfo>& b) {
    return a.has_value() == b.has_value() && (!a || (a->kind == b->kind && a->size == b->size));
  };
  counterpart = job.follow ? p_.fs.LookupFollowing(job.counterpart) : p_.fs.Lookup(job.counterpart);
  if (!same(counterpart, job.counterpart_entry)) return false;
  if (!job.Compared()) return true;
  return same(job.follow ? p_.fs.LookupFollowing(job.original) : p_.fs.Lookup(job.original),
              job.original_entry);
}

void Engine::WalkOriginalTree(std::string root) {
  const bool deleting = Deleting();
  std::vector<std::unique_ptr<platform::FileSystem>> systems;
  for (int i = 0; WithWorkers() && i < jobs_; ++i) {
    auto fs = p_.fs.ForAnotherThread();
    if (!fs) {
      // A port that cannot serve other threads: one pair at a time.
      systems.clear();
      break;
    }
    systems.push_back(std::move(fs));
  }
  // Declared before the pool: the pool's end waits for its workers, and they
  // may still be on a pair held here.
  std::deque<Ahead> ahead;
  std::size_t ahead_bytes = 0;
  std::unique_ptr<ComparePool> pool;
  // Without workers the walk runs one step ahead: the step taken up next.
  std::size_t max_ahead = 1, max_files_ahead = 1;
  if (!systems.empty()) {
    pool = std::make_unique<ComparePool>(std::move(systems), deleting, openers_, make_hasher_);
    max_ahead = kAheadPerJob * static_cast<std::size_t>(jobs_);
    max_files_ahead = (deleting ? kHeldPerJob : kAheadPerJob) * static_cast<std::size_t>(jobs_);
  }
  std::size_t files_ahead = 0;

  // A folder above the root, reached again through a link, is not entered.
  std::vector<platform::FileStamp> above;
  if (original_root_id_ && original_root_id_->chain.size() > 1)
    above.assign(original_root_id_->chain.begin() + 1, original_root_id_->chain.end());
  const std::unique_ptr<compare::TreeWalk> walk =
      WalkOfRun(p_.fs, std::move(root), s_.run_flag, filter_, follow_links_, above, &p_.events);
  compare::WalkStep step;
  bool walked = false;
  // The walk runs on once what lies ahead is down to three quarters of its
  // bounds, and its new pairs go to the workers together.
  const auto low = [](std::size_t n, std::size_t bound) { return n <= bound - bound / 4; };
  const auto look_ahead = [&] {
    if (!ahead.empty() && !(low(ahead.size(), max_ahead) && low(files_ahead, max_files_ahead) &&
                            low(ahead_bytes, kAheadBytes))) {
      return;
    }
    while (!walked && ahead.size() < max_ahead && files_ahead < max_files_ahead &&
           ahead_bytes < kAheadBytes) {
      if (!walk->Next(step)) {
        walked = true;
        break;
      }
      using Kind = compare::WalkStep::Kind;
      Ahead a;
      switch (step.kind) {
        case Kind::Unsearchable:
          a.kind = Ahead::Kind::Unsearchable;
          a.path = step.path;
          break;
        case Kind::Folder:
          a.kind = Ahead::Kind::Folder;
          a.path = step.path;
          break;
        case Kind::Loop:
          a.kind = Ahead::Kind::Loop;
          a.path = step.path;
          break;
        case Kind::File:
          a.kind = Ahead::Kind::File;
          a.job = NewPair(step.folder, step.name, step.entry);
          ++files_ahead;
          if (pool) pool->Submit(*a.job);
          break;
      }
      ahead_bytes += a.Bytes();
      ahead.push_back(std::move(a));
    }
    if (pool) pool->Flush();
  };

  for (;;) {
    look_ahead();
    // After STOP nothing further is taken up: what was walked or compared
    // ahead is dropped unseen.
    if (ahead.empty() || !s_.run_flag) break;
    Ahead& a = ahead.front();
    switch (a.kind) {
      case Ahead::Kind::Unsearchable:
      case Ahead::Kind::Loop:
        // A folder that cannot be searched is passed over, and so is one that
        // is one of the folders above it (a bind mount inside itself, a link
        // followed back up: entering it would walk the same files again,
        // without end). Their files went unchecked: the report says so, and
        // the run must not look clean.
        RecordUnchecked(a.path);
        break;
      case Ahead::Kind::Folder:
        p_.events.ProcessPendingEvents();
        p_.observer.EnteringFolder(a.path);
        break;
      case Ahead::Kind::File:
        p_.events.ProcessPendingEvents();
        CheckFile(pool.get(), *a.job);
        break;
    }
    // After StopNow the pair just taken up may still be a worker's: it
    // stays where it is, with the pool.
    if (stop_now_ && pool) break;
    ahead_bytes -= a.Bytes();
    if (a.job) {
      --files_ahead;
      // Its buffers serve a pair walked later: taken up, it is done, and no
      // worker refers to it any more.
      spare_pairs_.push_back(std::move(a.job));
    }
    ahead.pop_front();
  }
  if (pool && stop_now_) {
    // Ctrl+C waits for no worker: one may be in a read already asked of the
    // system. The pool and every pair handed to it are kept, the pool
    // going first, until the next run or the engine's end.
    pool->GiveUpAll();
    struct Left {
      std::deque<Ahead> ahead;
      std::unique_ptr<ComparePool> pool;
    };
    left_.push_back(std::make_shared<Left>(Left{std::move(ahead), std::move(pool)}));
  } else if (pool) {
    pool->DropAll();
  }
}

}  // namespace tandrel::run
