#include "text/catalogue.h"

#include <gtest/gtest.h>

#include <string_view>
#include <type_traits>

#include "text/text.h"

namespace tandrel::text {
namespace {

// Every member of the catalogue is a text or an array of texts, laid out one
// after another: the test walks them all without naming each.
static_assert(std::is_standard_layout_v<Catalogue>);
static_assert(sizeof(Catalogue) % sizeof(std::string_view) == 0);
constexpr std::size_t kTexts = sizeof(Catalogue) / sizeof(std::string_view);

const std::string_view* All(const Catalogue& c) {
  return reinterpret_cast<const std::string_view*>(&c);
}

bool HasJapanese(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto d = DecodeAt(s, i);
    const char32_t c = d.code;
    if ((c >= 0x3000 && c <= 0x9FFF) || (c >= 0xFF00 && c <= 0xFFEF)) return true;
    i += d.length;
  }
  return false;
}

// A text left out of English, or left Japanese there, shows up as such.
TEST(Catalogue, EveryJapaneseTextHasAnEnglishOneInPlainEnglish) {
  const std::string_view* ja = All(Texts(Language::Japanese));
  const std::string_view* en = All(Texts(Language::English));
  int japanese_only = 0;
  for (std::size_t i = 0; i < kTexts; ++i) {
    SCOPED_TRACE(std::string(ja[i]));
    EXPECT_FALSE(HasJapanese(en[i])) << en[i];
    // A text with a number or a path around it may be empty on one side
    // (the English puts the words before the number, the Japanese after).
    if (!ja[i].empty() && en[i].empty()) ++japanese_only;
  }
  // The pieces whose English words all stand before the number: the
  // footer's, the summary's, the folder line's, the header's and the results
  // window count's tails.
  EXPECT_EQ(japanese_only, 8);
  EXPECT_TRUE(HasJapanese(Texts(Language::Japanese).stop_note));
}

TEST(Catalogue, LanguageNames) {
  EXPECT_EQ(LanguageNamed("ja"), Language::Japanese);
  EXPECT_EQ(LanguageNamed("en"), Language::English);
  EXPECT_EQ(LanguageNamed("EN"), std::nullopt);
  EXPECT_EQ(LanguageNamed(""), std::nullopt);
}

}  // namespace
}  // namespace tandrel::text
