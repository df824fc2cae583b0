// The factories of the POSIX ports.
#include "platform/system.h"

#include <ctime>
#include <string>

#include "platform/posix/posix_file_system.h"

namespace tandrel::platform {

namespace {

std::string FormatNow(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return std::string();
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &local);
  return std::string(buf, n);
}

class LocalClock : public Clock {
 public:
  std::string DateText() override { return FormatNow("%Y/%m/%d "); }
  std::string TimeText() override { return FormatNow("%H:%M:%S"); }
};

// There is no clipboard that every POSIX system has; the command line does not
// need one. Every call reports failure, so nothing claims the report is there.
class NoClipboard : public Clipboard {
 public:
  bool Clear() override { return false; }
  bool SetText(std::string_view) override { return false; }
};

}  // namespace

std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<PosixFileSystem>(); }
std::unique_ptr<Clock> MakeClock() { return std::make_unique<LocalClock>(); }
std::unique_ptr<Clipboard> MakeClipboard() { return std::make_unique<NoClipboard>(); }

}  // namespace tandrel::platform
