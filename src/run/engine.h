// The run engine: the RUN and STOP handlers, the report, the walk, the per-file
// check, the content comparison and the empty-folder removal, working on one
// Session through the ports.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/services.h"
#include "run/display.h"
#include "run/session.h"

namespace tandrel::run {

struct Ports {
  platform::FileSystem& fs;
  platform::Clipboard& clipboard;
  platform::MessageBoxes& boxes;
  platform::EventPump& events;
  platform::Clock& clock;
  Display& display;
};

// Texts a front end may replace: where the report went (line 5 of the
// finished box) and the notice line of the report header.
struct EngineTexts {
  std::string published = "結果をクリップ・ボードに書き込みました。";
  std::string not_published = "結果をクリップ・ボードに書き込めませんでした。";
};

class Engine {
 public:
  Engine(Session& session, Ports ports, EngineTexts texts = {});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  // Click of RUN: one complete run (one pass, or two in existence-only mode).
  void RunClicked();
  // Click of either STOP button.
  void StopClicked();
  bool Running() const { return running_; }

  // The pieces of a run, public so that tests can drive them one by one.
  void CliptempFirst();
  void RunPass();
  void SwapFolders();
  void ClipTempLast();

  void WalkFolder(std::string root, std::string_view patternText);
  void FilesCopy(std::string_view FromPath, std::string_view FromFileName);
  bool Comp(std::string_view CopyFrom, std::string_view CopyTo);

  void StartRemoving(const std::string& FolderNameForREF);
  void ListFolders(const std::string& root);
  void Rename();

  Session& state() { return s_; }

 private:
  struct Flags {
    bool equal = false;
    bool read_ok = true;
  };

  std::uint64_t GetEntrySize(std::string_view path);
  void CompareFileContents(std::string_view CopyFrom, std::string_view CopyTo, Flags& f);
  void CompareWhole(std::unique_ptr<platform::FileHandle>& original, std::uint64_t length,
                    std::string_view CopyTo, Flags& f);
  void CompareByBlocks(std::unique_ptr<platform::FileHandle>& original, std::uint64_t length,
                       std::string_view CopyTo, std::uint64_t count, Flags& f);
  bool CompareSized(std::string_view CopyFrom, std::uint64_t from_size, std::string_view CopyTo,
                    std::uint64_t to_size);

  void DeleteIdentical(std::string_view path, std::string_view other,
                       const std::optional<platform::FileId>& before_path,
                       const std::optional<platform::FileId>& before_other, std::string_view root,
                       std::string_view other_root);
  bool FolderChainIsPlain(std::string_view root, std::string_view path);
  bool FileDeleteRecycle(std::string_view DeleteFileName);
  bool FileDeleteNotRecycle(std::string_view DeleteFileName);
  int ShowErrorBox(std::string_view prompt);
  void WriteCounters();
  void Publish();

  Session& s_;
  Ports p_;
  EngineTexts texts_;
  char sep_;
  bool running_ = false;
  bool first_pass_ = false;
  std::size_t count_slot_ = std::string::npos;  // where the header's count goes
  std::vector<unsigned char> buf1_, buf2_;      // two blocks of the comparison
  std::string path_buf1_, path_buf2_;           // the paths of the file being checked
};

// Plain helpers of the walk and the folder removal.
std::string TrimAtNull(std::string_view text, std::string_view terminator);
int16_t SplitSpec(std::string_view text, std::string_view delimiter,
                  std::vector<std::string>& patterns);
int16_t MatchSpec(std::string_view path, const std::vector<std::string>* patterns);
// True when `path` matches `pattern` as a whole, case-insensitively.
bool MatchesPattern(std::string_view path, std::string_view pattern);
void SortFolderList(std::vector<std::string>& list, platform::EventPump* events);
// Ordinal order of UTF-16 code units, on UTF-8 (WTF-8) text.
bool Utf16Less(std::string_view a, std::string_view b);

// True when one root lies inside the other (or they are equal). Both end with
// `separator`; with '\\' letter case is ignored, as the file system does.
bool RootsNested(std::string_view a, std::string_view b, char separator);

// Number forms of the report and the summary box.
std::string SignedDecimal(std::int64_t n);
std::string PlainDecimal(std::int64_t n);

}  // namespace tandrel::run
