// The look for a file just made under the roots of a run (atomic_file.h): the
// same for the report and the record, on every platform.
#include "cli/atomic_file.h"

namespace tandrel::cli::console {

std::optional<std::size_t> ShowsUnderARoot(platform::FileSystem& fs, const std::string& pending,
                                           std::span<const std::string> roots, char sep) {
  const std::size_t name_at = pending.rfind(sep);
  if (name_at == std::string::npos) return std::nullopt;
  const std::string folder = pending.substr(0, name_at + 1);
  const std::string name = pending.substr(name_at + 1);
  for (std::size_t a = 0; a < folder.size(); ++a) {
    if (folder[a] != sep) continue;
    const std::string below = folder.substr(a + 1);  // the folders below that one
    for (std::size_t k = 0; k < roots.size(); ++k) {
      if (fs.Lookup(roots[k] + below + name)) return k;
    }
  }
  return std::nullopt;
}

}  // namespace tandrel::cli::console
