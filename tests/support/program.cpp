/*
 * Runs a real executable as a child process and hands back its exit status and output. In a full
 * run by RunAndWait, StartProgram forks with the output sent to files, WaitForExit reaps the
 * child, and the files are read after that. A test that must act in mid-run can call StartProgram
 * itself, poll with HoldsOpen and finish with WaitForExit.
 */
#include "support/program.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string_view>

extern char** environ;

namespace tandrel::testing {

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& cwd,
                   const std::vector<std::string>& locale, const std::string& out_path,
                   const std::string& err_path, int err_fd) {
  // Made before the fork: the child only opens, duplicates and executes.
  std::vector<std::string> argv_s = argv;
  // The pointers lead into argv_s, as envp's do into env_s, so neither vector of strings may
  // change once its pointers are taken.
  std::vector<char*> args;
  for (auto& a : argv_s) args.push_back(a.data());
  args.push_back(nullptr);
  std::vector<std::string> env_s = locale;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view v(*e);
    if (!v.starts_with("LANG=") && !v.starts_with("LC_")) env_s.emplace_back(v);
  }
  std::vector<char*> envp;
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err =
        err_fd >= 0 ? err_fd : ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open("/dev/null", O_RDONLY);
    // The files are opened before chdir, so relative output paths start from the test's folder,
    // not from `cwd`. Status 127 stands for a failed setup as well as a failed exec.
    if (out < 0 || err < 0 || in < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execvpe(args[0], args.data(), envp.data());
    ::_exit(127);
  }
  return pid;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  // A failed fork hands in -1, with which waitpid would wait for any child, so the sign is tested
  // first.
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
  return -1;
}

ProgramResult RunAndWait(const TempDir& scratch, const std::string& cwd,
                         const std::vector<std::string>& argv,
                         const std::vector<std::string>& locale) {
  ProgramResult r;
  r.status = WaitForExit(StartProgram(argv, cwd, locale, scratch / "stdout", scratch / "stderr"));
  r.out = scratch.Read("stdout");
  r.err = scratch.Read("stderr");
  return r;
}

bool HoldsOpen(pid_t pid, const std::string& path, int fds) {
  const std::string fd_dir = "/proc/" + std::to_string(pid) + "/fd/";
  for (int i = 0; i < 20000; ++i) {
    for (int fd = 3; fd < fds; ++fd) {
      char target[4096];
      const ssize_t n = ::readlink((fd_dir + std::to_string(fd)).c_str(), target, sizeof target);
      // readlink writes no terminating null, so n bounds the text. The kernel gives an absolute
      // path with links resolved, and `path` must have that form to match.
      if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) return true;
    }
    ::usleep(1000);
  }
  return false;
}

std::string RealPath(const TempDir& folder) {
  char* real = ::realpath(folder.path().c_str(), nullptr);
  std::string out = real != nullptr ? real : "";
  ::free(real);
  return out;
}

}  // namespace tandrel::testing
