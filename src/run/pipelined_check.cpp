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
#include <thread>

#include "compare/walk.h"
#include "run/engine.h"
#include "run/pipeline.h"
#include "run/report.h"

namespace tandrel::run {

namespace {

// How far the walk may run ahead of the pair shown: steps per worker, and
// bytes of path text in all.
constexpr std::size_t kAheadPerJob = 32;
constexpr std::size_t kAheadBytes = std::size_t{1} << 20;
// How often the window gets its events while the pair shown is compared.
constexpr auto kPumpEvery = std::chrono::milliseconds(10);

struct Ahead {
  enum class Kind { Folder, FolderLink, Unsearchable, File } kind;
  std::string path;              // of a folder, a link to one, or a folder not searched
  std::unique_ptr<PairJob> job;  // of a file
  std::size_t Bytes() const {
    return path.size() + (job ? job->original.size() + job->counterpart.size() : 0);
  }
};

}  // namespace

bool Engine::Pipelined() const {
  const auto& o = s_.options;
  const bool deleting = !o.do_not_delete && (o.delete_original || o.delete_backup);
  // A deletion is decided on the two handles its comparison kept open, under
  // guards that make writers wait: those are held by the controller alone,
  // one pair at a time, so that no writer waits on a pair nobody looks at.
  return jobs_ > 1 && s_.compare_contents && !deleting;
}

void Engine::RecordUnchecked(std::string_view path) {
  report::AppendUnchecked(s_.report_text, path);
  ++s_.skipped_count;
  if (events_ != nullptr) events_->Unchecked(path);
}

void Engine::AskUntilCompared(int number, std::string_view original, std::string_view counterpart) {
  for (;;) {
    const int answer = AskAfterError(report::ErrorPrompt(number, original));
    if (answer != platform::kAnswerRetry) {
      // Ignore, Abort or no usable answer: the pair was not checked.
      RecordUnchecked(original);
      return;
    }
    comparison_.pair().Close();
    comparison_.pair().keep = false;
    try {
      ComparePair(original, counterpart);
      comparison_.pair().Close();
      return;
    } catch (const platform::FileError& e) {
      comparison_.pair().Close();
      number = e.number;
    }
  }
}

void Engine::CheckComparedFile(ComparePool& pool, PairJob& job) {
  if (first_pass_) ++s_.first_pass_file_count;
  p_.display.ShowCurrentFolder(job.Folder());
  p_.display.ShowCurrentFile(job.Name());
  WriteCounters();

  // The pair shown is the only one whose progress reaches the display.
  std::int64_t shown_max = -1, shown_value = -1;
  const auto show_progress = [&] {
    const std::int64_t max = job.progress_max.load();
    const std::int64_t value = job.progress_value.load();
    if (max >= 0 && max != shown_max) p_.display.SetProgressMax(shown_max = max);
    if (value >= 0 && value != shown_value) p_.display.SetProgressValue(shown_value = value);
  };
  while (!pool.WaitDone(job, kPumpEvery)) {
    show_progress();
    p_.events.ProcessPendingEvents();
  }
  show_progress();
  if (events_ != nullptr && job.bytes != 0) events_->BytesCompared(job.bytes);

  if (!job.exists) {
    report::AppendMissing(s_.report_text, job.counterpart);
    ++s_.missing_count;
    if (events_ != nullptr) events_->Missing(job.counterpart);
  } else if (job.error) {
    AskUntilCompared(*job.error, job.original, job.counterpart);
  } else {
    RecordOutcome(job.outcome, job.original, job.counterpart);
  }
  p_.events.ProcessPendingEvents();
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
  ComparePool pool(std::move(systems));
  const std::size_t max_ahead = kAheadPerJob * static_cast<std::size_t>(jobs_);

  compare::TreeWalk walk(p_.fs, std::move(root), pattern_text, [this] { return s_.run_flag; });
  compare::WalkStep step;
  bool walked = false;
  const auto look_ahead = [&] {
    while (!walked && ahead.size() < max_ahead && ahead_bytes < kAheadBytes) {
      if (!walk.Next(step)) {
        walked = true;
        return;
      }
      using Kind = compare::WalkStep::Kind;
      Ahead a;
      switch (step.kind) {
        case Kind::Unsearchable:
          a.kind = Ahead::Kind::Unsearchable;
          a.path = step.path;
          break;
        case Kind::Folder:
          if (Excluded(s_.original_root, step.path)) {
            walk.DoNotEnter();
            continue;
          }
          a.kind = Ahead::Kind::Folder;
          a.path = step.path;
          break;
        case Kind::FolderLink:
          if (Excluded(s_.original_root, step.path)) continue;
          a.kind = Ahead::Kind::FolderLink;
          a.path = step.path;
          break;
        case Kind::File: {
          auto job = std::make_unique<PairJob>();
          job->original.reserve(step.folder.size() + step.name.size());
          job->original += step.folder;
          job->name_at = job->original.size();
          job->original += step.name;
          if (Excluded(s_.original_root, job->original)) continue;
          const std::string_view relative =
              step.folder.substr(std::min(s_.original_root.size(), step.folder.size()));
          job->counterpart.reserve(s_.backup_root.size() + relative.size() + step.name.size());
          job->counterpart += s_.backup_root;
          job->counterpart += relative;
          job->counterpart += step.name;
          a.kind = Ahead::Kind::File;
          a.job = std::move(job);
          pool.Submit(*a.job);
          break;
        }
        case Kind::Skipped:
          continue;
      }
      ahead_bytes += a.Bytes();
      ahead.push_back(std::move(a));
    }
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
        p_.display.ShowFolderPath(a.path);
        break;
      case Ahead::Kind::FolderLink:
        p_.events.ProcessPendingEvents();
        RecordUnchecked(a.path);
        break;
      case Ahead::Kind::File:
        p_.events.ProcessPendingEvents();
        CheckComparedFile(pool, *a.job);
        break;
    }
    ahead_bytes -= a.Bytes();
    ahead.pop_front();
  }
  pool.DropAll();
}

}  // namespace tandrel::run
