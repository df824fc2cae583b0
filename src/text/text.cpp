#include "text/text.h"

#include <algorithm>

namespace tandrel::text {

namespace {

unsigned char At(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

Decoded Invalid(unsigned char b) { return {0xDC00u + b, 1, false}; }

// The UTF-16 units of one decoded character.
int Units(char32_t code, char16_t out[2]) {
  if (code >= 0x10000) {
    code -= 0x10000;
    out[0] = static_cast<char16_t>(0xD800 + (code >> 10));
    out[1] = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    return 2;
  }
  out[0] = static_cast<char16_t>(code);
  return 1;
}

}  // namespace

Decoded DecodeAt(std::string_view s, std::size_t i) {
  const unsigned char b0 = At(s, i);
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len;
  char32_t code;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    code = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    code = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms; ED A0..BF (surrogates) allowed
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    code = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing past U+10FFFF
  } else {
    return Invalid(b0);
  }
  if (i + len > s.size()) return Invalid(b0);
  const unsigned char b1 = At(s, i + 1);
  if (b1 < lo || b1 > hi) return Invalid(b0);
  code = (code << 6) | (b1 & 0x3F);
  for (std::size_t k = 2; k < len; ++k) {
    const unsigned char b = At(s, i + k);
    if ((b & 0xC0) != 0x80) return Invalid(b0);
    code = (code << 6) | (b & 0x3F);
  }
  return {code, len, true};
}

std::size_t FittingPrefix(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s.size();
  std::size_t end = 0;
  while (end < s.size()) {
    const std::size_t next = end + DecodeAt(s, end).length;
    if (next > max_bytes) break;
    end = next;
  }
  return end;
}

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

bool Utf16Less(std::string_view a, std::string_view b) {
  // Byte order of UTF-8 is code-point order; it differs from UTF-16 order only
  // where a character from U+E000 up meets one beyond U+FFFF (or where an
  // invalid byte's value comes in), so compare bytes up to the first
  // difference and decide from the start of that character in UTF-16 units.
  // Every byte that is no continuation byte starts a character of the
  // decoding, so the common part before it decodes alike in both; the
  // difference itself may be a continuation byte in either text.
  std::size_t i = 0;
  const std::size_t n = std::min(a.size(), b.size());
  while (i < n && a[i] == b[i]) ++i;
  // The common part may also end inside a character of the longer text.
  const auto continuation = [](std::string_view s, std::size_t k) {
    return k < s.size() && (At(s, k) & 0xC0) == 0x80;
  };
  const std::string_view& lead = continuation(b, i) ? b : a;
  while (i > 0 && continuation(lead, i)) --i;
  std::size_t ia = i, ib = i;
  while (ia < a.size() && ib < b.size()) {
    const Decoded da = DecodeAt(a, ia), db = DecodeAt(b, ib);
    ia += da.length;
    ib += db.length;
    char16_t ua[2], ub[2];
    const int na = Units(da.code, ua), nb = Units(db.code, ub);
    for (int k = 0; k < std::min(na, nb); ++k)
      if (ua[k] != ub[k]) return ua[k] < ub[k];
    if (na != nb) return na < nb;
  }
  return (a.size() - ia) < (b.size() - ib);
}

char32_t FoldCase(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 32;
  if (c < 0x80) return c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs mostly as (upper even, lower odd), with a shift
    // in 0x139-0x148 and 0x179-0x17E.
    const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (shifted) return (c % 2 == 0) ? c - 1 : c;
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    return (c % 2 == 1) ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 32;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  if (c >= 0xFF41 && c <= 0xFF5A) return c - 32;
  return c;
}

int DisplayWidth(char32_t cp) {
  if (cp < 0x1100) return 1;
  const bool wide = cp <= 0x115F || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
                    (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                    (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                    (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1F64F) ||
                    (cp >= 0x1F900 && cp <= 0x1F9FF) || (cp >= 0x20000 && cp <= 0x3FFFD);
  return wide ? 2 : 1;
}

std::size_t UnicodeLineBreakAt(std::string_view s, std::size_t i) {
  // U+0085 is C2 85, U+2028/U+2029 are E2 80 A8/A9.
  if (At(s, i) != 0xC2 && At(s, i) != 0xE2) return 0;
  const Decoded d = DecodeAt(s, i);
  return d.valid && (d.code == 0x85 || d.code == 0x2028 || d.code == 0x2029) ? d.length : 0;
}

void AppendVisible(std::string& out, std::string_view s) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = At(s, i);
    if (c >= 0xC2) {
      const std::size_t n = UnicodeLineBreakAt(s, i);
      if (n == 0) continue;
      out.append(s.substr(start, i - start));
      AppendUtf8(out, 0x2424);  // SYMBOL FOR NEWLINE
      i += n - 1;
      start = i + 1;
      continue;
    }
    if (c >= 0x20 && c != 0x7F) continue;
    out.append(s.substr(start, i - start));
    AppendUtf8(out, c == 0x7F ? 0x2421 : 0x2400 + c);
    start = i + 1;
  }
  out.append(s.substr(start));
}

}  // namespace tandrel::text
