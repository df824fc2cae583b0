// The deletion protocol of the Windows port on real folders under Wine:
// folder identity whatever the spelling, the share lock, stamps from the
// handle, and deletion of the compared file by its handle, attacked.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

#include "platform/system.h"
#include "platform/win32/long_path.h"
#include "platform/win32/win32_file_system.h"
#include "temp_folder.h"

namespace tandrel::platform::win32 {
namespace {

using testing::Exists;
using testing::Ext;
using testing::MakeFolder;
using testing::PutFile;
using testing::ReadWholeFile;
using testing::TempFolder;
using testing::U8;

// The same folder under Wine's Z: drive (the host's whole file system): a
// second spelling of one folder, as a subst or mapped drive would be.
std::wstring ThroughZ(const std::wstring& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) return {};
  char* unix_path = to_unix(Ext(path).c_str());
  if (!unix_path) return {};
  std::wstring out = testing::FromUnixPath(testing::W(unix_path));
  HeapFree(GetProcessHeap(), 0, unix_path);
  if (!path.empty() && path.back() == L'\\' && out.back() != L'\\') out.push_back(L'\\');
  return out;
}

std::set<std::wstring> Entries(const std::wstring& folder) {
  std::set<std::wstring> out;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW(Ext(folder + L"*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::wstring n = d.cFileName;
    if (n != L"." && n != L"..") out.insert(n);
  } while (FindNextFileW(h, &d));
  FindClose(h);
  return out;
}

class DeletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeFolder(o_);
    MakeFolder(b_);
  }
  std::string U(const std::wstring& w) const { return U8(w); }

  // One compared pair: victim in b_, kept in o_, both opened guarded.
  struct Pair {
    std::unique_ptr<FileHandle> victim, kept;
    std::string vroot, vpath, kroot, kpath;
    CheckedFile V() const { return {victim.get(), vroot, vpath, nullptr}; }
    CheckedFile K() const { return {kept.get(), kroot, kpath, nullptr}; }
  };
  Pair Open(const std::wstring& vroot, const std::wstring& vrel, const std::wstring& kroot,
            const std::wstring& krel) {
    Pair p;
    p.vroot = U(vroot);
    p.vpath = U(vroot + vrel);
    p.kroot = U(kroot);
    p.kpath = U(kroot + krel);
    p.victim = OpenGuardedFile(p.vpath);
    p.kept = OpenGuardedFile(p.kpath);
    return p;
  }
  // Opened for a check that may end in a deletion, as the engine opens a
  // file: by its whole path, or by its name in the folder held for it.
  virtual bool InFolder() const { return false; }
  std::unique_ptr<FileHandle> OpenGuardedFile(const std::string& path) {
    if (!InFolder()) return fs_.OpenGuarded(path);
    OpenedFile f = fs_.OpenIfFile(path, true, true);
    if (f.found != OpenedFile::Found::File) throw std::runtime_error("not opened: " + path);
    return std::move(f.handle);
  }

  TempFolder dir_;
  std::wstring o_ = dir_.path() + L"o\\";
  std::wstring b_ = dir_.path() + L"b\\";
  Win32FileSystem fs_;
};

// The tests of a compared pair run with its files opened both ways: by
// their whole paths (OpenGuarded), and by their names in the folders held
// for them (OpenIfFile, as for a pair listed as two files).
enum class Opening { ByPath, InFolder };
class PairDeletionTest : public DeletionTest, public ::testing::WithParamInterface<Opening> {
 protected:
  bool InFolder() const override { return GetParam() == Opening::InFolder; }
};
INSTANTIATE_TEST_SUITE_P(Openings, PairDeletionTest,
                         ::testing::Values(Opening::ByPath, Opening::InFolder),
                         [](const ::testing::TestParamInfo<Opening>& info) {
                           return info.param == Opening::ByPath ? "ByPath" : "InFolder";
                         });

