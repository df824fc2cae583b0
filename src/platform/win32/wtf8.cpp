/*
 * Converts between UTF-16 and WTF-8, which can also carry unpaired surrogates, so that odd Windows
 * names survive the round trip. Both decoding entry points share Decode, which either refuses
 * malformed input or puts U+FFFD in its place.
 */
#include "platform/win32/wtf8.h"

#include <cstdint>

#include "text/text.h"

namespace tandrel::platform::win32 {
namespace {

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUnits(std::wstring& out, char32_t cp) {
  if (cp >= 0x10000) {
    // U+1F600 leaves 0xF600: the top bits, 0x3D, give 0xD83D and the low ten, 0x200, give 0xDE00.
    cp -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(cp));
  }
}

std::optional<std::wstring> Decode(std::string_view utf8, bool lossy) {
  std::wstring out;
  out.reserve(utf8.size());
  bool previous_high = false;  // the last unit written was an encoded high surrogate
  for (std::size_t i = 0; i < utf8.size();) {
    const text::Decoded d = text::DecodeAt(utf8, i);
    i += d.length;
    char32_t cp = d.code;
    if (!d.valid) {
      if (!lossy) return std::nullopt;
      cp = 0xFFFD;
    } else if (previous_high && IsLowSurrogate(cp)) {
      // A pair must be written as one four-byte sequence.
      if (!lossy) return std::nullopt;
      cp = 0xFFFD;
    }
    // Taken after any replacement, so U+FFFD breaks a pair and a low surrogate following it is
    // kept.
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
    // A surrogate without its partner falls through and is encoded alone.
    if (IsHighSurrogate(cp) && i + 1 < wide.size() &&
        IsLowSurrogate(static_cast<std::uint16_t>(wide[i + 1]))) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint16_t>(wide[i + 1]) - 0xDC00);
      ++i;
    }
    text::AppendUtf8(out, cp);
  }
  return out;
}

std::optional<std::wstring> WideFromWtf8(std::string_view text) { return Decode(text, false); }

// The dereference holds because Decode returns nullopt only when lossy is false.
std::wstring WideFromWtf8Lossy(std::string_view text) { return *Decode(text, true); }

}  // namespace tandrel::platform::win32
