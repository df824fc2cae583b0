// The deletion of the identical file on the chosen side. It is decided on the
// two files the comparison opened and read, never on a path looked up again:
// the handles must still be what they were when first opened, no writer may
// have come near either of them, and the port deletes the handle's own file,
// after checking that the kept copy still stands at its own path.
#include <algorithm>
#include <string>
#include <vector>

#include "run/engine.h"
#include "run/report.h"
#include "run/roots.h"

namespace tandrel::run {

namespace {

// Every attribute or stream of the file to be deleted must be on the kept
// copy too, with the same value: otherwise the deletion would lose it.
bool MetadataKept(const platform::Metadata& gone, const platform::Metadata& kept) {
  return std::all_of(gone.begin(), gone.end(), [&](const auto& item) {
    return std::find(kept.begin(), kept.end(), item) != kept.end();
  });
}

// How long the wait for the clock sleeps at a time, so that the window keeps
// answering while it waits.
constexpr std::int64_t kWaitSliceNs = 5'000'000;

}  // namespace

void Engine::WaitForClockPast(std::int64_t ns) {
  for (std::int64_t now = p_.fs.NowNs(); now <= ns; now = p_.fs.NowNs()) {
    progress_.LetEventsThrough();
    p_.fs.Sleep(std::min(kWaitSliceNs, ns - now + 1));
  }
}

Engine::DeletionDecision Engine::DecideDeletion(Side victim_side, std::string_view original,
                                                std::string_view counterpart) {
  using platform::DeleteReason;
  using Verdict = DeletionDecision::Verdict;
  const bool original_side = victim_side == Side::Original;
  const Side kept_side = original_side ? Side::Backup : Side::Original;
  // The two files the comparison opened and read, and what it saw of them.
  compare::OpenPair& pair = comparison_.pair();
  // The guard that held, for a front end that tells why nothing was deleted.
  bool on_view = false;
  const auto guard_word = [&pair, &on_view]() -> std::string {
    for (compare::OpenFile* f : {&pair.original, &pair.counterpart}) {
      if (f->handle && f->handle->Guard() == platform::WriteGuard::InUse) return "open for writing";
    }
    if (on_view) return "timestamps";
    for (compare::OpenFile* f : {&pair.original, &pair.counterpart}) {
      if (!f->handle || !compare::Guarding(*f->handle)) return "timestamps";
    }
    return pair.original.handle->Guard() == platform::WriteGuard::Lease ? "lease" : "share-lock";
  };
  const auto refuse = [&](DeleteReason reason) {
    DeletionDecision out;
    out.verdict = Verdict::Refuse;
    out.reason = reason;
    if (reason == DeleteReason::Changed || reason == DeleteReason::InUse) out.detail = guard_word();
    return out;
  };

  // A pair of empty files was never opened by the comparison: open it now,
  // so that identity and stamps come from handles here too.
  try {
    if (!pair.original.handle) comparison_.Open(original, pair.original);
    if (!pair.counterpart.handle) comparison_.Open(counterpart, pair.counterpart);
  } catch (const platform::FileError&) {
    return refuse(DeleteReason::Changed);
  }
  compare::OpenFile& victim = original_side ? pair.original : pair.counterpart;
  compare::OpenFile& kept = original_side ? pair.counterpart : pair.original;

  const auto stamps_now = [&]() -> bool {
    const auto v = victim.handle->Stamp();
    const auto k = kept.handle->Stamp();
    return v && k && victim.first && kept.first && *v == *victim.first && *k == *kept.first;
  };
  if (!victim.first || !kept.first) return refuse(DeleteReason::Changed);
  // One file under two names (the same folder reached twice, a link, a hard
  // link): deleting "the copy" would delete the only one.
  if (victim.first->SameFile(*kept.first)) return refuse(DeleteReason::SameFile);

  // Someone writes, or wrote while the pair was compared.
  for (compare::OpenFile* f : {&victim, &kept}) {
    if (f->handle->Guard() == platform::WriteGuard::InUse) return refuse(DeleteReason::InUse);
  }
  // A view grants leases and share locks that see only the writers going
  // through it: on a view a guard proves nothing, and the pair is judged as
  // one without.
  const bool victim_view = FileOnView(victim_side, *victim.handle, *victim.first);
  const bool kept_view = FileOnView(kept_side, *kept.handle, *kept.first);
  on_view = victim_view || kept_view;
  const bool guarded =
      !on_view && compare::Guarding(*victim.handle) && compare::Guarding(*kept.handle);
  if (pair.guard_lost || (guarded && !(victim.handle->GuardHeld() && kept.handle->GuardHeld())))
    return refuse(DeleteReason::InUse);

  // Both files must be exactly what was compared, and what the directory
  // entries said.
  if (!stamps_now() || victim.first->size != victim.entry_size ||
      kept.first->size != kept.entry_size) {
    return refuse(DeleteReason::Changed);
  }

  // Without a guard only the stamps tell a change, and a write within one
  // tick of the first look may leave them as they were: such a pair waits
  // until the clock has moved past its stamps. Nor can stamps see a write
  // that moves none (a page of a writable shared mapping that was already
  // dirty): so an unguarded pair is always read once more, just before it is
  // decided, and deleted only if it is still equal and no stamp moved.
  if (!guarded) {
    const std::int64_t tick = std::max(victim.handle->StampTickNs(), kept.handle->StampTickNs());
    const std::int64_t newest = std::max({victim.first->mtime_ns, victim.first->ctime_ns,
                                          kept.first->mtime_ns, kept.first->ctime_ns});
    // The wait and the reading take as long as the clock's tick and the
    // file: StopNow gives them up as it gives up a comparison (a pair of
    // many GiB on a network share would hold the stop up for minutes), and
    // the pair is then neither deleted nor checked.
    bool equal = false;
    comparing_ = true;
    try {
      if (newest >= pair.first_look_ns - tick) WaitForClockPast(newest + tick);
      equal = comparison_.ReadAllEqual(*victim.handle, *kept.handle, victim.first->size);
    } catch (const compare::PairGivenUp&) {
      comparing_ = false;
      DeletionDecision out;
      out.verdict = Verdict::GivenUp;
      return out;
    }
    comparing_ = false;
    if (!equal || !stamps_now()) return refuse(DeleteReason::Changed);
  }

  const auto gone = victim.handle->ReadMetadata();
  if (!gone) return refuse(DeleteReason::Metadata);
  if (!gone->empty()) {
    const auto stays = kept.handle->ReadMetadata();
    if (!stays || !MetadataKept(*gone, *stays)) return refuse(DeleteReason::Metadata);
  }

  // A dry run decides everything above, and stops here.
  DeletionDecision out;
  if (s_.options.dry_run) {
    out.verdict = Verdict::WouldDelete;
    return out;
  }
  const auto& victim_root_id = original_side ? original_root_id_ : backup_root_id_;
  const auto& kept_root_id = original_side ? backup_root_id_ : original_root_id_;
  out.verdict = Verdict::Delete;
  out.victim = {victim.handle.get(),
                Root(victim_side),
                original_side ? original : counterpart,
                victim_root_id ? &victim_root_id->chain.front() : nullptr,
                &*victim.first,
                victim_view};
  out.kept = {kept.handle.get(),
              Root(kept_side),
              original_side ? counterpart : original,
              kept_root_id ? &kept_root_id->chain.front() : nullptr,
              &*kept.first,
              kept_view};
  return out;
}

void Engine::DeleteIdentical(std::string_view original, std::string_view counterpart) {
  const Side victim_side = *s_.options.delete_side;
  const DeletionDecision decision = DecideDeletion(victim_side, original, counterpart);
  if (decision.verdict == DeletionDecision::Verdict::GivenUp) {
    comparison_.pair().Close();
    RecordUnchecked(original);
    return;
  }
  platform::DeleteOutcome outcome;
  if (decision.verdict == DeletionDecision::Verdict::Delete) {
    outcome = p_.fs.RemoveCompared(decision.victim, decision.kept, s_.options.use_recycle_bin);
  } else {
    outcome.reason = decision.reason;
    outcome.detail = decision.detail;
  }
  // Let go of both files at once: a writer waiting for either goes on, and
  // a deletion by handle takes effect when the last handle closes.
  comparison_.pair().Close();
  const std::string_view path = victim_side == Side::Original ? original : counterpart;
  if (decision.verdict == DeletionDecision::Verdict::WouldDelete) {
    report::AppendWouldDelete(s_.report_text, t_, path);
    ++s_.counters.would_delete;
    p_.observer.WouldDelete(path);
    return;
  }
  if (outcome.removed) {
    ++s_.counters.deleted;
    p_.observer.Deleted(path, s_.options.use_recycle_bin);
    return;
  }
  report::AppendDeleteFailed(s_.report_text, t_, path);
  ++s_.counters.delete_failed;
  p_.observer.DeleteFailed(path, outcome.reason, outcome.detail);
}

bool Engine::FileOnView(Side side, platform::FileHandle& h,
                        const platform::FileStamp& first) const {
  const auto& storage = side == Side::Backup ? backup_storage_ : original_storage_;
  if (storage) {
    if (storage->view) return true;
    // On its root's own device the file is on its root's file system: a
    // view mounted below the root has a device of its own.
    if (first.volume == storage->device) return false;
  }
  return h.OnView();
}

bool Engine::RootOnView(Side side) const {
  const auto& storage = side == Side::Backup ? backup_storage_ : original_storage_;
  return storage && storage->view;
}

void Engine::RecordSetAside() {
  std::vector<platform::SetAsideFile> found = p_.fs.TakeSetAside();
  // Found as the folders were first reached, by whichever thread: recorded
  // in one order whatever the number of workers.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.aside < b.aside; });
  for (const platform::SetAsideFile& f : found) {
    if (f.restored) {
      report::AppendRestored(s_.report_text, t_, f.path);
      ++s_.counters.restored;
    } else {
      report::AppendNotRestored(s_.report_text, t_, f.path, f.aside);
      ++s_.counters.not_restored;
    }
    p_.observer.SetAside(f.path, f.aside, f.restored);
  }
}

bool Engine::CheckRootsBeforeDeleting() {
  // Whatever an earlier deleting run left moved aside when it ended halfway
  // is given back as the run first reaches each folder, before anything in
  // it is judged.
  p_.fs.GiveBackSetAside({s_.original_root, s_.backup_root});
  original_root_id_ = p_.fs.ResolveFolder(s_.original_root);
  backup_root_id_ = p_.fs.ResolveFolder(s_.backup_root);
  original_storage_.reset();
  backup_storage_.reset();
  s_.roots_on_view = false;
  if (!Deleting()) return true;
  // What the roots lie on decides what a guard is worth there; the files'
  // own handles add what lies on a view below a root.
  original_storage_ = p_.fs.Storage(s_.original_root);
  backup_storage_ = p_.fs.Storage(s_.backup_root);
  s_.roots_on_view = RootOnView(Side::Original) || RootOnView(Side::Backup);
  switch (CheckRoots(p_.fs, s_.original_root, s_.backup_root, original_root_id_, backup_root_id_,
                     s_.options.delete_side)) {
    case RootsVerdict::Ok:
      break;
    case RootsVerdict::SameFolder:  // the window has one box for both: a folder in itself
    case RootsVerdict::Nested:
      p_.observer.Refused(Refusal::NestedRoots);
      return false;
    case RootsVerdict::SeenTwice:
      p_.observer.Refused(Refusal::SameFolderSeenTwice);
      return false;
  }
  return true;
}

}  // namespace tandrel::run
