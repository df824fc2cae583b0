// The record's lines: whatever the bytes of a record, reading it never
// yields a path that leaves the folder, and a name of any bytes, written as a
// line, reads back as itself. The input is a name, then (after a 0 byte) a
// record of its own.
#include <string>
#include <vector>

#include "cli/record.h"
#include "fuzz/fuzz_target.h"

namespace {

using tandrel::fuzz::Fail;

// A name the record keeps as it is: relative, with no empty, "." or ".."
// part (those are spellings of another path, and are read as that).
bool KeptAsItIs(const std::string& name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return false;
  std::size_t at = 0;
  for (;;) {
    const std::size_t cut = name.find('/', at);
    const std::string part = name.substr(at, cut - at);
    if (part.empty() || part == "." || part == "..") return false;
    if (cut == std::string::npos) return true;
    at = cut + 1;
  }
}

}  // namespace

TANDREL_FUZZ_TARGET(FuzzRecord) {
  tandrel::fuzz::Input in(data, size);
  const std::string name = in.Until(0);
  std::string rest;
  while (!in.Done()) rest.push_back(static_cast<char>(in.Byte()));

  tandrel::platform::Sha256Digest digest{};
  for (std::size_t i = 0; i < digest.size(); ++i)
    digest[i] = static_cast<unsigned char>(name.size() * 31 + i);
  std::string line;
  tandrel::cli::AppendRecordLine(line, name, digest);
  if (line.find('\n') != line.size() - 1) Fail("a name made a line of its own", line);
  std::vector<tandrel::cli::RecordedFile> back;
  const auto e = tandrel::cli::ParseRecord(line, back);
  if (KeptAsItIs(name)) {
    if (e || back.size() != 1) Fail("a line we wrote is refused", line);
    if (back[0].path != name || back[0].digest != digest) Fail("does not read back", line);
  }

  std::vector<tandrel::cli::RecordedFile> files;
  if (!tandrel::cli::ParseRecord(rest, files)) {
    for (const auto& f : files) {
      if (!KeptAsItIs(f.path)) Fail("a path that is not plainly inside the folder", f.path);
    }
  }
  return 0;
}
