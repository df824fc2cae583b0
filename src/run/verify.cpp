#include "run/verify.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "compare/pair.h"
#include "compare/pattern.h"
#include "compare/walk.h"
#include "run/report.h"
#include "run/workers.h"
#include "tandrel/version.h"
#include "text/name_index.h"

namespace tandrel::run {

namespace {

// Bytes of one read while hashing: four of the comparison's blocks.
constexpr std::size_t kReadBytes = 4 * compare::kCompareBlock;
// How far the walk may run ahead of the file shown, per worker: two of the
// batches a worker takes, so that one is ready when it has read the other.
constexpr std::size_t kAheadPerJob = 64;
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
  // The walk listed a regular file at the path, and it is not followed.
  bool listed_file = false;

  // Written by the worker before `done`.
  enum class Result { Same, Differs, ReadFailed, Missing } result = Result::ReadFailed;
  std::uint64_t bytes = 0;
  std::string error;  // ReadFailed: the system's message
  std::atomic<bool> done{false};
};

// Workers that look each recorded file up, read it whole and hash it, each
// with a file system and a hasher of its own. A worker takes the files a batch
// at a time: those the walk listed as regular files it reads all at once
// through the port's batch reader, in one piece each, and what that does not
// bring whole (a failure, a file as long as the buffer or longer, an empty
// one, which may be a pipe that took the file's place) it checks one by one.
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

  // Handed to the workers in bunches: when enough are staged, or when the
  // first of them is waited for.
  void Submit(Job& job) {
    staged_.push_back(&job);
    if (staged_.size() >= kFlushAt) Flush();
  }
  bool WaitDone(const Job& job, std::chrono::milliseconds wait) {
    // Done already: what is staged waits for more to join it.
    if (job.done.load(std::memory_order_acquire)) return true;
    Flush();
    std::unique_lock lock(mutex_);
    // Published before `done` is looked at, as the worker sets `done` before
    // it looks here: one of the two sees the other.
    waiting_.store(&job);
    const bool done = done_.wait_for(lock, wait, [&] { return job.done.load(); });
    waiting_.store(nullptr);
    return done;
  }
  // Has every read give up within its next block: after STOP nobody looks at
  // what the files would have said.
  void GiveUp() { stop_ = true; }

