# Sanitizers from PELLMOOR_SANITIZE ("address,undefined", "thread", ...) and the
# libFuzzer coverage of PELLMOOR_BUILD_FUZZ, for every target through
# pellmoor_settings. A sanitizer run stops at its first report, so a report
# always fails the test that caused it.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)

# Stops the configuration; the failed checks in ARGN are forgotten, so that
# they run again once the runtime libraries are installed.
function(pellmoor_missing_flags what flags)
  foreach(check IN LISTS ARGN)
    unset(${check} CACHE)
  endforeach()
  string(REPLACE ";" " " flags "${flags}")
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} (${CMAKE_CXX_COMPILER}) "
    "cannot build with ${what} (${flags}): install its runtime libraries or choose another compiler "
    "with -DCMAKE_CXX_COMPILER=...")
endfunction()

# Fails the configuration unless the compiler compiles and links with `flags`.
# The results are cached under `result_var`.
function(pellmoor_require_flags result_var what)
  set(flags ${ARGN})
  # The compile check links a program too, which needs the runtime libraries.
  set(CMAKE_REQUIRED_LINK_OPTIONS ${flags})
  check_cxx_compiler_flag("${flags}" ${result_var}_COMPILES)
  check_linker_flag(CXX "${flags}" ${result_var}_LINKS)
  if(NOT ${result_var}_COMPILES OR NOT ${result_var}_LINKS)
    pellmoor_missing_flags("${what}" "${flags}" ${result_var}_COMPILES ${result_var}_LINKS)
  endif()
endfunction()

if(PELLMOOR_SANITIZE)
  string(REPLACE " " "" sanitizers "${PELLMOOR_SANITIZE}")
  string(MAKE_C_IDENTIFIER "${sanitizers}" sanitizers_id)
  set(sanitize_flags -fsanitize=${sanitizers} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  pellmoor_require_flags(PELLMOOR_SANITIZE_${sanitizers_id} "PELLMOOR_SANITIZE=${sanitizers}" ${sanitize_flags})
  target_compile_options(pellmoor_settings INTERFACE ${sanitize_flags})
  target_link_options(pellmoor_settings INTERFACE ${sanitize_flags})
  # GCC's instrumentation makes -Wmaybe-uninitialized report false positives
  # inside libstdc++ (std::regex), which -Werror would turn into a failed build.
  target_compile_options(pellmoor_settings INTERFACE $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
endif()

if(PELLMOOR_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PELLMOOR_BUILD_FUZZ needs clang for libFuzzer; configure with "
      "-DCMAKE_CXX_COMPILER=clang++ (found ${CMAKE_CXX_COMPILER_ID})")
  endif()
  pellmoor_require_flags(PELLMOOR_FUZZER_COVERAGE "libFuzzer coverage" -fsanitize=fuzzer-no-link)
  # libFuzzer brings its own main, so the linking check is a fuzz target.
  set(CMAKE_REQUIRED_LINK_OPTIONS -fsanitize=fuzzer)
  check_cxx_source_compiles([[
    #include <cstddef>
    #include <cstdint>
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }
  ]] PELLMOOR_FUZZER_LINKS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
  if(NOT PELLMOOR_FUZZER_LINKS)
    pellmoor_missing_flags("libFuzzer" "-fsanitize=fuzzer" PELLMOOR_FUZZER_LINKS)
  endif()
  # Coverage for the fuzzer in every object; only the fuzz targets link its main.
  target_compile_options(pellmoor_settings INTERFACE -fsanitize=fuzzer-no-link)
endif()
