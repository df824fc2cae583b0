// Conversions and decisions of the Windows layer that need no files.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file_system.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_services.h"
#include "platform/win32/wtf8.h"

namespace tandrel::platform::win32 {
namespace {

TEST(Wtf8, RoundTripsEveryUnitSequence) {
  const std::wstring cases[] = {
      L"",
      L"plain.txt",
      L"\x65E5\x672C\x8A9E.txt",  // Japanese
      L"\xD55C\xAD6D\xC5B4",      // Korean, outside code page 932
      L"\xD83D\xDE00.bin",        // an emoji: a surrogate pair
      L"lone\xD800high",          // unpaired high surrogate
      L"lone\xDC00low",           // unpaired low surrogate
      L"end\xD83D",               // high surrogate at the very end
      L"\xDE00\xD83D",            // a pair in the wrong order: two lone units
      L"\xD800\xD800",            // two high surrogates
  };
  for (const std::wstring& w : cases) {
    const std::string u = Wtf8FromWide(w);
    const auto back = WideFromWtf8(u);
    ASSERT_TRUE(back.has_value()) << u;
    EXPECT_EQ(*back, w) << u;
  }
}

TEST(Wtf8, EncodesPairsAsOneSequenceAndLoneSurrogatesAsThreeBytes) {
  EXPECT_EQ(Wtf8FromWide(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Wtf8FromWide(L"\xD800"), "\xED\xA0\x80");
  EXPECT_EQ(Wtf8FromWide(L"\x00E9"), "\xC3\xA9");
}

TEST(Wtf8, RejectsWhatIsNotWellFormed) {
  const char* cases[] = {
      "\xC0\xAF",                  // overlong '/'
      "\xE0\x80\xAF",              // overlong
      "\xF0\x80\x80\xAF",          // overlong
      "\xE3\x81",                  // truncated
      "\x80",                      // stray continuation byte
      "\xF4\x90\x80\x80",          // beyond U+10FFFF
      "\xF8\x88\x80\x80\x80",      // five-byte form
      "\xFF",                      // never valid
      "\xED\xA0\xBD\xED\xB8\x80",  // a pair written as two halves
  };
  for (const char* c : cases) {
    EXPECT_FALSE(WideFromWtf8(c).has_value()) << testing::PrintToString(c);
    EXPECT_NE(WideFromWtf8Lossy(c).find(L'\xFFFD'), std::wstring::npos);
  }
  EXPECT_EQ(WideFromWtf8Lossy("a\xFF"
                              "b"),
            L"a\xFFFD"
            L"b");
}

TEST(LongPath, ExtendedForms) {
  struct Case {
    std::wstring_view in, out;
  } cases[] = {
      {L"C:\\a\\b.txt", L"\\\\?\\C:\\a\\b.txt"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"d:\\folder\\", L"\\\\?\\d:\\folder\\"},
      {L"\\\\server\\share\\x\\y", L"\\\\?\\UNC\\server\\share\\x\\y"},
      {L"\\\\server\\share\\", L"\\\\?\\UNC\\server\\share\\"},
      {L"\\\\?\\C:\\already", L"\\\\?\\C:\\already"},
      {L"\\\\?\\UNC\\s\\sh\\x", L"\\\\?\\UNC\\s\\sh\\x"},
      {L"\\\\.\\COM1", L"\\\\.\\COM1"},
      // Names the ordinary rules would change are kept exactly.
      {L"C:\\dir\\name.", L"\\\\?\\C:\\dir\\name."},
      {L"C:\\dir\\name ", L"\\\\?\\C:\\dir\\name "},
      {L"C:\\dir\\CON", L"\\\\?\\C:\\dir\\CON"},
      {L"C:\\dir\\nul.txt", L"\\\\?\\C:\\dir\\nul.txt"},
      // Forms that must be made full first.
      {L"C:/a/b", L"\\\\?\\C:\\a\\b"},
      {L"C:\\a\\..\\b", L"\\\\?\\C:\\b"},
      {L"C:\\a\\.\\b", L"\\\\?\\C:\\a\\b"},
      {L"C:\\a\\\\b", L"\\\\?\\C:\\a\\b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtendedPath(c.in), c.out) << Wtf8FromWide(c.in);
  }
  // A long path keeps every character.
  std::wstring deep = L"C:\\";
  for (int i = 0; i < 40; ++i) deep += L"segment-" + std::to_wstring(i) + L"\\";
  deep += L"file.txt";
  ASSERT_GT(deep.size(), 300u);
  EXPECT_EQ(ExtendedPath(deep), L"\\\\?\\" + deep);
  EXPECT_EQ(PlainPath(ExtendedPath(deep)), deep);
}

TEST(LongPath, RelativePathsAreMadeFull) {
  wchar_t cwd[MAX_PATH];
  const DWORD n = GetCurrentDirectoryW(MAX_PATH, cwd);
  ASSERT_GT(n, 0u);
  std::wstring expected(cwd, n);
  if (expected.back() != L'\\') expected.push_back(L'\\');
  EXPECT_EQ(PlainPath(ExtendedPath(L"rel\\x.txt")), expected + L"rel\\x.txt");
}

TEST(LongPath, PlainFormsAndRoots) {
  EXPECT_EQ(PlainPath(L"\\\\?\\C:\\x"), L"C:\\x");
  EXPECT_EQ(PlainPath(L"\\\\?\\UNC\\s\\sh\\x"), L"\\\\s\\sh\\x");
  EXPECT_EQ(PlainPath(L"C:\\x"), L"C:\\x");

  EXPECT_TRUE(IsVolumeRoot(L"\\\\?\\C:\\"));
  EXPECT_TRUE(IsVolumeRoot(L"\\\\?\\UNC\\s\\share\\"));
  EXPECT_TRUE(IsVolumeRoot(L"\\\\?\\UNC\\s\\share"));
  EXPECT_FALSE(IsVolumeRoot(L"\\\\?\\C:\\a\\"));
  EXPECT_FALSE(IsVolumeRoot(L"\\\\?\\UNC\\s\\share\\x"));
  EXPECT_FALSE(IsVolumeRoot(L"C:\\"));

  EXPECT_EQ(WithoutTrailingSeparator(L"\\\\?\\C:\\a\\"), L"\\\\?\\C:\\a");
  EXPECT_EQ(WithoutTrailingSeparator(L"\\\\?\\C:\\"), L"\\\\?\\C:\\");
  EXPECT_EQ(WithoutTrailingSeparator(L"\\\\?\\UNC\\s\\share\\"), L"\\\\?\\UNC\\s\\share\\");
  EXPECT_EQ(WithoutTrailingSeparator(L"\\\\?\\UNC\\s\\share\\x\\"), L"\\\\?\\UNC\\s\\share\\x");
}

TEST(LongPath, EnginePathsThatCannotNameAFile) {
  EXPECT_FALSE(SystemPath("").has_value());
  EXPECT_FALSE(SystemPath(std::string("C:\\a\0b", 6)).has_value());  // would end early
  EXPECT_FALSE(SystemPath("C:\\bad\xFF").has_value());
  EXPECT_EQ(*SystemPath("C:\\lone\xED\xA0\x80"), L"\\\\?\\C:\\lone\xD800");
}

TEST(LongPath, WildcardsAndShellReach) {
  for (std::wstring_view p : {L"C:\\a*", L"C:\\a?", L"C:\\a<b", L"C:\\a>b", L"C:\\a\"b"}) {
    EXPECT_TRUE(HasWildcard(p)) << Wtf8FromWide(p);
  }
  EXPECT_FALSE(HasWildcard(L"C:\\a b[1]{2}(3)!#$%&'.txt"));

  EXPECT_TRUE(ShellCanAddress(L"\\\\?\\C:\\dir\\file.txt"));
  EXPECT_TRUE(ShellCanAddress(L"\\\\?\\C:\\dir\\lone\xD800.txt"));
  EXPECT_FALSE(ShellCanAddress(L"\\\\?\\C:\\dir\\file."));  // the shell would drop the dot
  EXPECT_FALSE(ShellCanAddress(L"\\\\?\\C:\\dir\\file "));  // ... or the blank
  EXPECT_FALSE(ShellCanAddress(L"\\\\?\\C:\\dir\\CON"));    // ... and reach a device
  EXPECT_FALSE(ShellCanAddress(L"\\\\?\\C:\\dir.\\file"));
  // The shell takes paths of at most MAX_PATH - 1 characters.
  std::wstring at_limit = L"C:\\";
  at_limit += std::wstring(MAX_PATH - 1 - at_limit.size(), L'x');
  ASSERT_EQ(at_limit.size(), static_cast<std::size_t>(MAX_PATH - 1));
  EXPECT_TRUE(ShellCanAddress(L"\\\\?\\" + at_limit));
  EXPECT_FALSE(ShellCanAddress(L"\\\\?\\" + at_limit + L"x"));
}

TEST(Errors, SystemErrorsBecomeTheNumberedErrors) {
  struct Case {
    DWORD error;
    int number;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, kErrFileNotFound},
      {ERROR_DISK_FULL, kErrDiskFull},
      {ERROR_HANDLE_DISK_FULL, kErrDiskFull},
      {ERROR_ACCESS_DENIED, kErrPathAccess},
      {ERROR_SHARING_VIOLATION, kErrPathAccess},
      {ERROR_LOCK_VIOLATION, kErrPathAccess},
      {ERROR_PATH_NOT_FOUND, kErrPathNotFound},
      {ERROR_INVALID_NAME, kErrPathNotFound},
      {ERROR_BAD_PATHNAME, kErrPathNotFound},
      {ERROR_BAD_NETPATH, kErrPathNotFound},
      {ERROR_NOT_READY, kErrUnexpected},
      {ERROR_GEN_FAILURE, kErrUnexpected},
      {ERROR_CRC, kErrUnexpected},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorNumberFor(c.error), c.number) << c.error;
}

TEST(Kinds, OnlyNameSurrogateReparsePointsLeadElsewhere) {
  constexpr DWORD kDir = FILE_ATTRIBUTE_DIRECTORY;
  constexpr DWORD kReparse = FILE_ATTRIBUTE_REPARSE_POINT;
  // Without the reparse attribute the tag means nothing (a listing leaves
  // dwReserved0 undefined then).
  EXPECT_EQ(KindFromAttributes(kDir, 0), EntryKind::Folder);
  EXPECT_EQ(KindFromAttributes(kDir | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, 0xA000000C),
            EntryKind::Folder);
  EXPECT_EQ(KindFromAttributes(FILE_ATTRIBUTE_NORMAL, 0xA0000003), EntryKind::File);
  EXPECT_EQ(KindFromAttributes(kReparse, 0xA000000C), EntryKind::Link);
  EXPECT_EQ(KindFromAttributes(FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY, 0),
            EntryKind::File);

  struct Tag {
    const char* name;
    DWORD tag;
    bool surrogate;
  } tags[] = {
      {"SYMLINK", 0xA000000C, true},        {"MOUNT_POINT", 0xA0000003, true},
      {"LX_SYMLINK", 0xA000001D, true},     {"NFS", 0x80000014, false},
      {"CLOUD", 0x9000001A, false},         {"CLOUD_1", 0x9000101A, false},
      {"CLOUD_7", 0x9000701A, false},       {"CLOUD_F", 0x9000F01A, false},
      {"DEDUP", 0x80000013, false},         {"WCI", 0x80000018, false},
      {"WCI_LINK", 0xA0000027, true},       {"APPEXECLINK", 0x8000001B, false},
      {"AF_UNIX", 0x80000023, false},       {"HSM", 0xC0000004, false},
      {"HSM2", 0x80000006, false},          {"SIS", 0x80000007, false},
      {"WOF", 0x80000017, false},           {"ONEDRIVE", 0x80000021, false},
      {"PROJFS", 0x9000001C, false},        {"GVFS", 0x9000001C, false},
      {"STORAGE_SYNC", 0x8000001E, false},  {"DFS", 0x8000000A, false},
      {"DFSR", 0x80000012, false},          {"FILE_PLACEHOLDER", 0x80000015, false},
      {"GLOBAL_REPARSE", 0xA0000019, true}, {"no tag at all", 0, false},
  };
  for (const Tag& t : tags) {
    EXPECT_EQ(IsNameSurrogate(t.tag), t.surrogate) << t.name;
    // A folder leads elsewhere only through a name surrogate; any other
    // reparse folder is walked and removable when empty.
    EXPECT_EQ(KindFromAttributes(kDir | kReparse, t.tag),
              t.surrogate ? EntryKind::FolderLink : EntryKind::Folder)
        << t.name;
    // A file link is a link; any other reparse file is a file.
    EXPECT_EQ(KindFromAttributes(kReparse | FILE_ATTRIBUTE_ARCHIVE, t.tag),
              t.surrogate ? EntryKind::Link : EntryKind::File)
        << t.name;
  }
}

// Reparse data as FSCTL_GET_REPARSE_POINT gives it (REPARSE_DATA_BUFFER):
// the tag, the data's length, then for symbolic links and junctions the
// offsets and lengths of the substitute and print names in the path buffer
// (a symbolic link has a flags word before it). Two points lead to the same
// place exactly when their texts are equal; the print name plays no part.
std::vector<unsigned char> ReparseData(DWORD tag, std::wstring_view substitute,
                                       std::wstring_view print, std::optional<DWORD> flags) {
  std::vector<unsigned char> d;
  const auto u16 = [&](unsigned v) {
    d.push_back(static_cast<unsigned char>(v & 0xFF));
    d.push_back(static_cast<unsigned char>(v >> 8));
  };
  const auto u32 = [&](DWORD v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  const auto bytes = [](std::wstring_view w) { return static_cast<unsigned>(w.size() * 2); };
  const unsigned header = flags ? 12 : 8;
  u32(tag);
  u16(header + bytes(substitute) + bytes(print) + 4);
  u16(0);
  u16(0);  // substitute name: offset and length
  u16(bytes(substitute));
  u16(bytes(substitute) + 2);  // print name after the substitute name and its NUL
  u16(bytes(print));
  if (flags) u32(*flags);
  for (wchar_t c : substitute) u16(c);
  u16(0);
  for (wchar_t c : print) u16(c);
  u16(0);
  return d;
}

TEST(Kinds, AReparsePointLeadsWhereItsSubstituteNameSays) {
  const auto text = [](const std::vector<unsigned char>& d) {
    return LinkFromReparseData(d.data(), d.size());
  };
  const std::string to_docs =
      text(ReparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\Docs", L"C:\\Docs", 0));
  EXPECT_EQ(to_docs, "0c0000a0:absolute:\\??\\C:\\Docs");
  struct Case {
    const char* name;
    std::vector<unsigned char> data;
    bool same_as_to_docs;
  };
  const Case cases[] = {
      {"another print name", ReparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\Docs", L"Docs!", 0),
       true},
      {"another target", ReparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\Doc", L"C:\\Docs", 0),
       false},
      {"relative", ReparseData(IO_REPARSE_TAG_SYMLINK, L"\\??\\C:\\Docs", L"C:\\Docs", 1), false},
      {"a junction to the same place",
       ReparseData(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\C:\\Docs", L"C:\\Docs", std::nullopt),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(text(c.data) == to_docs, c.same_as_to_docs) << c.name;
  EXPECT_EQ(text(ReparseData(IO_REPARSE_TAG_MOUNT_POINT, L"\\??\\D:\\x", L"D:\\x", std::nullopt)),
            "030000a0:\\??\\D:\\x");
  EXPECT_EQ(text(ReparseData(IO_REPARSE_TAG_SYMLINK, L"..\\up", L"..\\up", 1)),
            "0c0000a0:relative:..\\up");
  // Lengths that lead outside the data are not read: the data stands for itself.
  auto bad = ReparseData(IO_REPARSE_TAG_SYMLINK, L"x", L"x", 0);
  bad[10] = 0x7F;  // the substitute name claims 127 bytes
  EXPECT_EQ(text(bad).substr(0, 9), "0c0000a0:");
  EXPECT_NE(text(bad), text(ReparseData(IO_REPARSE_TAG_SYMLINK, L"x", L"x", 0)));
  // Another layout (a WSL symbolic link keeps its target as UTF-8 after a
  // version word): its bytes.
  std::vector<unsigned char> lx = {0x1D, 0, 0, 0xA0, 8, 0, 0, 0, 2, 0, 0, 0, 'a', '/', 'b', 'c'};
  EXPECT_EQ(text(lx), "1d0000a0:02000000612f6263");
  EXPECT_EQ(text({}), "?");
}

TEST(Recycle, TheBinMustBeAbleToTakeTheFile) {
  RecycleFacts good;
  good.shell_can_address = true;
  good.drive_type = DRIVE_FIXED;
  good.bin_answers = true;
  good.size = 100;
  EXPECT_TRUE(RecycleBinCanTake(good));

  auto with = [&](auto change) {
    RecycleFacts f = good;
    change(f);
    return RecycleBinCanTake(f);
  };
  EXPECT_FALSE(with([](RecycleFacts& f) { f.shell_can_address = false; }));
  for (unsigned type : {DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR, DRIVE_REMOVABLE, DRIVE_REMOTE,
                        DRIVE_CDROM, DRIVE_RAMDISK}) {
    EXPECT_FALSE(with([&](RecycleFacts& f) { f.drive_type = type; })) << type;
  }
  EXPECT_FALSE(with([](RecycleFacts& f) { f.bin_answers = false; }));
  EXPECT_FALSE(with([](RecycleFacts& f) { f.deletes_immediately = true; }));
  EXPECT_FALSE(with([](RecycleFacts& f) { f.capacity = 99; }));
  EXPECT_TRUE(with([](RecycleFacts& f) { f.capacity = 100; }));
}

TEST(Clock, DatePictureQuotesTheSeparator) {
  EXPECT_EQ(DatePicture(L"/"), L"yyyy'/'MM'/'dd");
  EXPECT_EQ(DatePicture(L"."), L"yyyy'.'MM'.'dd");
  EXPECT_EQ(DatePicture(L"'"), L"yyyy''''MM''''dd");
}

}  // namespace
}  // namespace tandrel::platform::win32
