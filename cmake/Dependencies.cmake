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
  find_package(OpenSSL REQUIRED)
  find_package(ZLIB REQUIRED)
  # The local HTTPS test site; Debian's build needs its own compile definitions.
  if(WIN32)
    # The cross-built header's pkg-config file asks for zlib as -lz, a name
    # that zlib's Windows build does not have: the same settings, by hand.
    find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
    add_library(PkgConfig::HTTPLIB INTERFACE IMPORTED)
    target_include_directories(PkgConfig::HTTPLIB INTERFACE ${HTTPLIB_INCLUDE_DIR})
    target_compile_definitions(PkgConfig::HTTPLIB INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT CPPHTTPLIB_ZLIB_SUPPORT)
    target_link_libraries(PkgConfig::HTTPLIB INTERFACE OpenSSL::SSL ZLIB::ZLIB ws2_32 crypt32)
  else()
    pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  endif()
endif()
if(PELLMOOR_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
