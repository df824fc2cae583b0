#include "run/engine.h"

#include "run/report.h"

namespace tandrel::run {

namespace {
constexpr std::size_t kBlock = 32000;
}

Engine::Engine(Session& session, Ports ports, EngineTexts texts)
    : s_(session),
      p_(ports),
      texts_(std::move(texts)),
      sep_(ports.fs.Separator()),
      buf1_(kBlock),
      buf2_(kBlock) {}

Engine::~Engine() = default;

void Engine::RunClicked() {
  // The run's own modal loops dispatch events; a second RUN must not nest.
  if (running_) return;
  if (!CheckRootsBeforeDeleting()) return;
  running_ = true;
  s_.ReportText.clear();
  p_.clipboard.Clear();
  s_.ReadErrCount = 0;
  s_.NotExistCount = 0;
  s_.NotSameCount = 0;
  s_.MovDelCount = 0;
  s_.DeleteFailCount = 0;
  s_.SkippedCount = 0;
  s_.WouldDeleteCount = 0;
  s_.FirstPassFileCount = 0;
  CliptempFirst();
  first_pass_ = true;
  RunPass();
  first_pass_ = false;
  ClipTempLast();
  if (!s_.CompareContents) {
    // Existence only: the other direction, closed like the first pass, and the
    // roots put back the way the user chose them.
    SwapFolders();
    RunPass();
    ClipTempLast();
    SwapFolders();
  }
  running_ = false;
}

void Engine::StopClicked() { s_.RunFlag = false; }

void Engine::CliptempFirst() {
  if (s_.CompareContents) s_.ReportText.clear();
  std::string date_time = p_.clock.DateText();
  date_time += p_.clock.TimeText();
  report::AppendHeaderStart(s_.ReportText, date_time, s_.OrgFolder, s_.BackFolder);
  count_slot_ = s_.ReportText.size();
  report::AppendHeaderEnd(s_.ReportText, s_.CompareContents);
}

void Engine::RunPass() {
  s_.RunFlag = true;
  if (!s_.OrgFolder.empty() && !s_.BackFolder.empty()) {
    p_.display.SetPanelVisible(Panel::Frame2, false);
    p_.display.SetPanelVisible(Panel::Frame3, true);
    p_.display.SetPanelVisible(Panel::Frame4, false);
    WalkFolder(s_.OrgFolder, "*");
  } else {
    p_.display.HideMainWindow();
    p_.boxes.ShowMessage(report::kNoPathBox, platform::kMbOk, std::nullopt);
    p_.display.ShowMainWindow();
  }
}

void Engine::SwapFolders() {
  std::swap(s_.OrgFolder, s_.BackFolder);
  std::swap(original_root_id_, backup_root_id_);
  std::string c9 = p_.display.Caption(Label::Label9);
  std::string c8 = p_.display.Caption(Label::Label8);
  p_.display.SetCaption(Label::Label9, c8, false);
  p_.display.SetCaption(Label::Label8, c9, false);
}

void Engine::Publish() {
  if (count_slot_ != std::string::npos) {
    s_.ReportText.insert(count_slot_, SignedDecimal(s_.FirstPassFileCount));
    count_slot_ = std::string::npos;
  }
}

void Engine::ClipTempLast() {
  if (!s_.RunFlag) report::AppendStopNote(s_.ReportText);

  const auto& o = s_.Options;
  std::string root;
  if (!o.OptDoNotDelete) {
    if (o.OptionDelOrg) root = s_.OrgFolder;
    if (o.OptionDelBack) root = s_.BackFolder;
    if (o.DryRun) {
      report::AppendWouldDeleteNote(s_.ReportText, root, s_.WouldDeleteCount);
    } else {
      report::AppendDeletionNote(s_.ReportText, root, s_.MovDelCount);
    }
  }

  if (o.ChkRemoveFolder && !o.DryRun) {
    if (o.OptionDelOrg) StartRemoving(s_.OrgFolder);
    if (o.OptionDelBack) StartRemoving(s_.BackFolder);
  }

  Publish();
  p_.clipboard.Clear();
  const bool published = p_.clipboard.SetText(s_.ReportText);

  if (s_.RunFlag) {
    const bool folder_line = o.ChkRemoveFolder && (o.OptionDelOrg || o.OptionDelBack);
    std::string message =
        report::FinishedSummary(s_.NotExistCount, s_.NotSameCount, s_.MovDelCount,
                                published ? texts_.published : texts_.not_published, folder_line,
                                root, s_.RemovedFolderCount);
    p_.boxes.ShowMessage(message, platform::kMbIconInformation,
                         std::string(report::kFinishedTitle));
  } else {
    p_.boxes.ShowMessage(report::kStoppedBox, platform::kMbIconInformation, std::string());
  }

  p_.display.SetPanelVisible(Panel::Frame2, true);
  p_.display.SetPanelVisible(Panel::Frame3, false);
  p_.display.SetPanelVisible(Panel::Frame4, false);
}

}  // namespace tandrel::run
