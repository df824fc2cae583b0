// Whole runs of the engine over the Windows file-system port on real folders:
// the report with its backslash paths, deletions permanent and to the
// recycle bin, long paths, the error box, the same-file guard.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_services.h"
#include "run/engine.h"
#include "support/fakes.h"
#include "temp_folder.h"

namespace tandrel::testing {
namespace {

// Real file system and clock, with fakes for the clipboard, boxes, pump and display. C++
// initialises members in declaration order, so presenter must stay below display, boxes and
// clipboard, and engine below everything it is built from. A test fills in s once the rig exists,
// calls engine.Run(), then reads the outcome from s, boxes and clipboard.
struct WinRig {
  platform::win32::Win32FileSystem fs;
  MemoryClipboard clipboard;
  ScriptedBoxes boxes;
  ScriptedPump pump;
  platform::win32::Win32Clock clock;
  RecordingDisplay display;
  run::Session s;
  ui::RunPresenter presenter{display, boxes, clipboard, text::Texts(text::Language::Japanese)};
  run::Engine engine{s, run::Ports{fs, pump, clock, presenter}};

  // Sets options only, so it has to come before engine.Run(). The roots are assigned separately.
  void DeleteOn(bool original, bool recycle, bool remove_folders) {
    s.options.delete_side = original ? run::Side::Original : run::Side::Backup;
    s.options.use_recycle_bin = recycle;
    s.options.remove_folders = remove_folders;
  }
};

// The count brings its own padding, as in " 7", because the text is compared byte for byte. The
// fourth line holds the same placeholder that WithoutDate puts in.
std::string Header(const std::string& org, const std::string& back, const std::string& count) {
  return "----------------------------------------\r\n"
         "Tandrel Ver 107\r\n"
         "このレポートはフォルダ比較の結果です。\r\n"
         "<date and time>\r\n"
         "Original Folder = " +
         org + "\r\nBackup Folder = " + back + "\r\n\r\nOriginal Folerに含まれている" + count +
         "個のファイルを\r\n"
         "Backup Folderのものと比較しました。\r\n"
         "Original Folder配下のものから\r\n"
         "Backup Folder配下のものへの一方方向の比較なので、\r\n"
         "Original Folderに存在するものだけが比較対象となります。\r\n"
         "内容が異なる場合は「内容」\r\n"
         "該当するものが存在しない場合は「該当無」\r\n"
         "読み取りエラーが発生した場合「読取」と以下に記録されます。\r\n"
         "\r\n";
}

// The report with its date line (line 4) replaced, after checking that the
// line starts with today's date in the system's form.
std::string WithoutDate(const std::string& report, platform::Clock& clock) {
  std::size_t start = 0;
  for (int line = 0; line < 3; ++line) {
    start = report.find("\r\n", start);
    if (start == std::string::npos) return report;
    start += 2;
  }
  const std::size_t end = report.find("\r\n", start);
  if (end == std::string::npos) return report;
  const std::string date = report.substr(start, end - start);
  // Searching backwards from position 0 can match only at position 0, which makes this a prefix
  // test.
  EXPECT_EQ(date.rfind(clock.DateText(), 0), 0u) << date;
  EXPECT_GT(date.size(), clock.DateText().size()) << "no time after the date";
  return report.substr(0, start) + "<date and time>" + report.substr(end);
}

// Builds the path text only and touches no disk; base must end in a backslash. Each level is 50
// equal letters (k, l, m and so on) plus a backslash, so five levels add 255 characters, and
// "long.txt" brings that to 263, over MAX_PATH (260) whatever the base.
std::wstring LongChain(const std::wstring& base, int levels) {
  std::wstring p = base;
  for (int i = 0; i < levels; ++i) p += std::wstring(50, static_cast<wchar_t>(L'k' + i)) + L"\\";
  return p;
}

// Creates the folders that LongChain names, parents first. Both must build the names alike, or
// files put under LongChain would have no folder.
void MakeChain(const std::wstring& base, int levels) {
  std::wstring p = base;
  for (int i = 0; i < levels; ++i) {
    p += std::wstring(50, static_cast<wchar_t>(L'k' + i)) + L"\\";
    MakeFolder(p);
  }
}

// Four files are the same on both sides, one is only in the original, one differs in size and one
// in content: the 7 compared, 1 missing, 2 different and 4 deleted expected below.
TEST(Win32Run, CompareRunDeletingOnTheBackupSideAndRemovingFolders) {
  TempFolder t;
  const std::wstring org = t.path() + L"org\\";
  const std::wstring back = t.path() + L"back\\";
  for (const std::wstring& root : {org, back}) {
    MakeFolder(root);
    MakeFolder(root + L"sub");
    MakeFolder(root + L"sub\\deep");
    PutFile(root + L"same.txt", "identical bytes");
    PutFile(root + L"\xD55C\xAD6D\xC5B4.txt", "korean");
    PutFile(root + L"sub\\same2.bin", std::string(70001, 'z'));
    MakeChain(root + L"sub\\deep\\", 5);
    PutFile(LongChain(root + L"sub\\deep\\", 5) + L"long.txt", "far down");
  }
  // Outside the 16-bit range, so a surrogate pair here; the report must carry it as the four UTF-8
  // bytes F0 9F 98 80.
  PutFile(org + L"\xD83D\xDE00.txt", "only here");
  PutFile(org + L"sub\\size.bin", std::string(1200, 'd'));
  PutFile(back + L"sub\\size.bin", std::string(1100, 'd'));
  // Equal length with a different last byte, so only reading the bytes can tell them apart, unlike
  // size.bin above.
  PutFile(org + L"sub\\deep\\content.txt", "abc");
  PutFile(back + L"sub\\deep\\content.txt", "abd");
  // With the five chain folders, which become empty once long.txt is deleted, this makes the 6
  // removed folders in the summary.
  MakeFolder(back + L"sub\\deep\\empty");
  ASSERT_GT((LongChain(back + L"sub\\deep\\", 5) + L"long.txt").size(),
            static_cast<std::size_t>(MAX_PATH));

  WinRig r;
  r.s.original_root = U8(org);
  r.s.backup_root = U8(back);
  r.DeleteOn(/*original=*/false, /*recycle=*/false, /*remove_folders=*/true);
  r.engine.Run();

  const std::string o = U8(org), b = U8(back);
  const std::string expected =
      Header(o, b, " 7") + "該当無：" + b + "\xF0\x9F\x98\x80.txt\r\n" + "サイズ\r\n" + o +
      "sub\\size.bin  1200\r\n" + b + "sub\\size.bin  1100\r\n\r\n" + "内容\r\n" + o +
      "sub\\deep\\content.txt\r\n" + b + "sub\\deep\\content.txt\r\n\r\n" + "\r\n" + b +
      " 配下のファイルのうち、\r\n" +
      "同一ファイルの存在した 4個を削除あるいは「ごみ箱」へ移動しました。\r\n";
  EXPECT_EQ(WithoutDate(r.s.report_text, r.clock), expected);
  // The clipboard is compared with the untouched report, real date included.
  EXPECT_EQ(r.clipboard.text, r.s.report_text);

  // A single box, the summary, means that no error box interrupted the run.
  ASSERT_EQ(r.boxes.shown.size(), 1u);
  EXPECT_EQ(r.boxes.shown[0].prompt,
            "該当するものが存在しなかったファイルが  1個、\r\n"
            "内容が異なっていたファイルが  2個という結果でした。\r\n"
            "\r\n"
            " 4個を削除あるいは「ごみ箱」へ移動し、\r\n"
            "結果をクリップ・ボードに書き込みました。\r\n"
            "\r\n" +
                b + "配下の6個のフォルダを削除しました。");

  // The identical backup files went, the originals stayed; the long chain and
  // the empty folder were removed, the folders still holding files were not.
  for (const std::wstring& rel :
       {std::wstring(L"same.txt"), std::wstring(L"\xD55C\xAD6D\xC5B4.txt"),
        std::wstring(L"sub\\same2.bin"), LongChain(L"sub\\deep\\", 5) + L"long.txt"}) {
    EXPECT_FALSE(Exists(back + rel)) << U8(rel);
    EXPECT_TRUE(Exists(org + rel)) << U8(rel);
  }
  EXPECT_FALSE(Exists(back + L"sub\\deep\\empty"));
  // The top of the chain stands for all five levels, since a folder goes only after what is inside
  // it.
  EXPECT_FALSE(Exists(back + L"sub\\deep\\" + std::wstring(50, L'k')));
  EXPECT_TRUE(Exists(back + L"sub\\deep\\content.txt"));
  EXPECT_TRUE(Exists(back + L"sub\\size.bin"));
  EXPECT_TRUE(Exists(org + LongChain(L"sub\\deep\\", 5)));
}

TEST(Win32Run, RecyclingOnTheOriginalSide) {
  TempFolder t;
  const std::wstring org = t.path() + L"org\\";
  const std::wstring back = t.path() + L"back\\";
  // The recycle bin outlives the temporary folder, so the name must differ from run to run;
  // otherwise a leftover could be read in place of this run's file.
  const std::wstring unique =
      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount());
  const std::wstring name = L"recycled-run-" + unique + L"-\xD83D\xDE00.txt";
  for (const std::wstring& root : {org, back}) {
    MakeFolder(root);
    PutFile(root + name, "same");
    MakeChain(root, 5);
    PutFile(LongChain(root, 5) + L"long.txt", "same too");
  }

