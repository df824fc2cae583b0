#include "compare/pair.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace tandrel::compare {

namespace {

constexpr std::uint64_t kBlock = kCompareBlock;
// Raised inside the comparison when a file ends before its length said.
constexpr int kErrPastEnd = 62;
// How many blocks of a long comparison go by between two looks at the
// guards against writers (about 2 MB).
constexpr std::uint64_t kGuardCheckBlocks = 64;

void ReadExactly(platform::FileHandle& h, unsigned char* buf, std::size_t n) {
  if (h.Read(buf, n) != n) throw platform::FileError{kErrPastEnd};
}

// How many blocks one read brings in when reading ahead: fewer, larger reads
// cost fewer calls, but the two buffers have to stay in a core's own cache
// while they are compared. Measured on 512 KiB of cache a core: two reads of
// 4 blocks beat 1 block by a fifth; of 8 or 16 blocks they take 2-3 times as
// long as 1 block.
constexpr std::size_t kAheadBlocks = 4;
constexpr std::size_t kAheadBytes = kAheadBlocks * kBlock;

// Hands out a file's bytes block by block. Reading ahead, it fills its buffer
// with one read of many blocks, never past the length being compared; the
// blocks come out in the same order, and a failure or an early end still
// surfaces at the block it lies in, as it would reading one block at a time.
class BlockReader {
 public:
  BlockReader(platform::FileHandle& h, unsigned char* block, unsigned char* ahead,
              std::uint64_t length)
      : h_(h), block_(block), ahead_(ahead), left_(length) {}

  const unsigned char* Next(std::size_t n) {
    if (ahead_ == nullptr) {
      ReadExactly(h_, block_, n);
      return block_;
    }
    if (have_ - at_ < n) Refill(n);
    const unsigned char* p = ahead_ + at_;
    at_ += n;
    return p;
  }

 private:
  void Refill(std::size_t n) {
    const std::size_t kept = have_ - at_;
    std::memmove(ahead_, ahead_ + at_, kept);
    at_ = 0;
    have_ = kept;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kAheadBytes - have_, left_));
    if (want > 0) Took(h_.ReadAhead(ahead_ + have_, want));
    if (have_ < n) {
      // The file failed or ended within this block: the rest of it is asked
      // for on its own, so the failure or the end comes from there.
      const std::size_t rest = n - have_;
      ReadExactly(h_, ahead_ + have_, rest);
      Took(rest);
    }
  }
  void Took(std::size_t n) {
    have_ += n;
    left_ -= std::min<std::uint64_t>(left_, n);
  }

  platform::FileHandle& h_;
  unsigned char* block_;
  unsigned char* ahead_;  // nullptr: one block at a time
  std::uint64_t left_;    // bytes of the compared length not yet read
  std::size_t have_ = 0, at_ = 0;
};

}  // namespace

bool Guarding(const platform::FileHandle& h) {
  return h.Guard() == platform::WriteGuard::Lease || h.Guard() == platform::WriteGuard::ShareLock;
}

std::uint64_t EntrySize(platform::FileSystem& fs, std::string_view path) {
  return FileSize(fs.Lookup(path));
}

std::uint64_t FileSize(const std::optional<platform::EntryInfo>& entry) {
  return entry && entry->kind == platform::EntryKind::File ? entry->size : 0;
}

PairEntries LookUpPair(platform::FileSystem& fs, std::string_view original,
                       platform::EntryKind listed, std::string_view counterpart, bool follow,
                       bool compare_contents) {
  PairEntries e;
  if (listed == platform::EntryKind::File) {
    // A regular file, as listed; its size is taken when compared (one gone
    // by now reads 0).
    e.original.emplace();
    e.counterpart = follow ? fs.LookupFollowing(counterpart) : fs.Lookup(counterpart);
    // But the listing does not say whether it can be looked at (a folder
    // that may be read but not searched): a look-up that failed is no size
    // of 0, and a pair with a counterpart to compare is then not checked.
    // Existence alone is told by the listing.
    if (compare_contents && e.counterpart &&
        e.counterpart->kind != platform::EntryKind::Unreadable) {
      auto own = fs.Lookup(original);
      if (own && own->kind == platform::EntryKind::Unreadable) e.original = std::move(own);
    }
    return e;
  }
  e.original = follow ? fs.LookupFollowing(original) : fs.Lookup(original);
  const bool link = e.original && e.original->kind == platform::EntryKind::Link;
  e.counterpart = follow && !link ? fs.LookupFollowing(counterpart) : fs.Lookup(counterpart);
  return e;
}

