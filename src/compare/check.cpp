// The per-file check: pair the original with its counterpart, record what is
// missing, compare, and delete the identical file on the chosen side.
#include <array>
#include <charconv>
#include <string>
#include <string_view>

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
  const std::pair<Label, std::int32_t> counters[] = {{Label::Label14, s_.NotExistCount},
                                                     {Label::Label13, s_.NotSameCount},
                                                     {Label::Label7, s_.ReadErrCount},
                                                     {Label::Label3, s_.MovDelCount}};
  for (const auto& [label, value] : counters) {
    std::array<char, 16> buf{};
    auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    p_.display.SetCaption(label, std::string_view(buf.data(), r.ptr - buf.data()), true);
  }
}

int Engine::ShowErrorBox(std::string_view prompt) {
  return p_.boxes.ShowMessage(prompt, platform::kMbAbortRetryIgnore,
                              std::string(report::kErrorBoxTitle));
}

void Engine::FilesCopy(std::string_view FromPath, std::string_view FromFileName) {
  if (first_pass_) ++s_.FirstPassFileCount;

  // The two paths reuse the buffers of the previous file: no allocation per file.
  Recycled original_buf(path_buf1_);
  Recycled counterpart_buf(path_buf2_);
  std::string& original = original_buf.s;
  original += FromPath;
  original += FromFileName;
  // The relative folder is cut off by length: FromPath always begins with the root.
  const std::string_view relative = FromPath.substr(std::min(s_.OrgFolder.size(), FromPath.size()));
  std::string& counterpart = counterpart_buf.s;
  counterpart += s_.BackFolder;
  counterpart += relative;
  counterpart += FromFileName;

  p_.display.DispLabel17(FromPath);
  p_.display.DispLabel15(FromFileName);
  WriteCounters();

  // A folder (or a link to one) at the counterpart's path is no counterpart of
  // a file: it is missing, and is never compared or deleted.
  const std::optional<platform::EntryInfo> found = p_.fs.Lookup(counterpart);
  const bool exists = found && (found->kind == platform::EntryKind::File ||
                                found->kind == platform::EntryKind::Other);

  if (exists && s_.CompareContents) {
    const auto& o = s_.Options;
    const bool deleting = !o.OptDoNotDelete && (o.OptionDelOrg || o.OptionDelBack);
    bool result = false;
    bool first_try = true;
    for (;;) {
      pair_.Close();
      pair_.keep = deleting;
      try {
        // The counterpart's size is already known from the look-up just made.
        result = first_try
                     ? CompareSized(original, GetEntrySize(original), counterpart,
                                    found->kind == platform::EntryKind::File ? found->size : 0)
                     : Comp(original, counterpart);
        break;
      } catch (const platform::FileError& e) {
        pair_.Close();
        first_try = false;
        const int answer = ShowErrorBox(report::ErrorPrompt(e.number, original));
        if (answer == platform::kAnswerIgnore) {
          report::AppendUnchecked(s_.ReportText, original);
          ++s_.SkippedCount;
          if (events_ != nullptr) events_->Unchecked(original);
          return;
        }
        if (answer == platform::kAnswerRetry) continue;
        // Abort, or no usable answer: go on after the comparison, nothing
        // identical; the pair was not checked, and the report says so.
        report::AppendUnchecked(s_.ReportText, original);
        ++s_.SkippedCount;
        if (events_ != nullptr) events_->Unchecked(original);
        result = false;
        break;
      }
    }
    if (deleting && result) DeleteIdentical(o.OptionDelOrg, original, counterpart);
    pair_.Close();
  } else if (!exists) {
    report::AppendMissing(s_.ReportText, counterpart);
    ++s_.NotExistCount;
    if (events_ != nullptr) events_->Missing(counterpart);
  }

  p_.events.ProcessPendingEvents();
}

}  // namespace tandrel::run