// Files a deleting run that ended halfway left moved aside: given back their
// names when the run searches their folder (by listing it, or by a look-up
// there that finds nothing), never over another file; those of a run still
// going stay as they are. None of the private names is listed.
TEST_F(DeletionTest, FilesLeftAsideByARunNoLongerAliveAreGivenBack) {
  const std::wstring gone = L".tandrel-del-4000000000-0123456789abcdef-";
  const std::wstring alive =
      L".tandrel-del-" + std::to_wstring(GetCurrentProcessId()) + L"-0123456789abcdef-h";
  PutFile(o_ + gone + L"f", "its bytes");
  PutFile(o_ + gone + L"g", "old bytes");
  PutFile(o_ + L"g", "new bytes");
  PutFile(o_ + alive, "in use");
  MakeFolder(b_ + L"sub");
  PutFile(b_ + L"sub\\" + gone + L"x", "x bytes");

  fs_.GiveBackSetAside({U(o_), U(b_)});
  std::set<std::string> listed;
  auto l = fs_.List(U(o_));
  ASSERT_TRUE(l);
  for (DirEntry e; l->Next(e);) {
    if (e.name != "." && e.name != "..") listed.insert(e.name);
  }
  EXPECT_EQ(listed, (std::set<std::string>{"f", "g"}));
  EXPECT_EQ(ReadWholeFile(o_ + L"f"), "its bytes");
  EXPECT_EQ(ReadWholeFile(o_ + L"g"), "new bytes");
  EXPECT_EQ(ReadWholeFile(o_ + gone + L"g"), "old bytes");
  EXPECT_TRUE(Exists(o_ + alive));

  EXPECT_TRUE(fs_.Lookup(U(b_ + L"sub\\x")));
  EXPECT_EQ(ReadWholeFile(b_ + L"sub\\x"), "x bytes");

  std::set<std::tuple<std::string, std::string, bool>> found;
  for (const SetAsideFile& f : fs_.TakeSetAside()) found.emplace(f.path, f.aside, f.restored);
  EXPECT_EQ(found, (std::set<std::tuple<std::string, std::string, bool>>{
                       {U(o_ + L"f"), U(o_ + gone + L"f"), true},
                       {U(o_ + L"g"), U(o_ + gone + L"g"), false},
                       {U(b_ + L"sub\\x"), U(b_ + L"sub\\" + gone + L"x"), true}}));
}

TEST_F(DeletionTest, RootsResolveByIdentityWhateverTheSpelling) {
  MakeFolder(o_ + L"Sub");
  MakeFolder(o_ + L"Sub\\Deeper");
  const auto o = fs_.ResolveFolder(U(o_));
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->resolved.rfind("\\\\?\\", 0), std::string::npos) << o->resolved;
  EXPECT_EQ(o->resolved.back(), '\\');
  ASSERT_GE(o->chain.size(), 3u);  // o, the temporary folder, ..., the drive

  std::wstring upper = o_;
  for (wchar_t& c : upper) c = towupper(c);
  const std::wstring spellings[] = {
      upper,
      o_ + L".\\",
      o_ + L"Sub\\..\\",
      o_ + L"sub\\deeper\\..\\..\\.\\",
      dir_.path() + L"b\\..\\o",
  };
  for (const std::wstring& s : spellings) {
    const auto r = fs_.ResolveFolder(U(s));
    ASSERT_TRUE(r.has_value()) << U(s);
    EXPECT_TRUE(r->chain[0].SameFile(o->chain[0])) << U(s);
    EXPECT_EQ(r->chain.size(), o->chain.size()) << U(s);
    // The system's own spelling of the folder, whatever the user typed.
    EXPECT_EQ(r->resolved, o->resolved) << U(s);
  }
  // Nested, given with other letter case and through "..": o's folder is in
  // the chain of o\Sub\Deeper.
  const auto deeper = fs_.ResolveFolder(U(upper + L"SUB\\x\\..\\DEEPER\\"));
  ASSERT_TRUE(deeper.has_value());
  ASSERT_EQ(deeper->chain.size(), o->chain.size() + 2);
  EXPECT_TRUE(deeper->chain[2].SameFile(o->chain[0]));
  EXPECT_FALSE(deeper->chain[0].SameFile(o->chain[0]));
  const auto b = fs_.ResolveFolder(U(b_));
  for (const FileStamp& s : b->chain) EXPECT_FALSE(s.SameFile(o->chain[0]));

  const std::wstring z = ThroughZ(o_);
  if (!z.empty()) {
    const auto zr = fs_.ResolveFolder(U(z));
    ASSERT_TRUE(zr.has_value());
    EXPECT_TRUE(zr->chain[0].SameFile(o->chain[0]));
  }
  PutFile(o_ + L"file", "x");
  EXPECT_FALSE(fs_.ResolveFolder(U(o_ + L"file")).has_value());
  EXPECT_FALSE(fs_.ResolveFolder(U(o_ + L"missing\\")).has_value());
}

