#include "cli/record.h"

#include <algorithm>
#include <array>

#include "text/name_index.h"

namespace tandrel::cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// What each byte is worth as a hex digit, -1 for none: a record holds 64 of
// them on each of millions of lines.
constexpr std::array<signed char, 256> kHexValues = [] {
  std::array<signed char, 256> v{};
  v.fill(-1);
  for (int i = 0; i < 10; ++i) v['0' + i] = static_cast<signed char>(i);
  for (int i = 0; i < 6; ++i) {
    v['a' + i] = static_cast<signed char>(10 + i);
    v['A' + i] = static_cast<signed char>(10 + i);
  }
  return v;
}();

int HexValue(char c) { return kHexValues[static_cast<unsigned char>(c)]; }

bool ReadDigest(std::string_view hex, platform::Sha256Digest& d) {
  if (hex.size() != 64) return false;
  for (std::size_t i = 0; i < 32; ++i) {
    const int hi = HexValue(hex[2 * i]);
    const int lo = HexValue(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    d[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

bool Unescape(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (++i == in.size()) return false;
    switch (in[i]) {
      case '\\':
        out += '\\';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return false;
    }
  }
  return true;
}

// The path with "." and empty names dropped; false when it leaves the root.
bool Normalize(std::string_view path, std::string& out) {
  if (path.empty() || path.front() == '/') return false;
  // Most paths are written as they are meant: no empty name, "." or "..".
  const auto plain = [](std::string_view p) {
    return p.back() != '/' && p.find("//") == std::string_view::npos &&
           p.find("/.") == std::string_view::npos && p.front() != '.';
  };
  if (plain(path)) {
    out.assign(path);
    return true;
  }
  out.clear();
  while (!path.empty()) {
    const std::size_t cut = path.find('/');
    const std::string_view name = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view() : path.substr(cut + 1);
    if (name.empty() || name == ".") continue;
    if (name == "..") return false;
    if (!out.empty()) out += '/';
    out += name;
  }
  return !out.empty();
}

}  // namespace

void AppendRecordLine(std::string& out, std::string_view relative,
                      const platform::Sha256Digest& digest) {
  const bool escaped = relative.find_first_of("\\\n\r") != std::string_view::npos;
  // Appended in one piece: a record of millions of lines is made on the
  // thread that takes every pair's outcome in turn.
  char hex[1 + 64 + 2];
  char* at = hex;
  if (escaped) *at++ = '\\';
  for (unsigned char c : digest) {
    *at++ = kHex[c >> 4];
    *at++ = kHex[c & 15];
  }
  *at++ = ' ';
  *at++ = ' ';
  out.append(hex, static_cast<std::size_t>(at - hex));
  if (!escaped) {
    out += relative;
  } else {
    for (char c : relative) {
      if (c == '\\') {
        out += "\\\\";
      } else if (c == '\n') {
        out += "\\n";
      } else if (c == '\r') {
        out += "\\r";
      } else {
        out += c;
      }
    }
  }
  out += '\n';
}

std::optional<RecordError> ParseRecord(std::string_view text, std::vector<RecordedFile>& out) {
  // Each path once: an index of the lines read, which hold the paths.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  out.reserve(out.size() + lines);
  text::NameIndex seen(lines);
  std::size_t number = 0;
  std::string name, path;
  while (!text.empty()) {
    ++number;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto fail = [&](text::TextField what) { return RecordError{number, what}; };
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    RecordedFile f;
    f.line = number;
    std::string_view raw;
    constexpr std::string_view kTag = "SHA256 (";
    constexpr std::string_view kTagEnd = ") = ";
    if (line.substr(0, kTag.size()) == kTag) {
      // The tagged form: the digest after the last ") = ", since the name
      // may hold that too.
      const std::size_t at = line.rfind(kTagEnd);
      if (at == std::string_view::npos || at < kTag.size() ||
          !ReadDigest(line.substr(at + kTagEnd.size()), f.digest)) {
        return fail(&text::Catalogue::cli_record_bad_line);
      }
      raw = line.substr(kTag.size(), at - kTag.size());
    } else {
      if (line.size() < 66 || !ReadDigest(line.substr(0, 64), f.digest) || line[64] != ' ' ||
          (line[65] != ' ' && line[65] != '*')) {
        return fail(&text::Catalogue::cli_record_bad_line);
      }
      raw = line.substr(66);
    }
    if (escaped) {
      if (!Unescape(raw, name)) return fail(&text::Catalogue::cli_record_bad_backslash);
    } else {
      name.assign(raw);
    }
    if (!Normalize(name, path)) {
      return fail(&text::Catalogue::cli_record_outside);
    }
    const std::size_t at = out.size();
    if (seen.FindOrAdd(path, at, [&](std::size_t j) { return out[j].path == path; }) !=
        text::NameIndex::kNone) {
      return fail(&text::Catalogue::cli_record_twice);
    }
    f.path = path;
    out.push_back(std::move(f));
  }
  return std::nullopt;
}

}  // namespace tandrel::cli
