#include "run/verify.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "compare/pair.h"
#include "compare/pattern.h"
#include "compare/walk.h"
#include "run/report.h"
#include "run/workers.h"
#include "tandrel/version.h"

namespace tandrel::run {

namespace {

// Bytes of one read while hashing: four of the comparison's blocks.
constexpr std::size_t kReadBytes = 4 * compare::kCompareBlock;
// How far the walk may run ahead of the file shown, per worker.
constexpr std::size_t kAheadPerJob = 32;
// How often the events get through while the file shown is read.
constexpr auto kPumpEvery = std::chrono::milliseconds(10);

void Line(std::string& out, std::string_view text) {
  out += text;
  out += report::kCrLf;
}

}  // namespace

struct RecordCheck::Job {
  enum class Kind { Folder, Unchecked, Unrecorded, File } kind = Kind::File;
  std::string path;  // full; a folder's ends with the separator
  std::size_t name_at = 0;
  const ExpectedFile* expected = nullptr;

  // Written by the worker before `done`.
  enum class Result { Same, Differs, ReadFailed, Missing } result = Result::ReadFailed;
  std::uint64_t bytes = 0;
  std::string error;  // ReadFailed: the system's message
  bool done = false;  // under the pool's lock
};

// Workers that look each recorded file up, read it whole and hash it, each
// with a file system and a hasher of its own.
class RecordCheck::Pool {
 public:
  Pool(std::vector<std::unique_ptr<platform::FileSystem>> systems, const HasherFactory& make,
       bool follow)
      : systems_(std::move(systems)), follow_(follow) {
    for (auto& fs : systems_) {
      threads_.emplace_back(
          [this, f = fs.get(), h = std::shared_ptr<platform::Sha256>(make())] { Work(*f, *h); });
    }
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
      queue_.clear();
    }
    stop_ = true;
    work_.notify_all();
    for (auto& t : threads_) t.join();
  }
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  void Submit(Job& job) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&job);
    }
    work_.notify_one();
  }
  bool WaitDone(const Job& job, std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    return done_.wait_for(lock, wait, [&] { return job.done; });
  }
  // Has every read give up within its next block: after STOP nobody looks at
  // what the files would have said.
  void GiveUp() { stop_ = true; }

  // Reads `job` on this thread with `fs` and `h`.
  static void Check(platform::FileSystem& fs, platform::Sha256& h, Job& job,
                    const std::atomic<bool>& stop, std::vector<unsigned char>& buf, bool follow) {
    const auto entry = follow ? fs.LookupFollowing(job.path) : fs.Lookup(job.path);
    // As the comparison has it: a folder where a file was is no file, and a
    // link or a special file never holds the recorded file's bytes (it is
    // never opened: a pipe would wait for a writer).
    if (!entry || entry->kind == platform::EntryKind::Folder) {
      job.result = Job::Result::Missing;
      return;
    }
    if (entry->kind == platform::EntryKind::Unreadable) {
      job.result = Job::Result::ReadFailed;
      job.error = entry->error;
      return;
    }
    if (entry->kind != platform::EntryKind::File) {
      job.result = Job::Result::Differs;
      return;
    }
    h.Reset();
    if (compare::FileSize(entry) != 0) {
      try {
        auto f = fs.Open(job.path);
        for (;;) {
          if (stop.load(std::memory_order_relaxed)) {
            job.result = Job::Result::ReadFailed;
            return;
          }
          const std::size_t n = f->Read(buf.data(), buf.size());
          if (n == 0) break;
          h.Update(buf.data(), n);
          job.bytes += n;
        }
      } catch (const platform::FileError& e) {
        job.result = Job::Result::ReadFailed;
        job.error = e.detail;
        return;
      }
    }
    job.result = h.Finish() == job.expected->digest ? Job::Result::Same : Job::Result::Differs;
  }

 private:
  void Work(platform::FileSystem& fs, platform::Sha256& h) {
    std::vector<unsigned char> buf(kReadBytes);
    for (;;) {
      Job* job = nullptr;
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (closing_) return;
        job = queue_.front();
        queue_.pop_front();
      }
      Check(fs, h, *job, stop_, buf, follow_);
      {
        std::lock_guard lock(mutex_);
        job->done = true;
      }
      done_.notify_all();
    }
  }

  std::vector<std::unique_ptr<platform::FileSystem>> systems_;
  bool follow_ = false;
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Job*> queue_;
  bool closing_ = false;
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

