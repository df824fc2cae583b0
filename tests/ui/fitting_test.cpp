// Fitting paths into the seven path labels.
#include <gtest/gtest.h>

#include "ui/path_fitting.h"
#include "ui_fakes.h"

namespace tandrel::testing {
namespace {

using ui::Control;

// Halves are exact in binary, so 0.5, 1.5 and 2.5 are true ties; rounding halves away from zero
// would give 1, 2 and 3 here. The values just beside 2.5 show that only an exact tie looks at
// evenness.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  EXPECT_EQ(ui::RoundHalfEven(0.5), 0);
  EXPECT_EQ(ui::RoundHalfEven(1.5), 2);
  EXPECT_EQ(ui::RoundHalfEven(2.5), 2);
  EXPECT_EQ(ui::RoundHalfEven(2.4999), 2);
  EXPECT_EQ(ui::RoundHalfEven(2.5001), 3);
  EXPECT_EQ(ui::RoundHalfEven(-0.5), 0);
  EXPECT_EQ(ui::RoundHalfEven(-1.5), -2);
}

// Fewer twips per pixel make the same label more pixels wide. One column can't be worked out from
// the other, since both are whole pixels: 294 × 15 / 12 is 367.5 against 368, but 221 × 15 / 12 is
// 276.25 against 277.
TEST(FittingBox, WidthsAtFifteenAndTwelveTwipsPerPixel) {
  struct Case {
    Control label;
    int at15, at12;
  } cases[] = {
      {Control::OriginalRootLabel, 294, 368},   {Control::BackupRootLabel, 294, 368},
      {Control::DeleteOriginalLabel, 226, 282}, {Control::DeleteBackupLabel, 226, 282},
      {Control::CurrentFolderLabel, 221, 277},  {Control::CurrentFileLabel, 167, 209},
      {Control::FolderPathLabel, 365, 456},
  };
  UiFixture f;
  for (const auto& c : cases) {
    // The scale changes under one living model, so BoxWidth has to follow the window manager's
    // present value; a width kept from the first call would fail the second check.
    f.wm.tpp_x = 15;
    EXPECT_EQ(f.model.BoxWidth(c.label), c.at15) << ui::Design(c.label).name;
    f.wm.tpp_x = 12;
    EXPECT_EQ(f.model.BoxWidth(c.label), c.at12) << ui::Design(c.label).name;
  }
}

// Records what the model hands the fitting surface.
class RecordingFitter : public platform::TextFitter {
 public:
  void SetFontSize(double points) override { sizes.push_back(points); }
  double TextHeight(std::string_view sample) override {
    samples.emplace_back(sample);
    return 12.5;  // rounds to 12
  }
  // With a width of 0 no text measures as too wide for its box, so what FitToWidth returns can
  // reach the label uncut.
  int TextWidth(std::string_view) override { return 0; }
  std::string FitToWidth(std::string_view text, int width, int height) override {
    calls.push_back({std::string(text), width, height});
    // The brackets mark a text that went through fitting, so a label without them shows its text
    // was set directly.
    return "<" + std::string(text) + ">";
  }
  struct Call {
    std::string text;
    int width, height;
  };
  std::vector<double> sizes;
  std::vector<std::string> samples;
  std::vector<Call> calls;
};

TEST(PathLabels, EachMethodFitsIntoItsLabelAtItsFontSize) {
  MemoryFs fs('\\', true);
  MemoryClipboard clip;
  ScriptedBoxes boxes;
  ScriptedPump pump;
  FixedClock clock;
  RecordingFitter fitter;
  FakeWindowManager wm;
  ScriptedFolderDialog dialog;
  ui::MainWindowModel m(ui::UiPorts{fs, clip, boxes, pump, clock, fitter, wm, dialog});
  m.Load();

  m.ShowFolderPath("C:\\a\\");
  m.ShowCurrentFolder("C:\\b\\");
  m.ShowCurrentFolder("C:\\c\\");  // only the last text of a label is fitted
  // The Show methods only store the text; fitting waits until a label is read. Two folders shown
  // in a row therefore cost one fitting, not two.
  EXPECT_TRUE(fitter.calls.empty());
  EXPECT_EQ(m.Text(Control::CurrentFolderLabel), "<C:\\c\\>");
  EXPECT_EQ(m.Text(Control::FolderPathLabel), "<C:\\a\\>");
  EXPECT_EQ(m.Text(Control::FolderPathLabel), "<C:\\a\\>");  // fitted once
  ASSERT_EQ(fitter.calls.size(), 2u);
  // The order is that of the reads, not of the Show calls: the current folder was read first, at 9
  // points, then the folder path at 9.75. The second read of the folder path adds no entry.
  EXPECT_EQ(fitter.sizes, (std::vector<double>{9, 9.75}));
  EXPECT_EQ(fitter.samples, (std::vector<std::string>{"|", "|"}));
  EXPECT_EQ(fitter.calls[0].width, 221);
  // The recorder's height of 12.5 is a tie between 12 and 13 and goes to the even 12.
  EXPECT_EQ(fitter.calls[0].height, 12);
  EXPECT_EQ(fitter.calls[1].width, 365);

  // The engine's plain captions are not fitted.
  m.SetCaption(ui::Label::FolderPath, "C:\\plain\\", true);
  // The plain caption replaces the earlier fitted text, and reading it leaves the count of
  // fittings at 2.
  EXPECT_EQ(m.Text(Control::FolderPathLabel), "C:\\plain\\");
  EXPECT_EQ(fitter.calls.size(), 2u);

  m.ShowCurrentFile("name.txt");
  m.ShowOriginalRoot("C:\\O");
  m.ShowBackupRoot("C:\\B");
  m.ShowDeleteOriginalRoot("C:\\O\\");
  m.ShowDeleteBackupRoot("C:\\B\\");
  EXPECT_EQ(m.Caption(ui::Label::CurrentFile), "<name.txt>");
  EXPECT_EQ(m.Caption(ui::Label::OriginalRoot), "<C:\\O>");
  EXPECT_EQ(m.Caption(ui::Label::BackupRoot), "<C:\\B>");
  EXPECT_EQ(m.Text(Control::DeleteOriginalLabel), "<C:\\O\\>");
  EXPECT_EQ(m.Text(Control::DeleteBackupLabel), "<C:\\B\\>");
  // Calls 0 and 1 came from the first reads, and the five reads above added 2 to 6 in their order:
  // 3 is the original root and 5 the original root of the delete labels.
  EXPECT_EQ(fitter.calls[3].width, 294);
  EXPECT_EQ(fitter.calls[5].width, 226);
}

// Like the platform's call when the last component alone is too wide: the
// ellipsis goes in front and the text still does not fit.
class OverflowingFitter : public ui::FallbackTextFitter {
 public:
  // A text the base class leaves alone passes through. A text it would shorten comes back whole
  // behind an ellipsis, even wider than before, which leaves the model to do the cutting.
  std::string FitToWidth(std::string_view text, int width, int height) override {
    const std::string fitted = FallbackTextFitter::FitToWidth(text, width, height);
    return fitted == text ? fitted : "..." + std::string(text);
  }
};

TEST(PathLabels, ATextTheSurfaceLeavesTooWideIsCutInTheMiddle) {
  MemoryFs fs('\\', true);
  MemoryClipboard clip;
  ScriptedBoxes boxes;
  ScriptedPump pump;
  FixedClock clock;
  OverflowingFitter fitter;
  FakeWindowManager wm;
  ScriptedFolderDialog dialog;
  ui::MainWindowModel m(ui::UiPorts{fs, clip, boxes, pump, clock, fitter, wm, dialog});
  m.Load();
  // At 12 px for each of the 12 Japanese characters and 6 px for each of the 24 ASCII ones the
  // name takes 288 px, far more than the label's 167.
  const std::string name = "とても長い名前のファイル_IMG_20240501_101530.jpg";
  m.ShowCurrentFile(name);
  const std::string shown = m.Text(Control::CurrentFileLabel);
  // The fitter has one current font size and shares it with the model, so the size is set again
  // before the test measures with it.
  fitter.SetFontSize(9);
  EXPECT_LE(fitter.Measure(shown), m.BoxWidth(Control::CurrentFileLabel));
  // rfind from position 0 tests for a beginning. Starting with the name's own first characters
  // shows that the cut was made in the original text and not in the fitter's answer, which starts
  // with the ellipsis.
  EXPECT_EQ(shown.rfind("とても", 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 4), ".jpg") << shown;
  // The counterpart: nine ASCII characters take 54 px, so the text fits and must come back without
  // an ellipsis.
  m.ShowCurrentFile("short.txt");
  EXPECT_EQ(m.Text(Control::CurrentFileLabel), "short.txt");
}

TEST(FallbackFitter, ShortTextsStayAndLongPathsKeepBeginningAndLastComponent) {
  ui::FallbackTextFitter fit;  // 9 pt at 96 dpi: 12 px em, 6 px ASCII
  fit.SetFontSize(9);
  EXPECT_EQ(fit.FitToWidth("", 100, 12), "");
  EXPECT_EQ(fit.FitToWidth("C:\\Data\\短い\\", 294, 12), "C:\\Data\\短い\\");
  const std::string exact(49, 'a');  // 294 px: fits exactly
  EXPECT_EQ(fit.FitToWidth(exact, 294, 12), exact);

  const std::string long_path =
      "C:\\Users\\太郎\\Documents\\Projects\\Archive\\2024\\最終ファイル名.txt";
  const std::string r = fit.FitToWidth(long_path, 221, 12);
  EXPECT_LE(fit.Measure(r), 221);
  EXPECT_EQ(r.rfind("C:\\Users", 0), 0u) << r;
  const std::string tail = "...\\最終ファイル名.txt";
  // This has to stop the test on failure, because the unsigned subtraction below would wrap round
  // for a result shorter than the tail.
  ASSERT_GE(r.size(), tail.size());
  EXPECT_EQ(r.substr(r.size() - tail.size()), tail) << r;
  // The leading part is as long as it can be.
  const std::string lead = r.substr(0, r.size() - tail.size());
  // The tail takes 132 px (8 ASCII and 7 wide characters), leaving 89 of 221. The lead up to the
  // backslash after 太郎 takes 84, and the next letter, D, would make it 90. Adding one byte is
  // adding one character only because that D is ASCII.
  const std::string one_more = long_path.substr(0, lead.size() + 1);
  EXPECT_GT(fit.Measure(one_more + tail), 221);

  // Without a backslash the middle gives way, and no character is split.
  const std::string name = "とても長いファイルの名前がここに続きますabcdefghijklmnop.txt";
  const std::string n = fit.FitToWidth(name, 167, 12);
  EXPECT_LE(fit.Measure(n), 167);
  EXPECT_EQ(n.rfind("とても", 0), 0u) << n;
  EXPECT_EQ(n.substr(n.size() - 3), "txt") << n;
  EXPECT_NE(n.find("..."), std::string::npos);

  // A larger font leaves room for less.
  fit.SetFontSize(9.75);
  // At 96 dpi 9.75 points make an em of 13 px (9.75 × 96 / 72) where 9 points made 12, so fewer
  // bytes of the same path fit into the unchanged 221 px.
  const std::string bigger = fit.FitToWidth(long_path, 221, 13);
  EXPECT_LE(fit.Measure(bigger), 221);
  EXPECT_LT(bigger.size(), r.size());
}

// Here keeping the last component whole is impossible: at 6 px a character its 82 characters need
// 492 px in a box of 120. The closing "yz" differs from the run of x, so the check can tell the
// true end of the name from a piece of its middle.
TEST(FallbackFitter, LastComponentTooLongForTheBoxIsCutInTheMiddle) {
  ui::FallbackTextFitter fit;
  const std::string path = "C:\\a\\" + std::string(80, 'x') + "yz";
  const std::string r = fit.FitToWidth(path, 120, 12);
  EXPECT_LE(fit.Measure(r), 120);
  EXPECT_EQ(r.rfind("C:\\a", 0), 0u) << r;
  EXPECT_EQ(r.substr(r.size() - 2), "yz") << r;
}

}  // namespace
}  // namespace tandrel::testing
