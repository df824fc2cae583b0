// The real tandrel-cli.exe under Windows (Wine): exit codes, UTF-8 output
// with backslash paths, names outside the ANSI code page on the command line,
// deletion, and text shown in a console.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace tandrel::testing {
namespace {

// The program speaks the user's language; these tests read its Japanese
// messages, so every program they start is told the locale is Japanese.
[[maybe_unused]] const bool kJapaneseForChildren =
    SetEnvironmentVariableW(L"LC_ALL", L"ja_JP.UTF-8") != 0;

std::wstring CliExe() {
  std::wstring p = W(TANDREL_CLI_EXE);
  if (!p.empty() && p[0] == L'/') p = FromUnixPath(p);  // a Unix path when cross-built
  for (wchar_t& c : p) {
    if (c == L'/') c = L'\\';
  }
  return p;
}

// One argument quoted the way CommandLineToArgvW reads it back.
std::wstring Quote(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

struct Result {
  DWORD status = 999;
  std::string out;
  std::string err;
};

Result RunCli(const TempFolder& scratch, const std::vector<std::wstring>& args,
              const std::wstring& cwd = L"") {
  const std::wstring out_path = scratch.path() + L"stdout.bin";
  const std::wstring err_path = scratch.path() + L"stderr.bin";
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out = CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, 0, nullptr);
  HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                          OPEN_EXISTING, 0, nullptr);
  std::wstring command = Quote(CliExe());
  for (const std::wstring& a : args) command += L" " + Quote(a);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  Result r;
  if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                     cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &r.status);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  } else {
    ADD_FAILURE() << "cannot start " << U8(CliExe()) << ": error " << GetLastError();
  }
  CloseHandle(out);
  CloseHandle(err);
  CloseHandle(in);
  r.out = ReadWholeFile(out_path);
  r.err = ReadWholeFile(err_path);
  return r;
}

class CliWin32 : public ::testing::Test {
 protected:
  void SetUp() override {
    org_ = work_.path() + L"\xC6D0\xBCF8 original";  // Korean: outside the ANSI code page
    back_ = work_.path() + L"backup";
    MakeFolder(org_);
    MakeFolder(back_);
  }
  TempFolder scratch_, work_;
  std::wstring org_, back_;
};

