// The window-level state that a run reads and writes. The main window (or the
// command-line front end) owns one Session; the engine works on it by reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tandrel::run {

// The option controls as they stand. Exactly one of the three delete options is
// selected; the UI keeps that and the other rules true.
struct OptionState {
  bool OptDoNotDelete = true;
  bool OptionDelOrg = false;
  bool OptionDelBack = false;
  bool ChkUseRecycle = false;
  bool ChkRemoveFolder = false;
  bool ChkDoNotCompare = false;
  // Not in the window: everything as with the delete options, except that
  // nothing is deleted, moved or removed; what would be is recorded.
  bool DryRun = false;
};

struct Session {
  std::string OrgFolder;   // empty, or ends with the separator
  std::string BackFolder;  // empty, or ends with the separator
  OptionState Options;
  bool CompareContents = true;
  bool RunFlag = false;

  std::int32_t NotExistCount = 0;
  std::int32_t NotSameCount = 0;
  std::int32_t ReadErrCount = 0;
  std::int32_t MovDelCount = 0;
  std::int32_t RemovedFolderCount = 0;
  // Not shown in the window: identical files whose deletion did not happen,
  // and files left unchecked (after the error box, or in a folder that could
  // not be searched). A front end that reports an outcome (an exit status)
  // needs them.
  std::int32_t DeleteFailCount = 0;
  std::int32_t SkippedCount = 0;
  // Identical files a dry run would have deleted.
  std::int32_t WouldDeleteCount = 0;

  std::string ReportText;  // UTF-8, CR LF line ends

  std::vector<std::string> FolderList;
  std::int32_t FolderCount = 0;

  // Original files handed to the per-file check during the first pass; fills
  // the count slot of the report header when the report is first published.
  std::int64_t FirstPassFileCount = 0;
};

}  // namespace tandrel::run
