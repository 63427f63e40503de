#!/usr/bin/env bash
# Lays out the Windows release from a cross build and zips it:
#   make-archive.sh BUILD_DIR DEPS_PREFIX ZIP
# The archive unpacks to one folder, Pellmoor/, that runs on its own: the two
# programs, every DLL they load (found by following the import tables, so a
# new dependency cannot be forgotten), Qt's platform and style plugins, the
# MinGW runtime and the assets the window looks for beside itself.
#   make-archive.sh BUILD_DIR DEPS_PREFIX ZIP --sign CERT.pfx
# also signs the programs, with the certificate's password taken from
# PELLMOOR_SIGN_PASSWORD, and time-stamps them when PELLMOOR_TIMESTAMP_URL
# names an RFC 3161 server.
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR DEPS_PREFIX ZIP [--sign CERT.pfx]" >&2
  exit 2
}
[ $# -eq 3 ] || [ $# -eq 5 ] || usage
build=$1 deps=$2 zip=$3
# An archive from an earlier run must not outlive a failed one, signed or not.
rm -f "$zip"
cert=""
if [ $# -eq 5 ]; then
  [ "$4" = --sign ] || usage
  cert=$5
  [ -f "$cert" ] || { echo "make-archive: no certificate $cert" >&2; exit 2; }
  if [ -z "${PELLMOOR_SIGN_PASSWORD+set}" ]; then
    echo "make-archive: --sign takes the certificate's password from PELLMOOR_SIGN_PASSWORD, which is not set" >&2
    exit 2
  fi
  # Kept in this shell only: none of the tools below inherits it.
  sign_password=$PELLMOOR_SIGN_PASSWORD
  unset PELLMOOR_SIGN_PASSWORD
fi
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
TRIPLET=x86_64-w64-mingw32

stage=$(dirname "$zip")/archive
folder=$stage/Pellmoor
rm -rf "$stage"
mkdir -p "$folder/platforms" "$folder/styles" "$folder/assets"

cp "$build/src/scraper/pellmoor.exe" "$build/src/cli/pellmoor-cli.exe" "$folder/"
cp "$deps/plugins/platforms/qwindows.dll" "$folder/platforms/"
cp "$deps"/plugins/styles/*.dll "$folder/styles/"
cp "$repo/src/assets/pellmoor.png" "$folder/assets/"
cp "$repo/src/assets/pellmoor.ico" "$folder/"
# Notepad wants CR LF.
sed 's/$/\r/' "$repo/packaging/windows/README.txt" >"$folder/README.txt"

# Where a DLL named in an import table may come from; anything else is the system's.
runtime_dirs=()
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
  runtime_dirs+=("$(dirname "$("$TRIPLET-g++-posix" -print-file-name="$dll")")")
done
search=("$deps/bin" "$deps/lib" "${runtime_dirs[@]}")

imports() {
  "$TRIPLET-objdump" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

declare -A seen=()
system_dlls=()
queue=("$folder"/*.exe "$folder"/platforms/*.dll "$folder"/styles/*.dll)
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while IFS= read -r name; do
    key=${name,,}
    [ -n "${seen[$key]:-}" ] && continue
    seen[$key]=1
    found=""
    for dir in "${search[@]}"; do
      found=$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)
      [ -n "$found" ] && break
    done
    if [ -z "$found" ]; then
      # Names of ours, Qt's, ICU's and MinGW's never belong to Windows.
      if [[ $key == lib* || $key == qt6* || $key == icu* ]]; then
        echo "make-archive: $(basename "$file") needs $name, which is in none of: ${search[*]}" >&2
        exit 1
      fi
      system_dlls+=("$name")
      continue
    fi
    cp "$found" "$folder/"
    queue+=("$folder/$(basename "$found")")
  done < <(imports "$file")
done
echo "make-archive: taken from Windows itself: $(printf '%s\n' "${system_dlls[@]}" | sort -f | tr '\n' ' ')"

# strip stamps a PE header with the time it runs unless SOURCE_DATE_EPOCH says
# otherwise: each file keeps its linker's stamp, so one build always gives the
# same files, and a signed archive differs from the unsigned only by the signatures.
pe_time_stamp() {
  local header
  header=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  od -An -tu4 -j$((header + 8)) -N4 "$1" | tr -d ' '
}
while IFS= read -r -d '' file; do
  SOURCE_DATE_EPOCH=$(pe_time_stamp "$file") "$TRIPLET-strip" --strip-unneeded "$file"
done < <(find "$folder" \( -name '*.exe' -o -name '*.dll' \) -print0)

# Authenticode, SHA-256, after stripping (which would drop the signature). Only
# what this project builds is signed under its name: the two programs; it
# builds no DLL of its own (the core is a static library), and the libraries
# beside them (Qt, curl, ICU, zlib, PCRE2, the MinGW runtime) stay as built.
sign() {
  local file=$1 timestamp=()
  [ -z "${PELLMOOR_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$PELLMOOR_TIMESTAMP_URL")
  # The password goes through a pipe that -readpass reads, written by printf,
  # a shell builtin: it is on no command line and in no file.
  osslsigncode sign -pkcs12 "$cert" -readpass <(printf '%s' "$sign_password") -h sha256 -n Pellmoor \
    "${timestamp[@]}" -in "$file" -out "$file.signed" >/dev/null || return 1
  mv "$file.signed" "$file"
}
if [ -n "$cert" ]; then
  for program in pellmoor.exe pellmoor-cli.exe; do
    if ! sign "$folder/$program"; then
      rm -f "$folder/$program.signed"
      echo "make-archive: $program could not be signed with $cert; no archive written" >&2
      exit 1
    fi
  done
  echo "make-archive: signed pellmoor.exe and pellmoor-cli.exe with $cert${PELLMOOR_TIMESTAMP_URL:+, time-stamped by $PELLMOOR_TIMESTAMP_URL}"
fi

zip_path=$(cd "$(dirname "$zip")" && pwd)/$(basename "$zip")
(cd "$stage" && zip -q -r -9 -X "$zip_path" Pellmoor)
echo "make-archive: $zip ($(du -k "$zip" | cut -f1) KiB; unpacked $(du -sk "$folder" | cut -f1) KiB)"
