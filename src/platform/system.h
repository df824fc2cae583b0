// Factories for the real ports of the platform the program is built for. The
// posix/ and win32/ libraries each implement these (target `tandrel_platform`).
#pragma once

#include <memory>

#include "platform/file_system.h"
#include "platform/services.h"

namespace tandrel::platform {

std::unique_ptr<FileSystem> MakeFileSystem();
std::unique_ptr<Clock> MakeClock();
// The system clipboard (the GUI uses it; the command line does not).
std::unique_ptr<Clipboard> MakeClipboard();

}  // namespace tandrel::platform
