/*
 * Ties the platform's factory functions to their Win32 classes; each call makes a new object that
 * the caller owns.
 */
#include "platform/system.h"

#include "platform/win32/win32_file_system.h"
#include "platform/win32/win32_services.h"

namespace tandrel::platform {

std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<win32::Win32FileSystem>(); }

std::unique_ptr<Clock> MakeClock() { return std::make_unique<win32::Win32Clock>(); }

std::unique_ptr<Clipboard> MakeClipboard() { return std::make_unique<win32::Win32Clipboard>(); }

}  // namespace tandrel::platform
