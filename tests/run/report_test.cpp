#include "run/report.h"

#include <gtest/gtest.h>

#include "run/engine.h"

namespace tandrel::run {
namespace {

const text::Catalogue& kJa = text::Texts(text::Language::Japanese);

TEST(Report, NumberForms) {
  EXPECT_EQ(SignedDecimal(5), " 5");
  EXPECT_EQ(SignedDecimal(0), " 0");
  EXPECT_EQ(SignedDecimal(-3), "-3");
  EXPECT_EQ(PlainDecimal(12), "12");
  EXPECT_EQ(PlainDecimal(-1), "-1");
}

TEST(Report, SizeRecordWritesSizesBeyondFourGiBInFull) {
  std::string out;
  report::AppendSize(out, kJa, "/o/big", 5368709120ull, "/b/big", 0);
  EXPECT_EQ(out, "サイズ\r\n/o/big  5368709120\r\n/b/big  0\r\n\r\n");
}

TEST(Report, ALineBreakInANameCannotForgeALine) {
  std::string out;
  report::AppendMissing(out, kJa, "/b/x\r\n該当無：/b/forged");
  EXPECT_EQ(out, "該当無：/b/x\u240D\u240A該当無：/b/forged\r\n");
  // Nor can the Unicode line breaks, for a reader that splits on them; the
  // characters around them, and look-alike bytes, are left as they are.
  out.clear();
  report::AppendUnchecked(out, kJa, "/o/a\u0085b\u2028c\u2029d\u2027e\u00A0f/");
  EXPECT_EQ(out, "未確認：/o/a\u2424b\u2424c\u2424d\u2027e\u00A0f/\r\n");
  out.clear();
  report::AppendMissing(out, kJa, "/b/\xE2\x80");  // a cut-off sequence at the end
  EXPECT_EQ(out, "該当無：/b/\xE2\x80\r\n");
}

TEST(Report, ErrorPromptsByNumber) {
  struct Case {
    int number;
    const char* first;
  } cases[] = {
      {53, "＞ファイルが見つかりません。"},
      {61, "＞ディスクの空き容量が不足しています。"},
      {75, "＞パス名が無効です。\r\nファイルが読み取り専用の属性になっている可能性があります。"},
      {76, "＞パスが見つかりません。"},
      {51, "＞想定されていないものです。"},
      {7, "＞想定されていないものです。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report::ErrorPrompt(kJa, c.number, "C:\\o\\f"),
              std::string(c.first) + "\r\nC:\\o\\f\r\nで発生しました。")
        << c.number;
  }
}

}  // namespace
}  // namespace tandrel::run
