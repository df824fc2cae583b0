// The check of one folder against a record, over the in-memory file system:
// each kind of finding once, one at a time and by workers; what an exclusion,
// a link to a folder and a special file become; and STOP.
#include "run/verify.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/memory_fs.h"

namespace tandrel::testing {
namespace {

platform::Sha256Digest Sha(const std::string& bytes) {
  auto h = platform::NewSha256();
  h->Update(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  return h->Finish();
}

struct VerifyRig {
  VerifyRig() { s.original_root = s.backup_root = "/f/"; }
  run::RecordCheck& Check() {
    check = std::make_unique<run::RecordCheck>(s, run::Ports{fs, pump, clock, presenter},
                                               [] { return platform::NewSha256(); });
    return *check;
  }
  MemoryFs fs;
  MemoryClipboard clipboard;
  ScriptedBoxes boxes;
  ScriptedPump pump;
  FixedClock clock;
  RecordingDisplay display;
  ui::RunPresenter presenter{display, boxes, clipboard, text::Texts(text::Language::Japanese)};
  run::Session s;
  std::unique_ptr<run::RecordCheck> check;
};

bool Has(const std::string& text, const std::string& piece) {
  return text.find(piece) != std::string::npos;
}

TEST(RecordCheck, EachKindOfFindingOnceWhateverTheWorkers) {
  const std::string big(3 * 32000 + 11, 'z');
  const std::vector<run::ExpectedFile> record = {
      {"same", Sha("abc")},       {"changed", Sha("abc")}, {"gone", Sha("g")},
      {"bad", Sha("unreadable")}, {"empty", Sha("")},      {"sub/big", Sha(big)},
      {"sub/excluded", Sha("x")}, {"was-a-file", Sha("")},
  };
  for (const int jobs : {1, 4}) {
    SCOPED_TRACE(jobs);
    VerifyRig r;
    r.fs.AddFile("/f/same", "abc");
    r.fs.AddFile("/f/changed", "abX");  // same size, other bytes
    r.fs.AddFile("/f/bad", "unreadable");
    r.fs.FaultsAt("/f/bad").read_fail_at = 3;
    r.fs.AddFile("/f/empty", "");
    r.fs.AddFile("/f/extra", "not in the record");
    r.fs.AddFile("/f/sub/big", big);
    r.fs.AddFile("/f/sub/excluded-too", "x");
    // Never opened, as the comparison has it: a special file where the record
    // had a file holds other contents; links and special files it does not
    // list are passed over, and a loop is not entered.
    r.fs.AddOther("/f/was-a-file");
    r.fs.AddOther("/f/fifo");
    r.fs.AddFolderLink("/f/link");
    run::RecordCheck& check = r.Check();
    check.SetJobs(jobs);
    check.SetFilter(compare::PathFilter({{false, "sub/excluded*"}}, false, false));
    check.Run(record, "/rec");
    const std::string& t = r.s.report_text;
    EXPECT_EQ(r.s.counters.missing, 1) << t;
    EXPECT_EQ(r.s.counters.different, 2) << t;
    EXPECT_EQ(r.s.counters.read_errors, 1) << t;
    EXPECT_EQ(check.unrecorded_count(), 1) << t;
    EXPECT_EQ(r.s.counters.unchecked, 0) << t;
    EXPECT_TRUE(Has(t, "\r\n内容\r\n/f/changed\r\n/rec\r\n\r\n")) << t;
    EXPECT_TRUE(Has(t, "\r\n内容\r\n/f/was-a-file\r\n/rec\r\n\r\n")) << t;
    EXPECT_FALSE(Has(t, "fifo")) << t;
    EXPECT_FALSE(Has(t, "link")) << t;
    EXPECT_TRUE(Has(t, "\r\n読込\r\n/f/bad\r\n/rec\r\n\r\n")) << t;
    EXPECT_TRUE(Has(t, "\r\n該当無：/f/gone\r\n")) << t;
    EXPECT_TRUE(Has(t, "\r\n記録無：/f/extra\r\n")) << t;
    EXPECT_FALSE(Has(t, "excluded")) << t;
    EXPECT_FALSE(Has(t, "中止")) << t;
  }
}

TEST(RecordCheck, StopEndsItAfterTheFileBeingReadWithTheStopNote) {
  VerifyRig r;
  std::vector<run::ExpectedFile> record;
  for (int i = 0; i < 50; ++i) {
    const std::string name = "f" + std::to_string(100 + i);
    r.fs.AddFile("/f/" + name, "different");
    record.push_back({name, Sha("recorded")});
  }
  run::RecordCheck& check = r.Check();
  check.SetJobs(2);
  r.pump.on_call = [&](std::int64_t call) {
    if (call == 5) check.Stop();
  };
  check.Run(record, "/rec");
  EXPECT_TRUE(Has(r.s.report_text, "ユーザーによって処理が中止されました。"));
  EXPECT_GT(r.s.counters.different, 0);
  EXPECT_LT(r.s.counters.different, 10);
  EXPECT_EQ(r.s.counters.missing, 0);  // nothing looked for after the stop
}

}  // namespace
}  // namespace tandrel::testing