bool RecordCheck::Excluded(std::string_view relative) const {
  if (filter_.empty()) return false;
  const bool folder = !relative.empty() && relative.back() == sep_;
  if (folder) relative.remove_suffix(1);
  return filter_.Excludes(relative, folder, sep_);
}

void RecordCheck::Take(Pool& pool, Job& job, std::string_view record) {
  switch (job.kind) {
    case Job::Kind::Folder:
      p_.observer.EnteringFolder(job.path);
      return;
    case Job::Kind::Unchecked:
      report::AppendUnchecked(s_.report_text, *t_, job.path);
      ++s_.counters.unchecked;
      p_.observer.Unchecked(job.path);
      return;
    case Job::Kind::Unrecorded:
    case Job::Kind::File:
      break;
  }
  ++s_.first_pass_file_count;
  const std::string_view path = job.path;
  p_.observer.CheckingFile(path.substr(0, job.name_at), path.substr(job.name_at), s_.counters);
  if (job.kind == Job::Kind::Unrecorded) {
    s_.report_text += t_->tag_unrecorded;
    report::AppendPath(s_.report_text, path);
    s_.report_text += report::kCrLf;
    ++unrecorded_;
    p_.observer.Unrecorded(path);
    return;
  }
  while (!pool.WaitDone(job, kPumpEvery)) {
    p_.events.ProcessPendingEvents();
    if (!s_.run_flag) pool.GiveUp();
  }
  // A file given up part way was not checked: it is no finding.
  if (!s_.run_flag) return;
  if (job.bytes != 0) p_.observer.BytesCompared(job.bytes);
  switch (job.result) {
    case Job::Result::Same:
      break;
    case Job::Result::Differs:
      report::AppendContent(s_.report_text, *t_, path, record);
      ++s_.counters.different;
      p_.observer.ContentDiffers(path, record);
      break;
    case Job::Result::ReadFailed:
      report::AppendReadError(s_.report_text, *t_, path, record);
      ++s_.counters.read_errors;
      p_.observer.ReadError(path, record, false, job.error);
      break;
    case Job::Result::Missing:
      report::AppendMissing(s_.report_text, *t_, path);
      ++s_.counters.missing;
      p_.observer.Missing(path);
      break;
  }
}

