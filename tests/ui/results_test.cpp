// The results list: what a run's findings become, their order and filters,
// and what the user does with a row (show it in its folder, copy, save).
#include "ui/results.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "run/report.h"
#include "ui_fakes.h"

namespace tandrel::testing {
namespace {

using ui::Control;
using ui::FindingKind;
using ui::KindFilter;
using ui::ResultColumn;
using ui::Side;

// Records of the report, counted by their first lines.
int ReportRecords(const std::string& report) {
  int n = 0;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find("\r\n", at);
    if (end == std::string::npos) end = report.size();
    const std::string_view line(report.data() + at, end - at);
    for (std::string_view head : {"該当無：", "未確認：", "削除失敗：", "削除予定："})
      if (line.substr(0, head.size()) == head) ++n;
    if (line == "サイズ" || line == "内容" || line == "読込") ++n;
    at = end + 2;
  }
  return n;
}

struct WindowRun : ::testing::Test {
  WindowRun() {
    auto& fs = f.fs;
    fs.AddFile("C:\\O\\same.txt", "1");
    fs.AddFile("C:\\O\\size.txt", "abc");
    fs.AddFile("C:\\O\\content.txt", "abc");
    fs.AddFile("C:\\O\\bad.txt", "xyz");
    fs.AddFile("C:\\O\\kept.txt", "k");
    fs.AddFile("C:\\O\\sub\\only.txt", "o");
    fs.AddFolderLink("C:\\O\\link");
    fs.AddFile("C:\\B\\same.txt", "1");
    fs.AddFile("C:\\B\\size.txt", "ab");
    fs.AddFile("C:\\B\\content.txt", "abd");
    fs.AddFile("C:\\B\\bad.txt", "xyz");
    fs.AddFile("C:\\B\\kept.txt", "k");
    fs.AddFolder("C:\\B\\sub");
    fs.FaultsAt("C:\\O\\bad.txt").read_fail_at = 0;
    fs.FaultsAt("C:\\B\\kept.txt").remove_fails = true;
    fs.AddFolder("C:\\Elsewhere");
    f.model.Drop(Control::OriginalRootLabel, {"C:\\O"});
    f.model.Drop(Control::BackupRootLabel, {"C:\\B"});
  }

  void DeleteOnBackupSide() {
    f.model.Click(Control::SetOptionsButton);
    f.model.Click(Control::DeleteBackupOption);
    f.model.Click(Control::UseRecycleBox);  // for good
    f.boxes.answers = {platform::kAnswerYes};
    f.model.Click(Control::ApplyOptionsButton);
    ASSERT_EQ(f.model.VisiblePanel(), Control::SelectPanel);
  }

  // Every record's kind, side and relative path, in the order of the rows.
  std::vector<std::string> Rows() {
    auto& r = f.model.results();
    r.Update();
    std::vector<std::string> out;
    for (std::size_t i = 0; i < r.Rows(); ++i) {
      const std::size_t k = r.Record(i);
      out.push_back(r.Cell(k, ResultColumn::Kind) + " " + r.Cell(k, ResultColumn::Side) + " " +
                    r.Cell(k, ResultColumn::Path));
    }
    return out;
  }

