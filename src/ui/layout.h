// The controls of the main window as the designer laid them out: kind, panel,
// caption and tooltip (named in the catalogue), geometry in twips, font and colours. The model
// takes the start captions and states from here; the Win32 window creates its controls from it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tandrel/version.h"
#include "text/catalogue.h"

namespace tandrel::ui {

enum class Control : std::uint8_t {
  // Panels.
  SelectPanel,
  ProgressPanel,
  FolderPanel,
  OptionsPanel,
  // Select panel.
  SelectHeading,
  FoldersHeading,
  ChooseOriginalButton,
  ChooseBackupButton,
  OriginalRootLabel,
  BackupRootLabel,
  SetOptionsButton,
  TopButton,
  SwapButton,
  ExitButton,
  RunButton,
  MeasureBox,
  // Compare panel.
  PairProgressBar,
  ReadErrorHeading,
  ReadErrorCountLabel,
  DifferentHeading,
  DifferentCountLabel,
  MissingHeading,
  MissingCountLabel,
  DeletedHeading,
  DeletedCountLabel,
  StopButton,
  FromFolderHeading,
  ToFileHeading,
  CurrentFolderLabel,
  CurrentFileLabel,
  // Folder panel.
  FolderStatusLabel,
  FolderStopButton,
  FolderPathLabel,
  // Options panel.
  DoNotDeleteOption,
  UseRecycleBox,
  ExistenceOnlyBox,
  RemoveFoldersBox,
  DeleteHeading,
  DeleteOriginalOption,
  DeleteOriginalLabel,
  DeleteBackupOption,
  DeleteBackupLabel,
  ApplyOptionsButton,
  // On the window itself, outside the panels.
  NoticeLabel,
  // Below the select panel, left of the notice, shown with the select panel:
  // opens the results window.
  ResultsButton,
};

inline constexpr std::size_t kControlCount = static_cast<std::size_t>(Control::ResultsButton) + 1;

enum class Kind : std::uint8_t {
  Panel,
  Label,
  Button,
  CheckBox,
  OptionButton,
  ProgressBar,
  Picture
};

struct Rgb {
  std::uint8_t r, g, b;
};

inline constexpr Rgb kNavy{0, 0, 128};
inline constexpr Rgb kDarkRed{64, 0, 0};
inline constexpr Rgb kLightGrey{224, 224, 224};

struct ControlDesign {
  Control id;
  std::string_view name;
  Kind kind;
  std::optional<Control> panel;  // nullopt: directly on the window
  text::TextField caption;       // start caption, in the catalogue
  text::TextField tooltip;       // in the catalogue; empty: none
  int left, top, width, height;  // twips, relative to the panel
  double points = 9;             // font size
  bool bold = false;
  bool bordered = false;
  bool sized_to_text = false;  // label grows or shrinks to its caption
  bool enabled = true;         // at start
  bool value = false;          // check box checked / option selected at start
  std::optional<Rgb> text_colour = std::nullopt;
  std::optional<Rgb> back_colour = std::nullopt;
};

// Every control, in creation (and tab) order within its panel.
std::span<const ControlDesign> Designs();
const ControlDesign& Design(Control c);
// A control's start caption and its tooltip (empty: none) in the words of `t`.
std::string_view Caption(Control c, const text::Catalogue& t);
std::string_view Tooltip(Control c, const text::Catalogue& t);

// The window.
inline constexpr std::string_view kWindowCaption = TANDREL_TITLE;
inline constexpr int kWindowWidthTwips = 6870;
inline constexpr int kWindowHeightTwips = 1650;
inline constexpr std::string_view kFontFace = "ＭＳ Ｐゴシック";

// The panel a control outside the panels shows with, if any.
std::optional<Control> ShownWith(Control c);

}  // namespace tandrel::ui
