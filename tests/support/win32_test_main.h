// What the main of the Windows test programs (win32_test_main.cpp) waits on
// before the process ends.
#pragma once

namespace tandrel::testing {

// Whether another thread of this process is starting (not yet at its own
// code) or ending now; true when that cannot be told.
bool OtherThreadInTransit();

}  // namespace tandrel::testing
