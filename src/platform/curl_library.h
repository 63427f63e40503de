#pragma once

#include <curl/curl.h>

namespace pellmoor::platform {

// The libcurl functions the program calls.
#define PELLMOOR_CURL_FUNCTIONS(FUNCTION) \
  FUNCTION(global_init)                   \
  FUNCTION(easy_init)                     \
  FUNCTION(easy_cleanup)                  \
  FUNCTION(easy_setopt)                   \
  FUNCTION(easy_getinfo)                  \
  FUNCTION(easy_strerror)                 \
  FUNCTION(multi_init)                    \
  FUNCTION(multi_cleanup)                 \
  FUNCTION(multi_add_handle)              \
  FUNCTION(multi_remove_handle)           \
  FUNCTION(multi_perform)                 \
  FUNCTION(multi_poll)                    \
  FUNCTION(multi_info_read)               \
  FUNCTION(multi_strerror)                \
  FUNCTION(slist_append)                  \
  FUNCTION(slist_free_all)                \
  FUNCTION(url)                           \
  FUNCTION(url_set)                       \
  FUNCTION(url_get)                       \
  FUNCTION(url_cleanup)                   \
  FUNCTION(free)

// libcurl's entry points, each named without its "curl_" prefix.
struct CurlLibrary {
// A declaration's name cannot be parenthesised.
#define PELLMOOR_CURL_POINTER(name) decltype(&::curl_##name) name;  // NOLINT(bugprone-macro-parentheses)
  PELLMOOR_CURL_FUNCTIONS(PELLMOOR_CURL_POINTER)
#undef PELLMOOR_CURL_POINTER
};

// On Linux libcurl is opened on the first call, so a process that never
// fetches (most CLI commands, the window until its first request) does not
// load it and the thirty-odd libraries it depends on. Elsewhere it is linked
// as usual. Throws TransportError when the library cannot be opened.
const CurlLibrary& curl_library();

}  // namespace pellmoor::platform