  UiFixture f;
};

TEST_F(WindowRun, EveryFindingBecomesARowWithItsSideAndRelativePath) {
  DeleteOnBackupSide();
  EXPECT_FALSE(f.model.Enabled(Control::ResultsButton));
  f.model.Click(Control::RunButton);
  auto& r = f.model.results();
  EXPECT_TRUE(f.model.Enabled(Control::ResultsButton));

  // The walk's order: the root's entries as added, then the subfolder.
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "削除 比較先 same.txt",
                        "サイズ 比較元 size.txt",
                        "内容 比較元 content.txt",
                        // A read that fails is one row: its bytes were never compared.
                        "読込 比較元 bad.txt",
                        "削除失敗 比較先 kept.txt",
                        // A link is compared as a link: none on the other side.
                        "該当無 比較先 link",
                        "該当無 比較先 sub\\only.txt",
                    }));
  // Every record of the report is a row, but for the content record the
  // report keeps beside each read error; the deletions are rows of their own.
  EXPECT_EQ(ReportRecords(f.model.session().report_text) + f.model.session().counters.deleted -
                f.model.session().counters.read_errors,
            static_cast<int>(r.Size()));
  EXPECT_EQ(r.Cell(1, ResultColumn::OriginalSize), "3");
  EXPECT_EQ(r.Cell(1, ResultColumn::BackupSize), "2");
  EXPECT_EQ(r.Cell(2, ResultColumn::OriginalSize), "");
  EXPECT_EQ(r.Kind(4), FindingKind::NotDeleted);
  EXPECT_NE(r.Cell(4, ResultColumn::Reason), "");
  EXPECT_EQ(r.Cell(0, ResultColumn::Reason), "");

  // Full paths; a missing counterpart and a deleted file show the file on
  // the other side, the one that is there.
  EXPECT_EQ(r.FullPath(6), "C:\\B\\sub\\only.txt");
  EXPECT_EQ(r.PathToShow(6), "C:\\O\\sub\\only.txt");
  EXPECT_EQ(r.PathToShow(0), "C:\\O\\same.txt");
  EXPECT_EQ(r.PathToShow(1), "C:\\O\\size.txt");
  EXPECT_EQ(r.PathToShow(4), "C:\\B\\kept.txt");

  RecordingShell shell;
  EXPECT_TRUE(f.model.ShowResultInFolder(shell, 6));
  EXPECT_EQ(shell.shown, (std::vector<std::string>{"C:\\O\\sub\\only.txt"}));
  shell.show_ok = false;
  f.boxes.shown.clear();
  EXPECT_FALSE(f.model.ShowResultInFolder(shell, 1));
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_NE(f.boxes.shown[0].prompt.find("C:\\O\\size.txt"), std::string::npos);

  EXPECT_TRUE(f.model.CopyResultPaths({6, 1}));
  EXPECT_EQ(f.clipboard.text, "C:\\B\\sub\\only.txt\r\nC:\\O\\size.txt");
}

TEST_F(WindowRun, SaveWritesTheClipboardReportAndRefusesAPlaceInsideARoot) {
  f.model.Click(Control::RunButton);
  const std::string report = f.clipboard.text;
  ASSERT_EQ(report, f.model.session().report_text);
  RecordingShell shell;

  // Inside either root, however spelled (a subfolder, the other letter case).
  for (std::string inside : {"C:\\O\\report.txt", "c:\\b\\sub\\report.txt"}) {
    f.boxes.shown.clear();
    shell.save_path = inside;
    EXPECT_FALSE(f.model.SaveReport(shell)) << inside;
    ASSERT_EQ(f.boxes.shown.size(), 1u);
    EXPECT_NE(f.boxes.shown[0].prompt.find("比較したフォルダの中"), std::string::npos);
  }
  EXPECT_TRUE(shell.written.empty());

  shell.save_path = "";  // cancelled
  EXPECT_FALSE(f.model.SaveReport(shell));
  EXPECT_TRUE(shell.written.empty());

  shell.save_path = "C:\\Elsewhere\\report.txt";
  EXPECT_TRUE(f.model.SaveReport(shell));
  ASSERT_EQ(shell.written.size(), 1u);
  EXPECT_EQ(shell.written[0].first, "C:\\Elsewhere\\report.txt");
  EXPECT_EQ(shell.written[0].second, report);

  shell.write_ok = false;
  f.boxes.shown.clear();
  EXPECT_FALSE(f.model.SaveReport(shell));
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_NE(f.boxes.shown[0].prompt.find("disk full"), std::string::npos);
}

TEST_F(WindowRun, ExistenceOnlyFindsBothWaysWithTheirSides) {
  f.model.Click(Control::SetOptionsButton);
  f.model.Click(Control::ExistenceOnlyBox);
  f.model.Click(Control::ApplyOptionsButton);
  f.fs.AddFile("C:\\B\\back-only.txt", "b");
  f.model.Click(Control::RunButton);
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "該当無 比較先 link",
                        "該当無 比較先 sub\\only.txt",
                        "該当無 比較元 back-only.txt",
                    }));
  auto& r = f.model.results();
  EXPECT_EQ(r.PathToShow(2), "C:\\B\\back-only.txt");
  EXPECT_EQ(r.FullPath(2), "C:\\O\\back-only.txt");
}

