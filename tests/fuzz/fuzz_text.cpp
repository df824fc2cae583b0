// The text module on arbitrary bytes, against references written apart from
// it: the decoding keeps the one rule for invalid input (each character either
// well formed and encoding back to its own bytes, or one byte alone with the
// value U+DC00 + byte), the UTF-16 order agrees with comparing the full unit
// sequences, and the escaping leaves no control character or Unicode line
// break behind.
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_target.h"
#include "text/text.h"

namespace tandrel::fuzz {
namespace {

std::u16string Units(std::string_view s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::DecodeAt(s, i);
    if (d.length == 0 || i + d.length > s.size()) Fail("decoded length");
    char32_t c = d.code;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
    i += d.length;
  }
  return out;
}

void CheckDecoding(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const text::Decoded d = text::DecodeAt(s, i);
    if (d.valid) {
      std::string back;
      text::AppendUtf8(back, d.code);
      if (back != s.substr(i, d.length)) Fail("a valid character does not encode back");
      if (d.code > 0x10FFFF) Fail("a value past U+10FFFF");
    } else {
      const auto b = static_cast<unsigned char>(s[i]);
      if (d.length != 1 || d.code != 0xDC00u + b) Fail("the rule for an invalid byte");
    }
    i += d.length;
  }
}

}  // namespace
}  // namespace tandrel::fuzz

TANDREL_FUZZ_TARGET(FuzzText) {
  using namespace tandrel;
  using namespace tandrel::fuzz;
  Input in(data, size);
  const std::string a = in.Until(0), b = in.Until(0);
  CheckDecoding(a);
  CheckDecoding(b);
  if (text::Utf16Less(a, b) != (Units(a) < Units(b))) Fail("UTF-16 order");
  if (text::Utf16Less(a, b) && text::Utf16Less(b, a)) Fail("order both ways");

  std::string visible;
  text::AppendVisible(visible, a);
  for (unsigned char c : visible)
    if (c < 0x20 || c == 0x7F) Fail("a control character left in");
  if (visible.find("\xC2\x85") != std::string::npos ||
      visible.find("\xE2\x80\xA8") != std::string::npos ||
      visible.find("\xE2\x80\xA9") != std::string::npos)
    Fail("a Unicode line break left in");
  return 0;
}
