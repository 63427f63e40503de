#pragma once

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <fstream>
#include <functional>

namespace pellmoor::test_support {

#ifndef _WIN32

// Runs `body` in a forked child and returns its exit status (100 when it
// throws, 200 when it dies of a signal).
inline int run_in_child(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    int status = 100;
    try {
      status = body();
    } catch (...) {
    }
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// Root passes every permission check, so checks of permissions run as the
// user "nobody" in a child. False when the identity cannot be changed.
inline bool become_nobody() {
  const uid_t nobody = 65534;
  return geteuid() != 0 || (setgid(nobody) == 0 && setuid(nobody) == 0);
}

#endif

// Sanitizers map far more address space than a process uses, so a limit on
// it says nothing under them.
inline bool running_under_sanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

#ifndef _WIN32
// Lets the calling process map at most `extra` bytes beyond what it maps now,
// so that a larger allocation fails with std::bad_alloc.
inline void limit_address_space(std::size_t extra) {
  std::size_t mapped_pages = 0;
  std::ifstream("/proc/self/statm") >> mapped_pages;
  const rlim_t bytes = mapped_pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) + extra;
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_AS, &limit);
}
#endif

}  // namespace pellmoor::test_support
