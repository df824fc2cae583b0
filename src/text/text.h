// The engine's text: UTF-8 (WTF-8) decoding and encoding, UTF-16 ordinal
// order, the case folding of the pattern matcher, the display width of a
// character on a terminal, and the escaping that keeps a name on one line of
// the report. Every user of the engine decodes through DecodeAt, so all of
// them agree on what a byte string says.
//
// The one rule for invalid input: where no well-formed WTF-8 sequence begins
// at a byte (a stray continuation byte; a lead byte C0, C1 or F5..FF; a
// sequence cut short or broken by a byte that is no continuation; an overlong
// form; a value past U+10FFFF), that one byte is taken alone, marked invalid,
// and given the value U+DC00 + byte; decoding goes on at the next byte. A
// three-byte surrogate form (ED A0..BF xx) is well formed: names on Windows
// may hold unpaired surrogates. Each caller decides what an invalid byte
// shows as; the value keeps two different byte strings apart wherever order
// or matching looks at them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tandrel::text {

struct Decoded {
  char32_t code = 0;       // the code point, or U+DC00 + byte when invalid
  std::size_t length = 1;  // bytes taken, at least 1
  bool valid = true;
};

// Decodes the character that starts at byte `i` (< s.size()).
Decoded DecodeAt(std::string_view s, std::size_t i);

// The length of the longest beginning of `s` of at most `max_bytes` bytes
// that ends where a character ends, as DecodeAt reads them: a name shortened
// to it never ends in part of a character (an invalid byte is one of its own).
std::size_t FittingPrefix(std::string_view s, std::size_t max_bytes);

// Appends `code` (a code point, or a lone surrogate) in UTF-8 (WTF-8) form.
void AppendUtf8(std::string& out, char32_t code);

// Ordinal order of the UTF-16 code units of the two texts.
bool Utf16Less(std::string_view a, std::string_view b);

// The upper case the pattern matcher compares in: ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic and the full-width Latin letters.
char32_t FoldCase(char32_t code);

// Columns a character takes on a terminal: 2 for the wide East Asian ranges
// and the wide emoji, 1 otherwise.
int DisplayWidth(char32_t code);

// The length of a Unicode line break other than the C0 ones (U+0085, U+2028,
// U+2029) that starts at `i`, or 0.
std::size_t UnicodeLineBreakAt(std::string_view s, std::size_t i);

// Appends `s` as it stands, except that control characters become their
// control pictures (U+2400 + code, U+2421 for DEL) and the Unicode line
// breaks U+0085, U+2028 and U+2029 the symbol for newline U+2424: no name can
// make a line of its own.
void AppendVisible(std::string& out, std::string_view s);

}  // namespace tandrel::text
