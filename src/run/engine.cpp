#include "run/engine.h"

#include <algorithm>

#include "run/compare_pool.h"
#include "run/report.h"
#include "run/workers.h"

namespace tandrel::run {

Engine::Engine(Session& session, Ports ports, EngineTexts texts)
    : s_(session),
      p_(ports),
      progress_(p_, stop_now_, comparing_),
      comparison_(ports.fs, progress_),
      texts_(std::move(texts)),
      t_(text::Texts(texts_.language)),
      sep_(ports.fs.Separator()) {}

Engine::~Engine() {
  // Before anything else goes: workers left behind may still be reading.
  left_.clear();
}

void Engine::Run() {
  // The run's own modal loops dispatch events; a second RUN must not nest.
  if (running_) return;
  if (!CheckRootsBeforeDeleting()) return;
  left_.clear();
  ChooseJobs();
  running_ = true;
  stop_now_ = false;
  p_.observer.RunStarted();
  s_.report_text.clear();
  s_.counters = {};
  s_.first_pass_file_count = 0;
  WriteReportHeader();
  first_pass_ = true;
  RunWalkPass();
  first_pass_ = false;
  ClosePass();
  if (!s_.compare_contents) {
    // Existence only: the other direction, closed like the first pass, and the
    // roots put back the way the user chose them.
    SwapRoots();
    RunWalkPass();
    ClosePass();
    SwapRoots();
  }
  running_ = false;
  p_.observer.RunFinished(s_.counters, !s_.run_flag);
}

void Engine::ChooseJobs() {
  if (jobs_setting_ != 0) {
    jobs_ = jobs_setting_;
    openers_ = jobs_;
    // The storage matters to a number set only past the openers' cap.
    if (jobs_ > kMostOpeners) {
      openers_ = ChooseOpeners(jobs_, p_.fs.Storage(s_.original_root),
                               p_.fs.Storage(s_.backup_root), Recording());
    }
    return;
  }
  // Asked of the folders the user chose, as for every other look-up of the
  // run: the port follows whatever links lead to their storage.
  const auto original = p_.fs.Storage(s_.original_root);
  const auto backup = p_.fs.Storage(s_.backup_root);
  jobs_ = ChooseWorkers(original, backup, Recording());
  if (Deleting()) jobs_ = std::min(jobs_, kMostWorkersWhenDeleting);
  openers_ = ChooseOpeners(jobs_, original, backup, Recording());
}

void Engine::SetRecording(HasherFactory make_hasher) {
  make_hasher_ = std::move(make_hasher);
  hasher_ = make_hasher_ ? make_hasher_() : nullptr;
  comparison_.SetHasher(hasher_.get());
}

void Engine::Stop() { s_.run_flag = false; }

void Engine::StopNow() {
  s_.run_flag = false;
  stop_now_ = true;
}

void Engine::WriteReportHeader() {
  if (s_.compare_contents) s_.report_text.clear();
  std::string date_time = p_.clock.DateText();
  date_time += p_.clock.TimeText();
  report::AppendHeaderStart(s_.report_text, t_, date_time, s_.original_root, s_.backup_root);
  count_slot_ = s_.report_text.size();
  report::AppendHeaderEnd(s_.report_text, t_, s_.compare_contents);
}

void Engine::RunWalkPass() {
  s_.run_flag = true;
  if (!s_.original_root.empty() && !s_.backup_root.empty()) {
    p_.observer.PassStarted(!first_pass_);
    WalkOriginalTree(s_.original_root);
  } else {
    p_.observer.Refused(Refusal::NoRoots);
  }
}

void Engine::SwapRoots() {
  std::swap(s_.original_root, s_.backup_root);
  std::swap(original_root_id_, backup_root_id_);
  std::swap(original_storage_, backup_storage_);
  p_.observer.RootsSwapped();
}

void Engine::Publish() {
  if (count_slot_ != std::string::npos) {
    s_.report_text.insert(count_slot_, SignedDecimal(s_.first_pass_file_count));
    count_slot_ = std::string::npos;
  }
}

void Engine::ClosePass() {
  RecordSetAside();
  if (!s_.run_flag) report::AppendStopNote(s_.report_text, t_);

  const auto& o = s_.options;
  std::string root;
  if (Deleting()) {
    root = Root(*o.delete_side);
    if (o.dry_run) {
      report::AppendWouldDeleteNote(s_.report_text, t_, root, s_.counters.would_delete);
      if (s_.roots_on_view) report::AppendDryRunOnViewNote(s_.report_text, t_);
    } else {
      report::AppendDeletionNote(s_.report_text, t_, root, s_.counters.deleted);
    }
  }

  if (o.remove_folders && !o.dry_run && Deleting()) RemoveEmptyFolders(root);

  Publish();
  p_.observer.PassFinished(
      PassEnd{s_.counters, !s_.run_flag, s_.report_text, root, o.remove_folders && Deleting()});
}

}  // namespace tandrel::run
