// The walk of a run that only compares, with workers comparing the pairs
// ahead of the one shown. The walk runs ahead here, on the controller's
// thread, by a bounded stretch; each step it yields is taken up again in the
// walk's order and shown, counted and recorded exactly as the walk one pair
// at a time would, so that the report is the same byte for byte.
#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "compare/walk.h"
#include "run/engine.h"
#include "run/pipeline.h"
#include "run/report.h"

namespace tandrel::run {

namespace {

// How far the walk may run ahead of the pair shown: steps per worker, and
// bytes of path text in all. A run that deletes keeps few pairs ahead: each
// identical one holds its files open, under their guards, until decided.
constexpr std::size_t kAheadPerJob = 32;
constexpr std::size_t kAheadBytes = std::size_t{1} << 20;
constexpr std::size_t kHeldPerJob = 2;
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

bool Engine::Pipelined() const { return jobs_ > 1 && s_.compare_contents; }

void Engine::CheckComparedFile(ComparePool& pool, PairJob& job) {
  if (first_pass_) ++s_.first_pass_file_count;
  p_.observer.CheckingFile(job.Folder(), job.Name(), s_.counters);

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
      job.abandon = true;
    } else if (!s_.run_flag && !others_dropped) {
      // STOP lets the pair shown complete, and nothing after it is taken
      // up: the workers leave the pairs ahead to help with this one.
      pool.DropAllBut(job);
      others_dropped = true;
    }
  }
  show_progress();
  if (job.stopped) {
    // Only StopNow gives up the pair shown.
    RecordUnchecked(job.original);
    return;
  }
  if (job.bytes != 0) p_.observer.BytesCompared(job.bytes);

  // What the pair holds is the controller's from here on.
  compare::OpenPair held;
  const bool have_held = pool.TakeHeld(job, held);
  const bool deleting = Deleting();
  std::optional<platform::EntryInfo> found;  // the counterpart as looked up again
  if (deleting && !StillAsCompared(job, found)) {
    // A deletion since the worker looked (of a file a link here led to, say)
    // changed what these paths lead to: checked again here, as one pair at
    // a time would have found it.
    held.Close();
    compare::PairEntries entries =
        compare::LookUpPair(p_.fs, job.original, job.listed, job.counterpart, job.follow);
    if (!RecordJudgement(compare::JudgeEntries(entries, s_.compare_contents), job.original,
                         job.counterpart) &&
        !CompareAndDecide(job.original, job.counterpart, compare::FileSize(entries.counterpart),
                          std::nullopt)) {
      return;
    }
  } else if (!job.Compared()) {
    RecordJudgement(job.judgement, job.original, job.counterpart);
  } else if (job.error) {
    // The error box, and what its answer asks for, as one pair at a time.
    if (!CompareAndDecide(job.original, job.counterpart, std::nullopt, job.error)) return;
  } else if (deleting && job.outcome.Identical()) {
    // Decided on the files the worker compared, unless the pool had to let
    // go of them, or they changed since (a deletion of another name of one
    // of them moves its stamps): then they are opened and compared again.
    comparison_.pair() = std::move(held);
    if (have_held && StampsAsFirstSeen(comparison_.pair())) {
      if (job.outcome.digest) p_.observer.Identical(job.original, *job.outcome.digest);
      DeleteIdentical(*s_.options.delete_side == Side::Original, job.original, job.counterpart);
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

void Engine::WalkPipelined(std::string root, std::string_view pattern_text) {
  std::vector<std::unique_ptr<platform::FileSystem>> systems;
  for (int i = 0; i < jobs_; ++i) {
    auto fs = p_.fs.ForAnotherThread();
    if (!fs) {
      // A port that cannot serve other threads: one pair at a time.
      WalkOneByOne(std::move(root), pattern_text);
      return;
    }
    systems.push_back(std::move(fs));
  }
  // Declared before the pool: the pool's end waits for its workers, and they
  // may still be on a pair held here.
  std::deque<Ahead> ahead;
  std::size_t ahead_bytes = 0;
  const bool deleting = Deleting();
  ComparePool pool(std::move(systems), deleting, openers_, make_hasher_);
  const std::size_t max_ahead = kAheadPerJob * static_cast<std::size_t>(jobs_);
  const std::size_t max_files_ahead =
      (deleting ? kHeldPerJob : kAheadPerJob) * static_cast<std::size_t>(jobs_);
  std::size_t files_ahead = 0;

  compare::TreeWalk walk(p_.fs, std::move(root), pattern_text, [this] { return s_.run_flag; });
  PrepareWalk(walk);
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
      if (!walk.Next(step)) {
        walked = true;
        break;
      }
      if (!Included(walk, step)) continue;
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
        case Kind::File: {
          auto job = std::make_unique<PairJob>();
          job->original.reserve(step.folder.size() + step.name.size());
          job->original += step.folder;
          job->name_at = job->original.size();
          job->original += step.name;
          AppendCounterpart(job->counterpart, step.folder, step.name);
          job->listed = step.entry;
          job->follow = follow_links_;
          a.kind = Ahead::Kind::File;
          job->keep = deleting;
          a.job = std::move(job);
          ++files_ahead;
          pool.Submit(*a.job);
          break;
        }
        case Kind::Skipped:
          continue;
      }
      ahead_bytes += a.Bytes();
      ahead.push_back(std::move(a));
    }
    pool.Flush();
  };

  for (;;) {
    look_ahead();
    // After STOP nothing further is taken up: what was walked or compared
    // ahead is dropped unseen.
    if (ahead.empty() || !s_.run_flag) break;
    Ahead& a = ahead.front();
    switch (a.kind) {
      case Ahead::Kind::Unsearchable:
        // A folder that cannot be searched is passed over, but its files went
        // unchecked: the report says so, and the run must not look clean.
        RecordUnchecked(a.path);
        break;
      case Ahead::Kind::Folder:
        p_.events.ProcessPendingEvents();
        p_.observer.EnteringFolder(a.path);
        break;
      case Ahead::Kind::Loop:
        RecordUnchecked(a.path);
        break;
      case Ahead::Kind::File:
        p_.events.ProcessPendingEvents();
        CheckComparedFile(pool, *a.job);
        break;
    }
    ahead_bytes -= a.Bytes();
    if (a.job) --files_ahead;
    ahead.pop_front();
  }
  pool.DropAll();
}

}  // namespace tandrel::run
