#include "platform/win32/wtf8.h"

#include <cstdint>

namespace tandrel::platform::win32 {
namespace {

constexpr char32_t kMalformed = 0xFFFFFFFF;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }
bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Decodes one code point (or lone surrogate) at text[i] and advances i. On a
// malformed sequence returns kMalformed and advances past the first byte.
char32_t DecodeOne(std::string_view text, std::size_t& i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  std::size_t len;
  char32_t cp;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // no overlong forms; ED A0..BF (surrogates) allowed
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    ++i;
    return kMalformed;
  }
  if (i + len > text.size()) {
    ++i;
    return kMalformed;
  }
  const auto b1 = static_cast<unsigned char>(text[i + 1]);
  if (b1 < lo || b1 > hi) {
    ++i;
    return kMalformed;
  }
  cp = (cp << 6) | (b1 & 0x3F);
  for (std::size_t k = 2; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (!IsContinuation(b)) {
      ++i;
      return kMalformed;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  return cp;
}

void AppendUnits(std::wstring& out, char32_t cp) {
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

std::optional<std::wstring> Decode(std::string_view text, bool lossy) {
  std::wstring out;
  out.reserve(text.size());
  bool previous_high = false;  // the last unit written was an encoded high surrogate
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = DecodeOne(text, i);
    if (cp == kMalformed) {
      if (!lossy) return std::nullopt;
      cp = 0xFFFD;
    } else if (previous_high && IsLowSurrogate(cp)) {
      // A pair must be written as one four-byte sequence.
      if (!lossy) return std::nullopt;
      cp = 0xFFFD;
    }
    previous_high = IsHighSurrogate(cp);
    AppendUnits(out, cp);
  }
  return out;
}

}  // namespace

std::string Wtf8FromWide(std::wstring_view wide) {
  std::string out;
  out.reserve(wide.size() * 3 / 2);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = static_cast<std::uint16_t>(wide[i]);
    if (IsHighSurrogate(cp) && i + 1 < wide.size() &&
        IsLowSurrogate(static_cast<std::uint16_t>(wide[i + 1]))) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint16_t>(wide[i + 1]) - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::optional<std::wstring> WideFromWtf8(std::string_view text) { return Decode(text, false); }

std::wstring WideFromWtf8Lossy(std::string_view text) { return *Decode(text, true); }

}  // namespace tandrel::platform::win32
