#include "platform/curl_library.h"

#include <string>

#include "platform/errors.h"

#ifdef __linux__
#include <dlfcn.h>
#endif

namespace pellmoor::platform {
namespace {

#ifdef __linux__

// The soname every libcurl 7 and 8 build carries.
constexpr const char* CURL_SONAME = "libcurl.so.4";

[[noreturn]] void fail_to_open(const char* what) {
  const char* reason = dlerror();
  throw HttpLibraryError(std::string("Cannot load the HTTP library (") + what +
                         "): " + (reason != nullptr ? reason : "unknown reason"));
}

template <typename Function>
void resolve(void* library, const char* name, Function& function) {
  void* address = dlsym(library, name);
  if (address == nullptr) fail_to_open(name);
  function = reinterpret_cast<Function>(address);
}

CurlLibrary open_curl_library() {
  // Never closed: sessions may live until the process ends.
  void* library = dlopen(CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) fail_to_open(CURL_SONAME);
  CurlLibrary curl{};
#define PELLMOOR_CURL_RESOLVE(name) resolve(library, "curl_" #name, curl.name);
  PELLMOOR_CURL_FUNCTIONS(PELLMOOR_CURL_RESOLVE)
#undef PELLMOOR_CURL_RESOLVE
  return curl;
}

#else

CurlLibrary open_curl_library() {
  CurlLibrary curl{};
#define PELLMOOR_CURL_LINK(name) curl.name = &::curl_##name;
  PELLMOOR_CURL_FUNCTIONS(PELLMOOR_CURL_LINK)
#undef PELLMOOR_CURL_LINK
  return curl;
}

#endif

}  // namespace

const CurlLibrary& curl_library() {
  // Opened once, even when the first requests start on several threads at a time.
  static const CurlLibrary curl = open_curl_library();
  return curl;
}

}  // namespace pellmoor::platform
