#!/usr/bin/env bash
# Cross-builds the libraries that the Windows release links, from Debian's
# own source packages (with Debian's patches), into a cache outside the
# repository:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/pellmoor/windows/<hash>/prefix
# where the hash covers this script, the toolchain file, the cross compiler
# and the host Qt, so a change to any of them builds a new cache beside the old.
#
#   build-dependencies.sh          build what is missing, then print the prefix
#   build-dependencies.sh prefix   print the prefix (built or not)
#   build-dependencies.sh ready    exit 0 when the whole cache is built
#
# Each package leaves a marker when it is installed, so an interrupted build
# resumes with the package it stopped in; the cache counts as built only once
# the final marker exists.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
TOOLCHAIN=$HERE/mingw-w64-x86_64.cmake
TRIPLET=x86_64-w64-mingw32
CC_WIN=$TRIPLET-gcc-posix
CXX_WIN=$TRIPLET-g++-posix

# Debian bookworm's source packages, pinned: a new Debian revision is a new recipe.
PACKAGES=(zlib pcre2 curl icu nlohmann-json3 openssl googletest cpp-httplib qt6-base)
declare -A VERSION=(
  [zlib]=1:1.2.13.dfsg-1
  [pcre2]=10.42-1
  [curl]=7.88.1-10+deb12u15
  [icu]=72.1-3+deb12u1
  [nlohmann-json3]=3.11.2-2
  [openssl]=3.0.20-1~deb12u2
  [googletest]=1.12.1-0.2
  [cpp-httplib]=0.11.4+ds-1+deb12u1
  [qt6-base]=6.4.2+dfsg-10
)
# The Debian suites searched for them, as deb-src lines of a private apt
# configuration; the system's own apt sources are never touched.
APT_SOURCES="deb-src http://deb.debian.org/debian bookworm main
deb-src http://deb.debian.org/debian bookworm-updates main
deb-src http://deb.debian.org/debian-security bookworm-security main"

JOBS=${PELLMOOR_WINDOWS_JOBS:-2}
QT_HOST_PATH=/usr
QT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake

CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/pellmoor/windows

recipe_hash() {
  {
    cat "${BASH_SOURCE[0]}" "$TOOLCHAIN"
    "$CXX_WIN" -dumpfullversion 2>/dev/null || echo "no $CXX_WIN"
    dpkg-query -W -f='${Version}\n' qt6-base-dev 2>/dev/null || echo "no host Qt"
  } | sha256sum | cut -c1-16
}

ROOT=$CACHE/$(recipe_hash)
PREFIX=$ROOT/prefix
WORK=$ROOT/work
LOGS=$ROOT/logs
SOURCES=$CACHE/sources
APT=$CACHE/apt

case "${1:-build}" in
  prefix) echo "$PREFIX"; exit 0 ;;
  ready) [ -f "$ROOT/complete" ]; exit ;;
  build) ;;
  *) echo "usage: $0 [build|prefix|ready]" >&2; exit 2 ;;
esac

if [ -f "$ROOT/complete" ]; then
  echo "$PREFIX"
  exit 0
fi

for tool in "$CC_WIN" "$CXX_WIN" "$TRIPLET-windres" cmake ninja make perl python3 dpkg-source apt-get \
  /usr/lib/qt6/libexec/moc; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "build-dependencies: $tool is missing (./dev windows installs what the recipe needs)" >&2
    exit 1
  fi
done

# Shares the machine politely: every compiler below inherits this.
renice -n 19 -p $$ >/dev/null 2>&1 || true

mkdir -p "$PREFIX" "$WORK" "$LOGS" "$SOURCES" "$ROOT/done"
# One build per cache at a time; a second caller waits for the first.
exec 9>"$ROOT/lock"
if ! flock -n 9; then
  echo "build-dependencies: another build of $ROOT is running; waiting for it"
  flock 9
  if [ -f "$ROOT/complete" ]; then
    echo "$PREFIX"
    exit 0
  fi
fi
START=$SECONDS

elapsed() {
  local s=$1
  printf '%dm%02ds' $((s / 60)) $((s % 60))
}

