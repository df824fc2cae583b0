// The run controller: RUN and STOP, the passes and their closing step, the
// per-file check, the deletion decision and the empty-folder removal, working
// on one Session through the ports and telling its observer what happens.
// The walk, the pair comparison and the folder listing are compare/'s.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compare/filter.h"
#include "compare/folders.h"
#include "compare/pair.h"
#include "compare/walk.h"
#include "platform/file_system.h"
#include "platform/services.h"
#include "platform/sha256.h"
#include "run/observer.h"
#include "run/session.h"
#include "text/catalogue.h"

namespace tandrel::run {

class ComparePool;
struct PairJob;

// Makes one hasher for one thread's comparisons.
using HasherFactory = std::function<std::unique_ptr<platform::Sha256>()>;

struct Ports {
  platform::FileSystem& fs;
  platform::EventPump& events;
  platform::Clock& clock;
  // Told of everything the run does that a front end shows.
  RunObserver& observer;
};

// The language of the run's texts.
struct EngineTexts {
  // The language of the report.
  text::Language language = text::Language::Japanese;
};

class Engine {
 public:
  Engine(Session& session, Ports ports, EngineTexts texts = {});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // One complete run (one pass, or two in existence-only mode): the window's
  // RUN, the command line's one run.
  void Run();
  // STOP: the pair being compared completes, nothing after it is taken up.
  void Stop();
  // STOP that does not wait for the pair being compared (the command line's
  // Ctrl+C): its comparison gives up at the next block, and so does the
  // reading again that decides an unguarded pair's deletion; the pair is
  // recorded as not checked, and nothing is deleted. Lasts until the next RUN.
  void StopNow();
  bool Running() const { return running_; }
  // Whether StopNow left workers behind that were still on a pair given up
  // (in a read that may take long, on a cold or slow disk): they only ever
  // read, and what they use is kept until the next RUN or the engine's end,
  // which waits for them. A program that is about to end, its outputs
  // written, need not wait.
  bool LeftWorkers() const { return !left_.empty(); }

  Session& state() { return s_; }
  // What the walk passes over, by the path relative to the walked root: an
  // excluded folder is not entered, an excluded file not checked, and
  // neither is ever deleted or removed.
  void SetFilter(compare::PathFilter filter) { filter_ = std::move(filter); }
  const compare::PathFilter& Filter() const { return filter_; }
  // How many pairs are compared at once. With more than one, workers compare
  // the pairs ahead of the one shown; everything the run shows, records and
  // decides stays as with one, in the walk's order. A run that only looks
  // for counterparts goes one pair at a time whatever this says. 0 leaves
  // the number to each run: at RUN it is chosen from the storage under the
  // two roots of that run (run/workers.h).
  void SetJobs(int jobs) {
    jobs_setting_ = jobs < 0 ? 1 : jobs;
    if (jobs_setting_ != 0) jobs_ = jobs_setting_;
  }
  // Every identical pair is hashed from the bytes its comparison reads, and
  // told through RunObserver::Identical (an empty factory: none is).
  void SetRecording(HasherFactory make_hasher);
  // How many pairs the current (or last) run compares at once: the number
  // set, or the one chosen at RUN when it was left to the run.
  int Jobs() const { return jobs_; }
  // Links compared by what they lead to, links to folders walked (never in
  // a run that deletes: the front end refuses that). By default a link is
  // compared as a link: the same link at the counterpart's path, or not.
  void SetFollowLinks(bool follow) { follow_links_ = follow; }

 private:
  // The engine's tests drive the walk, the per-file check, the comparison
  // and the folder removal one piece at a time.
  friend class EnginePieces;

  // The pieces of a run.
  void WriteReportHeader();
  void RunWalkPass();
  void SwapRoots();
  void ClosePass();

  void WalkOriginalTree(std::string root);
  // The check of one file of the walk, compared here. `listed`: what the
  // walk's listing said the entry is.
  void CheckFile(std::string_view folder, std::string_view file_name,
                 platform::EntryKind listed = platform::EntryKind::File);
  bool ComparePair(std::string_view original_path, std::string_view counterpart_path);

