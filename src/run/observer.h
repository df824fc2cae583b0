// What a run tells the front end that watches it, by what happens rather
// than by what a screen shows: the findings as their report records are
// written, the file being checked and the bytes of its pair, the question
// after an error, the refusals, the passes and the folder removal, and the
// report once it is whole. The window and the command line each show them in
// their own way. Every method may be left alone: a question nobody answers
// leaves the file unchecked.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/sha256.h"
#include "run/session.h"

namespace tandrel::run {

// Why a run would not start. No root: nothing to walk (the pass still
// closes, as an empty one). The others refuse a run that deletes.
enum class Refusal : std::uint8_t {
  NoRoots,             // either folder is not set
  NestedRoots,         // one folder lies inside the other, or they are one
  SameFolderSeenTwice  // one folder seen through two views
};

// What the user wants done after a pair could not be opened or read.
enum class Answer : std::uint8_t {
  Retry,  // open and compare the pair again
  Skip,   // leave this file unchecked and go on with the walk
  Abort   // leave it unchecked and go on after the comparison
};

// A pair could not be opened or measured.
struct ErrorQuestion {
  std::string_view path;    // the original's full path
  int error = 0;            // the error number
  std::string_view detail;  // the system's own message; may be empty
};

// A pass has ended and its report is whole.
struct PassEnd {
  const Counters& counters;  // as they stand, counted on from the earlier pass
  bool stopped = false;      // STOP ended it
  const std::string& report;
  // The delete side's root, empty when nothing is deleted.
  std::string_view delete_root;
  // The empty folders under the delete side's root were to be removed.
  bool removes_folders = false;
};

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // --- Findings, as each report record is written. Paths as in the report:
  // full paths under the roots as they stand in the pass.

  // An identical file that was not deleted, and why.
  virtual void DeleteFailed(std::string_view /*path*/, platform::DeleteReason /*reason*/,
                            std::string_view /*detail*/) {}
  // `counterpart` (under the pass's backup root) does not exist.
  virtual void Missing(std::string_view /*counterpart*/) {}
  virtual void SizeDiffers(std::string_view /*from*/, std::uint64_t /*from_size*/,
                           std::string_view /*to*/, std::uint64_t /*to_size*/) {}
  virtual void ContentDiffers(std::string_view /*from*/, std::string_view /*to*/) {}
  // Reading the pair failed: on the counterpart's side when `backup`, with
  // the system's message (empty when it gave none).
  virtual void ReadError(std::string_view /*from*/, std::string_view /*to*/, bool /*backup*/,
                         std::string_view /*error*/) {}
  // A file or folder (ending with the separator) under the pass's original
  // root that was not checked.
  virtual void Unchecked(std::string_view /*path*/) {}
  // The original `from` was not checked because looking at `failed` (the
  // counterpart when `backup`, else `from` itself) failed with `error`.
  virtual void CouldNotLook(std::string_view from, std::string_view /*failed*/, bool /*backup*/,
                            std::string_view /*error*/) {
    Unchecked(from);
  }
  virtual void Deleted(std::string_view /*path*/, bool /*recycled*/) {}
  // A dry run: the file would have been deleted.
  virtual void WouldDelete(std::string_view /*path*/) {}
  virtual void FolderRemoved(std::string_view /*path*/) {}
  // A file a deleting run had left moved aside under `aside`: renamed back
  // to `path`, or not (another file stands there).
  virtual void SetAside(std::string_view /*path*/, std::string_view /*aside*/, bool /*restored*/) {}
  // A recording run: the pair of `original` was found identical, and these
  // are the SHA-256 of the bytes read for it. In walk order.
  virtual void Identical(std::string_view /*original*/, const platform::Sha256Digest& /*digest*/) {}
  // A check against a record: a file under the folder that the record does
  // not list.
  virtual void Unrecorded(std::string_view /*path*/) {}

  // --- Progress.

  // The walk entered `folder` (ending with the separator).
  virtual void EnteringFolder(std::string_view /*folder*/) {}
  // The check of the file `name` in `folder` begins; `counters` as they
  // stand before it.
  virtual void CheckingFile(std::string_view /*folder*/, std::string_view /*name*/,
                            const Counters& /*counters*/) {}
  // The bytes of the pair being compared: how many in all, how many so far.
  virtual void PairBytesTotal(std::int64_t /*total*/) {}
  virtual void PairBytesDone(std::int64_t /*done*/) {}
  // Bytes of the original read and compared with the counterpart's.
  virtual void BytesCompared(std::uint64_t /*bytes*/) {}

  // --- The question after an error: what to do with the pair.
  virtual Answer AskAfterError(const ErrorQuestion& /*question*/) { return Answer::Skip; }

  // --- The run's course.

  // The run would not start (or, without roots, a pass has nothing to walk).
  virtual void Refused(Refusal /*why*/) {}
  // RUN passed its checks: the last run's report is gone.
  virtual void RunStarted() {}
  // A pass starts its walk: the first, or the second of existence-only mode.
  virtual void PassStarted(bool /*second*/) {}
  // The roots changed places: for the second pass of existence-only mode,
  // which walks from the backup, and back again after it.
  virtual void RootsSwapped() {}
  // The empty folders are listed, then removed one by one.
  virtual void FolderRemovalStarted() {}
  virtual void RemovingFolder(std::string_view /*path*/) {}
  virtual void FolderRemovalFinished() {}
  // The pass has ended and its report is whole.
  virtual void PassFinished(const PassEnd& /*end*/) {}
  // The run has ended (every pass closed).
  virtual void RunFinished(const Counters& /*counters*/, bool /*stopped*/) {}
};

}  // namespace tandrel::run
