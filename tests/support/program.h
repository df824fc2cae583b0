// A real program started by a test, as a user would start it: in a folder of
// the test's choosing, in the locale the test sets, with its standard output
// and error kept in files. For the end-to-end tests of the command line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/posix/temp_dir.h"

namespace tandrel::testing {

struct ProgramResult {
  int status = -1;  // the exit status; -1 when it did not exit (a signal)
  std::string out;
  std::string err;
};

// Starts `argv` (the program first, looked up on PATH without a '/') in
// `cwd`, standard input from /dev/null, standard output into `out_path`
// and standard error into `err_path` (or onto `err_fd`, when one is given).
// The test's environment goes with it, but for LANG and every LC_*: the
// locale is `locale`'s ("LANG=ja_JP.UTF-8", "LC_ALL=C", or none).
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& locale, const std::string& out_path,
                   const std::string& err_path, int err_fd = -1);

// Waits for a started program; its exit status, -1 when it did not exit.
int WaitForExit(pid_t pid);

// Runs `argv` to its end as StartProgram starts it, its output into
// `scratch`'s "stdout" and "stderr"; what it wrote and its status.
ProgramResult RunAndWait(const TempDir& scratch, const std::string& cwd,
                         const std::vector<std::string>& argv,
                         const std::vector<std::string>& locale);

// True once the program `pid` holds `path` open (it is reading that file),
// looking at its descriptors below `fds`; false after some twenty seconds.
bool HoldsOpen(pid_t pid, const std::string& path, int fds = 64);

// The folder's path with every link resolved, as the program prints it.
std::string RealPath(const TempDir& folder);

}  // namespace tandrel::testing
