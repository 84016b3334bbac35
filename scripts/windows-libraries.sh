#!/usr/bin/env bash
# Builds the libraries of the built-in servers for the Windows program, from
# Debian's own source packages (apt-get source, which needs the deb-src
# entries that scripts/setup.sh --windows adds): libxlsxwriter, expat and
# libzip (which only the tests under Wine link, to read the program's
# archives with a reader of their own), static, for x86_64-w64-mingw32 with the compiler of the Windows presets,
# against zlib from Debian's libz-mingw-w64-dev.  Nothing they bring is
# committed.
#
#   scripts/windows-libraries.sh [FOLDER]     (default build/windows-deps)
#
# FOLDER/x86_64-w64-mingw32 then holds include/ and lib/ (what
# cmake/windows_libraries.cmake finds) and FOLDER/licences/ the texts that a
# program linked with them must carry.  FOLDER/stamp names the source
# versions apt knows, the compiler, zlib and this recipe: while they stay the
# same, a second run rebuilds nothing.  Each library is built from the newest
# version that can be fetched (FOLDER/versions).  Logs of the last build: FOLDER/logs/.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$(realpath -m "${1:-$ROOT/build/windows-deps}")
TRIPLE=x86_64-w64-mingw32
PREFIX="$OUT/$TRIPLE"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"
ZLIB="/usr/$TRIPLE/lib/libz.a"
SOURCES=(libxlsxwriter libzip expat)

# "name version..." of each source package, every version apt knows of it,
# newest first.
source_versions() {
  local listed p
  listed=$(apt-cache showsrc --only-source "${SOURCES[@]}" 2>/dev/null |
    awk '/^Package: / { p = $2 } /^Version: / { print p, $2 }' | sort -u -k1,1 -k2,2rV |
    awk '$1 != last { if (line) print line; line = $1; last = $1 } { line = line " " $2 } END { if (line) print line }')
  for p in "${SOURCES[@]}"; do
    grep -q "^$p " <<<"$listed" ||
      { echo "windows-libraries: no source package $p (are the deb-src entries there?)" >&2; return 1; }
  done
  printf '%s\n' "$listed"
}

stamp() {
  source_versions || return 1
  # zlib, the compiler and the MinGW-w64 headers and runtime, by their packages.
  dpkg-query -W -f='${Package} ${Version}\n' libz-mingw-w64-dev gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
  printf 'recipe %s\n' "$(cat "$0" "$TOOLCHAIN" | sha256sum | cut -d' ' -f1)"
}

[[ -f "$ZLIB" ]] || { echo "windows-libraries: $ZLIB is missing (libz-mingw-w64-dev)" >&2; exit 1; }
want=$(stamp) || exit 1
if [[ -f "$OUT/stamp" && "$(cat "$OUT/stamp")" == "$want" ]]; then
  echo "windows-libraries: up to date in $OUT"
  exit 0
fi

rm -rf "$OUT/src" "$OUT/build" "$OUT/logs" "$PREFIX" "$OUT/licences" "$OUT/stamp" "$OUT/versions"
mkdir -p "$OUT/src" "$OUT/build" "$OUT/logs" "$OUT/licences"
LOGS="$OUT/logs"

# Runs |2...| with its output in the log |1|; shows the log's end on failure.
logged() {
  local log="$LOGS/$1"
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "windows-libraries: failed: $*" >&2
    tail -30 "$log" >&2
    return 1
  fi
}

# Each fetched into a folder of its own: the newest version that the
# archive serves (a version just listed may not be there yet).
fetched=""
while read -r package versions; do
  [[ " ${SOURCES[*]} " == *" $package "* ]] || continue
  for version in $versions; do
    if (cd "$OUT/src" && apt-get source -q --only-source "$package=$version" >>"$LOGS/apt-get-source.log" 2>&1); then
      fetched+="$package $version"$'\n'
      break
    fi
    echo "windows-libraries: $package $version could not be fetched (logs/apt-get-source.log)" >&2
    rm -rf "${OUT:?}/src/$package"[-_]*
  done
  grep -q "^$package " <<<"$fetched" || { echo "windows-libraries: no version of $package could be fetched" >&2; exit 1; }