TEST_F(CliWin32, IdenticalTreesExitZeroWithAUtf8Report) {
  PutFile(org_ + L"\\\x65E5\x672C.txt", "same");
  PutFile(back_ + L"\\\x65E5\x672C.txt", "same");
  const Result r = RunCli(scratch_, {org_, back_});
  EXPECT_EQ(r.status, 0u) << r.err;
  EXPECT_NE(r.out.find("Original Folder = " + U8(org_) + "\\\r\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Backup Folder = " + U8(back_) + "\\\r\n"), std::string::npos);
  EXPECT_EQ(r.out.find("該当無："), std::string::npos);
  EXPECT_NE(r.err.find("処理を終了しました。"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("結果を標準出力に書き込みました。"), std::string::npos);
}

TEST_F(CliWin32, FindingsExitOneAndNameTheCounterpart) {
  PutFile(org_ + L"\\\xD83D\xDE00 only.txt", "x");
  MakeFolder(org_ + L"\\sub");
  PutFile(org_ + L"\\sub\\d.txt", "abc");
  MakeFolder(back_ + L"\\sub");
  PutFile(back_ + L"\\sub\\d.txt", "abd");
  const Result r = RunCli(scratch_, {org_, back_});
  EXPECT_EQ(r.status, 1u) << r.err;
  EXPECT_NE(r.out.find("該当無：" + U8(back_) + "\\\xF0\x9F\x98\x80 only.txt\r\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("内容\r\n" + U8(org_) + "\\sub\\d.txt\r\n" + U8(back_) + "\\sub\\d.txt\r\n"),
            std::string::npos);
}

// Wine shows a Unix link to a folder as a plain folder, so a link to ".."
// looks like a folder that holds its own parent: it is the one folder above
// that is not entered again, and each file is checked once. Reparse points,
// which would show such links as links on Windows, Wine has none of; the
// links compared as links are proven on POSIX.
TEST_F(CliWin32, AUnixLinkToItsParentIsNotWalkedAgain) {
  const std::wstring tree = Env(L"TANDREL_TEST_UNIX_LINK_TREE");
  if (tree.empty()) GTEST_SKIP() << "no tree with a Unix link (made by scripts/test-windows)";
  const std::wstring root = FromUnixPath(tree);
  const Result r = RunCli(scratch_, {L"--format=json", root + L"\\o", root + L"\\b"});
  EXPECT_EQ(r.status, 2u) << r.out << r.err;
  EXPECT_NE(r.out.find("{\"kind\":\"unchecked\",\"path\":\"sub\\\\up\",\"side\":"
                       "\"original\",\"folder\":true}"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\"files_checked\":2,"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("\"kind\":\"missing\""), std::string::npos) << r.out;
}

TEST_F(CliWin32, BadRootsExitTwoAndRunNothing) {
  PutFile(org_ + L"\\a.txt", "a");
  PutFile(back_ + L"\\a.txt", "a");
  const Result missing = RunCli(scratch_, {org_, work_.path() + L"no such folder"});
  EXPECT_EQ(missing.status, 2u);
  EXPECT_TRUE(missing.out.empty());
  EXPECT_NE(missing.err.find("フォルダが見つかりません"), std::string::npos) << missing.err;

  // The same folder under another letter case: refused, nothing deleted.
  std::wstring upper = back_;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  const Result same = RunCli(scratch_, {back_, upper, L"--delete", L"backup"});
  EXPECT_EQ(same.status, 2u) << same.err;
  EXPECT_TRUE(Exists(back_ + L"\\a.txt"));

  EXPECT_EQ(RunCli(scratch_, {L"--no-such-option"}).status, 2u);
}

TEST_F(CliWin32, DeletesToTheRecycleBinAndWritesTheReportFile) {
  PutFile(org_ + L"\\same.txt", "same");
  PutFile(back_ + L"\\same.txt", "same");
  const std::wstring report = scratch_.path() + L"\x5831\x544A.txt";
  // Relative roots are made absolute against the current directory.
  const Result r = RunCli(
      scratch_,
      {L"--delete=backup", L"--recycle", L"--output", report, L"\xC6D0\xBCF8 original", L"backup"},
      work_.path());
  EXPECT_EQ(r.status, 0u) << r.err;
  EXPECT_FALSE(Exists(back_ + L"\\same.txt"));
  EXPECT_TRUE(Exists(org_ + L"\\same.txt"));
  const std::string text = ReadWholeFile(report);
  EXPECT_NE(text.find("Original Folder = " + U8(org_) + "\\\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find(U8(back_) + "\\ 配下のファイルのうち、\r\n"), std::string::npos);
  EXPECT_NE(text.find("同一ファイルの存在した 1個を削除"), std::string::npos);
  EXPECT_TRUE(r.out.empty());
}

// The record as the POSIX build writes it: the same digests (CNG here), '/'
// between the names, LF line ends; written whole beside the name, then checked
// back against the backup alone.
TEST_F(CliWin32, RecordsWithCngAndVerifiesTheBackupAlone) {
  PutFile(org_ + L"\\\x65E5\x672C.txt", "same");
  PutFile(back_ + L"\\\x65E5\x672C.txt", "same");
  MakeFolder(org_ + L"\\sub");
  MakeFolder(back_ + L"\\sub");
  PutFile(org_ + L"\\sub\\abc.txt", "abc");
  PutFile(back_ + L"\\sub\\abc.txt", "abc");
  const std::wstring record = scratch_.path() + L"record.sha256";
  const Result r = RunCli(scratch_, {L"--record", record, org_, back_});
  EXPECT_EQ(r.status, 0u) << r.err;
  EXPECT_EQ(ReadWholeFile(record),
            "0967115f2813a3541eaef77de9d9d5773f1c0c04314b0bbfe4ff3b3b1c55b5d5  "
            "\xE6\x97\xA5\xE6\x9C\xAC.txt\n"
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad  sub/abc.txt\n");
  EXPECT_EQ(RunCli(scratch_, {L"--verify", record, back_}).status, 0u);
  PutFile(back_ + L"\\sub\\abc.txt", "abX");
  const Result changed = RunCli(scratch_, {L"--verify", record, back_});
  EXPECT_EQ(changed.status, 1u) << changed.err;
  EXPECT_NE(changed.out.find("内容\r\n" + U8(back_) + "\\sub\\abc.txt\r\n"), std::string::npos)
      << changed.out;
  // Not inside either folder.
  EXPECT_EQ(RunCli(scratch_, {L"--record", back_ + L"\\r.sha256", org_, back_}).status, 2u);
  EXPECT_FALSE(Exists(back_ + L"\\r.sha256"));
}

TEST(CliWin32Console, TextReachesAConsoleAsCharacters) {
  // A console of our own, shared with the program: what it writes there must
  // read back as the same characters, whatever the console's code page.
  FreeConsole();
  if (!AllocConsole()) GTEST_SKIP() << "no console can be made here";
  SetConsoleCtrlHandler(nullptr, TRUE);
  HANDLE screen =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(screen, INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(screen, &info)) GTEST_SKIP() << "console without a buffer";
  // Room for the whole help, so that its first line has not scrolled away.
  SetConsoleScreenBufferSize(screen, COORD{info.dwSize.X, 2000});

  std::wstring command = Quote(CliExe()) + L" --help";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &si, &pi));
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD status = 999;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(status, 0u);

  GetConsoleScreenBufferInfo(screen, &info);
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  std::wstring shown(cells, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, shown.data(), cells, COORD{0, 0}, &read);
  CloseHandle(screen);
  FreeConsole();
  // The help's last line, which no scrolling takes away: "いません）".
  EXPECT_NE(shown.find(L"\x3044\x307E\x305B\x3093\xFF09"), std::wstring::npos)
      << U8(shown.substr(0, 400));
}

}  // namespace
}  // namespace tandrel::testing