EntryJudgement JudgeEntries(const PairEntries& e, bool compare_contents) {
  using platform::EntryKind;
  using Verdict = EntryJudgement::Verdict;
  EntryJudgement j;
  const auto could_not_look = [&](bool backup, const std::string& error) {
    j.verdict = Verdict::CouldNotLook;
    j.backup_failed = backup;
    j.error = error;
    return j;
  };
  // An original that is gone by now, or cannot be looked at, was not checked.
  if (!e.original) return could_not_look(false, {});
  const platform::EntryInfo& o = *e.original;
  if (o.kind == EntryKind::Unreadable) return could_not_look(false, o.error);
  if (!e.counterpart) {
    j.verdict = Verdict::Missing;
    return j;
  }
  const platform::EntryInfo& c = *e.counterpart;
  if (c.kind == EntryKind::Unreadable) return could_not_look(true, c.error);
  const bool folder = c.kind == EntryKind::Folder || c.kind == EntryKind::FolderLink;
  const bool file = o.kind == EntryKind::File;
  if (!compare_contents) {
    j.verdict = file && folder ? Verdict::Missing : Verdict::Present;
    return j;
  }
  switch (o.kind) {
    case EntryKind::File:
      j.verdict = c.kind == EntryKind::File ? Verdict::CompareFiles
                  : folder                  ? Verdict::Missing
                                            : Verdict::Differs;
      break;
    case EntryKind::Link:
      j.verdict = c.kind == EntryKind::Link && c.link == o.link ? Verdict::Same : Verdict::Differs;
      break;
    case EntryKind::Other:
      j.verdict = c.kind == EntryKind::Other && c.special == o.special && c.device == o.device
                      ? Verdict::Same
                      : Verdict::Differs;
      break;
    default:
      j.verdict = Verdict::Differs;
      break;
  }
  return j;
}

PairComparison::PairComparison(platform::FileSystem& fs, PairProgress& progress)
    : fs_(fs), progress_(progress), buf1_(kBlock), buf2_(kBlock) {}

PairOutcome PairComparison::Compare(std::string_view original_path, std::uint64_t from_size,
                                    std::string_view counterpart_path, std::uint64_t to_size) {
  pair_.original.entry_size = from_size;
  pair_.counterpart.entry_size = to_size;
  PairOutcome out;
  out.original_size = from_size;
  out.counterpart_size = to_size;
  if (hasher_ != nullptr) hasher_->Reset();
  if (from_size == 0 && to_size == 0) {
    if (hasher_ != nullptr) out.digest = hasher_->Finish();
    return out;
  }
  if (from_size != to_size) {
    out.sizes_differ = true;
    return out;
  }
  Flags f;
  CompareBytes(original_path, counterpart_path, f);
  out.contents_differ = !f.equal;
  out.read_failed = !f.read_ok;
  if (hasher_ != nullptr && out.Identical()) out.digest = hasher_->Finish();
  out.read_failed_backup = f.failed_backup;
  out.read_error = std::move(f.error);
  return out;
}

platform::FileHandle& PairComparison::Open(std::string_view path, OpenFile& slot) {
  if (slot.handle) return *slot.handle;
  if (!pair_.keep) {
    slot.handle = fs_.Open(path);
    return *slot.handle;
  }
  // The clock is read before the first open: a write that the stamps could
  // miss is one within a tick of this moment or later.
  if (pair_.first_look_ns == 0) pair_.first_look_ns = fs_.NowNs();
  slot.handle = fs_.OpenGuarded(path);
  slot.first = slot.handle->Stamp();
  return *slot.handle;
}