APT_OPTIONS=()
apt_setup() {
  [ ${#APT_OPTIONS[@]} -gt 0 ] && return 0
  mkdir -p "$APT/lists/partial" "$APT/cache/archives/partial"
  printf '%s\n' "$APT_SOURCES" >"$APT/sources.list"
  APT_OPTIONS=(-o "Dir::Etc::SourceList=$APT/sources.list" -o Dir::Etc::SourceParts=/dev/null
    -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache" -o Debug::NoLocking=1)
  # As root, apt would hand the download to its _apt user, who cannot write here.
  [ "$(id -u)" -eq 0 ] && APT_OPTIONS+=(-o APT::Sandbox::User=root)
  apt-get "${APT_OPTIONS[@]}" -qq update
}

# Unpacks the pinned source package with Debian's patches applied; sets SRC.
fetch_source() {
  local package=$1 version=${VERSION[$1]}
  local dir=$SOURCES/${package}_${version#*:}
  SRC=$dir/tree
  [ -f "$dir/unpacked" ] && return 0
  rm -rf "$dir"
  mkdir -p "$dir"
  apt_setup
  if ! (cd "$dir" && apt-get "${APT_OPTIONS[@]}" -qq source --download-only "$package=$version"); then
    echo "build-dependencies: Debian no longer offers $package $version; update its pin in $0" >&2
    return 1
  fi
  dpkg-source --no-check -x "$dir"/*.dsc "$SRC" >/dev/null
  touch "$dir/unpacked"
}

cmake_package() {
  local name=$1 source=$2
  shift 2
  cmake -S "$source" -B "$WORK/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DPELLMOOR_WINDOWS_DEPS="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" "$@"
  cmake --build "$WORK/$name" -j "$JOBS"
  cmake --install "$WORK/$name"
}

build_zlib() {
  # Debian's tarball leaves out the DLL's resource script that the CMake build compiles.
  mkdir -p "$SRC/win32"
  [ -f "$SRC/win32/zlib1.rc" ] || cat >"$SRC/win32/zlib1.rc" <<'RC'
#include <winver.h>
VS_VERSION_INFO VERSIONINFO
  FILEVERSION 1,2,13,0
  PRODUCTVERSION 1,2,13,0
  FILEOS VOS__WINDOWS32
  FILETYPE VFT_DLL
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904E4"
    BEGIN
      VALUE "FileDescription", "zlib data compression library\0"
      VALUE "FileVersion", "1.2.13\0"
      VALUE "ProductName", "zlib\0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x0409, 1252
  END
END
RC
  cmake_package zlib "$SRC"
}

build_pcre2() {
  cmake_package pcre2 "$SRC" -DBUILD_SHARED_LIBS=ON -DBUILD_STATIC_LIBS=OFF -DPCRE2_BUILD_PCRE2_8=ON \
    -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON \
    -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
}

# Schannel, so Windows' own certificate store (and a company's roots in it) applies.
build_curl() {
  cmake_package curl "$SRC" -DBUILD_SHARED_LIBS=ON -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF \
    -DENABLE_UNIX_SOCKETS=OFF -DCURL_ZLIB=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DZLIB_ROOT="$PREFIX"
}

# ICU's cross build runs tools of a host build of the same sources.
build_icu() {
  local host=$WORK/icu-host cross=$WORK/icu-cross
  mkdir -p "$host" "$cross"
  (cd "$host" && "$SRC/source/runConfigureICU" Linux --disable-tests --disable-samples && make -j "$JOBS")
  (cd "$cross" && "$SRC/source/configure" --host=$TRIPLET --with-cross-build="$host" --prefix="$PREFIX" \
    --disable-tests --disable-samples --disable-extras --disable-tools CC="$CC_WIN" CXX="$CXX_WIN" &&
    make -j "$JOBS" && make install)
}

# Header-only: its own install writes the headers and the CMake config, which
# finds them relative to itself (Debian's config would add /usr/include).
build_nlohmann-json3() {
  cmake_package nlohmann-json3 "$SRC" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

# Only for the tests' local HTTPS site, which speaks TLS through OpenSSL.
build_openssl() {
  mkdir -p "$WORK/openssl"
  (cd "$WORK/openssl" &&
    "$SRC/Configure" mingw64 --cross-compile-prefix=$TRIPLET- CC=gcc-posix CXX=g++-posix shared no-tests \
      --prefix="$PREFIX" --libdir=lib &&
    make -j "$JOBS" build_libs && make install_dev)
}

build_googletest() {
  cmake_package googletest "$SRC" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON -DBUILD_SHARED_LIBS=OFF
}

# The test site's HTTP server, used header-only; its pkg-config file says so.
build_cpp-httplib() {
  mkdir -p "$PREFIX/include" "$PREFIX/lib/pkgconfig"
  cp "$SRC/httplib.h" "$PREFIX/include/"
  cat >"$PREFIX/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$PREFIX
includedir=\${prefix}/include

Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header-only)
Version: ${VERSION[cpp-httplib]%%+*}
Requires: openssl >= 1.1.1, zlib
Libs: -lws2_32 -lcrypt32
Cflags: -I\${includedir} -DCPPHTTPLIB_OPENSSL_SUPPORT -DCPPHTTPLIB_ZLIB_SUPPORT
PC
}

# Only what the program uses: Core, Gui, Widgets, Test, the Windows platform
# and style plugins. Debian's Qt of the same version serves as the host Qt.
# Debian's tarball lacks wintab.h, hence no tablet events; with OpenGL off,
# 6.4's Windows platform plugin does not compile, so it stays at its default.
build_qt6-base() {
  cmake_package qt6-base "$SRC" -DQT_HOST_PATH=$QT_HOST_PATH -DQT_HOST_PATH_CMAKE_DIR=$QT_HOST_PATH_CMAKE_DIR \
    -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF \
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_tabletevent=OFF \
    -DFEATURE_system_pcre2=OFF -DFEATURE_system_zlib=ON
}

echo "build-dependencies: building into $ROOT (log of each package in $LOGS)"
index=0
for package in "${PACKAGES[@]}"; do
  index=$((index + 1))
  line=$(printf '[%d/%d] %-15s %-22s' "$index" "${#PACKAGES[@]}" "$package" "${VERSION[$package]}")
  if [ -f "$ROOT/done/$package" ]; then
    echo "$line already built"
    continue
  fi
  begin=$SECONDS
  log=$LOGS/$package.log
  # A subshell outside any condition, so that its first failing command ends it.
  set +e
  (
    set -e
    fetch_source "$package"
    "build_$package"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    echo "$line FAILED after $(elapsed $((SECONDS - begin))); the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  touch "$ROOT/done/$package"
  echo "$line built in $(elapsed $((SECONDS - begin))) (total $(elapsed $((SECONDS - START))))"
done

printf '%s\n' "${PACKAGES[@]}" | while read -r package; do echo "$package ${VERSION[$package]}"; done \
  >"$PREFIX/debian-source-versions.txt"
# The build trees are only needed to resume; the prefix is the cache.
rm -rf "$WORK"
touch "$ROOT/complete"
echo "build-dependencies: complete in $(elapsed $((SECONDS - START)))"
echo "$PREFIX"
