// Conversion between the engine's UTF-8 text and the UTF-16 of the wide
// Windows calls. Names on Windows are any sequence of 16-bit units, unpaired
// surrogates included; WTF-8 writes such a unit as its three-byte form so that
// every name listed from disk converts back to exactly the same units. The
// decoding itself is the engine's (text/text.h); this adds only wchar_t.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tandrel::platform::win32 {

// UTF-16 (possibly ill-formed) to WTF-8. Never fails.
std::string Wtf8FromWide(std::wstring_view wide);

// WTF-8 to UTF-16. nullopt for anything that is not well-formed WTF-8
// (overlong or truncated sequences, stray bytes, values beyond U+10FFFF, and a
// surrogate pair written as two three-byte halves), so that two different
// byte strings never name the same file.
std::optional<std::wstring> WideFromWtf8(std::string_view text);

// The same for texts shown to people: malformed bytes become U+FFFD.
std::wstring WideFromWtf8Lossy(std::string_view text);

}  // namespace tandrel::platform::win32
