// The JSON writer of the machine format: whatever the bytes of a name, the
// string written is valid UTF-8 JSON without a raw control character or line
// separator, it reads back as the name whenever it says it is lossless, and
// the hex form always gives the bytes back.
#include <string>

#include "cli/json.h"
#include "fuzz/fuzz_target.h"

namespace {

using tandrel::fuzz::Fail;

// Expects '0' to '9' or lower-case 'a' to 'f' and checks nothing: 'f' gives 15, but 'F' would give
// -17.
int HexDigit(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

// Stops at three bytes because four hex digits reach no higher than 0xFFFF; Read turns surrogates
// away before calling this. For example, 0x2028 becomes E2 80 A8.
void AppendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A strict reader of the one string: what a JSON parser would make of it.
std::string Read(const std::string& s) {
  // The size test comes first, so that front and back are not taken from an empty string and a
  // lone quote can't count as both ends.
  if (s.size() < 2 || s.front() != '"' || s.back() != '"') Fail("not a quoted string", s);
  std::string out;
  for (std::size_t i = 1; i + 1 < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) Fail("raw control character", s);
    if (c == '"') Fail("unescaped quote", s);
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    const char e = s.at(++i);
    switch (e) {
      case '"':
      case '\\':
      case '/':
        out += e;
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        unsigned cp = 0;
        for (int k = 0; k < 4; ++k) cp = cp * 16 + static_cast<unsigned>(HexDigit(s.at(++i)));
        // Even a proper surrogate pair is refused here, so characters above U+FFFF have to arrive
        // as raw UTF-8.
        if (cp >= 0xD800 && cp <= 0xDFFF) Fail("a lone surrogate escape", s);
        AppendUtf8(out, cp);
        break;
      }
      default:
        Fail("unknown escape", s);
    }
  }
  return out;
}

bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // C0 and C1 could only start overlong forms of ASCII, and F5 and up would pass U+10FFFF, so
    // neither gets a length.
    int len = b < 0x80                 ? 1
              : b >= 0xC2 && b <= 0xDF ? 2
              : (b & 0xF0) == 0xE0     ? 3
              : b >= 0xF0 && b <= 0xF4 ? 4
                                       : 0;
    // Checking the length here keeps the continuation loop within the string.
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) return false;
    unsigned cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Least code point for each length, to catch overlong forms: E0 9F BF has a valid shape but
    // decodes to 0x7FF, below 0x800.
    static constexpr unsigned kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(len);
  }
  return true;
}

}  // namespace

TANDREL_FUZZ_TARGET(FuzzJson) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  std::string out;
  const bool lossless = tandrel::cli::json::AppendString(out, name);
  if (!ValidUtf8(out)) Fail("output is not UTF-8", out);
  if (out.find("\xE2\x80\xA8") != std::string::npos ||
      out.find("\xE2\x80\xA9") != std::string::npos)
    Fail("raw line separator", out);
  const std::string back = Read(out);
  // The flag has to be right both ways: set for each valid name, clear for an invalid one.
  if (lossless != ValidUtf8(name)) Fail("lossless flag is wrong", name);
  if (lossless && back != name) Fail("does not read back", name);
  const std::string hex = tandrel::cli::json::Hex(name);
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1]));
  // The length test catches an odd last digit, which the loop above skips.
  if (hex.size() != 2 * name.size() || bytes != name)
    Fail("hex does not give the bytes back", name);
  return 0;
}
