#pragma once

#include <stdlib.h>
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include <map>
#include <optional>
#include <string>

#include "platform/system.h"

namespace pellmoor::test_support {

// Sets or unsets environment variables for one test and restores them after.
class ScopedEnvironment {
 public:
  ScopedEnvironment() = default;
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) apply(name, value);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  void set(const std::string& name, const std::optional<std::string>& value) {
    saved_.try_emplace(name, platform::environment_variable(name));
    apply(name, value);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    // The wide environment, which the program reads, so values may hold any
    // letter. An empty value unsets: the C runtime's copy cannot hold one.
    const std::string assignment = name + "=" + value.value_or("");
    std::wstring wide(assignment.size(), L'\0');
    wide.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, assignment.data(),
                                                             static_cast<int>(assignment.size()), wide.data(),
                                                             static_cast<int>(wide.size()))));
    _wputenv(wide.c_str());
#else
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
#endif
  }

  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace pellmoor::test_support
