// The comparison of one pair of files: sizes first (from the handles of a
// pair opened to learn what it is, or from the look-ups), then the bytes, in
// one piece below 32000 bytes and in 32000-byte blocks otherwise, stopping at
// the first block that differs. With `keep` set on the open pair the two
// files stay open after the comparison, under whatever guard against writers
// the port could get, so that a deletion acts on what was read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/sha256.h"

namespace tandrel::compare {

// What the comparison reports while it reads: the progress of the pair, and a
// chance for pending events once per block.
class PairProgress {
 public:
  virtual ~PairProgress() = default;
  virtual void SetMax(std::int64_t max) = 0;
  virtual void SetValue(std::int64_t value) = 0;
  // May throw PairGivenUp: the comparison ends there.
  virtual void LetEventsThrough() = 0;
  // Bytes of the original read and compared with the counterpart's.
  virtual void BytesCompared(std::uint64_t /*bytes*/) {}
};

// Thrown out of a comparison by its progress once nobody waits for the pair
// any more: the run stopped without waiting for it.
struct PairGivenUp {};

// The comparison's block: outcomes, progress and the bytes counted go by it.
inline constexpr std::uint64_t kCompareBlock = 32000;

// The first thing a comparison of a pair's bytes met, by the block it lies
// in: blocks count from 1, and the bytes after the last whole block are one
// block more.
struct FirstEvent {
  enum class Kind : std::uint8_t { None, Differs, ReadFailed };
  Kind kind = Kind::None;
  std::uint64_t block = 0;
  bool backup = false;  // ReadFailed: the counterpart failed
  std::string error;    // ReadFailed: the system's message
};

// Compares a long pair with the help of other threads. The comparison hands
// such a pair over once both files are open and of the same length, and
// turns what comes back into the outcome by the rules of its own reading.
class RangeSplitter {
 public:
  virtual ~RangeSplitter() = default;
  // Whether a pair of this length is worth splitting.
  virtual bool Splits(std::uint64_t length) const = 0;
  // Compares the first `length` bytes of both through ReadAt alone and
  // returns the first event by offset. May throw what
  // progress.LetEventsThrough() throws, once no other thread reads either
  // handle any more.
  virtual FirstEvent CompareRanges(platform::FileHandle& original,
                                   platform::FileHandle& counterpart, std::uint64_t length,
                                   PairProgress& progress) = 0;
};

struct OpenFile {
  std::unique_ptr<platform::FileHandle> handle;
  std::optional<platform::FileStamp> first;  // what the handle said right after opening
  std::uint64_t entry_size = 0;              // what the directory entry said
};

// The two open files of the pair being checked.
struct OpenPair {
  bool keep = false;  // keep both files open until the pair is decided
  OpenFile original, counterpart;
  std::int64_t first_look_ns = 0;  // the clock just before the first stamp
  bool guard_lost = false;         // a writer came while the pair was compared
  // Looks at the guards: once a writer waits for either file, both guards
  // are let go and `guard_lost` is set. True when it is.
  bool LetGoIfAWriterWaits();
  void Close() {
    original = OpenFile{};
    counterpart = OpenFile{};
    first_look_ns = 0;
    guard_lost = false;
  }
};

struct PairOutcome {
  std::uint64_t original_size = 0, counterpart_size = 0;
  bool sizes_differ = false;
  // Both may hold: a read that fails before any block compared equal leaves
  // the contents unequal too.
  bool contents_differ = false;
  bool read_failed = false;
  // With a hasher set: the SHA-256 of the bytes read and found identical.
  std::optional<platform::Sha256Digest> digest;
  // A read failure: whether it was the counterpart's, and the system's message.
  bool read_failed_backup = false;
  std::string read_error;
  bool Identical() const { return !sizes_differ && !contents_differ && !read_failed; }
};

// Whether the handle holds a guard that keeps writers off (a lease or a
// share lock), rather than only the time stamps to tell a write.
bool Guarding(const platform::FileHandle& h);

// The size a directory entry gives for a file, 0 for anything else.
std::uint64_t EntrySize(platform::FileSystem& fs, std::string_view path);
std::uint64_t FileSize(const std::optional<platform::EntryInfo>& entry);

// The two entries of a pair as the check judges them, before any byte is
// read: the original as the walk's listing gave it (a regular file unless it
// could not be looked at) and the counterpart's look-up.
struct PairEntries {
  std::optional<platform::EntryInfo> original, counterpart;
};

// Looks the pair up. Links are looked at as themselves, unless `follow`:
// then each side is what its link leads to, and a link that leads nowhere
// is compared as a link with what stands at the other side's path.
PairEntries LookUpPair(platform::FileSystem& fs, std::string_view original,
                       platform::EntryKind listed, std::string_view counterpart, bool follow,
                       bool compare_contents = true);

struct EntryJudgement {
  enum class Verdict : std::uint8_t {
    Missing,       // nothing at the counterpart's path (or a folder, for a file)
    CouldNotLook,  // a look-up failed: the pair was not checked
    Same,          // links that lead to the same place, special files of one kind
    Present,       // existence only: something stands at the counterpart's path
    Differs,       // another kind of entry, or a link that leads elsewhere
    CompareFiles,  // two regular files: their sizes and bytes decide
  };
  Verdict verdict = Verdict::CompareFiles;
  bool backup_failed = false;  // CouldNotLook: which side's look-up failed
  std::string error;           // CouldNotLook: the system's message
};

// What the entries alone decide. A regular file never pairs with a link or a
// special file; a link is never followed, opened or deleted here, nor is a
// special file.
EntryJudgement JudgeEntries(const PairEntries& entries, bool compare_contents);

class PairComparison {
 public:
  PairComparison(platform::FileSystem& fs, PairProgress& progress);
  PairComparison(const PairComparison&) = delete;
  PairComparison& operator=(const PairComparison&) = delete;

