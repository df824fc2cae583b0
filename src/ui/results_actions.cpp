// What the user does with the results: show a file in its folder, copy the
// full paths of rows, save the report. The results window calls these with
// the shell it has.
#include <algorithm>

#include "ui/main_window_model.h"

namespace tandrel::ui {

bool MainWindowModel::ShowResultInFolder(platform::ResultsShell& shell, std::size_t record) {
  if (record >= results_.Size()) return false;
  const std::string path = results_.PathToShow(record);
  if (shell.ShowInFolder(path)) return true;
  boxes_.ShowMessage(std::string(t_.open_folder_failed) + "\r\n" + path, platform::kMbOk,
                     std::string("Tandrel"));
  return false;
}

std::string MainWindowModel::ResultPaths(const std::vector<std::size_t>& records) const {
  std::string text;
  for (std::size_t r : records) {
    if (r >= results_.Size()) continue;
    if (!text.empty()) text += "\r\n";
    text += results_.FullPath(r);
  }
  return text;
}

bool MainWindowModel::CopyResultPaths(const std::vector<std::size_t>& records) {
  const std::string text = ResultPaths(records);
  if (text.empty()) return false;
  p_.clipboard.Clear();
  return p_.clipboard.SetText(text);
}

std::optional<std::string> MainWindowModel::SaveRefusal(std::string_view path) {
  // Inside a root the report would be walked by the next run, and perhaps
  // deleted with the identical files: refused, whatever way the path was
  // spelled, as the command line refuses its output there.
  const char sep = p_.fs.Separator();
  const std::size_t cut = path.rfind(sep);
  const std::string folder(path.substr(0, cut == std::string_view::npos ? 0 : cut + 1));
  const auto id = p_.fs.ResolveFolder(folder);
  if (!id) return std::string(t_.save_no_folder) + "\r\n" + folder;
  for (Side side : {Side::Original, Side::Backup}) {
    const std::string& root = results_.Root(side);
    if (root.empty()) continue;
    const auto root_id = p_.fs.ResolveFolder(root);
    if (!root_id || root_id->chain.empty()) continue;
    const auto& r = root_id->chain.front();
    if (std::any_of(id->chain.begin(), id->chain.end(),
                    [&](const platform::FileStamp& f) { return f.SameFile(r); }))
      return std::string(t_.save_inside_root) + "\r\n" + root;
  }
  return std::nullopt;
}

bool MainWindowModel::SaveReport(platform::ResultsShell& shell) {
  if (!CanSaveReport()) return false;
  BeforeModal();
  const std::string path = shell.AskSavePath("Tandrel-report.txt");
  if (path.empty()) return false;
  if (const auto refusal = SaveRefusal(path)) {
    boxes_.ShowMessage(*refusal, platform::kMbOk, std::string(t_.save_refused_title));
    return false;
  }
  std::string error;
  if (shell.WriteFile(path, session_.report_text, error)) return true;
  boxes_.ShowMessage(std::string(t_.save_failed) + "\r\n" + path + "\r\n" + error, platform::kMbOk,
                     std::string(t_.save_refused_title));
  return false;
}

}  // namespace tandrel::ui