  // Reads `job` on this thread with `fs` and `h`, the ordinary way.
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
    job.bytes = 0;
    if (compare::FileSize(entry) != 0) {
      try {
        // Opened in the folder the port holds open, without a walk of the
        // whole path; a link followed, or anything that open does not take,
        // the ordinary way, which tells its error.
        std::unique_ptr<platform::FileHandle> f;
        if (!follow) {
          // Just looked up as a regular file, as a listing would have it.
          platform::OpenedFile opened = fs.OpenIfFile(job.path, false, true);
          if (opened.found == platform::OpenedFile::Found::File) f = std::move(opened.handle);
        }
        if (!f) f = fs.Open(job.path);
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
  // The most files a worker takes in one go, and how many the controller
  // stages before it hands them over unasked.
  static constexpr std::size_t kMostPerTake = 32;
  static constexpr std::size_t kFlushAt = 64;
  // A file read at once must end within this many bytes.
  static constexpr std::size_t kAtOnce = 64 * 1024;

  void Flush() { HandOver(staged_, queue_, mutex_, idle_, work_); }

  void Finish(Job& job) {
    job.done.store(true);
    // From here on the job may be gone: only its address is compared.
    if (waiting_.load() == &job) {
      { std::lock_guard lock(mutex_); }
      done_.notify_all();
    }
  }

  // Reads the files of `jobs` that may be read at once; `settled` says which
  // ended so, with their result.
  static void ReadAtOnce(platform::BatchReader& reader, platform::Sha256& h,
                         const std::vector<Job*>& jobs, unsigned char* buffers,
                         std::vector<platform::BatchRead>& reads, std::vector<bool>& settled) {
    reads.clear();
    settled.assign(jobs.size(), false);
    for (Job* job : jobs) {
      if (!job->listed_file) continue;
      platform::BatchRead r;
      r.path = job->path;
      r.buffer = buffers + reads.size() * kAtOnce;
      r.capacity = kAtOnce;
      reads.push_back(r);
    }
    if (reads.empty()) return;
    reader.ReadAll(reads);
    std::size_t k = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      Job& job = *jobs[i];
      if (!job.listed_file) continue;
      const platform::BatchRead& r = reads[k++];
      if (!r.done || r.got == 0 || r.got >= r.capacity) continue;
      h.Reset();
      h.Update(r.buffer, r.got);
      job.bytes = r.got;
      job.result = h.Finish() == job.expected->digest ? Job::Result::Same : Job::Result::Differs;
      settled[i] = true;
    }
  }

  void Work(platform::FileSystem& fs, platform::Sha256& h) {
    std::vector<unsigned char> buf(kReadBytes);
    // Declared before the reader, so that they outlive it: a ring given up
    // part way may still have reads into them in flight until it goes.
    std::unique_ptr<unsigned char[]> buffers;
    // Made here: the reader is for this thread alone.
    const std::unique_ptr<platform::BatchReader> reader = fs.NewBatchReader();
    if (reader) buffers.reset(new unsigned char[kMostPerTake * kAtOnce]);
    std::vector<Job*> jobs;
    std::vector<platform::BatchRead> reads;
    std::vector<bool> settled;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        ++idle_;
        work_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        --idle_;
        if (closing_) return;
        // A share of what is queued, so that every worker gets some: a few
        // big files are hashed side by side, not one after the other by the
        // worker that came first; many small ones go in whole batches.
        const std::size_t n =
            std::clamp<std::size_t>(queue_.size() / (2 * systems_.size()), 1, kMostPerTake);
        jobs.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
      }
      if (reader && !stop_.load(std::memory_order_relaxed)) {
        ReadAtOnce(*reader, h, jobs, buffers.get(), reads, settled);
      } else {
        settled.assign(jobs.size(), false);
      }
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!settled[i]) Check(fs, h, *jobs[i], stop_, buf, follow_);
        Finish(*jobs[i]);
      }
    }
  }

  std::vector<std::unique_ptr<platform::FileSystem>> systems_;
  bool follow_ = false;
  std::vector<Job*> staged_;  // the controller's own
  std::mutex mutex_;
  std::condition_variable work_, done_;
  std::deque<Job*> queue_;
  int idle_ = 0;
  bool closing_ = false;
  std::atomic<const Job*> waiting_{nullptr};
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
  // Where the separator is '/' the record's own paths are the keys; else a
  // copy of each as the file system spells it.
  std::vector<std::string> fs_paths;
  if (sep_ != '/') {
    fs_paths.reserve(files.size());
    for (const ExpectedFile& f : files) fs_paths.push_back(to_fs(f.path));
  }
  const auto path_at = [&](std::size_t i) -> std::string_view {
    return fs_paths.empty() ? std::string_view(files[i].path) : std::string_view(fs_paths[i]);
  };
  text::NameIndex listed(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string_view p = path_at(i);
    listed.FindOrAdd(p, i, [&](std::size_t j) { return path_at(j) == p; });
  }
  std::vector<bool> seen(files.size(), false);

  // As a recording run chooses, with the one folder on both sides: every
  // file read is hashed.
  const int jobs = jobs_ != 0 ? jobs_ : [&] {
    const auto storage = p_.fs.Storage(root);
    return ChooseWorkers(storage, storage, /*hashing=*/true);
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
        job->done.store(true);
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
        const std::size_t at =
            listed.Find(relative, [&](std::size_t j) { return path_at(j) == relative; });
        if (at == text::NameIndex::kNone) {
          // A record lists regular files only: a link or a special file it
          // does not name is no file it left out.
          if (step.entry != platform::EntryKind::File) continue;
          job->kind = Job::Kind::Unrecorded;
        } else {
          job->expected = &files[at];
          seen[at] = true;
          job->listed_file = step.entry == platform::EntryKind::File && !follow_links_;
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
