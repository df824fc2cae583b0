// The few pieces of JSON the machine format needs: one object per line,
// strings that are always valid UTF-8, and a lossless form of any name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::cli::json {

// Appends `text` as a JSON string. Returns false when `text` is not valid
// UTF-8 (a POSIX name's stray byte, a Windows name's unpaired surrogate in
// its WTF-8 form): each byte that is not part of a valid character is then
// written as U+FFFD, and the text can only be had back from Hex.
bool AppendString(std::string& out, std::string_view text);

// The bytes as lower-case hexadecimal, two digits each.
std::string Hex(std::string_view bytes);

// One object, written as its members are added.
class Object {
 public:
  Object& Str(std::string_view key, std::string_view value);
  // A name: `key` holds it readable; when that is not lossless, `key`_bytes
  // holds its bytes in Hex as well.
  Object& Name(std::string_view key, std::string_view value);
  Object& Int(std::string_view key, std::int64_t value);
  Object& Bool(std::string_view key, bool value);
  Object& Number(std::string_view key, double value);
  // `value` is JSON already (an array or object).
  Object& Raw(std::string_view key, std::string_view value);
  std::string Done() const { return text_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string text_ = "{";
};

}  // namespace tandrel::cli::json
