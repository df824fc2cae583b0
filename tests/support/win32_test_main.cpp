// The main of the Windows test programs: GoogleTest's own, and then, before
// the process ends, a wait until no other thread of it is half-started.
//
// Under Wine a process that ends while one of its threads is still being set
// up (in Wine's own start of the thread, before any of the thread's code
// runs) now and then dies of a segmentation fault in Wine's signal handling,
// after every test has passed. GoogleTest starts such a thread the first
// time a thread uses its per-thread state (a SCOPED_TRACE, a failed
// assertion): a watcher that waits for that thread to end. A short test that
// does so is over before the watcher has started. Only the start is waited
// for, never a thread's end, so a thread a test leaves running is left as it
// is; and the result is the tests' result.
#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <set>

#include "support/win32_test_main.h"

namespace tandrel::testing {
namespace {

SRWLOCK running_lock = SRWLOCK_INIT;
// The threads that are past their start and not yet on their way out.
std::set<DWORD>& Running() {
  static auto* running = new std::set<DWORD>;  // never destroyed: threads outlive main
  return *running;
}

// Called by the loader in each thread: as it starts (after the system has set
// it up, before its own code) and as it ends.
void NTAPI OnThread(PVOID, DWORD reason, PVOID) {
  if (reason != DLL_THREAD_ATTACH && reason != DLL_THREAD_DETACH) return;
  AcquireSRWLockExclusive(&running_lock);
  if (reason == DLL_THREAD_ATTACH) {
    Running().insert(GetCurrentThreadId());
  } else {
    Running().erase(GetCurrentThreadId());
  }
  ReleaseSRWLockExclusive(&running_lock);
}

}  // namespace

bool OtherThreadInTransit() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return true;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  bool in_transit = false;
  AcquireSRWLockExclusive(&running_lock);
  for (BOOL more = Thread32First(snapshot, &entry); more && !in_transit;
       more = Thread32Next(snapshot, &entry)) {
    in_transit = entry.th32OwnerProcessID == process && entry.th32ThreadID != self &&
                 Running().count(entry.th32ThreadID) == 0;
  }
  ReleaseSRWLockExclusive(&running_lock);
  CloseHandle(snapshot);
  return in_transit;
}

namespace {

void WaitForThreadsInTransit() {
  const ULONGLONG give_up = GetTickCount64() + 10'000;
  while (OtherThreadInTransit()) {
    if (GetTickCount64() > give_up) {
      std::fprintf(stderr, "a thread of the tests was still starting or ending at exit\n");
      return;
    }
    Sleep(1);
  }
}

}  // namespace
}  // namespace tandrel::testing

// In the loader's list of thread callbacks, between the C runtime's bounds.
extern "C" __attribute__((section(".CRT$XLY"), used))
const PIMAGE_TLS_CALLBACK tandrel_thread_callback = tandrel::testing::OnThread;

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  tandrel::testing::WaitForThreadsInTransit();
  return result;
}
