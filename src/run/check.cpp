// The walk of the original tree as the run sees it, and the per-file check:
// pair each original with its counterpart, record what is missing, compare,
// and delete the identical file on the chosen side.
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "compare/pair.h"
#include "compare/pattern.h"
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

void Engine::WriteCounters() {
  const std::pair<Label, std::int32_t> counters[] = {{Label::MissingCount, s_.missing_count},
                                                     {Label::DifferentCount, s_.different_count},
                                                     {Label::ReadErrorCount, s_.read_error_count},
                                                     {Label::DeletedCount, s_.deleted_count}};
  for (const auto& [label, value] : counters) {
    std::array<char, 16> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    p_.display.SetCaption(label, std::string_view(buf.data(), r.ptr - buf.data()), true);
  }
}

int Engine::AskAfterError(std::string_view prompt) {
  return p_.boxes.ShowMessage(prompt, platform::kMbAbortRetryIgnore,
                              std::string(report::kErrorBoxTitle));
}

bool Engine::Excluded(std::string_view root, std::string_view path) const {
  if (exclusions_.empty() || path.size() <= root.size()) return false;
  std::string_view relative = path.substr(root.size());
  if (!relative.empty() && relative.back() == sep_) relative.remove_suffix(1);
  for (const std::string& pattern : exclusions_) {
    if (compare::MatchesPatternCase(relative, pattern, exclusions_fold_case_)) return true;
  }
  return false;
}

void Engine::WalkOriginalTree(std::string root, std::string_view pattern_text) {
  if (Pipelined()) {
    WalkPipelined(std::move(root), pattern_text);
  } else {
    WalkOneByOne(std::move(root), pattern_text);
  }
}

void Engine::WalkOneByOne(std::string root, std::string_view pattern_text) {
  compare::TreeWalk walk(p_.fs, std::move(root), pattern_text, [this] { return s_.run_flag; });
  compare::WalkStep step;
  while (walk.Next(step)) {
    using Kind = compare::WalkStep::Kind;
    if (step.kind == Kind::Unsearchable) {
      // A folder that cannot be searched is passed over, but its files went
      // unchecked: the report says so, and the run must not look clean.
      RecordUnchecked(step.path);
      continue;
    }
    p_.events.ProcessPendingEvents();
    if (!Included(walk, step)) continue;
    switch (step.kind) {
      case Kind::Folder:
        p_.display.ShowFolderPath(step.path);
        break;
      case Kind::FolderLink:
        // A link to a folder leads out of the tree, or round in a loop: it is
        // not followed, and what lies behind it was not checked.
        RecordUnchecked(step.path);
        break;
      case Kind::File:
        CheckFile(step.folder, step.name);
        break;
      case Kind::Skipped:
      case Kind::Unsearchable:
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
    case Kind::FolderLink:
      return !Excluded(s_.original_root, step.path);
    case Kind::File: {
      if (exclusions_.empty()) return true;
      std::string path(step.folder);
      path += step.name;
      return !Excluded(s_.original_root, path);
    }
    case Kind::Skipped:
      break;
  }
  return false;
}

bool Engine::ComparePair(std::string_view original_path, std::string_view counterpart_path) {
  const std::uint64_t from_size = compare::EntrySize(p_.fs, original_path);
  const std::uint64_t to_size = compare::EntrySize(p_.fs, counterpart_path);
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
    report::AppendSize(s_.report_text, original_path, out.original_size, counterpart_path,
                       out.counterpart_size);
    ++s_.different_count;
    if (events_ != nullptr) {
      events_->SizeDiffers(original_path, out.original_size, counterpart_path,
                           out.counterpart_size);
    }
    return false;
  }
  if (out.contents_differ) {
    report::AppendContent(s_.report_text, original_path, counterpart_path);
    ++s_.different_count;
    if (events_ != nullptr) events_->ContentDiffers(original_path, counterpart_path);
  }
  if (out.read_failed) {
    report::AppendReadError(s_.report_text, original_path, counterpart_path);
    ++s_.read_error_count;
    if (events_ != nullptr) events_->ReadError(original_path, counterpart_path);
  }
  return out.Identical();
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
  report::AppendMissing(s_.report_text, counterpart);
  ++s_.missing_count;
  if (events_ != nullptr) events_->Missing(counterpart);
}

void Engine::RecordUnchecked(std::string_view path) {
  report::AppendUnchecked(s_.report_text, path);
  ++s_.skipped_count;
  if (events_ != nullptr) events_->Unchecked(path);
}

bool Engine::Deleting() const {
  const auto& o = s_.options;
  return !o.do_not_delete && (o.delete_original || o.delete_backup);
}

bool Engine::CompareAndDecide(std::string_view original, std::string_view counterpart,
                              std::optional<std::uint64_t> counterpart_size,
                              std::optional<int> failed) {
  const bool deleting = Deleting();
  bool result = false;
  for (;;) {
    if (failed) {
      const int answer = AskAfterError(report::ErrorPrompt(*failed, original));
      if (answer == platform::kAnswerIgnore) {
        RecordUnchecked(original);
        return false;
      }
      if (answer != platform::kAnswerRetry) {
        // Abort, or no usable answer: go on after the comparison, nothing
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
      result = counterpart_size ? CompareSizedPair(original, compare::EntrySize(p_.fs, original),
                                                   counterpart, *counterpart_size)
                                : ComparePair(original, counterpart);
      comparing_ = false;
      break;
    } catch (const platform::FileError& e) {
      comparing_ = false;
      comparison_.pair().Close();
      failed = e.number;
    } catch (const StoppedMidPair&) {
      comparing_ = false;
      comparison_.pair().Close();
      RecordUnchecked(original);
      return false;
    }
  }
  if (deleting && result) DeleteIdentical(s_.options.delete_original, original, counterpart);
  comparison_.pair().Close();
  return true;
}

void Engine::CheckFile(std::string_view folder, std::string_view file_name) {
  if (first_pass_) ++s_.first_pass_file_count;

  // The two paths reuse the buffers of the previous file: no allocation per file.
  Recycled original_buf(path_buf1_);
  Recycled counterpart_buf(path_buf2_);
  std::string& original = original_buf.s;
  original += folder;
  original += file_name;
  std::string& counterpart = counterpart_buf.s;
  AppendCounterpart(counterpart, folder, file_name);

  p_.display.ShowCurrentFolder(folder);
  p_.display.ShowCurrentFile(file_name);
  WriteCounters();

  const std::optional<platform::EntryInfo> found = p_.fs.Lookup(counterpart);
  const bool exists = compare::CounterpartExists(found);

  if (exists && s_.compare_contents) {
    // The counterpart's size is already known from the look-up just made.
    if (!CompareAndDecide(original, counterpart, compare::FileSize(found), std::nullopt)) return;
  } else if (!exists) {
    RecordMissing(counterpart);
  }

  p_.events.ProcessPendingEvents();
}

}  // namespace tandrel::run