void RecordCheck::Run(const std::vector<ExpectedFile>& files, std::string_view record) {
  s_.run_flag = true;
  s_.report_text.clear();
  s_.counters.missing = s_.counters.different = s_.counters.read_errors = s_.counters.unchecked = 0;
  s_.first_pass_file_count = 0;
  unrecorded_ = 0;
  const std::string root = s_.original_root;

  std::string& out = s_.report_text;
  Line(out, "----------------------------------------");
  Line(out, TANDREL_TITLE);
  Line(out, t_->verify_notice);
  Line(out, p_.clock.DateText() + p_.clock.TimeText());
  out += t_->verify_record;
  report::AppendPath(out, record);
  out += report::kCrLf;
  out += t_->verify_folder;
  report::AppendPath(out, root);
  out += report::kCrLf;
  out += report::kCrLf;
  for (std::string_view line : t_->verify_lines) Line(out, line);
  out += report::kCrLf;

  // The record's paths as the file system spells them, and back.
  const auto to_fs = [&](std::string_view relative) {
    std::string s(relative);
    if (sep_ != '/')
      for (char& c : s)
        if (c == '/') c = sep_;
    return s;
  };
  std::unordered_map<std::string, std::size_t> listed;
  listed.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) listed.emplace(to_fs(files[i].path), i);
  std::vector<bool> seen(files.size(), false);

  // As a compare run chooses, with the one folder on both sides.
  const int jobs = jobs_ != 0 ? jobs_ : [&] {
    const auto storage = p_.fs.Storage(root);
    return ChooseWorkers(storage, storage);
  }();
  std::vector<std::unique_ptr<platform::FileSystem>> systems;
  for (int i = 0; i < jobs; ++i) {
    auto fs = p_.fs.ForAnotherThread();
    if (!fs) break;
    systems.push_back(std::move(fs));
  }
  // A port that cannot serve other threads: the files are read here, as
  // they are taken up.
  const bool inline_reads = systems.empty();
  std::deque<std::unique_ptr<Job>> ahead;
  Pool pool(std::move(systems), make_hasher_, follow_links_);
  std::unique_ptr<platform::Sha256> own_hasher = inline_reads ? make_hasher_() : nullptr;
  std::vector<unsigned char> own_buf(inline_reads ? kReadBytes : 0);
  const std::atomic<bool> never{false};
  const std::size_t max_ahead = kAheadPerJob * static_cast<std::size_t>(jobs);

  const auto push = [&](std::unique_ptr<Job> job) {
    if (job->kind == Job::Kind::File) {
      if (inline_reads) {
        Pool::Check(p_.fs, *own_hasher, *job, never, own_buf, follow_links_);
        job->done = true;
      } else {
        pool.Submit(*job);
      }
    }
    ahead.push_back(std::move(job));
  };
  // Takes up what is ahead, down to `keep`; false once stopped.
  const auto drain = [&](std::size_t keep) {
    while (ahead.size() > keep) {
      if (!s_.run_flag) return false;
      p_.events.ProcessPendingEvents();
      Take(pool, *ahead.front(), record);
      ahead.pop_front();
    }
    return s_.run_flag;
  };

  const std::unique_ptr<compare::TreeWalk> walk =
      WalkOfRun(p_.fs, root, s_.run_flag, filter_, follow_links_, {}, &p_.events);
  compare::WalkStep step;
  bool going = true;
  while (going && walk->Next(step)) {
    using Kind = compare::WalkStep::Kind;
    auto job = std::make_unique<Job>();
    std::string_view relative;
    switch (step.kind) {
      case Kind::Unsearchable:
        job->kind = Job::Kind::Unchecked;
        job->path = step.path;
        break;
      case Kind::Folder:
      case Kind::Loop:
        // A folder not entered for a loop was a folder the walk yielded:
        // not excluded, then.
        job->kind = step.kind == Kind::Folder ? Job::Kind::Folder : Job::Kind::Unchecked;
        job->path = step.path;
        break;
      case Kind::File: {
        job->path.reserve(step.folder.size() + step.name.size());
        job->path += step.folder;
        job->name_at = job->path.size();
        job->path += step.name;
        relative = std::string_view(job->path).substr(root.size());
        // The record kept in the folder it lists is no file of that folder's.
        if (job->path == record) continue;
        const auto it = listed.find(std::string(relative));
        if (it == listed.end()) {
          // A record lists regular files only: a link or a special file it
          // does not name is no file it left out.
          if (step.entry != platform::EntryKind::File) continue;
          job->kind = Job::Kind::Unrecorded;
        } else {
          job->expected = &files[it->second];
          seen[it->second] = true;
        }
        break;
      }
    }
    push(std::move(job));
    going = drain(max_ahead);
  }
  // What the record lists and the walk did not meet: looked for by its path.
  for (std::size_t i = 0; going && i < files.size(); ++i) {
    if (seen[i]) continue;
    const std::string relative = to_fs(files[i].path);
    if (Excluded(relative)) continue;
    auto job = std::make_unique<Job>();
    job->path = root + relative;
    job->name_at = job->path.rfind(sep_) + 1;
    job->expected = &files[i];
    push(std::move(job));
    going = drain(max_ahead);
  }
  if (going) drain(0);
  if (!s_.run_flag) report::AppendStopNote(s_.report_text, *t_);
}

}  // namespace tandrel::run
