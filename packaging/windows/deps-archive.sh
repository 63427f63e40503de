#!/usr/bin/env bash
# The cache of build-dependencies.sh as one archive, so that a machine (CI
# among them) gets the cross-built libraries without hours of building:
#   deps-archive.sh export FILE   write the complete cache of the current recipe
#                                 as a zstd tar with a MANIFEST
#   deps-archive.sh import FILE   unpack an archive of the current recipe into
#                                 the cache that `build-dependencies.sh prefix` names
#   deps-archive.sh check FILE    exit 0 when FILE is of the current recipe;
#                                 otherwise say in one line what differs
#
# The archive holds MANIFEST first, then the cache's `complete` marker, `done/`
# and `prefix/`; never `work/`, `logs/` or the lock. MANIFEST has one fact a
# line: recipe_hash, cross_compiler, host_qt, built_prefix, one `package NAME`
# per package, and `source_version NAME VERSION` per pinned source package.
#
# Text files in the prefix (CMake and pkg-config files, scripts) name the
# absolute prefix they were installed at; an import rewrites it to its own.
# An archive is untrusted input: it is refused unless every member is a plain
# file, folder or downward symbolic link under the expected top level, and it
# is unpacked beside the cache and renamed into place only once whole.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
RECIPE=$HERE/build-dependencies.sh
CXX_WIN=x86_64-w64-mingw32-g++-posix
JOBS=$(nproc 2>/dev/null || echo 2)

PREFIX=$("$RECIPE" prefix)
ROOT=${PREFIX%/prefix}
CACHE=${ROOT%/*}
HASH=${ROOT##*/}

# Member names, link targets and manifest values: anything else is refused,
# which also keeps every name one word in tar's listing.
SAFE_NAME='^[A-Za-z0-9._+@=,~/-]+$'
SAFE_VALUE='^[A-Za-z0-9._+@=,~:/-]+$'
MANIFEST_MAX_BYTES=65536

die() {
  echo "deps-archive: $*" >&2
  exit 1
}

# The other two inputs of the recipe's hash, read as the recipe reads them,
# so that a mismatch can be named rather than shown as two hashes.
cross_compiler() {
  "$CXX_WIN" -dumpfullversion 2>/dev/null || echo none
}
host_qt() {
  dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null || echo none
}

TEMPORARY=()
cleanup() {
  [ ${#TEMPORARY[@]} -eq 0 ] || rm -rf "${TEMPORARY[@]}"
}
trap cleanup EXIT

cmd_export() {
  local file=$1
  [ -f "$ROOT/complete" ] || die "no complete cache of recipe $HASH in $ROOT (./dev windows builds it)"
  local folder
  folder=$(cd "$(dirname "$file")" && pwd) || die "no folder for $file"
  local staging
  staging=$(mktemp -d)
  TEMPORARY+=("$staging")
  {
    echo "recipe_hash $HASH"
    echo "cross_compiler $(cross_compiler)"
    echo "host_qt $(host_qt)"
    echo "built_prefix $PREFIX"
    find "$ROOT/done" -mindepth 1 -maxdepth 1 -type f -printf 'package %f\n' | LC_ALL=C sort
    [ ! -f "$PREFIX/debian-source-versions.txt" ] || sed 's/^/source_version /' "$PREFIX/debian-source-versions.txt"
  } >"$staging/MANIFEST"
  # Written beside the target and renamed, so FILE is never a partial archive.
  local partial
  partial=$(mktemp "$folder/.$(basename "$file").XXXXXX")
  TEMPORARY+=("$partial")
  # MANIFEST first: reading it stops there instead of decompressing everything.
  # Hard links become plain files: the import takes none.
  tar -c --owner=0 --group=0 --numeric-owner --sort=name --hard-dereference -C "$staging" MANIFEST -C "$ROOT" complete "done" prefix |
    zstd -q -19 -T"$JOBS" -f -o "$partial"
  chmod 644 "$partial"
  mv -f "$partial" "$file"
  echo "deps-archive: $file ($(du -k "$file" | cut -f1) KiB) holds recipe $HASH, built at $PREFIX"
}

# Reads FILE's MANIFEST into the M_* variables; refuses a missing or malformed one.
declare -A M=()
M_PACKAGES=()
read_manifest() {
  local file=$1 text key value rest
  [ -f "$file" ] || die "no archive $file"
  # tar stops at the first MANIFEST; head bounds what a hostile one can make us read.
  text=$(tar -xOf "$file" --occurrence=1 MANIFEST 2>/dev/null | head -c "$MANIFEST_MAX_BYTES") || true
  [ -n "$text" ] || die "$file is not an archive of the Windows libraries: it has no MANIFEST"
  while read -r key value rest; do
    case $key in
      recipe_hash | cross_compiler | host_qt | built_prefix)
        [ -z "${M[$key]:-}" ] || die "$file: MANIFEST names $key twice"
        M[$key]=$value
        ;;
      package)
        [[ $value =~ $SAFE_VALUE && $value != */* ]] || die "$file: MANIFEST names an odd package '$value'"
        M_PACKAGES+=("$value")
        ;;
    esac
  done <<<"$text"
  for key in recipe_hash cross_compiler host_qt built_prefix; do
    [ -n "${M[$key]:-}" ] || die "$file: MANIFEST has no $key"
    [[ ${M[$key]} =~ $SAFE_VALUE ]] || die "$file: MANIFEST's $key is odd: '${M[$key]}'"
  done
  [ ${#M_PACKAGES[@]} -gt 0 ] || die "$file: MANIFEST names no package"
  # The prefix is rewritten wherever it occurs, so it must be a recipe's prefix, not "/usr".
  [[ ${M[built_prefix]} == /*/"${M[recipe_hash]}"/prefix ]] ||
    die "$file: MANIFEST's built_prefix ${M[built_prefix]} is no prefix of recipe ${M[recipe_hash]}"
}