TEST_F(WindowRun, TheNoticeSaysWhatTheProgramIsDoing) {
  EXPECT_EQ(f.Text(Control::NoticeLabel),
            tandrel::text::Texts(text::Language::Japanese).notice_idle);
  f.model.Click(Control::SetOptionsButton);
  f.model.Click(Control::DeleteBackupOption);
  f.model.Click(Control::RemoveFoldersBox);
  f.boxes.answers = {platform::kAnswerYes};
  f.model.Click(Control::ApplyOptionsButton);

  std::vector<std::string> seen;
  f.pump.on_call = [&](std::int64_t) {
    const std::string t = f.Text(Control::NoticeLabel);
    if (seen.empty() || seen.back() != t) seen.push_back(t);
  };
  f.model.Click(Control::RunButton);
  EXPECT_EQ(seen,
            (std::vector<std::string>{
                std::string(tandrel::text::Texts(text::Language::Japanese).notice_running),
                std::string(tandrel::text::Texts(text::Language::Japanese).notice_removing)}));
  EXPECT_EQ(f.Text(Control::NoticeLabel),
            tandrel::text::Texts(text::Language::Japanese).notice_finished);

  int calls = 0;
  f.pump.on_call = [&](std::int64_t) {
    if (++calls == 2) f.model.Click(Control::StopButton);
    if (calls == 3) {
      EXPECT_EQ(f.Text(Control::NoticeLabel),
                tandrel::text::Texts(text::Language::Japanese).notice_stopping);
    }
  };
  f.model.Click(Control::RunButton);
  EXPECT_EQ(f.Text(Control::NoticeLabel),
            tandrel::text::Texts(text::Language::Japanese).notice_stopped);
}

TEST_F(WindowRun, ARunRefusedBeforeItWalksKeepsTheLastFindings) {
  f.model.Click(Control::RunButton);
  const std::size_t found = f.model.results().Size();
  ASSERT_GT(found, 0u);
  // Nested roots with a delete side: refused with a box, nothing walked.
  f.model.Drop(Control::BackupRootLabel, {"C:\\O\\sub"});
  DeleteOnBackupSide();
  f.boxes.shown.clear();
  f.model.Click(Control::RunButton);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.model.results().Size(), found);
  EXPECT_TRUE(f.model.Enabled(Control::ResultsButton));
  EXPECT_EQ(f.Text(Control::NoticeLabel),
            tandrel::text::Texts(text::Language::Japanese).notice_finished);
}

// The list's order and filters, on findings given directly.
struct Listing : ::testing::Test {
  Listing() {
    s.original_root = "C:\\O\\";
    s.backup_root = "C:\\B\\";
    s.options.delete_side = run::Side::Backup;
    r.Start();
    r.ContentDiffers("C:\\O\\b.txt", "C:\\B\\b.txt");                   // 0
    r.SizeDiffers("C:\\O\\A.txt", 10, "C:\\B\\A.txt", 5);               // 1
    r.Missing("C:\\B\\c\\x.TXT");                                       // 2
    r.SizeDiffers("C:\\O\\d.txt", 2, "C:\\B\\d.txt", 7);                // 3
    r.Deleted("C:\\B\\a.txt", true);                                    // 4
    r.ReadError("C:\\O\\e.bin", "C:\\B\\e.bin", false, "");             // 5
    r.DeleteFailed("C:\\B\\f.txt", platform::DeleteReason::InUse, "");  // 6
  }
  std::vector<std::size_t> Shown() {
    r.Update();
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < r.Rows(); ++i) out.push_back(r.Record(i));
    return out;
  }
  run::Session s;
  ui::Results r{s, '\\', text::Texts(text::Language::Japanese)};
};

using Ids = std::vector<std::size_t>;