bool PairComparison::OpenListed(std::string_view original, std::string_view counterpart,
                                PairEntries& entries) {
  using Found = platform::OpenedFile::Found;
  const auto open = [&](std::string_view path, OpenFile& slot, bool listed_as_file) {
    // As Open: the clock before the first open, the stamp right after each.
    if (pair_.keep && pair_.first_look_ns == 0) pair_.first_look_ns = fs_.NowNs();
    platform::OpenedFile f = fs_.OpenIfFile(path, pair_.keep, listed_as_file);
    slot.handle = std::move(f.handle);
    if (slot.handle && pair_.keep) slot.first = slot.handle->Stamp();
    return f.found;
  };
  const Found to = open(counterpart, pair_.counterpart, /*listed_as_file=*/false);
  if (to == Found::Nothing) {
    pair_.Close();
    entries.original.emplace();
    entries.counterpart.reset();
    return true;
  }
  if (to != Found::File || open(original, pair_.original, /*listed_as_file=*/true) != Found::File) {
    pair_.Close();
    return false;
  }
  const std::uint64_t from_size = pair_.original.handle->Length();
  const std::uint64_t to_size = pair_.counterpart.handle->Length();
  entries.original.emplace().size = from_size;
  entries.counterpart.emplace().size = to_size;
  // Pairs settled by their sizes alone hold no files, as when looked up:
  // an empty pair that is deleted is opened by the deletion itself.
  if (from_size != to_size || from_size == 0) pair_.Close();
  return true;
}

bool OpenPair::LetGoIfAWriterWaits() {
  if (guard_lost) return true;
  for (OpenFile* f : {&original, &counterpart}) {
    if (f->handle && Guarding(*f->handle) && !f->handle->GuardHeld()) guard_lost = true;
  }
  if (!guard_lost) return false;
  // A writer is waiting for one of the files: this pair will not be deleted,
  // so nobody should wait for the rest of its comparison or its decision.
  for (OpenFile* f : {&original, &counterpart}) {
    if (f->handle) f->handle->ReleaseGuard();
  }
  return true;
}

void PairComparison::WatchGuards() {
  if (pair_.keep) pair_.LetGoIfAWriterWaits();
}

void PairComparison::CompareBytes(std::string_view original_path, std::string_view counterpart_path,
                                  Flags& f) {
  // Opening and measuring the original is not guarded here: a failure goes up
  // to the per-file check's error box. The handle then serves the comparison.
  platform::FileHandle& original = Open(original_path, pair_.original);
  const std::uint64_t length = original.Length();
  if (length >= kBlock) {
    CompareInBlocks(original, length, counterpart_path, length / kBlock, f);
  } else {
    CompareInOnePiece(original, length, counterpart_path, f);
  }
}

void PairComparison::CompareInOnePiece(platform::FileHandle& original, std::uint64_t length,
                                       std::string_view counterpart_path, Flags& f) {
  try {
    f.read_ok = true;
    progress_.SetMax(3);
    progress_.SetValue(1);
    const auto n1 = static_cast<std::size_t>(length);
    f.at_backup = false;
    ReadExactly(original, buf1_.data(), n1);
    if (!pair_.keep) pair_.original.handle.reset();
    progress_.SetValue(2);
    f.at_backup = true;
    platform::FileHandle& other = Open(counterpart_path, pair_.counterpart);
    const std::uint64_t length2 = other.Length();
    // A counterpart of another length cannot hold the same bytes; it is not
    // read into a buffer of whatever size it has grown to.
    const bool same_length = length2 == length;
    if (same_length) ReadExactly(other, buf2_.data(), n1);
    if (!pair_.keep) pair_.counterpart.handle.reset();
    progress_.SetValue(3);
    f.equal = same_length && std::memcmp(buf1_.data(), buf2_.data(), n1) == 0;
    if (f.equal && hasher_ != nullptr) hasher_->Update(buf1_.data(), n1);
    if (same_length) progress_.BytesCompared(length);
    progress_.SetValue(0);
  } catch (const platform::FileError& e) {
    f.Failed(e);
  }
}

