#!/usr/bin/env bash
# The archive of the Windows libraries (packaging/windows/deps-archive.sh) on
# a small stand-in cache: an export imported under another cache folder names
# its new prefix and keeps everything else; an archive of another recipe, or
# one whose members would land outside the cache, is refused in one line that
# says why, and the cache is left exactly as it was.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=$repo/packaging/windows/deps-archive.sh
recipe=$repo/packaging/windows/build-dependencies.sh

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "deps archive test: $*" >&2
  exit 1
}

# The cache folder of the current recipe under the cache home HOME.
root_in() {
  local prefix
  prefix=$(XDG_CACHE_HOME=$1 "$recipe" prefix)
  echo "${prefix%/prefix}"
}
with_cache() {
  local home=$1
  shift
  XDG_CACHE_HOME=$home "$@"
}
# Everything under a cache home, with sizes and times: "nothing changed" is this staying the same.
snapshot() {
  find "$1" -printf '%P %y %s %T@ %l\n' | LC_ALL=C sort
}

# A built cache as the recipe leaves it, its text files naming its prefix,
# and its build trees, logs and lock, which stay out of the archive.
built=$work/built
root=$(root_in "$built")
hash=${root##*/}
prefix=$root/prefix
mkdir -p "$prefix"/{bin,lib/cmake/Foo,lib/pkgconfig,lib/icu/72.1} "$root"/{done,work/zlib,logs}
printf 'set(Foo_ROOT "%s")\ninclude("%s/lib/cmake/Foo/FooTargets.cmake")\n' "$prefix" "$prefix" \
  >"$prefix/lib/cmake/Foo/FooConfig.cmake"
printf 'prefix=%s\nincludedir=${prefix}/include\n' "$prefix" >"$prefix/lib/pkgconfig/foo.pc"
# A binary holds its build-time path at a fixed length: rewriting it would break the DLL.
printf 'MZ\0\0%s\0\1\2' "$prefix" >"$prefix/bin/foo.dll"
echo 'ICU_DATA = 72' >"$prefix/lib/icu/72.1/Makefile.inc"
ln -s 72.1 "$prefix/lib/icu/current"
echo 'zlib 1:1.2.13.dfsg-1' >"$prefix/debian-source-versions.txt"
touch "$root/done/zlib" "$root/done/icu" "$root/complete" "$root/work"/zlib/CMakeCache.txt \
  "$root/logs/zlib.log" "$root/lock"

with_cache "$built" "$tool" export "$work/good.tar.zst" >/dev/null
members=$(tar -tf good.tar.zst)
[ "$(head -n 1 <<<"$members")" = MANIFEST ] || fail "MANIFEST is not the archive's first member"
! grep -qE '^(work|logs|lock)(/|$)' <<<"$members" || fail "the archive holds build trees, logs or the lock"
manifest=$(tar -xOf good.tar.zst MANIFEST)
for line in "recipe_hash $hash" "built_prefix $prefix" "package icu" "package zlib" \
  "source_version zlib 1:1.2.13.dfsg-1"; do
  grep -qxF "$line" <<<"$manifest" || fail "MANIFEST lacks '$line': $manifest"
done

# Imported under another cache home, and over an unfinished build there.
moved=$work/moved
moved_root=$(root_in "$moved")
moved_prefix=$moved_root/prefix
mkdir -p "$moved_root/done" "$moved_root/work"
touch "$moved_root/done/zlib"
with_cache "$moved" "$tool" import "$work/good.tar.zst" >out.log 2>&1 || fail "import failed: $(cat out.log)"
[ -f "$moved_root/complete" ] || fail "the imported cache is not marked complete"
[ ! -e "$moved_root/work" ] || fail "the unfinished build's trees outlived the import"
grep -qF "set(Foo_ROOT \"$moved_prefix\")" "$moved_prefix/lib/cmake/Foo/FooConfig.cmake" ||
  fail "the CMake config does not name the new prefix: $(cat "$moved_prefix/lib/cmake/Foo/FooConfig.cmake")"
grep -qxF "prefix=$moved_prefix" "$moved_prefix/lib/pkgconfig/foo.pc" || fail "the pkg-config file keeps the old prefix"
! grep -rqIF "$prefix" "$moved_prefix" || fail "a text file still names $prefix"
cmp -s "$prefix/bin/foo.dll" "$moved_prefix/bin/foo.dll" || fail "a binary file was changed"
[ "$(readlink "$moved_prefix/lib/icu/current")" = 72.1 ] || fail "the link in the prefix was not kept"
diff <(cd "$prefix" && find . | sort) <(cd "$moved_prefix" && find . | sort) >/dev/null ||
  fail "the imported prefix holds other files than the built one"
[ -z "$(find "$moved/pellmoor/windows" -mindepth 1 -maxdepth 1 -name '.*')" ] || fail "the import left temporary folders"
with_cache "$moved" "$recipe" ready || fail "the recipe does not take the imported cache as built"
before=$(snapshot "$moved")
with_cache "$moved" "$tool" import "$work/good.tar.zst" >out.log 2>&1 || fail "a second import failed: $(cat out.log)"
[ "$(snapshot "$moved")" = "$before" ] || fail "a second import changed the complete cache"

# A new prefix that holds the old one, as a cache under /tmp/HOME holds one under HOME.
nested=$work/nested$built
with_cache "$nested" "$tool" import "$work/good.tar.zst" >out.log 2>&1 || fail "import into $nested failed: $(cat out.log)"
grep -qxF "prefix=$(root_in "$nested")/prefix" "$(root_in "$nested")/prefix/lib/pkgconfig/foo.pc" ||
  fail "the pkg-config file under $nested does not name its prefix"

# Variants of the good archive: its unpacked tree, changed by a few shell
# commands, packed again with tar's absolute names on so they stay as written.
mkdir good
tar -xf good.tar.zst -C good
variant() {
  local name=$1 change=$2
  shift 2
  rm -rf variant
  cp -a good variant
  (cd variant && eval "$change")
  local top
  mapfile -t top < <(cd variant && ls -A | LC_ALL=C sort)
  tar -c -P -C variant "$@" "${top[@]}" | zstd -q -o "$name.tar.zst"
}
here_compiler=$(sed -n 's/^cross_compiler //p' good/MANIFEST)
here_qt=$(sed -n 's/^host_qt //p' good/MANIFEST)
other_hash=0123456789abcdef

while IFS='|' read -r case change tar_options expected; do
  # shellcheck disable=SC2086
  variant "$case" "$change" $tar_options
  target=$work/target-$case
  target_root=$(root_in "$target")
  mkdir -p "$target_root/done"
  touch "$target_root/done/zlib"
  before=$(snapshot "$target")
  if with_cache "$target" "$tool" import "$work/$case.tar.zst" >out.log 2>&1; then
    fail "$case: imported"
  fi
  [ "$(wc -l <out.log)" -eq 1 ] || fail "$case: more than one line: $(cat out.log)"
  grep -qF -- "$expected" out.log || fail "$case: expected '$expected' in: $(cat out.log)"
  [ "$(snapshot "$target")" = "$before" ] || fail "$case: the cache changed"
  [ ! -e "$work/outside" ] && [ ! -e "$work/owned" ] || fail "$case: a file landed outside the cache"
done <<CASES
other-recipe|sed -i 's/^recipe_hash .*/recipe_hash $other_hash/; s#^built_prefix .*#built_prefix /x/$other_hash/prefix#' MANIFEST||recipe hash $other_hash in the archive, $hash here
other-compiler|sed -i 's/^cross_compiler .*/cross_compiler 11-posix/' MANIFEST||cross compiler 11-posix in the archive, $here_compiler here
other-qt|sed -i 's/^host_qt .*/host_qt 6.2.4+dfsg-1/' MANIFEST||host Qt 6.2.4+dfsg-1 in the archive, $here_qt here
no-manifest|rm MANIFEST||has no MANIFEST
odd-prefix|sed -i 's#^built_prefix .*#built_prefix /usr#' MANIFEST||is no prefix of recipe
missing-package|echo 'package curl' >>MANIFEST||names curl, which has no done/curl
parent-member|echo owned >prefix/outside|--transform=s,^prefix/outside,../outside,|would land outside the cache
absolute-member|echo owned >prefix/owned|--transform=s,^prefix/owned,$work/owned,|would land outside the cache
stray-member|echo 'echo owned' >prefix/x.sh|--transform=s,^prefix/x.sh,x.sh,|is not part of a cache
link-upwards|ln -s ../../.. prefix/up||leads to ../../.., outside its folder
link-absolute|ln -s / prefix/root||leads to /, outside its folder
hard-link|ln prefix/lib/icu/72.1/Makefile.inc prefix/lib/icu/72.1/copy.inc||neither a file, a folder nor a link
fifo|mkfifo prefix/pipe||neither a file, a folder nor a link
CASES

# A build of the same recipe that is running keeps its cache.
target=$work/target-building
target_root=$(root_in "$target")
mkdir -p "$target_root/done"
exec 9>>"$target_root/lock"
flock 9
before=$(snapshot "$target")
if with_cache "$target" "$tool" import "$work/good.tar.zst" >out.log 2>&1; then
  fail "imported over a running build"
fi
grep -qF 'is running' out.log || fail "the refusal does not say a build is running: $(cat out.log)"
[ "$(snapshot "$target")" = "$before" ] || fail "the running build's cache changed"
exec 9>&-

echo "deps archive test: export, import under another cache home, and the refusals"