TEST_F(Listing, SortsByEachColumnBothWaysWithTiesInTheOrderFound) {
  EXPECT_EQ(Shown(), (Ids{0, 1, 2, 3, 4, 5, 6}));
  struct Case {
    ResultColumn column;
    bool ascending;
    Ids order;
  };
  const Case cases[] = {
      // Letter case aside; one name on two sides: the original's first.
      {ResultColumn::Path, true, {1, 4, 0, 2, 3, 5, 6}},
      {ResultColumn::Path, false, {6, 5, 3, 2, 0, 4, 1}},
      // Ties stay in the order found, both ways round.
      {ResultColumn::Kind, true, {2, 1, 3, 0, 5, 4, 6}},
      {ResultColumn::Kind, false, {6, 4, 5, 0, 1, 3, 2}},
      {ResultColumn::Side, true, {0, 1, 3, 5, 2, 4, 6}},
      // Rows without a size after every row with one.
      {ResultColumn::OriginalSize, true, {3, 1, 0, 2, 4, 5, 6}},
      {ResultColumn::BackupSize, true, {1, 3, 0, 2, 4, 5, 6}},
      {ResultColumn::Reason, true, {6, 0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    r.SortBy(c.column, c.ascending);
    EXPECT_EQ(Shown(), c.order) << ui::ColumnText(c.column,
                                                  tandrel::text::Texts(text::Language::Japanese))
                                << " " << c.ascending;
  }
  // A click on the same column turns it round; another column starts ascending.
  r.SortBy(ResultColumn::Path, true);
  r.SortBy(ResultColumn::Path);
  EXPECT_FALSE(r.ascending());
  r.SortBy(ResultColumn::Kind);
  EXPECT_TRUE(r.ascending());
}

TEST_F(Listing, FiltersByKindAndTextOverTheSortedRows) {
  r.SortBy(ResultColumn::Path, true);
  r.SetKindFilter(KindFilter::Differs);
  EXPECT_EQ(Shown(), (Ids{1, 0, 3}));
  r.SetTextFilter("A.T");  // letter case aside
  EXPECT_EQ(Shown(), (Ids{1}));
  r.SetKindFilter(KindFilter::All);
  EXPECT_EQ(Shown(), (Ids{1, 4}));
  r.SetTextFilter("c\\");  // the folder is part of the path
  EXPECT_EQ(Shown(), (Ids{2}));
  r.SetTextFilter("");
  const std::pair<KindFilter, Ids> kinds[] = {
      {KindFilter::Missing, {2}},    {KindFilter::ReadError, {5}}, {KindFilter::Deleted, {4}},
      {KindFilter::NotDeleted, {6}}, {KindFilter::Unchecked, {}},  {KindFilter::WouldDelete, {}},
  };
  for (const auto& [k, order] : kinds) {
    r.SetKindFilter(k);
    EXPECT_EQ(Shown(), order) << ui::KindFilterText(k,
                                                    tandrel::text::Texts(text::Language::Japanese));
  }
}

TEST_F(Listing, FindingsThatComeWhileSortedAreMergedIn) {
  r.SortBy(ResultColumn::Path, true);
  EXPECT_EQ(Shown().size(), 7u);
  EXPECT_FALSE(r.Update());
  r.Missing("C:\\B\\0.txt");                         // 7
  r.Missing("C:\\B\\zz.txt");                        // 8
  r.ContentDiffers("C:\\O\\b.txt", "C:\\B\\b.txt");  // 9, a tie with 0
  EXPECT_TRUE(r.Update());
  EXPECT_EQ(Shown(), (Ids{7, 1, 4, 0, 9, 2, 3, 5, 6, 8}));
  r.Start();
  EXPECT_EQ(Shown(), Ids{});
  EXPECT_EQ(r.Size(), 0u);
}

TEST_F(Listing, ShownPathsAreVisibleAndSecondPassSidesFollowTheSwappedRoots) {
  r.Missing("C:\\B\\line\nbreak.txt");
  EXPECT_EQ(r.Cell(7, ResultColumn::Path),
            "line\xE2\x90\x8A"
            "break.txt");
  EXPECT_EQ(r.FullPath(7), "C:\\B\\line\nbreak.txt");  // the path itself, for the shell
  std::swap(s.original_root, s.backup_root);
  r.Missing("C:\\O\\y.txt");
  r.SizeDiffers("C:\\B\\z.txt", 1, "C:\\O\\z.txt", 9);
  EXPECT_EQ(r.SideOf(8), Side::Original);
  EXPECT_EQ(r.RelativePath(8), "y.txt");
  EXPECT_EQ(r.SideOf(9), Side::Backup);
  EXPECT_EQ(r.Size(9, Side::Original), 9u);
  EXPECT_EQ(r.Size(9, Side::Backup), 1u);
}

}  // namespace
}  // namespace tandrel::testing