void PairComparison::CompareInBlocks(platform::FileHandle& original, std::uint64_t length,
                                     std::string_view counterpart_path, std::uint64_t count,
                                     Flags& f) {
  try {
    f.read_ok = true;
    progress_.SetMax(static_cast<std::int64_t>(count));
    f.at_backup = true;
    platform::FileHandle& other = Open(counterpart_path, pair_.counterpart);
    if (other.Length() != length) {
      // Changed since its size was taken: not the same bytes.
      f.equal = false;
      return;
    }
    // Kept pairs stay here: their guards are looked at between blocks, on
    // the reading thread.
    if (splitter_ != nullptr && hasher_ == nullptr && !pair_.keep && splitter_->Splits(length)) {
      CompareSplit(original, other, length, count, f);
      return;
    }
    // A kept pair is read one block at a time, so that what was read when
    // the guards are looked at is what the guards covered.
    const bool ahead = !pair_.keep && count > 1;
    if (ahead && !ahead1_) {
      // Not value-initialized: a worker that only meets small files never
      // touches these pages.
      ahead1_.reset(new unsigned char[kAheadBytes]);
      ahead2_.reset(new unsigned char[kAheadBytes]);
    }
    BlockReader from(original, buf1_.data(), ahead ? ahead1_.get() : nullptr, length);
    BlockReader to(other, buf2_.data(), ahead ? ahead2_.get() : nullptr, length);
    for (std::uint64_t i = 1; i <= count; ++i) {
      progress_.SetValue(static_cast<std::int64_t>(i));
      f.at_backup = false;
      const unsigned char* a = from.Next(kBlock);
      f.at_backup = true;
      const unsigned char* b = to.Next(kBlock);
      if (i % kGuardCheckBlocks == 0) WatchGuards();
      progress_.BytesCompared(kBlock);
      progress_.LetEventsThrough();
      if (std::memcmp(a, b, kBlock) != 0) {
        f.equal = false;
        return;
      }
      if (hasher_ != nullptr) hasher_->Update(a, kBlock);
      f.equal = true;
    }
    const auto tail = static_cast<std::size_t>(length - count * kBlock);
    const unsigned char* a = buf1_.data();
    const unsigned char* b = buf2_.data();
    if (tail != 0) {
      f.at_backup = false;
      a = from.Next(tail);
      f.at_backup = true;
      b = to.Next(tail);
      progress_.BytesCompared(tail);
    }
    f.equal = std::memcmp(a, b, tail) == 0;
    if (f.equal && hasher_ != nullptr) hasher_->Update(a, tail);
  } catch (const platform::FileError& e) {
    f.Failed(e);
  }
}

// What reading block by block would have left after the same first event:
// the progress at that block, the bytes of the blocks compared before it and
// of the one that differs, and the contents unequal too when nothing had
// compared equal before a failure.
void PairComparison::CompareSplit(platform::FileHandle& original, platform::FileHandle& other,
                                  std::uint64_t length, std::uint64_t count, Flags& f) {
  const FirstEvent e = splitter_->CompareRanges(original, other, length, progress_);
  const auto bytes_of = [&](std::uint64_t blocks) {
    return blocks <= count ? blocks * kBlock : length;
  };
  switch (e.kind) {
    case FirstEvent::Kind::None:
      progress_.SetValue(static_cast<std::int64_t>(count));
      progress_.BytesCompared(length);
      f.equal = true;
      break;
    case FirstEvent::Kind::Differs:
      progress_.SetValue(static_cast<std::int64_t>(std::min(e.block, count)));
      progress_.BytesCompared(bytes_of(e.block));
      f.equal = false;
      break;
    case FirstEvent::Kind::ReadFailed:
      progress_.SetValue(static_cast<std::int64_t>(std::min(e.block, count)));
      if (e.block > 1) progress_.BytesCompared(bytes_of(e.block - 1));
      f.equal = e.block > 1;
      f.read_ok = false;
      f.failed_backup = e.backup;
      f.error = e.error;
      break;
  }
}

bool PairComparison::ReadAllEqual(platform::FileHandle& a, platform::FileHandle& b,
                                  std::uint64_t length) {
  try {
    a.Rewind();
    b.Rewind();
    for (std::uint64_t done = 0; done < length;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, length - done));
      ReadExactly(a, buf1_.data(), n);
      ReadExactly(b, buf2_.data(), n);
      if (std::memcmp(buf1_.data(), buf2_.data(), n) != 0) return false;
      done += n;
      progress_.LetEventsThrough();
    }
    // Nothing beyond the length either.
    return a.Read(buf1_.data(), 1) == 0 && b.Read(buf2_.data(), 1) == 0;
  } catch (const platform::FileError&) {
    return false;
  }
}

}  // namespace tandrel::compare
