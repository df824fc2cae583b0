// Whole runs through the RUN handler: the report and the summary box byte for
// byte, STOP at the closing step's two checkpoints, existence-only mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "run/roots.h"
#include "run/workers.h"
#include "support/rig.h"

namespace tandrel::testing {
namespace {

using platform::kMbIconInformation;

// Drives whole runs through Engine::Run on an in-memory file system and compares what the user
// would get. A test fills the two trees, sets roots and options on the rig, runs, and then reads
// the report from the shared state, the boxes, clipboard and display from their fakes, and the
// removals from the file system's record. Callbacks on the pump or on file operations call Stop()
// or Run() at a chosen moment in the middle of a run. Expected reports are put together from the
// fixed head, the legend and the lines of that test; the last tests cover roots that are refused
// and the choice of workers.
const char* const kHeadCompare =
    "----------------------------------------\r\n"
    "Tandrel Ver 107\r\n"
    "このレポートはフォルダ比較の結果です。\r\n"
    "2024/05/01 10:15:30\r\n";

// Starts in the middle of a sentence, because Header puts the file count directly before it. Both
// forms end with an empty line, after which the findings follow.
std::string Legend(bool compare) {
  std::string s =
      "個のファイルを\r\n"
      "Backup Folderのものと比較しました。\r\n"
      "Original Folder配下のものから\r\n"
      "Backup Folder配下のものへの一方方向の比較なので、\r\n"
      "Original Folderに存在するものだけが比較対象となります。\r\n";
  if (compare) {
    s += "内容が異なる場合は「内容」\r\n"
         "該当するものが存在しない場合は「該当無」\r\n"
         "読み取りエラーが発生した場合「読取」と以下に記録されます。\r\n"
         "\r\n";
  } else {
    s += "内容のチェックはしていません。\r\n"
         "該当するものが存在しない場合のみ以下に記録されます。\r\n"
         "\r\n";
  }
  return s;
}

// The count is passed as the report prints it, with a blank in the place of a minus sign, such as
// " 6".
std::string Header(const std::string& org, const std::string& back, const std::string& count,
                   bool compare = true) {
  return std::string(kHeadCompare) + "Original Folder = " + org + "\r\nBackup Folder = " + back +
         "\r\n\r\nOriginal Folerに含まれている" + count + Legend(compare);
}

// Six originals cover each outcome: memo.txt has no counterpart, data.bin differs in size,
// sub\list.csv differs in content at equal size, and the three same files match and lose their
// backup copies.
TEST(Run, FullCompareRunDeletingOnBackupSideGivesTheReportAndSummaryExactly) {
  Rig r('\\');
  r.fs.AddFile("D:\\Work\\memo.txt", "m");
  r.fs.AddFile("D:\\Work\\data.bin", std::string(1200, 'd'));
  // Equal letters but 1200 bytes against 1100, so the pair is recorded under the size heading with
  // both sizes and gets no content record.
  r.fs.AddFile("D:\\Work\\same1.txt", "one");
  r.fs.AddFile("D:\\Work\\sub\\list.csv", "a,b");
  r.fs.AddFile("D:\\Work\\sub\\same2.txt", "two");
  r.fs.AddFile("D:\\Work\\deep\\same3.txt", std::string(70000, 'x'));
  r.fs.AddFile("E:\\Copy\\Work\\data.bin", std::string(1100, 'd'));
  r.fs.AddFile("E:\\Copy\\Work\\same1.txt", "one");
  r.fs.AddFile("E:\\Copy\\Work\\sub\\list.csv", "a;b");
  r.fs.AddFile("E:\\Copy\\Work\\sub\\same2.txt", "two");
  r.fs.AddFile("E:\\Copy\\Work\\deep\\same3.txt", std::string(70000, 'x'));
  r.fs.AddFolder("E:\\Copy\\Work\\empty");
  r.Roots("D:\\Work\\", "E:\\Copy\\Work\\");
  r.DeleteOn(/*original=*/false, /*recycle=*/true, /*remove_folders=*/true);

  r.engine.Run();

  const std::string expected =
      Header("D:\\Work\\", "E:\\Copy\\Work\\", " 6") +
      "該当無：E:\\Copy\\Work\\memo.txt\r\n"
      "サイズ\r\n"
      "D:\\Work\\data.bin  1200\r\n"
      "E:\\Copy\\Work\\data.bin  1100\r\n"
      "\r\n"
      "内容\r\n"
      "D:\\Work\\sub\\list.csv\r\n"
      "E:\\Copy\\Work\\sub\\list.csv\r\n"
      "\r\n"
      "\r\n"
      "E:\\Copy\\Work\\ 配下のファイルのうち、\r\n"
      "同一ファイルの存在した 3個を削除あるいは「ごみ箱」へ移動しました。\r\n";
  EXPECT_EQ(r.s.report_text, expected);
  // The clipboard must hold the finished report, including the deletion note at its end.
  EXPECT_EQ(r.clipboard.text, expected);

  ASSERT_EQ(r.boxes.shown.size(), 1u);
  EXPECT_EQ(r.boxes.shown[0].title, std::optional<std::string>("処理を終了しました。"));
  EXPECT_EQ(r.boxes.shown[0].style, kMbIconInformation);
  // The 2 that differ are data.bin by size and list.csv by content; the summary does not tell them
  // apart. The 2 folders removed are "empty" and "deep".
  EXPECT_EQ(r.boxes.shown[0].prompt,
            "該当するものが存在しなかったファイルが  1個、\r\n"
            "内容が異なっていたファイルが  2個という結果でした。\r\n"
            "\r\n"
            " 3個を削除あるいは「ごみ箱」へ移動し、\r\n"
            "結果をクリップ・ボードに書き込みました。\r\n"
            "\r\n"
            "E:\\Copy\\Work\\配下の2個のフォルダを削除しました。");

  // Only backup files went, all to the recycle bin; then the two empty folders.
  std::vector<std::string> removed;
  for (const auto& m : r.fs.removals) removed.push_back((m.folder ? "dir " : "file ") + m.path);
  // Files go in walk order, sub before deep. Folders follow the sorted list backwards: sub still
  // holds list.csv and stays, then empty goes, then deep, which became empty only when same3.txt
  // was deleted. Folders must therefore be removed after the files.
  EXPECT_EQ(removed, (std::vector<std::string>{
                         "file E:\\Copy\\Work\\same1.txt", "file E:\\Copy\\Work\\sub\\same2.txt",
                         "file E:\\Copy\\Work\\deep\\same3.txt", "dir E:\\Copy\\Work\\empty\\",
                         "dir E:\\Copy\\Work\\deep\\"}));
  // Only files are checked for the recycle bin; a folder's removal passes whatever its flag says.
  for (const auto& m : r.fs.removals) EXPECT_TRUE(m.folder || m.recycle);
  EXPECT_TRUE(r.fs.Exists("D:\\Work\\same1.txt"));
  EXPECT_TRUE(r.fs.Exists("E:\\Copy\\Work\\sub"));

  EXPECT_EQ(r.display.VisiblePanel(), "SelectPanel");
  EXPECT_EQ(r.display.Caption(ui::Label::FolderStatus), "比較元のファイル名を取得中です");
  // The counter labels show the counts from before the last file.
  EXPECT_EQ(r.display.Caption(ui::Label::DeletedCount), "2");
  EXPECT_FALSE(r.engine.Running());
}

// The same run in English: every line of the report and of the box in the
// English words, with the same records, numbers and paths.
TEST(Run, AnEnglishRunWritesTheReportAndSummaryInEnglish) {
  Rig r('\\');
  r.fs.AddFile("D:\\Work\\memo.txt", "m");
  r.fs.AddFile("D:\\Work\\data.bin", std::string(1200, 'd'));
  r.fs.AddFile("D:\\Work\\same1.txt", "one");
  r.fs.AddFile("D:\\Work\\sub\\list.csv", "a,b");
  r.fs.AddFile("E:\\Copy\\Work\\data.bin", std::string(1100, 'd'));
  r.fs.AddFile("E:\\Copy\\Work\\same1.txt", "one");
  r.fs.AddFile("E:\\Copy\\Work\\sub\\list.csv", "a;b");
  r.fs.AddFolder("E:\\Copy\\Work\\empty");
  r.Roots("D:\\Work\\", "E:\\Copy\\Work\\");
  r.DeleteOn(/*original=*/false, /*recycle=*/true, /*remove_folders=*/true);
  // The language is given twice: the engine takes it for the report, the presenter takes a
  // catalogue for boxes and captions. Both must be set to English, or the run would mix languages.
  run::EngineTexts texts;
  texts.language = text::Language::English;
  ui::RunPresenter presenter(r.display, r.boxes, r.clipboard, text::Texts(text::Language::English));
  // This engine replaces the rig's own but works on the same state, file system, pump and clock,
  // so the results are still read through r.
  run::Engine engine(r.s, run::Ports{r.fs, r.pump, r.clock, presenter}, texts);

  engine.Run();

  EXPECT_EQ(r.s.report_text,
            "----------------------------------------\r\n"
            "Tandrel Ver 107\r\n"
            "This report is the result of a folder comparison.\r\n"
            "2024/05/01 10:15:30\r\n"
            "Original Folder = D:\\Work\\\r\n"
            "Backup Folder = E:\\Copy\\Work\\\r\n"
            "\r\n"
            "Files in Original Folder compared with Backup Folder: 4\r\n"
            "The comparison goes one way, from the files under\r\n"
            "Original Folder to those under Backup Folder,\r\n"
            "so only what exists in Original Folder\r\n"
            "is compared.\r\n"
            "A file whose contents differ is recorded below as \"Content\",\r\n"
            "one with no counterpart as \"Missing:\",\r\n"
            "and one that could not be read as \"Read error\".\r\n"
            "\r\n"
            "Missing: E:\\Copy\\Work\\memo.txt\r\n"
            "Size\r\n"
            "D:\\Work\\data.bin  1200\r\n"
            "E:\\Copy\\Work\\data.bin  1100\r\n"
            "\r\n"
            "Content\r\n"
            "D:\\Work\\sub\\list.csv\r\n"
            "E:\\Copy\\Work\\sub\\list.csv\r\n"
            "\r\n"
            "\r\n"
            "Of the files under E:\\Copy\\Work\\:\r\n"
            "deleted or moved to the trash, having an identical copy: 1\r\n");
  ASSERT_EQ(r.boxes.shown.size(), 1u);
  EXPECT_EQ(r.boxes.shown[0].title, std::optional<std::string>("Finished."));
  EXPECT_EQ(r.boxes.shown[0].prompt,
            "Files with no counterpart: 1\r\n"
            "Files whose size or contents differ: 2\r\n"
            "\r\n"
            "Deleted or moved to the trash: 1\r\n"
            "The results were put on the clipboard.\r\n"
            "\r\n"
            "Under E:\\Copy\\Work\\, folders removed: 1");
  EXPECT_EQ(r.display.Caption(ui::Label::FolderStatus), "Reading the original's file names");

  // Stopped: the stop note and the stopped box in English too.
  r.boxes.shown.clear();
  // Set only after the first run has finished, so that run is not disturbed. From here each yield
  // calls Stop(), and the second run ends early.
  r.pump.on_call = [&](std::int64_t) { engine.Stop(); };
  engine.Run();
  // The text searched for includes the line breaks before the note, so an empty line must separate
  // it from what comes above.
  EXPECT_NE(r.s.report_text.find("\r\n\r\nThe run was stopped by the user.\r\n"), std::string::npos)
      << r.s.report_text;
  ASSERT_EQ(r.boxes.shown.size(), 1u);
  EXPECT_EQ(r.boxes.shown[0].prompt, "The run was stopped.");
}

// The header ends with one empty line and the deletion note begins with a line break, which gives
// the second. The note is written even when nothing was deleted, with a count of 0.
TEST(Run, NoFindingsWithDeleteSideHasTwoEmptyLinesBeforeTheNote) {
  Rig r;
  r.fs.AddFolder("/o");
  r.fs.AddFolder("/b");
  r.Roots("/o/", "/b/");
  // Deleting on the original side makes the closing note name /o/ rather than /b/.
  r.DeleteOn(/*original=*/true);
  r.engine.Run();
  EXPECT_EQ(r.s.report_text,
            Header("/o/", "/b/", " 0") +
                "\r\n/o/ 配下のファイルのうち、\r\n"
                "同一ファイルの存在した 0個を削除あるいは「ごみ箱」へ移動しました。\r\n");
  // Without Remove Folders there is no folder line.
  EXPECT_EQ(r.boxes.shown.at(0).prompt.find("フォルダを削除"), std::string::npos);
}

// What decides is whether a delete side is set: without one the identical pair is left alone, and
// Remove Folders alone has no effect.
TEST(Run, DoNotDeleteWritesNoFooterAndNoFolderLine) {
  Rig r;
  r.fs.AddFile("/o/a", "1");
  r.fs.AddFile("/b/a", "1");
  r.Roots("/o/", "/b/");
  r.s.options.remove_folders = true;  // not reachable through the options panel, ignored
  r.engine.Run();
  EXPECT_EQ(r.s.report_text, Header("/o/", "/b/", " 1"));
  // The box keeps its deletion line with a count of 0, although the report leaves its own note
  // out.
  EXPECT_EQ(r.boxes.shown.at(0).prompt,
            "該当するものが存在しなかったファイルが  0個、\r\n"
            "内容が異なっていたファイルが  0個という結果でした。\r\n"
            "\r\n"
            " 0個を削除あるいは「ごみ箱」へ移動し、\r\n"
            "結果をクリップ・ボードに書き込みました。");
  EXPECT_TRUE(r.fs.removals.empty());
}

// Only file a is finished when STOP comes: its backup copy is deleted, while b and c are not
// reached. The closing step still runs, so the report is completed and copied, but folder removal
// is skipped and /b/empty stays.
TEST(Run, StopDuringTheWalkStillRemovesNothingAndShowsTheStoppedBox) {
  Rig r;
  r.fs.AddFile("/o/a", "1");
  r.fs.AddFile("/o/b", "2");
  r.fs.AddFile("/o/c", "3");
  r.fs.AddFile("/b/a", "1");
  r.fs.AddFile("/b/b", "2");
  r.fs.AddFile("/b/c", "3");
  r.fs.AddFolder("/b/empty");
  r.Roots("/o/", "/b/");
  r.DeleteOn(/*original=*/false, false, /*remove_folders=*/true);
  // The walk yields before file a is taken up; the second yield is the end
  // of its check: STOP there.
  r.pump.on_call = [&](std::int64_t k) {
    if (k == 2) r.engine.Stop();
  };
  r.engine.Run();

  EXPECT_EQ(r.s.counters.deleted, 1);
  EXPECT_EQ(r.s.counters.removed_folders, 0);
  EXPECT_TRUE(r.fs.Exists("/b/empty"));
  EXPECT_TRUE(r.fs.Exists("/b/b"));
  // The stop note comes before the deletion note, and the deletion note is still written with the
  // count reached so far.
  const std::string tail =
      "\r\nユーザーによって処理が中止されました。\r\n"
      "\r\n/b/ 配下のファイルのうち、\r\n"
      "同一ファイルの存在した 1個を削除あるいは「ごみ箱」へ移動しました。\r\n";
  // The header says 1 although /o/ holds three files: after a STOP it counts only the files taken
  // up.
  EXPECT_EQ(r.s.report_text, Header("/o/", "/b/", " 1") + tail);
  ASSERT_EQ(r.boxes.shown.size(), 1u);
  EXPECT_EQ(r.boxes.shown[0].prompt, "処理が中止されました。");
  // The stopped box has a title that is set but empty, which is not the same as no title
  // (std::nullopt).
  EXPECT_EQ(r.boxes.shown[0].title, std::optional<std::string>(""));
  EXPECT_EQ(r.clipboard.text, r.s.report_text);
  EXPECT_EQ(r.display.VisiblePanel(), "SelectPanel");
}

// Two checkpoints differ here: the report is made before folders are removed, so it has no stop
// note, while the box is chosen afterwards and says that the run was stopped.
TEST(Run, StopDuringFolderRemovalKeepsTheReportButShowsTheStoppedBox) {
  Rig r;
  r.fs.AddFile("/o/a", "1");
  r.fs.AddFile("/b/a", "1");
  r.fs.AddFolder("/b/x");
  r.fs.AddFolder("/b/y");
  r.Roots("/o/", "/b/");
  r.DeleteOn(false, false, true);
  // Stop() is called from inside the first folder removal. That removal is completed and counted,
  // and the other empty folder is not tried, hence the count of 1.
  r.fs.on_operation = [&](std::string_view op, std::string_view) {
    if (op == "remove_folder") r.engine.Stop();  // after the first removal
  };
  r.engine.Run();
  EXPECT_EQ(r.s.counters.removed_folders, 1);
  EXPECT_EQ(r.s.report_text.find("ユーザーによって"), std::string::npos);
  EXPECT_EQ(r.boxes.shown.at(0).prompt, "処理が中止されました。");
}

// The second pass walks with the roots exchanged, so files found only in the backup are reported
// too. Each pass shows its own box, but both write into one report under one header.
TEST(Run, ExistenceOnlyWalksBothWaysAndClosesEachPass) {
  Rig r;
  r.fs.AddFile("/o/only-in-o", "x");
  r.fs.AddFile("/o/both", "x");
  r.fs.AddFile("/b/both", "different, but not compared");
  r.fs.AddFile("/b/sub/only-in-b", "y");
  r.Roots("/o/", "/b/");
  r.ExistenceOnly();
  // The caption lacks the separator that the root "/o/" has, so the check at the end can tell a
  // restored caption from one rewritten out of the root.
  r.display.captions[ui::Label::OriginalRoot] = "/o";
  r.display.captions[ui::Label::BackupRoot] = "/b/";

  r.engine.Run();

  // The 2 in the header is the file count of the first pass; the second pass does not change it.
  const std::string first = Header("/o/", "/b/", " 2", false) + "該当無：/b/only-in-o\r\n";
  // A missing file is named by the path where its counterpart would be, so a file found only in
  // /b/sub is told as a path under /o/.
  const std::string whole = first + "該当無：/o/sub/only-in-b\r\n";
  EXPECT_EQ(r.s.report_text, whole);
  EXPECT_EQ(r.clipboard.text, whole);
  ASSERT_EQ(r.boxes.shown.size(), 2u);
  EXPECT_NE(r.boxes.shown[0].prompt.find("ファイルが  1個"), std::string::npos);
  // The missing count runs on over both passes: 1 after the first, 1 + 1 = 2 after the second.
  EXPECT_NE(r.boxes.shown[1].prompt.find("ファイルが  2個"), std::string::npos);
  EXPECT_EQ(r.s.counters.different, 0);
  // Roots and their captions are back as the user chose them.
  EXPECT_EQ(r.s.original_root, "/o/");
  EXPECT_EQ(r.s.backup_root, "/b/");
  EXPECT_EQ(r.display.Caption(ui::Label::OriginalRoot), "/o");
  EXPECT_EQ(r.display.Caption(ui::Label::BackupRoot), "/b/");
  EXPECT_EQ(r.display.VisiblePanel(), "SelectPanel");
  // "both" has different contents on the two sides, yet no file is opened, so contents cannot
  // decide anything in this mode.
  EXPECT_EQ(r.fs.opens, 0);
}

// STOP ends only the pass it falls in. The second pass must start with the stop cleared, which
// shows in its normal closing box and in /o/c being reported.
TEST(Run, StopInTheFirstExistencePassStillRunsTheSecond) {
  Rig r;
  r.fs.AddFile("/o/a", "x");
  r.fs.AddFile("/o/b", "x");
  r.fs.AddFile("/b/c", "y");
  r.Roots("/o/", "/b/");
  r.ExistenceOnly();
  // Calls are counted over the whole run, not for each pass, so this fires once, in the first
  // pass.
  r.pump.on_call = [&](std::int64_t k) {
    if (k == 1) r.engine.Stop();
  };
  r.engine.Run();
  ASSERT_EQ(r.boxes.shown.size(), 2u);
  EXPECT_EQ(r.boxes.shown[0].prompt, "処理が中止されました。");
  EXPECT_EQ(r.boxes.shown[1].title, std::optional<std::string>("処理を終了しました。"));
  EXPECT_NE(r.s.report_text.find("該当無：/o/c"), std::string::npos);
}

// An empty backup root gives a message box but does not end the run early: the closing step still
// shows its own box second.
TEST(Run, MissingRootShowsTheBoxWithTheWindowHiddenAndStillCloses) {
  Rig r;
  r.Roots("/o/", "");
  r.engine.Run();
  ASSERT_EQ(r.boxes.shown.size(), 2u);
  EXPECT_EQ(r.boxes.shown[0].prompt, "パスが設定されていません");
  EXPECT_EQ(r.boxes.shown[0].style, platform::kMbOk);
  EXPECT_EQ(r.boxes.shown[0].title, std::nullopt);
  const std::vector<std::string> window = {"hide window", "show window"};
  std::vector<std::string> seen;
  for (const auto& l : r.display.log)
    if (l.find("window") != std::string::npos) seen.push_back(l);
  // Exactly one hide followed by one show: the window must not be left hidden after the message.
  EXPECT_EQ(seen, window);
  EXPECT_EQ(r.boxes.shown[1].title, std::optional<std::string>("処理を終了しました。"));
}

// A clipboard failure does not end the run; the summary box still appears, with its last line
// changed.
TEST(Run, ClipboardThatCannotBeSetIsSaidInTheBox) {
  Rig r;
  r.fs.AddFolder("/o");
  r.fs.AddFolder("/b");
  r.Roots("/o/", "/b/");
  r.clipboard.fail = true;
  r.engine.Run();
  EXPECT_NE(r.boxes.shown.at(0).prompt.find("結果をクリップ・ボードに書き込めませんでした。"),
            std::string::npos);
}

// The folder /b/ does not exist, so a is simply missing. If the second run kept the state of the
// first, the count would be 2 and the line would stand in the report twice.
TEST(Run, RunAgainStartsFromAnEmptyReportAndZeroCounts) {
  Rig r;
  r.fs.AddFile("/o/a", "x");
  r.Roots("/o/", "/b/");
  r.engine.Run();
  r.engine.Run();
  EXPECT_EQ(r.s.counters.missing, 1);
  EXPECT_EQ(r.s.report_text, Header("/o/", "/b/", " 1") + "該当無：/b/a\r\n");
  EXPECT_EQ(r.clipboard.clears, 4);  // RUN and the closing step, twice
}

// The pump lets events through during a run, so RUN can be called again from within it. The inner
// call must return without effect; otherwise it would clear the outer run's state and show a
// second box.
TEST(Run, ASecondRunCannotStartInsideARun) {
  Rig r;
  r.fs.AddFile("/o/a", "x");
  r.Roots("/o/", "/b/");
  int nested = 0;
  r.pump.on_call = [&](std::int64_t) {
    ++nested;
    r.engine.Run();
  };
  r.engine.Run();
  // Makes sure that the callback was reached at all; without it the check for a single box could
  // pass with no inner call made.
  EXPECT_GT(nested, 0);
  EXPECT_EQ(r.boxes.shown.size(), 1u);
}

}  // namespace
}  // namespace tandrel::testing