  // Compares the pair whose entries gave these sizes. A failure to open or
  // measure the original is thrown (platform::FileError); read failures after
  // that are part of the outcome.
  PairOutcome Compare(std::string_view original_path, std::uint64_t original_size,
                      std::string_view counterpart_path, std::uint64_t counterpart_size);

  OpenPair& pair() { return pair_; }
  // Long pairs that are not kept go to `splitter` from now on (nullptr: none).
  void SetSplitter(RangeSplitter* splitter) { splitter_ = splitter; }
  // Identical pairs get the digest of the bytes compared, hashed on this
  // thread as each block compares equal, while it is still in the core's
  // cache (nullptr: none). A pair hashed is never split: the digest needs
  // its bytes in order, on one thread. Measured warm with 13 workers,
  // hashing in order beside a split comparison took 0.9 of the unsplit time
  // on one 2 GiB pair at best and 1.3 times as long on eight of 256 MiB: one
  // SHA-256 stream is the limit of a pair either way. Handing the blocks to
  // a hashing thread of the pair's own was no faster on one pair of 2 GiB
  // (1.9-2.1 s against 2.05 s) and took 1.7 times the processor time, each
  // block going over to another core's cache and back: with nine pairs of
  // 256 MiB and 8 workers, 0.56 s against 0.50 s hashed here. Splitting it
  // all the same, this thread hashing in order while the other workers read
  // and compared ahead of it, was slower as well (nine pairs of 256 MiB, 12
  // workers: 0.8-1.6 s against 0.7-0.9 s), whichever side of the hand-over
  // filled the buffers: the system's copies into buffers another core reads
  // took two to four times as long as into a core's own.
  void SetHasher(platform::Sha256* hasher) { hasher_ = hasher; }
  // Opens one file of the pair into its slot (guarded, with its first stamp,
  // when the pair is kept), unless the slot holds its handle already.
  platform::FileHandle& Open(std::string_view path, OpenFile& slot);
  // A pair whose original the walk listed as a regular file, with the two
  // files opened to learn what they are (OpenIfFile), the counterpart first:
  // a counterpart not there is missing without the original being touched;
  // two regular files give their sizes from the handles, which stay in the
  // pair for Compare when they are to be read. False, with nothing open,
  // when anything else stands at either path: the look-ups of LookUpPair
  // then tell what.
  bool OpenListed(std::string_view original, std::string_view counterpart, PairEntries& entries);
  // Reads both from the start: true when all `length` bytes are equal and
  // neither holds more.
  bool ReadAllEqual(platform::FileHandle& a, platform::FileHandle& b, std::uint64_t length);

 private:
  struct Flags {
    bool equal = false;
    bool read_ok = true;
    bool failed_backup = false;  // the counterpart failed, not the original
    std::string error;
    // Which file the comparison is working on, for a failure.
    bool at_backup = false;
    void Failed(const platform::FileError& e) {
      read_ok = false;
      failed_backup = at_backup;
      error = e.detail;
    }
  };
  void CompareBytes(std::string_view original_path, std::string_view counterpart_path, Flags& f);
  void CompareInOnePiece(platform::FileHandle& original, std::uint64_t length,
                         std::string_view counterpart_path, Flags& f);
  void CompareInBlocks(platform::FileHandle& original, std::uint64_t length,
                       std::string_view counterpart_path, std::uint64_t count, Flags& f);
  void CompareSplit(platform::FileHandle& original, platform::FileHandle& other,
                    std::uint64_t length, std::uint64_t count, Flags& f);
  void WatchGuards();

  platform::FileSystem& fs_;
  PairProgress& progress_;
  OpenPair pair_;
  RangeSplitter* splitter_ = nullptr;
  platform::Sha256* hasher_ = nullptr;
  std::vector<unsigned char> buf1_, buf2_;  // two blocks of the comparison
  // Read-ahead buffers of a long comparison, made when first needed.
  std::unique_ptr<unsigned char[]> ahead1_, ahead2_;
};

}  // namespace tandrel::compare
