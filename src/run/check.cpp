// What the check of a file records (what is missing, differs, could not be
// read or checked), and the comparison the controller makes itself: after an
// error box, or for a pair it checks again, deleting the identical file on
// the chosen side.
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "compare/pair.h"
#include "run/engine.h"
#include "run/report.h"

namespace tandrel::run {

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
    } catch (const compare::PairGivenUp&) {
      comparing_ = false;
      comparison_.pair().Close();
      RecordUnchecked(original);
      return false;
    }
  }
  if (deleting && result) DeleteIdentical(original, counterpart);
  comparison_.pair().Close();
  return true;
}

}  // namespace tandrel::run