  WinRig r;
  r.s.original_root = U8(org);
  r.s.backup_root = U8(back);
  r.DeleteOn(/*original=*/true, /*recycle=*/true, /*remove_folders=*/false);
  r.engine.Run();

  // The short one went to the recycle bin; the shell cannot take the long
  // one, so it stays and the report says so.
  EXPECT_FALSE(Exists(org + name));
  EXPECT_TRUE(Exists(back + name));
  const std::wstring long_file = LongChain(org, 5) + L"long.txt";
  EXPECT_EQ(ReadWholeFile(long_file), "same too");
  EXPECT_NE(r.s.report_text.find("削除失敗：" + U8(long_file) + "\r\n"), std::string::npos)
      << r.s.report_text;
  // Both files have identical copies, but only the short one counts, as a refused deletion is not
  // a deletion.
  EXPECT_EQ(r.s.counters.deleted, 1);
  const std::wstring trash = Env(L"XDG_DATA_HOME");
  if (!trash.empty()) {
    EXPECT_EQ(ReadWholeFile(FromUnixPath(trash) + L"\\Trash\\files\\" + name), "same");
  }
}

TEST(Win32Run, OriginalHeldOpenWithoutSharingGivesTheErrorBox) {
  TempFolder t;
  const std::wstring org = t.path() + L"org\\";
  const std::wstring back = t.path() + L"back\\";
  MakeFolder(org);
  MakeFolder(back);
  PutFile(org + L"held.txt", "locked");
  PutFile(back + L"held.txt", "locked");
  // Share mode 0 refuses every other open, even for reading, so the handle must stay open until
  // Run returns.
  HANDLE held = CreateFileW(Ext(org + L"held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                            0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  WinRig r;
  r.s.original_root = U8(org);
  r.s.backup_root = U8(back);
  r.DeleteOn(/*original=*/false, /*recycle=*/false, /*remove_folders=*/false);
  r.boxes.answers = {platform::kAnswerIgnore};
  r.engine.Run();
  CloseHandle(held);

  ASSERT_EQ(r.boxes.shown.size(), 2u);  // the error box, then the summary
  EXPECT_EQ(r.boxes.shown[0].style, platform::kMbAbortRetryIgnore);
  EXPECT_EQ(r.boxes.shown[0].title, std::optional<std::string>("エラーが発生しました。"));
  EXPECT_EQ(r.boxes.shown[0].prompt,
            "＞パス名が無効です。\r\nファイルが読み取り専用の属性になっている可能性があります。"
            "\r\n" +
                U8(org) + "held.txt\r\nで発生しました。");
  // An ignored file enters none of these three counters.
  EXPECT_EQ(r.s.counters.different + r.s.counters.read_errors + r.s.counters.deleted, 0);
  // The backup holds the same bytes, but with the original unreadable that was never established,
  // so it must stay.
  EXPECT_TRUE(Exists(back + L"held.txt"));
}

TEST(Win32Run, RootsDifferingOnlyInLetterCaseAreOneFolder) {
  TempFolder t;
  MakeFolder(t.path() + L"Data");
  PutFile(t.path() + L"Data\\only-copy.txt", "precious");
  MakeFolder(t.path() + L"Data\\Sub");
  PutFile(t.path() + L"Data\\Sub\\also.txt", "precious too");

  WinRig r;
  r.s.original_root = U8(t.path() + L"Data\\");
  // Windows ignores letter case here, so both roots reach one folder and each file would match
  // itself. Deleting on the backup side would then destroy the only copy.
  r.s.backup_root = U8(t.path() + L"DATA\\");
  r.DeleteOn(/*original=*/false, /*recycle=*/false, /*remove_folders=*/true);
  r.engine.Run();

  EXPECT_EQ(ReadWholeFile(t.path() + L"Data\\only-copy.txt"), "precious");
  EXPECT_EQ(ReadWholeFile(t.path() + L"Data\\Sub\\also.txt"), "precious too");
  EXPECT_EQ(r.s.counters.deleted, 0);
  // Together with the line above, this shows that no result was recorded for any file.
  EXPECT_EQ(r.s.counters.missing + r.s.counters.different, 0);
}

}  // namespace
}  // namespace tandrel::testing
