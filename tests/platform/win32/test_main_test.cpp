// The wait of the test programs' main at exit: it must see a thread that has
// not yet started, and let one that runs its own code be.
#include <gtest/gtest.h>
#include <windows.h>

#include "support/win32_test_main.h"

namespace tandrel::testing {
namespace {

DWORD WINAPI SignalAndWait(LPVOID events) {
  const auto* e = static_cast<const HANDLE*>(events);
  SetEvent(e[0]);
  WaitForSingleObject(e[1], INFINITE);
  return 0;
}

// Whether no other thread is in transit within `ms`. Other threads of this
// program may be starting or ending at any moment (a pool's workers come and
// go as they are needed): only a settled answer says anything.
bool SettlesWithin(DWORD ms) {
  const ULONGLONG give_up = GetTickCount64() + ms;
  while (OtherThreadInTransit()) {
    if (GetTickCount64() > give_up) return false;
    Sleep(1);
  }
  return true;
}

TEST(TestMainExitWait, SeesAThreadUntilItRunsItsOwnCode) {
  const HANDLE events[2] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                            CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  ASSERT_TRUE(SettlesWithin(10'000));
  const HANDLE thread = CreateThread(nullptr, 0, SignalAndWait, const_cast<HANDLE*>(events),
                                     CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(OtherThreadInTransit());  // created, not started
  ResumeThread(thread);
  WaitForSingleObject(events[0], INFINITE);
  EXPECT_TRUE(SettlesWithin(10'000));  // waiting in its own code
  SetEvent(events[1]);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  for (HANDLE e : events) CloseHandle(e);
}

}  // namespace
}  // namespace tandrel::testing