  void RemoveEmptyFolders(const std::string& root);
  void CollectFolders(const std::string& root);
  void RemoveListedFolders();

  // The comparison's progress goes to the observer; its yields let pending
  // events through.
  class ProgressToObserver : public compare::PairProgress {
   public:
    ProgressToObserver(Ports& p, const bool& stop_now, const bool& may_give_up)
        : p_(p), stop_now_(stop_now), may_give_up_(may_give_up) {}
    void SetMax(std::int64_t max) override { p_.observer.PairBytesTotal(max); }
    void SetValue(std::int64_t value) override { p_.observer.PairBytesDone(value); }
    void LetEventsThrough() override {
      p_.events.ProcessPendingEvents();
      if (stop_now_ && may_give_up_) throw compare::PairGivenUp{};
    }
    void BytesCompared(std::uint64_t bytes) override { p_.observer.BytesCompared(bytes); }

   private:
    Ports& p_;
    const bool& stop_now_;
    const bool& may_give_up_;
  };

  compare::Pacing FolderPacing();
  bool CompareSizedPair(std::string_view original_path, std::uint64_t from_size,
                        std::string_view counterpart_path, std::uint64_t to_size);
  bool RecordOutcome(const compare::PairOutcome& out, std::string_view original_path,
                     std::string_view counterpart_path);
  void RecordUnchecked(std::string_view path);
  void RecordMissing(std::string_view counterpart);
  // Records what the pair's entries alone decided; false when the bytes of
  // two regular files must decide.
  bool RecordJudgement(const compare::EntryJudgement& j, std::string_view original,
                       std::string_view counterpart);
  void RecordContentDiffers(std::string_view original, std::string_view counterpart);
  // The path under the backup root of the file `name` in the walked
  // `folder` (which begins with the original root), appended to `out`.
  void AppendCounterpart(std::string& out, std::string_view folder, std::string_view name) const;
  // The look-ups of a pair a worker compared still say what they said then;
  // `counterpart` gets the counterpart's look-up made now.
  bool StillAsCompared(const PairJob& job, std::optional<platform::EntryInfo>& counterpart);
  // Whether this run deletes identical files (or, dry, decides to), and the
  // root of either side.
  bool Deleting() const { return s_.options.delete_side.has_value(); }
  // Whether identical pairs are hashed for a record.
  bool Recording() const { return static_cast<bool>(make_hasher_); }
  const std::string& Root(Side side) const {
    return side == Side::Original ? s_.original_root : s_.backup_root;
  }
  // Compares a pair whose counterpart exists (sizes from the entries, the
  // counterpart's given when just looked up), and deletes the identical file
  // on the chosen side. After `failed` (the original could not be opened or
  // measured: its error number), and after any such failure on the way, the
  // error box asks first: Retry compares again on the spot. False when the
  // answer was Ignore: the check of this file ends there.
  bool CompareAndDecide(std::string_view original, std::string_view counterpart,
                        std::optional<std::uint64_t> counterpart_size,
                        std::optional<platform::FileError> failed);
  // The original's size from its entry (followed when links are).
  std::uint64_t OriginalSize(std::string_view original);
  // Whether workers compare the pairs ahead of the one shown.
  bool WithWorkers() const;
  // A pair's slot for the file `name` of the walked `folder` (a spare one's
  // buffers when there is one).
  std::unique_ptr<PairJob> NewPair(std::string_view folder, std::string_view name,
                                   platform::EntryKind listed);
  // The check of one file of the walk, shown, counted, recorded and decided:
  // compared by a worker of `pool`, or here without one (and here again when
  // what a worker compared is no longer what the paths lead to).
  void CheckFile(ComparePool* pool, PairJob& job);
  // Waits for a worker's comparison of the pair shown, its progress shown
  // and the events let through meanwhile. False when StopNow gave the pair
  // up before the worker was done with it: the slot is the worker's still.
  bool WaitForWorker(ComparePool& pool, PairJob& job);

