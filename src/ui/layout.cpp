#include "ui/layout.h"

namespace tandrel::ui {

namespace {

using C = Control;
using K = Kind;

constexpr ControlDesign Panel(C id, std::string_view name, int left, std::string_view caption,
                              int height) {
  ControlDesign d{id, name, K::Panel, std::nullopt, caption, {}, left, 0, 6690, height};
  d.bold = true;  // the options panel's caption
  return d;
}

constexpr ControlDesign Item(C id, std::string_view name, K kind, C panel, std::string_view caption,
                             std::string_view tooltip, int left, int top, int width, int height) {
  return ControlDesign{id, name, kind, panel, caption, tooltip, left, top, width, height};
}

constexpr ControlDesign Sized(ControlDesign d) {
  d.sized_to_text = true;
  return d;
}
constexpr ControlDesign Bordered(ControlDesign d, bool grey = true) {
  d.bordered = true;
  if (grey) d.back_colour = kLightGrey;
  return d;
}
constexpr ControlDesign Disabled(ControlDesign d) {
  d.enabled = false;
  return d;
}
constexpr ControlDesign Selected(ControlDesign d) {
  d.value = true;
  return d;
}
constexpr ControlDesign Coloured(ControlDesign d, Rgb text) {
  d.text_colour = text;
  return d;
}
constexpr ControlDesign Points(ControlDesign d, double points, bool bold = false) {
  d.points = points;
  d.bold = bold;
  return d;
}

constexpr std::array kDesigns{
    Panel(C::SelectPanel, "SelectPanel", 72, "", 984),
    Panel(C::ProgressPanel, "ProgressPanel", 72, "", 984),
    Panel(C::FolderPanel, "FolderPanel", 72, "", 984),
    Panel(C::OptionsPanel, "OptionsPanel", 60, "Options", 1200),

    // Select panel.
    Sized(Item(C::SelectHeading, "SelectHeading", K::Label, C::SelectPanel, "Select", "", 240, 97,
               495, 180)),
    Sized(Item(C::FoldersHeading, "FoldersHeading", K::Label, C::SelectPanel, "Folders", "", 195,
               352, 585, 180)),
    Item(C::ChooseOriginalButton, "ChooseOriginalButton", K::Button, C::SelectPanel, "from",
         "比較元のフォルダを選択します。", 810, 60, 852, 255),
    Item(C::ChooseBackupButton, "ChooseBackupButton", K::Button, C::SelectPanel, "to",
         "比較先のフォルダを選択します。", 810, 315, 852, 255),
    Bordered(Item(C::OriginalRootLabel, "OriginalRootLabel", K::Label, C::SelectPanel, "",
                  "比較元のフォルダ名を表示します。ここへフォルダ名をドロップすることも可能です。",
                  1710, 75, 4905, 225)),
    Bordered(Item(C::BackupRootLabel, "BackupRootLabel", K::Label, C::SelectPanel, "",
                  "比較先のフォルダ名を表示します。ここへフォルダ名をドロップすることも可能です。",
                  1710, 330, 4905, 225)),
    Disabled(Item(C::SetOptionsButton, "SetOptionsButton", K::Button, C::SelectPanel, "Set Options",
                  "オプション設定画面を表示します。", 120, 630, 1350, 300)),
    Item(C::TopButton, "TopButton", K::Button, C::SelectPanel, "TOP",
         "最前面に表示する・しないを切り換えます。", 1500, 630, 690, 300),
    Item(C::SwapButton, "SwapButton", K::Button, C::SelectPanel, "Swap Folders",
         "fromとtoのフォルダを入れ替えます。", 2260, 630, 1260, 300),
    Item(C::ExitButton, "ExitButton", K::Button, C::SelectPanel, "Exit", "プログラムを終了します。",
         3597, 630, 1200, 300),
    Points(Disabled(Item(C::RunButton, "RunButton", K::Button, C::SelectPanel, "RUN",
                         "ファイルの比較を実行します。", 4875, 600, 1710, 360)),
           10.5),
    Item(C::MeasureBox, "MeasureBox", K::Picture, C::SelectPanel, "", "", 3564, 144, 372, 312),

    // Compare panel.
    Item(C::PairProgressBar, "PairProgressBar", K::ProgressBar, C::ProgressPanel, "",
         "ファイルの読み込み状況を表示します。", 60, 30, 6585, 150),
    Sized(Item(C::ReadErrorHeading, "ReadErrorHeading", K::Label, C::ProgressPanel, "ReadErr", "",
               60, 270, 645, 180)),
    Bordered(Item(C::ReadErrorCountLabel, "ReadErrorCountLabel", K::Label, C::ProgressPanel, "0",
                  "読み込めなかったファイルの数です。", 765, 255, 450, 225)),
    Sized(Item(C::DifferentHeading, "DifferentHeading", K::Label, C::ProgressPanel, "NotSame", "",
               1425, 270, 705, 180)),
    Bordered(Item(C::DifferentCountLabel, "DifferentCountLabel", K::Label, C::ProgressPanel, "",
                  "内容が異なっていたファイルの数です。", 2190, 255, 450, 225)),
    Sized(Item(C::MissingHeading, "MissingHeading", K::Label, C::ProgressPanel, "NotExist", "",
               2835, 270, 660, 180)),
    Bordered(Item(C::MissingCountLabel, "MissingCountLabel", K::Label, C::ProgressPanel, "",
                  "該当するファイルが見つからなかったものの数です。", 3555, 255, 525, 225)),
    Sized(Item(C::DeletedHeading, "DeletedHeading", K::Label, C::ProgressPanel, "Mov/Del", "", 4215,
               270, 690, 180)),
    Bordered(Item(C::DeletedCountLabel, "DeletedCountLabel", K::Label, C::ProgressPanel, "",
                  "内容が一致し、削除あるいは「ごみ箱」へ移動したファイルの数です。", 4965, 255,
                  525, 225)),
    Item(C::StopButton, "StopButton", K::Button, C::ProgressPanel, "STOP", "押すと処理を中止します",
         5640, 211, 930, 312),
    Sized(Item(C::FromFolderHeading, "FromFolderHeading", K::Label, C::ProgressPanel,
               "From Folder Name", "", 60, 510, 1455, 180)),
    Sized(Item(C::ToFileHeading, "ToFileHeading", K::Label, C::ProgressPanel, "To File Name", "",
               3840, 510, 1065, 180)),
    Bordered(Item(C::CurrentFolderLabel, "CurrentFolderLabel", K::Label, C::ProgressPanel, "from",
                  "比較中のフォルダ名です。", 60, 720, 3690, 225)),
    Bordered(Item(C::CurrentFileLabel, "CurrentFileLabel", K::Label, C::ProgressPanel, "File Name",
                  "比較中のファイル名です。", 3840, 720, 2790, 225)),

    // Folder panel.
    Sized(Item(C::FolderStatusLabel, "FolderStatusLabel", K::Label, C::FolderPanel,
               "比較元のファイル名を取得中です", "", 936, 180, 2520, 180)),
    Item(C::FolderStopButton, "FolderStopButton", K::Button, C::FolderPanel, "STOP",
         "処理を中止します。", 4320, 108, 1080, 312),
    Points(Item(C::FolderPathLabel, "FolderPathLabel", K::Label, C::FolderPanel, "", "", 72, 540,
                6084, 288),
           9.75),

    // Options panel.
    Coloured(Selected(Item(C::DoNotDeleteOption, "DoNotDeleteOption", K::OptionButton,
                           C::OptionsPanel, "Do Not Delete",
                           "削除や「ごみ箱」への移動を行いません。", 180, 300, 1572, 216)),
             kNavy),
    Coloured(Item(C::UseRecycleBox, "UseRecycleBox", K::CheckBox, C::OptionsPanel,
                  "Use Recycle Bin", "削除せず「ゴミ箱」へ移動します。", 1755, 300, 1770, 216),
             kNavy),
    Coloured(
        Item(C::ExistenceOnlyBox, "ExistenceOnlyBox", K::CheckBox, C::OptionsPanel, "Don't Compare",
             "双方向でファイルの存在の確認だけ行います。", 3525, 300, 1500, 216),
        kDarkRed),
    Coloured(Item(C::RemoveFoldersBox, "RemoveFoldersBox", K::CheckBox, C::OptionsPanel,
                  "Remove Folders", "空のフォルダを削除します。", 5025, 300, 1560, 216),
             kDarkRed),
    Coloured(Points(Sized(Item(C::DeleteHeading, "DeleteHeading", K::Label, C::OptionsPanel,
                               "Delete", "同一ファイルを削除します。", 210, 690, 600, 180)),
                    9, true),
             kNavy),
    Coloured(
        Item(C::DeleteOriginalOption, "DeleteOriginalOption", K::OptionButton, C::OptionsPanel, "",
             "同一のファイルがあった場合、チェックした方のフォルダに存在するファイルを削除します"
             "。",
             870, 594, 270, 216),
        kNavy),
    Bordered(Item(C::DeleteOriginalLabel, "DeleteOriginalLabel", K::Label, C::OptionsPanel, "", "",
                  1140, 585, 3765, 225),
             false),
    Coloured(
        Item(C::DeleteBackupOption, "DeleteBackupOption", K::OptionButton, C::OptionsPanel, "",
             "同一のファイルがあった場合、チェックした方のフォルダに存在するファイルを削除します"
             "。",
             870, 870, 270, 216),
        kNavy),
    Bordered(Item(C::DeleteBackupLabel, "DeleteBackupLabel", K::Label, C::OptionsPanel, "", "",
                  1140, 861, 3765, 225),
             false),
    Item(C::ApplyOptionsButton, "ApplyOptionsButton", K::Button, C::OptionsPanel, "Set",
         "オプションを決定し元の画面に戻ります。", 5340, 660, 1035, 336),

    // The notice below the panels.
    ControlDesign{C::NoticeLabel, "NoticeLabel", K::Label, std::nullopt,
                  "二つのフォルダを選び、RUNで比較します。", "", 1377, 972, 4116, 180, 9, false,
                  false, true},

    // The results window's button. No specified control has room beside it
    // on the select panel, so it sits on the window just below that panel,
    // in line with Set Options and clear of the notice on its right; the
    // options panel covers it like the notice, and it shows only with the
    // select panel. Disabled until a run has findings.
    Disabled(ControlDesign{C::ResultsButton, "ResultsButton", K::Button, std::nullopt, "Results",
                           "比較結果の一覧を表示します。", 192, 990, 1140, 225}),
};

static_assert(kDesigns.size() == kControlCount);

constexpr bool InOrder() {
  for (std::size_t i = 0; i < kDesigns.size(); ++i)
    if (static_cast<std::size_t>(kDesigns[i].id) != i) return false;
  return true;
}
static_assert(InOrder(), "the table is indexed by Control");

}  // namespace

std::span<const ControlDesign> Designs() { return kDesigns; }

const ControlDesign& Design(Control c) { return kDesigns[static_cast<std::size_t>(c)]; }

std::optional<Control> ShownWith(Control c) {
  if (c == C::ResultsButton) return C::SelectPanel;
  return Design(c).panel;
}

}  // namespace tandrel::ui
