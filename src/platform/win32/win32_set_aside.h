// The private names of the Windows port: the one a file takes while it is
// moved aside to be deleted (which keeps its own name, so that a later run
// can give it back), and the one of the probe that tells two views of one
// folder apart.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tandrel::platform::win32 {

constexpr std::wstring_view kAsidePrefix = L".tandrel-del-";

// The process and the name kept in a private name of a file moved aside; an
// empty name when it was not kept, nullopt when it is no such name.
std::optional<std::pair<DWORD, std::wstring_view>> ParseAside(std::wstring_view n);

// A private name with the file's own name in it: a run that is going will
// remove the file or put it back, and one that ended gave it back or told.
// (One without its name is listed as it stands: it must not go unseen.)
bool Hidden(std::wstring_view name);

// A fresh private name for a probe file.
std::wstring AsideName();

// The private name a file moved aside to be deleted goes under:
// ".tandrel-del-PID-HEX-NAME", with its own name kept where it fits, so that
// should the process end before the file is removed or put back, a later
// run can give it its name again.
std::wstring AsideNameFor(const std::wstring& name);

}  // namespace tandrel::platform::win32
