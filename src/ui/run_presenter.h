// A run as the main window shows it: the observer's news turned into the
// window's panels, labels, progress bar, message boxes and clipboard, in the
// order and with the timing the window has always had. The model is the
// display; a test may give a recording one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services.h"
#include "run/observer.h"
#include "text/catalogue.h"

namespace tandrel::ui {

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

// What a run writes on the main window: panel visibility, label captions,
// the progress bar, the window itself.
class RunDisplay {
 public:
  virtual ~RunDisplay() = default;

  virtual void SetPanelVisible(Panel panel, bool visible) = 0;
  // Plain caption change; `repaint_now` asks the label to repaint before the
  // run goes on, otherwise it shows at the next event processing.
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

class RunPresenter : public run::RunObserver {
 public:
  // `texts`: the words of the boxes, in the run's language.
  RunPresenter(RunDisplay& display, platform::MessageBoxes& boxes, platform::Clipboard& clipboard,
               const text::Catalogue& texts)
      : display_(display), boxes_(boxes), clipboard_(clipboard), t_(texts) {}

  // Who hears of the findings besides (the results list, a test).
  void SetFindings(run::RunObserver* findings) { findings_ = findings; }

  // The findings, passed on.
  void DeleteFailed(std::string_view path, platform::DeleteReason reason,
                    std::string_view detail) override;
  void Missing(std::string_view counterpart) override;
  void SizeDiffers(std::string_view from, std::uint64_t from_size, std::string_view to,
                   std::uint64_t to_size) override;
  void ContentDiffers(std::string_view from, std::string_view to) override;
  void ReadError(std::string_view from, std::string_view to, bool backup,
                 std::string_view error) override;
  void Unchecked(std::string_view path) override;
  void CouldNotLook(std::string_view from, std::string_view failed, bool backup,
                    std::string_view error) override;
  void Deleted(std::string_view path, bool recycled) override;
  void WouldDelete(std::string_view path) override;
  void FolderRemoved(std::string_view path) override;
  void SetAside(std::string_view path, std::string_view aside, bool restored) override;
  void Identical(std::string_view original, const platform::Sha256Digest& digest) override;
  void Unrecorded(std::string_view path) override;
  void BytesCompared(std::uint64_t bytes) override;

  // What the window shows.
  void EnteringFolder(std::string_view folder) override;
  void CheckingFile(std::string_view folder, std::string_view name,
                    const run::Counters& counters) override;
  void PairBytesTotal(std::int64_t total) override;
  void PairBytesDone(std::int64_t done) override;
  run::Answer AskAfterError(const run::ErrorQuestion& question) override;
  void Refused(run::Refusal why) override;
  void RunStarted() override;
  void PassStarted(bool second) override;
  void RootsSwapped() override;
  void FolderRemovalStarted() override;
  void RemovingFolder(std::string_view path) override;
  void FolderRemovalFinished() override;
  void PassFinished(const run::PassEnd& end) override;

 private:
  RunDisplay& display_;
  platform::MessageBoxes& boxes_;
  platform::Clipboard& clipboard_;
  const text::Catalogue& t_;
  run::RunObserver* findings_ = nullptr;
};

}  // namespace tandrel::ui
