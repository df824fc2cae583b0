/*
 * Builds JSON text by appending to a string, with no tree in between. An Object starts as an open
 * brace; each member call puts down its key through Key, then the value, and Done returns a copy
 * with the closing brace. Keys and text values share AppendString, whose false result makes Name
 * add the bytes in hexadecimal.
 */
#include "cli/json.h"

#include <cstdio>

#include "text/text.h"

namespace tandrel::cli::json {

namespace {

// The length of the valid UTF-8 character at `i`, or 0. JSON text holds
// Unicode scalar values only: a lone surrogate, which the decoder lets
// through for Windows names, is no character here.
std::size_t ValidAt(std::string_view s, std::size_t i, char32_t& cp) {
  const text::Decoded d = text::DecodeAt(s, i);
  if (!d.valid || (d.code >= 0xD800 && d.code <= 0xDFFF)) return 0;
  cp = d.code;
  return d.length;
}

void AppendEscape(std::string& out, unsigned code) {
  // Seven bytes with the terminator. Four digits are enough, since AppendString escapes nothing
  // above 0x2029.
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", code);
  out += buf;
}

}  // namespace

bool AppendString(std::string& out, std::string_view text) {
  bool lossless = true;
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t n = ValidAt(text, i, cp);
    if (n == 0) {
      out += "\\ufffd";
      lossless = false;
      ++i;
      continue;
    }
    switch (cp) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The line separators too: a reader that splits on them must not
        // see a line end inside a string.
        if (cp < 0x20 || cp == 0x7F || cp == 0x2028 || cp == 0x2029) {
          AppendEscape(out, static_cast<unsigned>(cp));
        } else {
          out.append(text.substr(i, n));
        }
    }
    i += n;
  }
  out += '"';
  return lossless;
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // Where char is signed, the byte 0xE9 is -23, and shifting that would index before kDigits.
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0x0F];
  }
  return out;
}

void Object::Key(std::string_view key) {
  // The brace alone is one character, so the first member gets no comma.
  if (text_.size() > 1) text_ += ',';
  AppendString(text_, key);
  text_ += ':';
}

Object& Object::Str(std::string_view key, std::string_view value) {
  Key(key);
  AppendString(text_, value);
  return *this;
}

Object& Object::Name(std::string_view key, std::string_view value) {
  Key(key);
  if (!AppendString(text_, value)) {
    std::string bytes_key(key);
    bytes_key += "_bytes";
    Key(bytes_key);
    text_ += '"';
    text_ += Hex(value);
    text_ += '"';
  }
  return *this;
}

Object& Object::Int(std::string_view key, std::int64_t value) {
  Key(key);
  text_ += std::to_string(value);
  return *this;
}

Object& Object::Bool(std::string_view key, bool value) {
  Key(key);
  text_ += value ? "true" : "false";
  return *this;
}

Object& Object::Number(std::string_view key, double value) {
  Key(key);
  char buf[32];
  // Rounded to three decimals: 1.23456 is written 1.235.
  std::snprintf(buf, sizeof buf, "%.3f", value);
  text_ += buf;
  return *this;
}

Object& Object::Raw(std::string_view key, std::string_view value) {
  Key(key);
  // Copied unescaped and unchecked; an empty value would leave the key with nothing after its
  // colon.
  text_ += value;
  return *this;
}

}  // namespace tandrel::cli::json
