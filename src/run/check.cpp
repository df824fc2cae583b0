// The walk of the original tree as the run sees it, and the per-file check:
// pair each original with its counterpart, record what is missing, compare,
// and delete the identical file on the chosen side.
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "compare/pair.h"
#include "compare/walk.h"
#include "run/engine.h"
#include "run/report.h"

namespace tandrel::run {

namespace {

// Borrows a string buffer for the length of one check and gives it back,
// cleared, with its capacity. A nested use simply gets a fresh buffer.
struct Recycled {
  explicit Recycled(std::string& home) : home(home), s(std::move(home)) { s.clear(); }
  ~Recycled() { home = std::move(s); }
  Recycled(const Recycled&) = delete;
  Recycled& operator=(const Recycled&) = delete;
  std::string& home;
  std::string s;
};

}  // namespace

bool Engine::Excluded(std::string_view root, std::string_view path) const {
  if (filter_.empty() || path.size() <= root.size()) return false;
  std::string_view relative = path.substr(root.size());
  const bool folder = !relative.empty() && relative.back() == sep_;
  if (folder) relative.remove_suffix(1);
  return filter_.Excludes(relative, folder, sep_);
}

void Engine::WalkOriginalTree(std::string root, std::string_view pattern_text) {
  if (Pipelined()) {
    WalkPipelined(std::move(root), pattern_text);
  } else {
    WalkOneByOne(std::move(root), pattern_text);
  }
}

void Engine::PrepareWalk(compare::TreeWalk& walk) const {
  walk.FollowLinks(follow_links_);
  // A folder above the root, reached again through a link, is not entered.
  if (original_root_id_ && original_root_id_->chain.size() > 1) {
    walk.SetAncestors(std::vector<platform::FileStamp>(original_root_id_->chain.begin() + 1,
                                                       original_root_id_->chain.end()));
  }
}

void Engine::WalkOneByOne(std::string root, std::string_view pattern_text) {
  compare::TreeWalk walk(p_.fs, std::move(root), pattern_text, [this] { return s_.run_flag; });
  PrepareWalk(walk);
  compare::WalkStep step;
  while (walk.Next(step)) {
    using Kind = compare::WalkStep::Kind;
    if (step.kind == Kind::Unsearchable || step.kind == Kind::Loop) {
      // A folder that cannot be searched is passed over, and so is one that
      // is one of the folders above it (a bind mount inside itself, a link
      // followed back up: entering it would walk the same files again,
      // without end). Their files went unchecked: the report says so, and
      // the run must not look clean.
      RecordUnchecked(step.path);
      continue;
    }
    p_.events.ProcessPendingEvents();
    if (!Included(walk, step)) continue;
    switch (step.kind) {
      case Kind::Folder:
        p_.observer.EnteringFolder(step.path);
        break;
      case Kind::File:
        CheckFile(step.folder, step.name, step.entry);
        break;
      case Kind::Skipped:
      case Kind::Unsearchable:
      case Kind::Loop:
        break;
    }
  }
}

bool Engine::Included(compare::TreeWalk& walk, const compare::WalkStep& step) {
  using Kind = compare::WalkStep::Kind;
  switch (step.kind) {
    case Kind::Unsearchable:
      return true;
    case Kind::Folder:
      if (!Excluded(s_.original_root, step.path)) return true;
      walk.DoNotEnter();
      return false;
    case Kind::Loop:
      return true;
    case Kind::File: {
      if (filter_.empty()) return true;
      std::string path(step.folder);
      path += step.name;
      return !Excluded(s_.original_root, path);
    }
    case Kind::Skipped:
      break;
  }
  return false;
}

std::uint64_t Engine::OriginalSize(std::string_view original) {
  return compare::FileSize(follow_links_ ? p_.fs.LookupFollowing(original)
                                         : p_.fs.Lookup(original));
}

bool Engine::ComparePair(std::string_view original_path, std::string_view counterpart_path) {
  const std::uint64_t from_size = OriginalSize(original_path);
  const std::uint64_t to_size = compare::FileSize(
      follow_links_ ? p_.fs.LookupFollowing(counterpart_path) : p_.fs.Lookup(counterpart_path));
  return CompareSizedPair(original_path, from_size, counterpart_path, to_size);
}

bool Engine::CompareSizedPair(std::string_view original_path, std::uint64_t from_size,
                              std::string_view counterpart_path, std::uint64_t to_size) {
  return RecordOutcome(comparison_.Compare(original_path, from_size, counterpart_path, to_size),
                       original_path, counterpart_path);
}

bool Engine::RecordOutcome(const compare::PairOutcome& out, std::string_view original_path,
                           std::string_view counterpart_path) {
  if (out.sizes_differ) {
    report::AppendSize(s_.report_text, t_, original_path, out.original_size, counterpart_path,
                       out.counterpart_size);
    ++s_.counters.different;
    p_.observer.SizeDiffers(original_path, out.original_size, counterpart_path,
                            out.counterpart_size);
    return false;
  }
  if (out.contents_differ) {
    report::AppendContent(s_.report_text, t_, original_path, counterpart_path);
    ++s_.counters.different;
    // The report keeps its content record for a pair whose reading failed
    // before anything compared equal; a front end hears only of the failure,
    // since those bytes were never compared.
    if (!out.read_failed) p_.observer.ContentDiffers(original_path, counterpart_path);
  }
  if (out.read_failed) {
    report::AppendReadError(s_.report_text, t_, original_path, counterpart_path);
    ++s_.counters.read_errors;
    p_.observer.ReadError(original_path, counterpart_path, out.read_failed_backup, out.read_error);
  }
  if (out.Identical() && out.digest) p_.observer.Identical(original_path, *out.digest);
  return out.Identical();
}

void Engine::RecordContentDiffers(std::string_view original, std::string_view counterpart) {
  report::AppendContent(s_.report_text, t_, original, counterpart);
  ++s_.counters.different;
  p_.observer.ContentDiffers(original, counterpart);
}

bool Engine::RecordJudgement(const compare::EntryJudgement& j, std::string_view original,
                             std::string_view counterpart) {
  using Verdict = compare::EntryJudgement::Verdict;
  switch (j.verdict) {
    case Verdict::Missing:
      RecordMissing(counterpart);
      return true;
    case Verdict::CouldNotLook:
      // Not "missing": whether a counterpart is there is not known.
      report::AppendUnchecked(s_.report_text, t_, original);
      ++s_.counters.unchecked;
      p_.observer.CouldNotLook(original, j.backup_failed ? counterpart : original, j.backup_failed,
                               j.error);
      return true;
    case Verdict::Same:
    case Verdict::Present:
      return true;
    case Verdict::Differs:
      // The backup does not hold what the original holds: another kind of
      // entry, or a link that leads elsewhere.
      RecordContentDiffers(original, counterpart);
      return true;
    case Verdict::CompareFiles:
      break;
  }
  return false;
}

void Engine::AppendCounterpart(std::string& out, std::string_view folder,
                               std::string_view name) const {
  // The relative folder is cut off by length: folder always begins with the root.
  const std::string_view relative = folder.substr(std::min(s_.original_root.size(), folder.size()));
  out.reserve(out.size() + s_.backup_root.size() + relative.size() + name.size());
  out += s_.backup_root;
  out += relative;
  out += name;
}

void Engine::RecordMissing(std::string_view counterpart) {
  report::AppendMissing(s_.report_text, t_, counterpart);
  ++s_.counters.missing;
  p_.observer.Missing(counterpart);
}

void Engine::RecordUnchecked(std::string_view path) {
  report::AppendUnchecked(s_.report_text, t_, path);
  ++s_.counters.unchecked;
  p_.observer.Unchecked(path);
}

bool Engine::Deleting() const {
  const auto& o = s_.options;
  return o.delete_side.has_value();
}

bool Engine::CompareAndDecide(std::string_view original, std::string_view counterpart,
                              std::optional<std::uint64_t> counterpart_size,
                              std::optional<platform::FileError> failed) {
  const bool deleting = Deleting();
  bool result = false;
  for (;;) {
    if (failed) {
      const Answer answer = p_.observer.AskAfterError({original, failed->number, failed->detail});
      if (answer == Answer::Skip) {
        RecordUnchecked(original);
        return false;
      }
      if (answer != Answer::Retry) {
        // Abort: go on after the comparison, nothing
        // identical; the pair was not checked, and the report says so.
        RecordUnchecked(original);
        result = false;
        break;
      }
      // Retry: both files are opened and measured again.
      failed.reset();
      counterpart_size.reset();
    }
    comparison_.pair().Close();
    comparison_.pair().keep = deleting;
    try {
      comparing_ = true;
      result = counterpart_size ? CompareSizedPair(original, OriginalSize(original), counterpart,
                                                   *counterpart_size)
                                : ComparePair(original, counterpart);
      comparing_ = false;
      break;
    } catch (const platform::FileError& e) {
      comparing_ = false;
      comparison_.pair().Close();
      failed = e;
    } catch (const StoppedMidPair&) {
      comparing_ = false;
      comparison_.pair().Close();
      RecordUnchecked(original);
      return false;
    }
  }
  if (deleting && result)
    DeleteIdentical(*s_.options.delete_side == Side::Original, original, counterpart);
  comparison_.pair().Close();
  return true;
}

void Engine::CheckFile(std::string_view folder, std::string_view file_name,
                       platform::EntryKind listed) {
  if (first_pass_) ++s_.first_pass_file_count;

  // The two paths reuse the buffers of the previous file: no allocation per file.
  Recycled original_buf(path_buf1_);
  Recycled counterpart_buf(path_buf2_);
  std::string& original = original_buf.s;
  original += folder;
  original += file_name;
  std::string& counterpart = counterpart_buf.s;
  AppendCounterpart(counterpart, folder, file_name);

  p_.observer.CheckingFile(folder, file_name, s_.counters);

  const compare::PairEntries entries =
      compare::LookUpPair(p_.fs, original, listed, counterpart, follow_links_, s_.compare_contents);
  const compare::EntryJudgement judgement = compare::JudgeEntries(entries, s_.compare_contents);
  if (!RecordJudgement(judgement, original, counterpart)) {
    // The counterpart's size is already known from the look-up just made.
    if (!CompareAndDecide(original, counterpart, compare::FileSize(entries.counterpart),
                          std::nullopt))
      return;
  }

  p_.events.ProcessPendingEvents();
}

}  // namespace tandrel::run
