/*
 * Builds one constant table of the main window's controls, a row for each value of Control, and
 * answers look-ups from it. Small constexpr helpers make a row and then adjust copies of it, so
 * the whole table exists at compile time and no start-up order matters. Two static assertions tie
 * a row's position to its enumerator, which lets the look-ups index without searching. Rows hold
 * catalogue fields rather than words, so the same table serves whichever catalogue the caller
 * passes.
 */
#include "ui/layout.h"

namespace tandrel::ui {

namespace {

using C = Control;
using K = Kind;
using T = text::Catalogue;

// The caption is a pointer to a catalogue member, such as &T::cap_options, so choosing the words
// is left to Caption.
constexpr ControlDesign Panel(C id, std::string_view name, int left, text::TextField caption,
                              int height) {
  // A panel has no parent panel, so its position is relative to the window. With top 0 and width
  // 6690 for each, the panels lie over one another, and visibility decides which one is seen. At
  // left 72 the right edge is 6762, inside the window's 6870.
  ControlDesign d{id, name, K::Panel, std::nullopt, caption, &T::none, left, 0, 6690, height};
  d.bold = true;  // the options panel's caption
  return d;
}

// Left and top count from the panel's own corner, in twips. ChooseOriginalButton at 810 with width
// 852 ends at 1662, which leaves 48 before OriginalRootLabel at 1710; check such neighbours when
// changing a size.
constexpr ControlDesign Item(C id, std::string_view name, K kind, C panel, text::TextField caption,
                             text::TextField tooltip, int left, int top, int width, int height) {
  return ControlDesign{id, name, kind, panel, caption, tooltip, left, top, width, height};
}

// Like the helpers below, this takes the row by value and returns the changed copy, so calls can
// be nested around Item. Nesting order matters only where two helpers set the same field.
constexpr ControlDesign Sized(ControlDesign d) {
  d.sized_to_text = true;
  return d;
}
constexpr ControlDesign Bordered(ControlDesign d, bool grey = true) {
  d.bordered = true;
  // With grey false the background stays nullopt, so the row asks for no colour of its own. The
  // two delete-side labels on the options panel use this form.
  if (grey) d.back_colour = kLightGrey;
  return d;
}
constexpr ControlDesign Disabled(ControlDesign d) {
  // This is only the starting state: the model copies it in its constructor and changes its own
  // copy later. ResultsButton, for instance, is enabled after a run that left findings.
  d.enabled = false;
  return d;
}
constexpr ControlDesign Selected(ControlDesign d) {
  // MainWindowModel::Value answers from the session's options and not from this field, so the
  // option marked here has to match the delete side a new session starts with.
  d.value = true;
  return d;
}
constexpr ControlDesign Coloured(ControlDesign d, Rgb text) {
  d.text_colour = text;
  return d;
}
constexpr ControlDesign Points(ControlDesign d, double points, bool bold = false) {
  d.points = points;
  // Bold is overwritten even when the argument is left out, so a row that was already bold loses
  // it here. DeleteHeading passes 9 and true to become bold at the default size.
  d.bold = bold;
  return d;
}

// Rows must follow the enumerators of Control exactly, since the position is the index: the panels
// take 0 to 3 and SelectHeading is 4. Panels therefore also come before the controls that name
// them as parent. The array's size is deduced from the rows, so a new control needs an enumerator
// and a row at the same place.
constexpr std::array kDesigns{
    Panel(C::SelectPanel, "SelectPanel", 72, &T::none, 984),
    Panel(C::ProgressPanel, "ProgressPanel", 72, &T::none, 984),
    Panel(C::FolderPanel, "FolderPanel", 72, &T::none, 984),
    Panel(C::OptionsPanel, "OptionsPanel", 60, &T::cap_options, 1200),

    // Select panel.
    Sized(Item(C::SelectHeading, "SelectHeading", K::Label, C::SelectPanel, &T::cap_select,
               &T::none, 240, 97, 495, 180)),
    Sized(Item(C::FoldersHeading, "FoldersHeading", K::Label, C::SelectPanel, &T::cap_folders,
               &T::none, 195, 352, 585, 180)),
    Item(C::ChooseOriginalButton, "ChooseOriginalButton", K::Button, C::SelectPanel, &T::cap_from,
         &T::tip_choose_original, 810, 60, 852, 255),
    Item(C::ChooseBackupButton, "ChooseBackupButton", K::Button, C::SelectPanel, &T::cap_to,
         &T::tip_choose_backup, 810, 315, 852, 255),
    Bordered(Item(C::OriginalRootLabel, "OriginalRootLabel", K::Label, C::SelectPanel, &T::none,
                  &T::tip_original_root, 1710, 75, 4905, 225)),
    Bordered(Item(C::BackupRootLabel, "BackupRootLabel", K::Label, C::SelectPanel, &T::none,
                  &T::tip_backup_root, 1710, 330, 4905, 225)),
    Disabled(Item(C::SetOptionsButton, "SetOptionsButton", K::Button, C::SelectPanel,
                  &T::cap_set_options, &T::tip_set_options, 120, 630, 1350, 300)),
    Item(C::TopButton, "TopButton", K::Button, C::SelectPanel, &T::cap_top, &T::tip_top, 1500, 630,
         690, 300),
    Item(C::SwapButton, "SwapButton", K::Button, C::SelectPanel, &T::cap_swap, &T::tip_swap, 2260,
         630, 1260, 300),
    Item(C::ExitButton, "ExitButton", K::Button, C::SelectPanel, &T::cap_exit, &T::tip_exit, 3597,
         630, 1200, 300),
    Points(Disabled(Item(C::RunButton, "RunButton", K::Button, C::SelectPanel, &T::cap_run,
                         &T::tip_run, 4875, 600, 1710, 360)),
           10.5),
    Item(C::MeasureBox, "MeasureBox", K::Picture, C::SelectPanel, &T::none, &T::none, 3564, 144,
         372, 312),

    // Compare panel.
    Item(C::PairProgressBar, "PairProgressBar", K::ProgressBar, C::ProgressPanel, &T::none,
         &T::tip_progress, 60, 30, 6585, 150),
    Sized(Item(C::ReadErrorHeading, "ReadErrorHeading", K::Label, C::ProgressPanel,
               &T::cap_read_errors, &T::none, 60, 270, 645, 180)),
    Bordered(Item(C::ReadErrorCountLabel, "ReadErrorCountLabel", K::Label, C::ProgressPanel,
                  &T::cap_zero, &T::tip_read_errors, 765, 255, 450, 225)),
    Sized(Item(C::DifferentHeading, "DifferentHeading", K::Label, C::ProgressPanel,
               &T::cap_different, &T::none, 1425, 270, 705, 180)),
    Bordered(Item(C::DifferentCountLabel, "DifferentCountLabel", K::Label, C::ProgressPanel,
                  &T::none, &T::tip_different, 2190, 255, 450, 225)),
    Sized(Item(C::MissingHeading, "MissingHeading", K::Label, C::ProgressPanel, &T::cap_missing,
               &T::none, 2835, 270, 660, 180)),
    Bordered(Item(C::MissingCountLabel, "MissingCountLabel", K::Label, C::ProgressPanel, &T::none,
                  &T::tip_missing, 3555, 255, 525, 225)),
    Sized(Item(C::DeletedHeading, "DeletedHeading", K::Label, C::ProgressPanel, &T::cap_deleted,
               &T::none, 4215, 270, 690, 180)),
    Bordered(Item(C::DeletedCountLabel, "DeletedCountLabel", K::Label, C::ProgressPanel, &T::none,
                  &T::tip_deleted, 4965, 255, 525, 225)),
    Item(C::StopButton, "StopButton", K::Button, C::ProgressPanel, &T::cap_stop, &T::tip_stop, 5640,
         211, 930, 312),
    Sized(Item(C::FromFolderHeading, "FromFolderHeading", K::Label, C::ProgressPanel,
               &T::cap_from_folder, &T::none, 60, 510, 1455, 180)),
    Sized(Item(C::ToFileHeading, "ToFileHeading", K::Label, C::ProgressPanel, &T::cap_to_file,
               &T::none, 3840, 510, 1065, 180)),
    Bordered(Item(C::CurrentFolderLabel, "CurrentFolderLabel", K::Label, C::ProgressPanel,
                  &T::cap_from, &T::tip_current_folder, 60, 720, 3690, 225)),
    Bordered(Item(C::CurrentFileLabel, "CurrentFileLabel", K::Label, C::ProgressPanel,
                  &T::cap_file_name, &T::tip_current_file, 3840, 720, 2790, 225)),

    // Folder panel.
    Sized(Item(C::FolderStatusLabel, "FolderStatusLabel", K::Label, C::FolderPanel,
               &T::folders_idle, &T::none, 936, 180, 2520, 180)),
    Item(C::FolderStopButton, "FolderStopButton", K::Button, C::FolderPanel, &T::cap_stop,
         &T::tip_folder_stop, 4320, 108, 1080, 312),
    Points(Item(C::FolderPathLabel, "FolderPathLabel", K::Label, C::FolderPanel, &T::none, &T::none,
                72, 540, 6084, 288),
           9.75),

    // Options panel.
    Coloured(
        Selected(Item(C::DoNotDeleteOption, "DoNotDeleteOption", K::OptionButton, C::OptionsPanel,
                      &T::cap_do_not_delete, &T::tip_do_not_delete, 180, 300, 1572, 216)),
        kNavy),
    Coloured(Item(C::UseRecycleBox, "UseRecycleBox", K::CheckBox, C::OptionsPanel,
                  &T::cap_use_recycle, &T::tip_use_recycle, 1755, 300, 1770, 216),
             kNavy),
    Coloured(Item(C::ExistenceOnlyBox, "ExistenceOnlyBox", K::CheckBox, C::OptionsPanel,
                  &T::cap_existence_only, &T::tip_existence_only, 3525, 300, 1500, 216),
             kDarkRed),
    Coloured(Item(C::RemoveFoldersBox, "RemoveFoldersBox", K::CheckBox, C::OptionsPanel,
                  &T::cap_remove_folders, &T::tip_remove_folders, 5025, 300, 1560, 216),
             kDarkRed),
    Coloured(Points(Sized(Item(C::DeleteHeading, "DeleteHeading", K::Label, C::OptionsPanel,
                               &T::cap_delete, &T::tip_delete, 210, 690, 600, 180)),
                    9, true),
             kNavy),
    Coloured(Item(C::DeleteOriginalOption, "DeleteOriginalOption", K::OptionButton, C::OptionsPanel,
                  &T::none, &T::tip_delete_side, 870, 594, 270, 216),
             kNavy),
    Bordered(Item(C::DeleteOriginalLabel, "DeleteOriginalLabel", K::Label, C::OptionsPanel,
                  &T::none, &T::none, 1140, 585, 3765, 225),
             false),
    Coloured(Item(C::DeleteBackupOption, "DeleteBackupOption", K::OptionButton, C::OptionsPanel,
                  &T::none, &T::tip_delete_side, 870, 870, 270, 216),
             kNavy),
    Bordered(Item(C::DeleteBackupLabel, "DeleteBackupLabel", K::Label, C::OptionsPanel, &T::none,
                  &T::none, 1140, 861, 3765, 225),
             false),
    Item(C::ApplyOptionsButton, "ApplyOptionsButton", K::Button, C::OptionsPanel, &T::cap_set,
         &T::tip_apply, 5340, 660, 1035, 336),

    // The notice below the panels.
    ControlDesign{C::NoticeLabel, "NoticeLabel", K::Label, std::nullopt, &T::notice_idle, &T::none,
                  1377, 972, 4116, 180, 9, false, false, true},

    // The results window's button. No specified control has room beside it
    // on the select panel, so it sits on the window just below that panel,
    // in line with Set Options and clear of the notice on its right; the
    // options panel covers it like the notice, and it shows only with the
    // select panel. Disabled until a run has findings.
    Disabled(ControlDesign{C::ResultsButton, "ResultsButton", K::Button, std::nullopt,
                           &T::cap_results, &T::tip_results, 192, 990, 1140, 225}),
};

// Catches a row missing at the end, which InOrder can't notice because it visits only the rows
// that exist. The count comes from ResultsButton, so an enumerator placed after it must take its
// place in kControlCount.
static_assert(kDesigns.size() == kControlCount);

constexpr bool InOrder() {
  // A swapped, skipped or repeated row fails at the first index that differs from its id. With the
  // rows for 6 and 7 exchanged, i = 6 meets id 7 and the build stops.
  for (std::size_t i = 0; i < kDesigns.size(); ++i)
    if (static_cast<std::size_t>(kDesigns[i].id) != i) return false;
  return true;
}
static_assert(InOrder(), "the table is indexed by Control");

}  // namespace

std::span<const ControlDesign> Designs() { return kDesigns; }

// There is no range check, so c must be a real enumerator; RunButton, for example, reads row 14.
// The reference points into the static table and stays valid for the life of the program.
const ControlDesign& Design(Control c) { return kDesigns[static_cast<std::size_t>(c)]; }

// Member access binds tighter than the .* operator, so the row's field pointer is fetched first
// and then applied to t. The result is the start caption; later changes live in the model's state.
std::string_view Caption(Control c, const text::Catalogue& t) { return t.*Design(c).caption; }

std::string_view Tooltip(Control c, const text::Catalogue& t) { return t.*Design(c).tooltip; }

std::optional<Control> ShownWith(Control c) {
  // This button's row has no panel because it sits on the window itself. Without this case the
  // result would be nullopt, and MainWindowModel::Clickable would refuse every click on it.
  if (c == C::ResultsButton) return C::SelectPanel;
  // Panels and NoticeLabel give nullopt here, which Clickable takes as not clickable.
  return Design(c).panel;
}

}  // namespace tandrel::ui
