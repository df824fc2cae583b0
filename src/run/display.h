// What the engine writes on the main window while it runs: panel visibility,
// label captions, the progress bar. The window model implements it for the GUI,
// the command-line front end for its progress line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::run {

enum class Panel { Select, Progress, Folders, Options };

enum class Label {
  OriginalRoot,    // original root, select panel
  BackupRoot,      // backup root, select panel
  MissingCount,    // files without counterpart
  DifferentCount,  // pairs that differ
  ReadErrorCount,  // pairs that could not be read
  DeletedCount,    // identical files deleted or moved to the recycle bin
  CurrentFolder,   // folder of the file being checked
  CurrentFile,     // name of the file being checked
  FolderStatus,    // status caption of the folder panel
  FolderPath,      // folder being listed or removed
};

class Display {
 public:
  virtual ~Display() = default;

  virtual void SetPanelVisible(Panel panel, bool visible) = 0;
  // Plain caption change; `repaint_now` asks the label to repaint before the
  // engine goes on, otherwise it shows at the next event processing.
  virtual void SetCaption(Label label, std::string_view text, bool repaint_now) = 0;
  virtual std::string Caption(Label label) const = 0;

  // Captions fitted to their label (middle ellipsis for long paths).
  virtual void ShowCurrentFolder(std::string_view text) = 0;
  virtual void ShowCurrentFile(std::string_view text) = 0;
  virtual void ShowFolderPath(std::string_view text) = 0;

  virtual void SetProgressMax(std::int64_t max) = 0;
  virtual void SetProgressValue(std::int64_t value) = 0;

  // Around the "no path set" box the main window is hidden and shown again.
  virtual void HideMainWindow() = 0;
  virtual void ShowMainWindow() = 0;
};

}  // namespace tandrel::run
