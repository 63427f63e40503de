# Third-party libraries. On Debian they come from the -dev packages that ./dev
# installs; release builds take the same names from vcpkg.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(Threads REQUIRED)

if(PELLMOOR_BUILD_GUI OR PELLMOOR_BUILD_TESTS)
  find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
endif()
if(PELLMOOR_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # The local HTTPS test site; Debian's build needs its own compile definitions.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  find_package(OpenSSL REQUIRED)
  find_package(ZLIB REQUIRED)
endif()
if(PELLMOOR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
