// What the engine writes on the main window while it runs: panel visibility,
// label captions, the progress bar. The window model implements it for the GUI,
// the command-line front end for its progress line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::run {

enum class Panel { Frame2, Frame3, Frame4, Frame5 };

enum class Label {
  Label9,   // original root, select panel
  Label8,   // backup root, select panel
  Label14,  // NotExist count
  Label13,  // NotSame count
  Label7,   // ReadErr count
  Label3,   // Mov/Del count
  Label17,  // folder of the file being checked
  Label15,  // name of the file being checked
  Label22,  // status caption of the folder panel
  Label4,   // folder being listed or removed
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
  virtual void DispLabel17(std::string_view text) = 0;
  virtual void DispLabel15(std::string_view text) = 0;
  virtual void DispLabel4(std::string_view text) = 0;

  virtual void SetProgressMax(std::int64_t max) = 0;
  virtual void SetProgressValue(std::int64_t value) = 0;

  // Around the "no path set" box the main window is hidden and shown again.
  virtual void HideMainWindow() = 0;
  virtual void ShowMainWindow() = 0;
};

}  // namespace tandrel::run