# Empty when FILE's MANIFEST is of this machine's recipe; else what differs, as one line.
manifest_difference() {
  local differences=() here
  [ "${M[recipe_hash]}" = "$HASH" ] || differences+=("recipe hash ${M[recipe_hash]} in the archive, $HASH here")
  here=$(cross_compiler)
  [ "${M[cross_compiler]}" = "$here" ] ||
    differences+=("cross compiler ${M[cross_compiler]} in the archive, $here here")
  here=$(host_qt)
  [ "${M[host_qt]}" = "$here" ] || differences+=("host Qt ${M[host_qt]} in the archive, $here here")
  local line="" difference
  for difference in "${differences[@]}"; do line+="${line:+; }$difference"; done
  echo "$line"
}

cmd_check() {
  local file=$1 difference
  read_manifest "$file"
  difference=$(manifest_difference)
  [ -z "$difference" ] || die "refused $(basename "$file"): $difference"
}

# Every member before anything is written: only files, folders and symbolic
# links, under MANIFEST, complete, done/ and prefix/, no name twice, no ".."
# and no absolute name; a link may only lead down from its own folder, so no
# chain of links leaves the cache; no set-id or sticky bits.
check_members() {
  local file=$1 mode name arrow target extra
  local -A seen=()
  local listing
  listing=$(LC_ALL=C tar -tvPf "$file" --quoting-style=escape) || die "$file cannot be read as a tar archive"
  while read -r mode _ _ _ _ name arrow target extra; do
    name=${name%/}
    [[ $name =~ $SAFE_NAME ]] || die "refused $(basename "$file"): member '$name' has an odd name"
    [[ $name != /* && /$name/ != */../* && /$name/ != */./* ]] ||
      die "refused $(basename "$file"): member '$name' would land outside the cache"
    case $name in
      MANIFEST | complete | done | done/* | prefix | prefix/*) ;;
      *) die "refused $(basename "$file"): member '$name' is not part of a cache" ;;
    esac
    [ -z "${seen[$name]:-}" ] || die "refused $(basename "$file"): member '$name' comes twice"
    seen[$name]=1
    [[ $mode != *[sStT]* ]] || die "refused $(basename "$file"): member '$name' has mode $mode"
    case ${mode:0:1} in
      - | d) [ -z "$arrow" ] || die "refused $(basename "$file"): member '$name' is listed oddly" ;;
      l)
        [ "$arrow" = "->" ] && [ -z "$extra" ] && [[ $target =~ $SAFE_NAME ]] ||
          die "refused $(basename "$file"): link '$name' is listed oddly"
        [[ $target != /* && /$target/ != */../* ]] ||
          die "refused $(basename "$file"): link '$name' leads to $target, outside its folder"
        ;;
      *) die "refused $(basename "$file"): member '$name' is neither a file, a folder nor a link" ;;
    esac
  done <<<"$listing"
  [ -n "${seen[MANIFEST]:-}" ] && [ -n "${seen[prefix]:-}" ] ||
    die "refused $(basename "$file"): it has no MANIFEST or no prefix/"
  local package
  for package in "${M_PACKAGES[@]}"; do
    [ -n "${seen[done/$package]:-}" ] ||
      die "refused $(basename "$file"): MANIFEST names $package, which has no done/$package"
  done
}

cmd_import() {
  local file=$1 difference
  read_manifest "$file"
  difference=$(manifest_difference)
  [ -z "$difference" ] || die "refused $(basename "$file"): $difference; nothing changed"
  if [ -f "$ROOT/complete" ]; then
    echo "deps-archive: the libraries of recipe $HASH are already in $ROOT; nothing imported"
    return 0
  fi
  check_members "$file"
  # An unfinished build of the same recipe gives way, unless it is running.
  if [ -e "$ROOT" ]; then
    exec 9>>"$ROOT/lock"
    flock -n 9 || die "a build of the Windows libraries is running in $ROOT; nothing changed"
  fi

  mkdir -p "$CACHE"
  local unpacked
  unpacked=$(mktemp -d "$CACHE/.import-$HASH.XXXXXX")
  TEMPORARY+=("$unpacked")
  tar -xf "$file" -C "$unpacked" --no-same-owner --no-same-permissions ||
    die "$file could not be unpacked; nothing changed"
  # What the listing promised, checked on what landed.
  local odd
  odd=$(find "$unpacked" ! -type f ! -type d ! -type l -print -quit)
  [ -z "$odd" ] || die "refused $(basename "$file"): ${odd#"$unpacked"/} is neither a file, a folder nor a link"

  local old=${M[built_prefix]} rewritten=0
  if [ "$old" != "$PREFIX" ]; then
    local texts=()
    # -I: text files only; a binary's embedded path has a fixed length and is
    # only a build-time string there.
    mapfile -d '' texts < <(grep -rlIZF -- "$old" "$unpacked/prefix" || true)
    if [ ${#texts[@]} -gt 0 ]; then
      OLD_PREFIX=$old NEW_PREFIX=$PREFIX perl -pi -e 's/\Q$ENV{OLD_PREFIX}\E/$ENV{NEW_PREFIX}/g' "${texts[@]}"
    fi
    rewritten=${#texts[@]}
    # (Unless the new prefix holds the old one, as a cache under /tmp/HOME holds one under HOME.)
    [[ $PREFIX == *"$old"* ]] || ! grep -rqIF -- "$old" "$unpacked/prefix" ||
      die "$old is still named in the prefix after rewriting it"
  fi
  # Whole and checked: complete, whether or not the archive carried the marker.
  touch "$unpacked/complete"
  chmod "$(umask -S)" "$unpacked"

  local replaced
  if [ -e "$ROOT" ]; then
    replaced=$(mktemp -d "$CACHE/.replaced-$HASH.XXXXXX")
    TEMPORARY+=("$replaced")
    mv -T "$ROOT" "$replaced/root"
  fi
  mv -T "$unpacked" "$ROOT"
  if [ "$old" = "$PREFIX" ]; then
    echo "deps-archive: imported $(basename "$file") into $PREFIX, where it was built"
  else
    echo "deps-archive: imported $(basename "$file") into $PREFIX ($rewritten text files rewritten from $old)"
  fi
}

usage() {
  echo "usage: $0 export FILE | import FILE | check FILE" >&2
  exit 2
}

[ $# -eq 2 ] || usage
case $1 in
  export) cmd_export "$2" ;;
  import) cmd_import "$2" ;;
  check) cmd_check "$2" ;;
  *) usage ;;
esac