namespace tandrel::testing {
namespace {

TEST(Run, NestedRootsWithADeleteSideAreRefusedBeforeAnything) {
  // Backup inside original, then original inside backup with other capitals. The file system
  // ignores case here, so the second pair is nested as well.
  for (const auto& [org, back] : std::vector<std::pair<std::string, std::string>>{
           {"C:\\Data\\", "C:\\Data\\Copy\\"}, {"c:\\data\\copy\\", "C:\\DATA\\"}}) {
    Rig r('\\', /*case_insensitive=*/true);
    r.fs.AddFile("C:\\Data\\a", "x");
    r.fs.AddFile("C:\\Data\\Copy\\a", "x");
    r.Roots(org, back);
    r.DeleteOn(/*original=*/false);
    // Text left from an earlier run shows where the refusal happens: the roots are checked before
    // the report is emptied, so a refused RUN loses nothing.
    r.s.report_text = "previous";
    r.engine.Run();
    ASSERT_EQ(r.boxes.shown.size(), 1u);
    EXPECT_NE(r.boxes.shown[0].prompt.find("入れ子"), std::string::npos);
    EXPECT_EQ(r.s.report_text, "previous");
    EXPECT_TRUE(r.fs.removals.empty());
    EXPECT_EQ(r.fs.opens, 0);
  }
  // Siblings that only share a beginning are not nested; without a delete
  // side nested roots are compared.
  {
    Rig r;
    r.fs.AddFolder("/data/x");
    r.fs.AddFolder("/data2");
    r.fs.AddFolder("/DATA/x");
    const auto data = r.fs.ResolveFolder("/data/");
    EXPECT_FALSE(run::RootsNested(*data, *r.fs.ResolveFolder("/data2/")));
    EXPECT_FALSE(run::RootsNested(*data, *r.fs.ResolveFolder("/DATA/x/")));
    EXPECT_TRUE(run::RootsNested(*data, *r.fs.ResolveFolder("/data/x/")));
    // The check takes resolved folders, so the detour through data2 ends at /data/x, and the order
    // of the two arguments does not matter.
    EXPECT_TRUE(run::RootsNested(*r.fs.ResolveFolder("/data2/../data/x/"), *data));
  }
  // With no delete side the nested pair is walked: /d/sub/ does not exist, so a counts as missing
  // and the run is not refused.
  Rig r;
  r.fs.AddFile("/d/a", "x");
  r.Roots("/d/", "/d/sub/");
  r.engine.Run();
  EXPECT_EQ(r.s.counters.missing, 1);
}

// Left to the run, the number of workers is chosen at each RUN from the
// storage under that run's roots; a number set stays as set.
TEST(Run, WorkersLeftToTheRunAreChosenAtRunFromTheStorageOfItsRoots) {
  using platform::StorageInfo;
  using Seek = StorageInfo::Seek;
  Rig r;
  // Nothing is set for /net/ below, which makes it the storage that the port cannot tell about.
  for (const char* path : {"/ssd/o/a", "/ssd/b/a", "/hdd/b/a", "/net/b/a"}) r.fs.AddFile(path, "1");
  r.fs.SetStorage("/ssd/", StorageInfo{1, Seek::None});
  r.fs.SetStorage("/hdd/", StorageInfo{2, Seek::Penalty});
  // Zero means that the choice is left to the run.
  r.engine.SetJobs(0);
  EXPECT_TRUE(r.fs.storage_asked.empty());  // nothing is decided when it is set

  const auto run = [&](const char* backup) {
    // The records are cleared before each run, so the checks that follow see only what that run
    // asked for.
    r.fs.storage_asked.clear();
    r.fs.other_threads_asked = 0;
    r.Roots("/ssd/o/", backup);
    r.engine.Run();
    // The same one-byte file lies under each root, so a wrong result here would come from the
    // workers and not from the data.
    EXPECT_EQ(r.s.counters.missing + r.s.counters.different + r.s.counters.read_errors, 0)
        << backup;
  };
  // The expected numbers are computed from this machine's core count, so the test does not depend
  // on where it runs.
  const unsigned cores = std::thread::hardware_concurrency();

  run("/ssd/b/");
  // Each root is asked about once, the original first.
  EXPECT_EQ(r.fs.storage_asked, (std::vector<std::string>{"/ssd/o/", "/ssd/b/"}));
  EXPECT_EQ(r.engine.Jobs(),
            run::ChooseWorkers(cores, StorageInfo{1, Seek::None}, StorageInfo{1, Seek::None}));
  // More than one worker sends the run to look for file systems for them.
  if (r.engine.Jobs() > 1) {
    EXPECT_GT(r.fs.other_threads_asked, 0);
  }

  // The backup on a disk with a seek penalty: the run goes as the one-pair
  // engine, never setting up a worker.
  run("/hdd/b/");
  EXPECT_EQ(r.engine.Jobs(), 1);
  EXPECT_EQ(r.fs.other_threads_asked, 0);

  // Storage the port cannot tell: a modest pool.
  run("/net/b/");
  EXPECT_EQ(r.engine.Jobs(), run::ChooseWorkers(cores, StorageInfo{1, Seek::None}, std::nullopt));
  EXPECT_LE(r.engine.Jobs(), run::kWorkersOnUnknownStorage);

  // A run that records hashes on its workers: the choice of a run that does.
  struct NoDigest : platform::Sha256 {
    // The digests are not looked at in this test; only the fact that the run records matters for
    // the choice, so hashing does nothing.
    void Reset() override {}
    void Update(const unsigned char*, std::size_t) override {}
    platform::Sha256Digest Finish() override { return {}; }
  };
  r.engine.SetRecording([] { return std::make_unique<NoDigest>(); });
  run("/net/b/");
  EXPECT_EQ(r.engine.Jobs(),
            run::ChooseWorkers(cores, StorageInfo{1, Seek::None}, std::nullopt, true));
  // An empty factory turns recording off again, so that the next run is judged without it.
  r.engine.SetRecording({});

  // A run that deletes is bound by its deletions, one at a time: a few
  // workers keep them fed.
  r.s.options.delete_side = run::Side::Backup;
  // This run deletes the copy in /ssd/b/, so a later run against that root would count a as
  // missing and fail the check inside the lambda.
  run("/ssd/b/");
  // The usual choice for this storage still applies, but no more than kMostWorkersWhenDeleting are
  // used.
  EXPECT_EQ(r.engine.Jobs(), std::min(run::kMostWorkersWhenDeleting,
                                      run::ChooseWorkers(cores, StorageInfo{1, Seek::None},
                                                         StorageInfo{1, Seek::None})));
  r.s.options.delete_side.reset();

  // A number set is not second-guessed, and nothing is asked.
  r.engine.SetJobs(3);
  run("/hdd/b/");
  EXPECT_TRUE(r.fs.storage_asked.empty());
  // Left to the run, this backup gave one worker; the number set wins, and workers are set up even
  // for this disk.
  EXPECT_EQ(r.engine.Jobs(), 3);
  EXPECT_GT(r.fs.other_threads_asked, 0);
}

}  // namespace
}  // namespace tandrel::testing