TEST_P(PairDeletionTest, TheShareLockKeepsWritersOffUntilReleased) {
  PutFile(o_ + L"f", "0123456789");
  auto f = OpenGuardedFile(U(o_ + L"f"));
  EXPECT_EQ(f->Guard(), WriteGuard::ShareLock);
  EXPECT_TRUE(f->GuardHeld());
  HANDLE w = CreateFileW(Ext(o_ + L"f").c_str(), GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(w, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // Readers that share deletion are welcome (one that does not is refused:
  // the handle holds DELETE access, so that it can delete the file itself).
  HANDLE r = CreateFileW(Ext(o_ + L"f").c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(r, INVALID_HANDLE_VALUE);
  if (r != INVALID_HANDLE_VALUE) CloseHandle(r);
  EXPECT_TRUE(f->GuardHeld());

  char buf[4];
  ASSERT_EQ(f->Read(buf, 4), 4u);
  f->ReleaseGuard();
  EXPECT_FALSE(f->GuardHeld());
  w = CreateFileW(Ext(o_ + L"f").c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                  nullptr);
  EXPECT_NE(w, INVALID_HANDLE_VALUE) << GetLastError();
  if (w != INVALID_HANDLE_VALUE) CloseHandle(w);
  // Reading goes on where it was.
  ASSERT_EQ(f->Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "4567");
}

TEST_P(PairDeletionTest, AFileOpenForWritingIsInUseAndNeverDeleted) {
  PutFile(o_ + L"f", "same");
  PutFile(b_ + L"f", "same");
  HANDLE writer = CreateFileW(Ext(b_ + L"f").c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Pair p = Open(b_, L"f", o_, L"f");
  EXPECT_EQ(p.victim->Guard(), WriteGuard::InUse);
  EXPECT_FALSE(p.victim->GuardHeld());
  EXPECT_EQ(p.kept->Guard(), WriteGuard::ShareLock);
  char buf[8];
  EXPECT_EQ(p.victim->Read(buf, 8), 4u);  // still compared
  // Never deleted, even when the writer shares deletion and has gone since.
  DWORD written;
  WriteFile(writer, "SAME", 4, &written, nullptr);
  CloseHandle(writer);
  const DeleteOutcome out = fs_.RemoveCompared(p.V(), p.K(), false);
  EXPECT_FALSE(out.removed);
  EXPECT_EQ(out.reason, DeleteReason::InUse);
  p = {};
  EXPECT_EQ(ReadWholeFile(b_ + L"f"), "SAME");
  EXPECT_EQ(Entries(b_), std::set<std::wstring>{L"f"});
}

TEST_F(DeletionTest, StampsComeFromTheHandleOnTheSystemClock) {
  PutFile(o_ + L"f", "abc");
  auto f = fs_.OpenGuarded(U(o_ + L"f"));
  const auto s = f->Stamp();
  ASSERT_TRUE(s.has_value());
  const auto id = fs_.Identity(U(o_ + L"f"));
  EXPECT_EQ(s->volume, id->volume);
  EXPECT_EQ(s->index, id->index);
  EXPECT_EQ(s->size, 3u);
  EXPECT_EQ(s->links, 1u);
  EXPECT_EQ(s->mtime_ns, id->mtime_ns);
  // Nanoseconds since 1970 on the clock NowNs reads.
  const std::int64_t now = fs_.NowNs();
  EXPECT_LE(s->mtime_ns, now + f->StampTickNs());
  EXPECT_GT(s->mtime_ns, now - 60'000'000'000LL);
  EXPECT_GT(now, 1'600'000'000'000'000'000LL);  // after September 2020
  EXPECT_EQ(f->StampTickNs(), 16'000'000);      // the drive says NTFS
  f.reset();

  // A write in place with the write time put back still moves the change time.
  Sleep(30);
  HANDLE w = CreateFileW(Ext(o_ + L"f").c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  FILETIME created, accessed, written;
  GetFileTime(w, &created, &accessed, &written);
  DWORD n;
  WriteFile(w, "ABC", 3, &n, nullptr);
  SetFileTime(w, nullptr, nullptr, &written);
  CloseHandle(w);
  const auto after = fs_.Open(U(o_ + L"f"))->Stamp();
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->SameFile(*s));
  EXPECT_EQ(after->size, s->size);
  EXPECT_EQ(after->mtime_ns, s->mtime_ns);
  EXPECT_NE(after->ctime_ns, s->ctime_ns);
  EXPECT_NE(*after, *s);

  const std::int64_t t0 = fs_.NowNs();
  fs_.Sleep(20'000'000);
  EXPECT_GE(fs_.NowNs() - t0, 19'000'000);
}

TEST_P(PairDeletionTest, NamedStreamsAreMetadata) {
  PutFile(o_ + L"f", "main");
  PutFile(o_ + L"f:extra", "stream bytes");
  PutFile(o_ + L"f:Zone.Identifier", "[ZoneTransfer]");
  auto f = OpenGuardedFile(U(o_ + L"f"));
  const auto meta = f->ReadMetadata();
  ASSERT_TRUE(meta.has_value());
  if (Entries(o_).count(L"f:extra") == 1) {
    // Wine keeps "f:extra" as a file of that name: no streams to be had.
    EXPECT_TRUE(meta->empty());
    GTEST_SKIP() << "this file system has no named streams (Wine): the list is empty";
  }
  EXPECT_EQ(*meta, (Metadata{{"extra", "stream bytes"}}));
}

// A read-only file is deleted by its handle all the same, and nothing is left
// over once the handles are closed, not even a name put aside. (What every
// port must do in a deletion is in file_system_contract_test.cpp.)
TEST_P(PairDeletionTest, AReadOnlyComparedFileIsDeletedByItsHandle) {
  MakeFolder(b_ + L"deep");
  MakeFolder(o_ + L"deep");
  PutFile(b_ + L"deep\\g.txt", "neighbour");
  PutFile(b_ + L"deep\\ro.txt", "same");
  PutFile(o_ + L"deep\\ro.txt", "same");
  SetFileAttributesW(Ext(b_ + L"deep\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  const auto root = fs_.ResolveFolder(U(b_));
  {
    Pair p = Open(b_, L"deep\\ro.txt", o_, L"deep\\ro.txt");
    CheckedFile v = p.V();
    v.root_identity = &root->chain[0];
    const DeleteOutcome out = fs_.RemoveCompared(v, p.K(), false);
    EXPECT_TRUE(out.removed) << out.detail;
    EXPECT_EQ(out.reason, DeleteReason::None);
    EXPECT_FALSE(Exists(b_ + L"deep\\ro.txt"));  // the name is gone at once
  }
  EXPECT_EQ(Entries(b_ + L"deep\\"), std::set<std::wstring>{L"g.txt"});
  EXPECT_EQ(Entries(o_ + L"deep\\"), std::set<std::wstring>{L"ro.txt"});
  EXPECT_EQ(ReadWholeFile(o_ + L"deep\\ro.txt"), "same");
}

TEST_P(PairDeletionTest, TwoSpellingsOfOneFolderAreSeenAndNeverDeleted) {
  const std::wstring z = ThroughZ(b_);
  if (z.empty()) GTEST_SKIP() << "no second drive reaching this folder (not Wine)";
  EXPECT_EQ(fs_.SameFolderSeenTwice(U(b_), U(z)), std::optional(true));
  EXPECT_EQ(fs_.SameFolderSeenTwice(U(z), U(b_)), std::optional(true));
  EXPECT_EQ(fs_.SameFolderSeenTwice(U(b_), U(o_)), std::optional(false));
  EXPECT_EQ(fs_.SameFolderSeenTwice(U(b_ + L"missing\\"), U(o_)), std::nullopt);
  EXPECT_TRUE(Entries(b_).empty());  // the probe is gone
  EXPECT_TRUE(Entries(o_).empty());

  // The file and "its copy" through the other drive: moving one name aside
  // takes the other with it.
  PutFile(b_ + L"only", "the only copy");
  Pair p = Open(b_, L"only", z, L"only");
  const DeleteOutcome out = fs_.RemoveCompared(p.V(), p.K(), false);
  EXPECT_FALSE(out.removed);
  EXPECT_EQ(out.reason, DeleteReason::Alias);
  const DeleteOutcome recycled = fs_.RemoveCompared(p.V(), p.K(), true);
  EXPECT_FALSE(recycled.removed);
  EXPECT_EQ(recycled.reason, DeleteReason::Alias);
  p = {};
  EXPECT_EQ(Entries(b_), std::set<std::wstring>{L"only"});
  EXPECT_EQ(ReadWholeFile(b_ + L"only"), "the only copy");
}

TEST_P(PairDeletionTest, RecycleBinOrNothing) {
  const std::wstring trash = testing::Env(L"XDG_DATA_HOME");
  const std::wstring unique = std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(GetTickCount()) + L"-\xD55C.txt";
  PutFile(b_ + unique, "same");
  PutFile(o_ + unique, "same");
  {
    Pair p = Open(b_, unique, o_, unique);
    const DeleteOutcome out = fs_.RemoveCompared(p.V(), p.K(), true);
    EXPECT_TRUE(out.removed) << out.detail;
  }
  EXPECT_FALSE(Exists(b_ + unique));
  if (!trash.empty()) {
    EXPECT_EQ(ReadWholeFile(testing::FromUnixPath(trash) + L"\\Trash\\files\\" + unique), "same");
  }

  // No bin on a removable drive, none for a name the shell cannot address,
  // none for a path too long for it: the file stays, untouched.
  std::wstring deep = b_;
  while (deep.size() < 300) {
    deep += std::wstring(40, L'd') + L"\\";
    MakeFolder(deep);
  }
  std::vector<std::pair<std::wstring, std::wstring>> places = {
      {b_, L"dot."}, {b_, L"CON"}, {deep, L"deep.txt"}};
  const std::wstring drive = testing::Env(L"TANDREL_TEST_REMOVABLE_DRIVE");
  std::unique_ptr<TempFolder> removable;
  if (!drive.empty() && GetDriveTypeW(drive.c_str()) == DRIVE_REMOVABLE) {
    const std::wstring folder = drive + L"bin-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                std::to_wstring(GetTickCount()) + L"\\";
    MakeFolder(folder);
    places.push_back({folder, L"no-bin.txt"});
  } else {
    ADD_FAILURE() << "no removable drive set up (TANDREL_TEST_REMOVABLE_DRIVE)";
  }
  for (const auto& [folder, name] : places) {
    PutFile(folder + name, "only copy");
    PutFile(o_ + L"k", "only copy");
    {
      Pair p = Open(folder, name, o_, L"k");
      const DeleteOutcome out = fs_.RemoveCompared(p.V(), p.K(), true);
      EXPECT_FALSE(out.removed) << U(folder + name);
      EXPECT_EQ(out.reason, DeleteReason::TrashRefused) << U(folder + name);
    }
    EXPECT_EQ(ReadWholeFile(folder + name), "only copy") << U(folder + name);
    // Permanently, by handle, it goes: the \\?\ form reaches it exactly.
    {
      Pair p = Open(folder, name, o_, L"k");
      const DeleteOutcome out = fs_.RemoveCompared(p.V(), p.K(), false);
      EXPECT_TRUE(out.removed) << U(folder + name) << " " << out.detail;
    }
    EXPECT_FALSE(Exists(folder + name)) << U(folder + name);
    EXPECT_TRUE(Entries(folder).empty() || folder == b_) << U(folder);
  }
  EXPECT_EQ(ReadWholeFile(o_ + L"k"), "only copy");
  if (places.size() == 4) testing::RemoveTree(places.back().first);
}

TEST_P(PairDeletionTest, AReaderThatSharesNoDeletionMakesItInUse) {
  PutFile(b_ + L"f", "same");
  PutFile(o_ + L"f", "same");
  // Another program reads it and shares no deletion: no DELETE for us.
  HANDLE reader = CreateFileW(Ext(b_ + L"f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  Pair p = Open(b_, L"f", o_, L"f");
  CloseHandle(reader);
  EXPECT_EQ(p.victim->Guard(), WriteGuard::ShareLock);  // writers are still kept off
  EXPECT_TRUE(p.victim->GuardHeld());
  const DeleteOutcome out = fs_.RemoveCompared(p.V(), p.K(), false);
  EXPECT_FALSE(out.removed);
  EXPECT_EQ(out.reason, DeleteReason::InUse);
  p = {};
  EXPECT_EQ(ReadWholeFile(b_ + L"f"), "same");
}

// A racing thread swaps the victim with a decoy of the same size, at every
// moment of the deletion, round after round: the decoy and the kept copy
// always survive, and the compared file goes only when it was not moved.
TEST_P(PairDeletionTest, ARacingSwapNeverCostsTheDecoy) {
  // How long one deletion takes here, so that the swaps land before, during
  // and after it.
  LARGE_INTEGER freq, t0, t1;
  QueryPerformanceFrequency(&freq);
  PutFile(b_ + L"f", "same");
  PutFile(o_ + L"f", "same");
  {
    Pair p = Open(b_, L"f", o_, L"f");
    QueryPerformanceCounter(&t0);
    ASSERT_TRUE(fs_.RemoveCompared(p.V(), p.K(), false).removed);
    QueryPerformanceCounter(&t1);
  }
  const LONGLONG span = (t1.QuadPart - t0.QuadPart) * 3 / 2 + 1;
  int removed = 0, refused = 0;
  for (int round = 0; round < 200; ++round) {
    PutFile(b_ + L"f", "same");
    PutFile(o_ + L"f", "same");
    PutFile(b_ + L"decoy", "DECO");
    Pair p = Open(b_, L"f", o_, L"f");
    std::atomic<bool> go{false};
    std::thread racer([&] {
      while (!go) {
      }
      LARGE_INTEGER start, now;
      QueryPerformanceCounter(&start);
      const LONGLONG wait = span * ((round * 37) % 200) / 200;
      do {
        QueryPerformanceCounter(&now);
      } while (now.QuadPart - start.QuadPart < wait);
      if (MoveFileW(Ext(b_ + L"f").c_str(), Ext(b_ + L"orig").c_str())) {
        MoveFileW(Ext(b_ + L"decoy").c_str(), Ext(b_ + L"f").c_str());
      }
    });
    go = true;
    const DeleteOutcome out = fs_.RemoveCompared(p.V(), p.K(), false);
    racer.join();
    p = {};
    (out.removed ? removed : refused)++;
    // The decoy's bytes are somewhere, always; so are the kept copy's.
    const std::set<std::wstring> left = Entries(b_);
    bool decoy_seen = false;
    for (const std::wstring& n : left) {
      EXPECT_EQ(n.find(L".tandrel-"), std::wstring::npos)
          << round << " holding " << ReadWholeFile(b_ + n) << " removed " << out.removed << " "
          << static_cast<int>(out.reason) << " " << out.detail;
      if (ReadWholeFile(b_ + n) == "DECO") decoy_seen = true;
    }
    ASSERT_TRUE(decoy_seen) << "round " << round;
    ASSERT_EQ(ReadWholeFile(o_ + L"f"), "same");
    for (const std::wstring& n : left) DeleteFileW(Ext(b_ + n).c_str());
  }
  std::printf("racing swaps: %d deleted, %d refused\n", removed, refused);
}

}  // namespace
}  // namespace tandrel::platform::win32