  // What the deletion decision comes to for an identical pair: delete the
  // victim (of the two files the port is given), stop there in a dry run,
  // refuse for a reason, or nothing once StopNow gave up the reading that
  // decides.
  struct DeletionDecision {
    enum class Verdict { Delete, WouldDelete, Refuse, GivenUp };
    Verdict verdict = Verdict::Refuse;
    platform::DeleteReason reason = platform::DeleteReason::None;  // of a refusal
    std::string detail;                                            // the guard that held
    platform::CheckedFile victim, kept;                            // to delete
  };
  // Deletes the identical file of the pair the comparison holds open on the
  // chosen side, and records what became of it.
  void DeleteIdentical(std::string_view original, std::string_view counterpart);
  DeletionDecision DecideDeletion(Side victim_side, std::string_view original,
                                  std::string_view counterpart);
  void WaitForClockPast(std::int64_t ns);
  bool CheckRootsBeforeDeleting();
  // Whether the storage under a side's root, as asked at RUN, is a view.
  bool RootOnView(Side side) const;
  // Whether a file of a side, open as `h` and first seen as `first`, lies
  // on a view: its root's, or one mounted below the root.
  bool FileOnView(Side side, platform::FileHandle& h, const platform::FileStamp& first) const;
  // Records what the port gave back of earlier runs' files moved aside.
  void RecordSetAside();
  void ChooseJobs();
  void Publish();

  Session& s_;
  Ports p_;
  compare::PathFilter filter_;
  int jobs_setting_ = 1;  // 0: chosen at RUN
  int jobs_ = 1;          // of the run
  int openers_ = 1;       // of jobs_, those that take pairs of their own
  bool follow_links_ = false;
  ProgressToObserver progress_;
  compare::PairComparison comparison_;
  HasherFactory make_hasher_;
  std::unique_ptr<platform::Sha256> hasher_;  // of the controller's own comparisons
  // The roots as resolved when the run started (for the deletion's checks).
  std::optional<platform::FolderIdentity> original_root_id_, backup_root_id_;
  // The storage under the roots of a run that deletes, asked at RUN.
  std::optional<platform::StorageInfo> original_storage_, backup_storage_;
  EngineTexts texts_;
  const text::Catalogue& t_;  // the words of texts_.language
  char sep_;
  bool running_ = false;
  bool stop_now_ = false;  // StopNow since RUN
  // A pair's comparison is under way that StopNow may end, or the wait and
  // the reading again that an unguarded pair's deletion is decided on.
  bool comparing_ = false;
  bool first_pass_ = false;
  std::size_t count_slot_ = std::string::npos;  // where the header's count goes
  // The slots of the pairs taken up, kept for the next ones and their paths'
  // buffers: no allocation per file. As many as were ahead at once.
  std::vector<std::unique_ptr<PairJob>> spare_pairs_;
  // Pools StopNow gave up on, each with the pairs its workers may still be
  // on (of any type: they belong to the walk).
  std::vector<std::shared_ptr<void>> left_;
};

// The walk of a run's tree from `root`: it ends once `run_flag` goes down,
// passes over what `filter` excludes (by the path below `root`), walks links
// to folders when `follow_links`, and enters none of the folders `above`.
// With `events`, the events get through every so many entries, yielded or
// passed over.
std::unique_ptr<compare::TreeWalk> WalkOfRun(platform::FileSystem& fs, std::string root,
                                             const bool& run_flag,
                                             const compare::PathFilter& filter, bool follow_links,
                                             const std::vector<platform::FileStamp>& above = {},
                                             platform::EventPump* events = nullptr);

// Number forms of the report and the summary box.
std::string SignedDecimal(std::int64_t n);
std::string PlainDecimal(std::int64_t n);

}  // namespace tandrel::run