namespace tandrel::testing {
namespace {

// Many findings, sorted in bulk, against the order written out plainly:
// names with letter case mixed, long shared beginnings, one name on both
// sides, the same name twice, sizes with high bytes.
TEST(ListingInBulk, SortsAsTheColumnSaysWithTiesInTheOrderFound) {
  run::Session s;
  s.original_root = "C:\\O\\";
  s.backup_root = "C:\\B\\";
  ui::Results r{s, '\\', text::Texts(text::Language::Japanese)};
  r.Start();
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  const char* parts[] = {"a", "A", "ab", "Ab", "photos\\2003\\IMG_", "photos\\2003\\img_", "b"};
  for (int i = 0; i < 3000; ++i) {
    std::string rel = std::string(parts[next() % 7]) + std::to_string(next() % 40);
    if (next() % 3 == 0) rel += parts[next() % 7];
    const std::uint64_t size = (static_cast<std::uint64_t>(next() % 5) << 40) + next() % 7;
    switch (next() % 3) {
      case 0:
        r.Missing("C:\\B\\" + rel);
        break;
      case 1:
        r.ContentDiffers("C:\\O\\" + rel, "C:\\B\\" + rel);
        break;
      default:
        r.SizeDiffers("C:\\O\\" + rel, size, "C:\\B\\" + rel, size / 3);
        break;
    }
  }
  auto folded = [](std::string_view p) {
    std::string f(p);
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return f;
  };
  auto path_order = [&] {
    std::vector<std::size_t> order(r.Size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const auto fa = folded(r.RelativePath(a)), fb = folded(r.RelativePath(b));
      if (fa != fb) return fa < fb;
      if (r.RelativePath(a) != r.RelativePath(b)) return r.RelativePath(a) < r.RelativePath(b);
      return r.SideOf(a) < r.SideOf(b);
    });
    return order;
  };
  std::vector<std::size_t> want = path_order();
  auto shown = [&r] {
    r.Update();
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < r.Rows(); ++i) out.push_back(r.Record(i));
    return out;
  };
  r.SortBy(ResultColumn::Path, true);
  EXPECT_EQ(shown(), want);

  std::vector<std::size_t> by_size(want.size());
  for (std::size_t i = 0; i < by_size.size(); ++i) by_size[i] = i;
  std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t a, std::size_t b) {
    const auto m = r.Size(a, Side::Backup), n = r.Size(b, Side::Backup);
    if (m.has_value() != n.has_value()) return m.has_value();
    return m && *m < *n;
  });
  r.SortBy(ResultColumn::BackupSize, true);
  EXPECT_EQ(shown(), by_size);
  // Turned round: groups of equal sizes stay in the order found.
  std::vector<std::size_t> reversed;
  for (std::size_t end = by_size.size(); end > 0;) {
    std::size_t begin = end - 1;
    while (begin > 0 &&
           r.Size(by_size[begin - 1], Side::Backup) == r.Size(by_size[end - 1], Side::Backup))
      --begin;
    reversed.insert(reversed.end(), by_size.begin() + static_cast<std::ptrdiff_t>(begin),
                    by_size.begin() + static_cast<std::ptrdiff_t>(end));
    end = begin;
  }
  r.SortBy(ResultColumn::BackupSize, false);
  EXPECT_EQ(shown(), reversed);

  // Back to the path, with findings that came meanwhile merged in.
  r.Missing("C:\\B\\A5");
  r.Missing("C:\\B\\zzz");
  want = path_order();
  r.SortBy(ResultColumn::Path, true);
  EXPECT_EQ(shown(), want);
}

