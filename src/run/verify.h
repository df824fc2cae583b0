// The check of one folder against a record of the files found identical
// before (their SHA-256): every recorded file is read once and hashed, every
// file of the folder that the record does not list is told, and what the
// record lists but the folder lacks is missing. The records and the counters
// are the run report's own; the unrecorded file has one of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "run/engine.h"
#include "text/catalogue.h"

namespace tandrel::run {

struct ExpectedFile {
  std::string path;  // relative to the folder, '/' between the names
  platform::Sha256Digest digest{};
};

class RecordCheck {
 public:
  RecordCheck(Session& s, Ports p, HasherFactory make_hasher)
      : s_(s), p_(p), make_hasher_(std::move(make_hasher)), sep_(p.fs.Separator()) {}
  // The language of the report.
  void SetLanguage(text::Language language) { t_ = &text::Texts(language); }
  // Paths the filter excludes are neither checked nor reported.
  void SetFilter(compare::PathFilter filter) { filter_ = std::move(filter); }
  const compare::PathFilter& Filter() const { return filter_; }
  // Links are followed, as a compare run with -L follows them: a link to a
  // file is checked by what it leads to, a link to a folder is walked.
  void SetFollowLinks(bool follow) { follow_links_ = follow; }
  // Files read at once (0: chosen by the storage under the folder).
  void SetJobs(int jobs) { jobs_ = jobs < 0 ? 1 : jobs; }

  // Checks the folder `s.original_root` (ending with the separator) against
  // `files`; `record` names the record in the report (and, when it lies in
  // the folder, is passed over there). STOP (Stop, or
  // clearing s.run_flag from an event) ends it after the file being read.
  void Run(const std::vector<ExpectedFile>& files, std::string_view record);
  void Stop() { s_.run_flag = false; }

  std::int32_t unrecorded_count() const { return unrecorded_; }

 private:
  const text::Catalogue* t_ = &text::Texts(text::Language::Japanese);
  struct Job;
  class Pool;
  bool Excluded(std::string_view relative) const;
  void Take(Pool& pool, Job& job, std::string_view record);

  Session& s_;
  Ports p_;
  HasherFactory make_hasher_;
  compare::PathFilter filter_;
  int jobs_ = 1;
  bool follow_links_ = false;
  char sep_;
  std::int32_t unrecorded_ = 0;
};

}  // namespace tandrel::run
