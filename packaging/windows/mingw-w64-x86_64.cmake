# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (POSIX threads:
# std::thread and std::mutex need them).
#
# PELLMOOR_WINDOWS_DEPS names the prefix of the cross-built dependencies
# (packaging/windows/build-dependencies.sh prints it). It is forwarded to
# try_compile, which reads this file again in a fresh project.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(PELLMOOR_WINDOWS_DEPS "${PELLMOOR_WINDOWS_DEPS}" CACHE PATH "Prefix of the cross-built dependencies")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PELLMOOR_WINDOWS_DEPS)

# The dependencies first: Debian's MinGW packages may hold an older zlib of their own.
set(CMAKE_FIND_ROOT_PATH ${PELLMOOR_WINDOWS_DEPS} /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# pkg-config would otherwise answer with the Linux libraries' flags.
set(ENV{PKG_CONFIG_LIBDIR} "${PELLMOOR_WINDOWS_DEPS}/lib/pkgconfig:${PELLMOOR_WINDOWS_DEPS}/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
if(NOT DEFINED CMAKE_FIND_ROOT_PATH_MODE_PACKAGE)
  set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
endif()