done <<<"$want"
source_dir() {
  local dirs=("$OUT/src/$1"-*/)
  [[ -d "${dirs[0]}" ]] || { echo "windows-libraries: apt-get source left no $1 folder" >&2; return 1; }
  printf '%s\n' "${dirs[0]%/}"
}

# A static library built and installed into the prefix, with the toolchain
# of the Windows presets and the static zlib (never its import library);
# a compiler launcher (ccache) is taken from the environment where set.
configure() {
  local name="$1" src="$2"
  shift 2
  logged "$name-configure.log" cmake -S "$src" -B "$OUT/build/$name" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_INCLUDE_DIR="/usr/$TRIPLE/include" -DZLIB_LIBRARY="$ZLIB" "$@"
  logged "$name-build.log" cmake --build "$OUT/build/$name" -j2
  logged "$name-install.log" cmake --install "$OUT/build/$name"
}

# libzip, for the tests: reading archives needs none of its optional
# compressors or its encryption (which would bring bcrypt or OpenSSL).
zip_src=$(source_dir libzip)
configure libzip "$zip_src" \
  -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF \
  -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF

# libxlsxwriter with the minizip and tmpfileplus of its own source package
# (Debian's build uses the system's minizip, which MinGW-w64 has not).
# tmpfileplus opens its scratch files to be deleted on close.  The library's
# build gives a static MinGW-w64 minizip the 32-bit file offsets of
# USE_FILE32API, which would end a workbook at 2 GiB: undone.
lxw_src=$(source_dir libxlsxwriter)
configure libxlsxwriter "$lxw_src" \
  -DUSE_SYSTEM_MINIZIP=OFF -DUSE_STANDARD_TMPFILE=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
  -DCMAKE_C_FLAGS=-UUSE_FILE32API

# expat, which checks the small parts of a saved file, with DTD support as
# Debian builds it.  Debian's build runs configure, which defines XML_DTD
# as 1, and its patches test the value; the CMake build's configuration
# header would define it empty, so the flags define it instead.
expat_src=$(source_dir expat)
configure expat "$expat_src/expat" \
  -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
  -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_DTD=OFF -DCMAKE_C_FLAGS=-DXML_DTD=1

# The texts a binary distribution must carry, as the source packages give
# them: each library's licence file and Debian's copyright file, which
# names every part (minizip and tmpfileplus inside libxlsxwriter).
licence_file() {
  local src="$1" name
  for name in License.txt LICENSE COPYING; do
    [[ -f "$src/$name" ]] && { printf '%s\n' "$src/$name"; return; }
  done
  echo "windows-libraries: no licence file in $src" >&2
  return 1
}
cp "$(licence_file "$lxw_src")" "$OUT/licences/libxlsxwriter.txt"
cp "$lxw_src/debian/copyright" "$OUT/licences/libxlsxwriter.copyright.txt"
cp "$(licence_file "$expat_src")" "$OUT/licences/expat.txt"
cp "$expat_src/debian/copyright" "$OUT/licences/expat.copyright.txt"
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$OUT/licences/zlib.copyright.txt"
# tmpfileplus is under the MPL 2.0, whose text Debian's copyright file only
# points to, and whose source a recipient must be told where to find.
cp /usr/share/common-licenses/MPL-2.0 "$OUT/licences/MPL-2.0.txt"
zlib_source=$(dpkg-query -W -f='${source:Package} ${source:Version}' libz-mingw-w64-dev)
cat >"$OUT/licences/README.txt" <<EOF
Tabelko.exe is linked statically with these libraries, each built from
Debian's source package of this name and version:

$(sed '/^$/d; /^libzip /d; s/^/  /' <<<"$fetched")
  $zlib_source (zlib)

Their licences are in this folder: each library's own licence file and
Debian's copyright file for it.  Their source code, that of tmpfileplus
inside libxlsxwriter (MPL-2.0.txt) among it, is that source package:
apt-get source NAME=VERSION on Debian.
EOF

# The sources and the build trees are no longer needed: only what a build
# links and ships stays.
rm -rf "$OUT/src" "$OUT/build"
printf '%s' "$fetched" >"$OUT/versions"
printf '%s\n' "$want" >"$OUT/stamp"
echo "windows-libraries: built in $OUT"
