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
    Panel(C::Frame2, "Frame2", 72, "", 984),
    Panel(C::Frame3, "Frame3", 72, "", 984),
    Panel(C::Frame4, "Frame4", 72, "", 984),
    Panel(C::Frame5, "Frame5", 60, "Options", 1200),

    // Select panel.
    Sized(Item(C::Label11, "Label11", K::Label, C::Frame2, "Select", "", 240, 97, 495, 180)),
    Sized(Item(C::Label10, "Label10", K::Label, C::Frame2, "Folders", "", 195, 352, 585, 180)),
    Item(C::Command3, "Command3", K::Button, C::Frame2, "from", "比較元のフォルダを選択します。",
         810, 60, 852, 255),
    Item(C::Command4, "Command4", K::Button, C::Frame2, "to", "比較先のフォルダを選択します。", 810,
         315, 852, 255),
    Bordered(Item(C::Label9, "Label9", K::Label, C::Frame2, "",
                  "比較元のフォルダ名を表示します。ここへフォルダ名をドロップすることも可能です。",
                  1710, 75, 4905, 225)),
    Bordered(Item(C::Label8, "Label8", K::Label, C::Frame2, "",
                  "比較先のフォルダ名を表示します。ここへフォルダ名をドロップすることも可能です。",
                  1710, 330, 4905, 225)),
    Disabled(Item(C::Command6, "Command6", K::Button, C::Frame2, "Set Options",
                  "オプション設定画面を表示します。", 120, 630, 1350, 300)),
    Item(C::Command9, "Command9", K::Button, C::Frame2, "TOP",
         "最前面に表示する・しないを切り換えます。", 1500, 630, 690, 300),
    Item(C::Command10, "Command10", K::Button, C::Frame2, "Swap Folders",
         "fromとtoのフォルダを入れ替えます。", 2260, 630, 1260, 300),
    Item(C::Command2, "Command2", K::Button, C::Frame2, "Exit", "プログラムを終了します。", 3597,
         630, 1200, 300),
    Points(Disabled(Item(C::Command1, "Command1", K::Button, C::Frame2, "RUN",
                         "ファイルの比較を実行します。", 4875, 600, 1710, 360)),
           10.5),
    Item(C::Picture1, "Picture1", K::Picture, C::Frame2, "", "", 3564, 144, 372, 312),

    // Compare panel.
    Item(C::CompProgressBar, "CompProgressBar", K::ProgressBar, C::Frame3, "",
         "ファイルの読み込み状況を表示します。", 60, 30, 6585, 150),
    Sized(Item(C::Label6, "Label6", K::Label, C::Frame3, "ReadErr", "", 60, 270, 645, 180)),
    Bordered(Item(C::Label7, "Label7", K::Label, C::Frame3, "0",
                  "読み込めなかったファイルの数です。", 765, 255, 450, 225)),
    Sized(Item(C::Label18, "Label18", K::Label, C::Frame3, "NotSame", "", 1425, 270, 705, 180)),
    Bordered(Item(C::Label13, "Label13", K::Label, C::Frame3, "",
                  "内容が異なっていたファイルの数です。", 2190, 255, 450, 225)),
    Sized(Item(C::Label12, "Label12", K::Label, C::Frame3, "NotExist", "", 2835, 270, 660, 180)),
    Bordered(Item(C::Label14, "Label14", K::Label, C::Frame3, "",
                  "該当するファイルが見つからなかったものの数です。", 3555, 255, 525, 225)),
    Sized(Item(C::Label1, "Label1", K::Label, C::Frame3, "Mov/Del", "", 4215, 270, 690, 180)),
    Bordered(Item(C::Label3, "Label3", K::Label, C::Frame3, "",
                  "内容が一致し、削除あるいは「ごみ箱」へ移動したファイルの数です。", 4965, 255,
                  525, 225)),
    Item(C::Command7, "Command7", K::Button, C::Frame3, "STOP", "押すと処理を中止します", 5640, 211,
         930, 312),
    Sized(Item(C::Label16, "Label16", K::Label, C::Frame3, "From Folder Name", "", 60, 510, 1455,
               180)),
    Sized(
        Item(C::Label19, "Label19", K::Label, C::Frame3, "To File Name", "", 3840, 510, 1065, 180)),
    Bordered(Item(C::Label17, "Label17", K::Label, C::Frame3, "from", "比較中のフォルダ名です。",
                  60, 720, 3690, 225)),
    Bordered(Item(C::Label15, "Label15", K::Label, C::Frame3, "File Name",
                  "比較中のファイル名です。", 3840, 720, 2790, 225)),

    // Folder panel.
    Sized(Item(C::Label22, "Label22", K::Label, C::Frame4, "比較元のファイル名を取得中です", "",
               936, 180, 2520, 180)),
    Item(C::Command8, "Command8", K::Button, C::Frame4, "STOP", "処理を中止します。", 4320, 108,
         1080, 312),
    Points(Item(C::Label4, "Label4", K::Label, C::Frame4, "", "", 72, 540, 6084, 288), 9.75),

    // Options panel.
    Coloured(Selected(Item(C::OptDoNotDelete, "OptDoNotDelete", K::OptionButton, C::Frame5,
                           "Do Not Delete", "削除や「ごみ箱」への移動を行いません。", 180, 300,
                           1572, 216)),
             kNavy),
    Coloured(Item(C::ChkUseRecycle, "ChkUseRecycle", K::CheckBox, C::Frame5, "Use Recycle Bin",
                  "削除せず「ゴミ箱」へ移動します。", 1755, 300, 1770, 216),
             kNavy),
    Coloured(Item(C::ChkDoNotCompare, "ChkDoNotCompare", K::CheckBox, C::Frame5, "Don't Compare",
                  "双方向でファイルの存在の確認だけ行います。", 3525, 300, 1500, 216),
             kDarkRed),
    Coloured(Item(C::ChkRemoveFolder, "ChkRemoveFolder", K::CheckBox, C::Frame5, "Remove Folders",
                  "空のフォルダを削除します。", 5025, 300, 1560, 216),
             kDarkRed),
    Coloured(Points(Sized(Item(C::Label5, "Label5", K::Label, C::Frame5, "Delete",
                               "同一ファイルを削除します。", 210, 690, 600, 180)),
                    9, true),
             kNavy),
    Coloured(
        Item(C::OptionDelOrg, "OptionDelOrg", K::OptionButton, C::Frame5, "",
             "同一のファイルがあった場合、チェックした方のフォルダに存在するファイルを削除します"
             "。",
             870, 594, 270, 216),
        kNavy),
    Bordered(Item(C::OptLabelOrg, "OptLabelOrg", K::Label, C::Frame5, "", "", 1140, 585, 3765, 225),
             false),
    Coloured(
        Item(C::OptionDelBack, "OptionDelBack", K::OptionButton, C::Frame5, "",
             "同一のファイルがあった場合、チェックした方のフォルダに存在するファイルを削除します"
             "。",
             870, 870, 270, 216),
        kNavy),
    Bordered(
        Item(C::OptLabelBack, "OptLabelBack", K::Label, C::Frame5, "", "", 1140, 861, 3765, 225),
        false),
    Item(C::Command5, "Command5", K::Button, C::Frame5, "Set",
         "オプションを決定し元の画面に戻ります。", 5340, 660, 1035, 336),

    // The notice below the panels.
    ControlDesign{C::Label2, "Label2", K::Label, std::nullopt,
                  "二つのフォルダを選び、RUNで比較します。", "", 1377, 972, 4116, 180, 9, false,
                  false, true},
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

}  // namespace tandrel::ui