// Enough findings that the list is sorted on several threads, of names that
// try the comparison: letter case, digits, bytes above ASCII (which keep
// their case), separators against the characters around them, folders
// (a trailing separator), long beginnings shared, one name on both sides and
// the same name twice.
// The rows must be those of one comparison, ties in the order found, both
// ways round and through the filters, the order made ahead or not.
TEST(ListingInBulk, ThreadedSortGivesTheOrderOfOneComparison) {
  run::Session s;
  s.original_root = "C:\\O\\";
  s.backup_root = "C:\\B\\";
  ui::Results r{s, '\\', text::Texts(text::Language::Japanese)};
  r.Start();
  const char* parts[] = {"a",      "A",        "a b",      "a.b",          "a\\",      "A\\b",
                         "a\\b\\", "\xC3\xA9", "\xC3\x89", "\xE6\x97\xA5", "z",        "Z9",
                         "10",     "9",        "IMG_",     "img_",         "photos\\", "PHOTOS\\",
                         "x~",     "x_",       "x[",       "x@",           "_",        "~"};
  constexpr std::size_t kParts = sizeof parts / sizeof parts[0];
  std::uint32_t seed = 2026;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
  for (int i = 0; i < 50000; ++i) {
    std::string rel;
    for (unsigned k = 1 + next() % 4; k > 0; --k) rel += parts[next() % kParts];
    if (next() % 4 == 0) rel += std::to_string(next() % 50);
    // Long beginnings shared, the letter case of one of them aside.
    if (next() % 4 == 0)
      rel =
          (next() % 2 ? "Long Folder Name Shared By Many\\" : "LONG folder name shared by many\\") +
          rel;
    switch (next() % 3) {
      case 0:
        r.Missing("C:\\B\\" + rel);
        break;
      case 1:
        r.ContentDiffers("C:\\O\\" + rel, "C:\\B\\" + rel);
        break;
      default:
        r.Unchecked("C:\\O\\" + rel);
        break;
    }
  }
  // The order made ahead, taken up with a finding that came since.
  r.PrepareSortByPath();
  r.Missing("C:\\B\\a.b");
  auto folded = [](std::string_view p) {
    std::string f(p);
    for (char& c : f)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return f;
  };
  std::vector<std::size_t> want(r.Size());
  for (std::size_t i = 0; i < want.size(); ++i) want[i] = i;
  auto same = [&](std::size_t a, std::size_t b) {
    return r.RelativePath(a) == r.RelativePath(b) && r.SideOf(a) == r.SideOf(b);
  };
  std::vector<std::string> folds;
  for (std::size_t i = 0; i < want.size(); ++i) folds.push_back(folded(r.RelativePath(i)));
  std::stable_sort(want.begin(), want.end(), [&](std::size_t a, std::size_t b) {
    if (folds[a] != folds[b]) return folds[a] < folds[b];
    if (r.RelativePath(a) != r.RelativePath(b)) return r.RelativePath(a) < r.RelativePath(b);
    return r.SideOf(a) < r.SideOf(b);
  });
  auto reversed = [&](const std::vector<std::size_t>& order) {
    std::vector<std::size_t> out;
    for (std::size_t end = order.size(); end > 0;) {
      std::size_t begin = end - 1;
      while (begin > 0 && same(order[begin - 1], order[end - 1])) --begin;
      out.insert(out.end(), order.begin() + static_cast<std::ptrdiff_t>(begin),
                 order.begin() + static_cast<std::ptrdiff_t>(end));
      end = begin;
    }
    return out;
  };
  auto shown = [&r] {
    r.Update();
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < r.Rows(); ++i) out.push_back(r.Record(i));
    return out;
  };
  std::size_t ties = 0;
  for (std::size_t i = 1; i < want.size(); ++i) ties += same(want[i - 1], want[i]);
  ASSERT_GT(ties, 100u);  // the turned order has ties to keep

  r.SortBy(ResultColumn::Path, true);
  EXPECT_EQ(shown(), want);
  r.SortBy(ResultColumn::Path, false);
  EXPECT_EQ(shown(), reversed(want));

  r.SetKindFilter(KindFilter::Unchecked);
  r.SetTextFilter("A\\B");
  std::vector<std::size_t> filtered;
  for (std::size_t i : want)
    if (r.Kind(i) == FindingKind::Unchecked && folds[i].find("a\\b") != std::string::npos)
      filtered.push_back(i);
  ASSERT_FALSE(filtered.empty());
  EXPECT_EQ(shown(), reversed(filtered));
  r.SortBy(ResultColumn::Path, true);
  EXPECT_EQ(shown(), filtered);

  // Nothing is made ahead of no findings.
  r.Start();
  r.PrepareSortByPath();
  EXPECT_EQ(shown(), std::vector<std::size_t>{});
}

}  // namespace
}  // namespace tandrel::testing
