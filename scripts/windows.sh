#!/usr/bin/env bash
# Windows build of Talvera, made on Debian 12 with MinGW-w64 and tested under Wine.
#
#   scripts/windows.sh [STEP...]      steps run in the order given; no step = all of them
#
# Steps:
#   deps           installs the Debian packages the Windows build needs (only those missing),
#                  adds a deb-src entry for bookworm if there is none and fetches the sources
#                  of the third-party libraries with `apt-get source` into the cache
#   sysroot        cross-builds the third-party libraries for Windows into the cache; each
#                  component is built once (a stamp file) and reused by later runs
#   check-sysroot  compiles small programs against the sysroot through the CMake toolchain
#                  file and runs them under Wine: an embedded Firebird database (upper-casing
#                  through ICU), a Qt Widgets window on the `windows` platform under Xvfb, and
#                  a GoogleTest test of a dBASE file written and read with shapelib
#   build          cross-builds both editions and the tests into build-windows/ (a security
#                  database for the Windows engine is added to the sysroot first)
#   test           runs the tests under Wine on a private Xvfb, the state edition's against the
#                  loopback Firebird server (as root, like the Linux tests); prints CTest's summary
#   installers     builds both editions again without tests, with the year fields up to this
#                  year (TALVERA_LAST_YEAR), into build-windows-package/, and makes
#                  packages/talvera-{municipal,estadual}-VERSION-setup.exe with NSIS
#   installer-check  scripts/windows/installer-check.sh: the municipal installer used under Wine
#                  (a silent install, the data directory, the program from its shortcut, a laudo
#                  saved with accents and read back from Linux, the window closed)
#
# Environment:
#   TALVERA_WINDOWS_CACHE   cache directory (default ~/.cache/talvera-windows)
#   TALVERA_WINDOWS_JOBS    parallel jobs of the builds (default 2); every build runs at nice 19
#   TALVERA_WINDOWS_KEEP_BUILD=1   keeps a component's build tree after it succeeded (a failed
#                           one is always kept, in build/<component>)
#
# Cache layout ($TALVERA_WINDOWS_CACHE):
#   src/                    Debian source packages (apt-get source, Debian's patches applied)
#   build/                  build trees, removed once their component is in the sysroot
#   logs/                   one log per build stage; times.log holds each component's time
#   wine/                   the WINEPREFIX of the Wine steps
#   sysroot/                what the Windows build uses (enough alone for a CI cache: with its
#                           stamps, a later run builds nothing):
#     .stamps/<component>     written once a component is complete, with the key of its recipe
#     mingw/bin/              MinGW runtime DLLs (libstdc++-6, libgcc_s_seh-1, libwinpthread-1)
#     mingw/include, lib/     links spelling Windows headers and import libraries with the
#                             capitals some sources use (WinSock2.h, Ws2_32) to MinGW's
#                             lower-case files; used by the Firebird build only
#     icu/                    ICU 72: bin/icu{uc,in,dt}72.dll, lib/*.dll.a, include/unicode/
#     qt/                     Qt 6.4.2 qtbase (Core, Gui, Widgets, PrintSupport, Test):
#                             bin/Qt6*.dll, lib/cmake/Qt6*, plugins/platforms/qwindows.dll
#                             (and qminimal, qoffscreen), plugins/styles/qwindowsvistastyle.dll,
#                             plugins/imageformats; Qt 6 prints on Windows from
#                             Qt6PrintSupport.dll itself (no print support plugin)
#     firebird/               Firebird 3.0.11; all but include/ and lib/ is the runtime folder
#                             the program ships beside itself: fbclient.dll, plugins/engine12.dll,
#                             intl/fbintl.dll + fbintl.conf, icu{uc,in,dt}72.dll (ICU beside the
#                             DLLs that load it), firebird.conf, firebird.msg
#       include/              ibase.h, iberror.h, ib_util.h, firebird/Interface.h,
#                             firebird/IdlFbInterfaces.h, firebird/Message.h ...
#       lib/libfbclient.dll.a import library of fbclient.dll
#     shapelib/               include/shapefil.h, lib/libshp.a (static)
#     googletest/             GoogleTest + GoogleMock, static: include/, lib/, lib/cmake/GTest
#
# The program's cross build (from the source root):
#   cmake -S . -B build-windows -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=scripts/windows/mingw-toolchain.cmake \
#     -DTALVERA_WINDOWS_SYSROOT=$TALVERA_WINDOWS_CACHE/sysroot
# The toolchain file puts qt, firebird, shapelib and googletest of the sysroot on
# CMAKE_PREFIX_PATH and points Qt at the host tools (moc, rcc, uic) of Debian's Qt 6.4.2.
# At run time Windows (or Wine, through WINEPATH) needs mingw/bin, qt/bin and firebird on the
# DLL path. Qt finds its plugins in qt/plugins from qt/bin (or, once the DLLs are copied beside
# the program, in platforms/, styles/, imageformats/ beside it). Firebird takes its folder
# from FIREBIRD=<the firebird folder>, else from where fbclient.dll is.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
here="$root/scripts/windows"
cache="${TALVERA_WINDOWS_CACHE:-$HOME/.cache/talvera-windows}"
jobs="${TALVERA_WINDOWS_JOBS:-2}"
src="$cache/src"
bld="$cache/build"
logs="$cache/logs"
sysroot="$cache/sysroot"
stamps="$sysroot/.stamps"
export WINEPREFIX="$cache/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install dialogs

host=x86_64-w64-mingw32
cc="$host-gcc-posix"
cxx="$host-g++-posix"
toolchain="$here/mingw-toolchain.cmake"

# Versions the sysroot is made of (Debian 12's).
icu_major=72

say() { printf '== %s\n' "$*"; }
die() { printf 'windows.sh: %s\n' "$*" >&2; exit 1; }

# Heavy work never takes the cores from other builds.
heavy() { nice -n 19 "$@"; }

# Runs a command with its output in logs/NAME.log; on failure shows the log's end.
logged() {
  local name="$1"; shift
  mkdir -p "$logs"
  local log="$logs/$name.log"
  say "$name (log: $log)"
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    die "$name failed; see $log"
  fi
}

# One source tree of a Debian source package in src/ (the directory apt-get source made).
source_dir() {
  local pkg="$1" d
  d="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name "$pkg-*" | sort | tail -n 1)"
  [ -n "$d" ] || die "no source of $pkg in $src; run: scripts/windows.sh deps"
  printf '%s\n' "$d"
}

# ---------------------------------------------------------------------------------------------
# deps

deps_packages=(
  # the cross compilers (-posix: std::thread and std::mutex), Wine, Xvfb, NSIS
  mingw-w64 gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 xvfb xauth nsis
  # apt-get source, the builds, Firebird's ids.h
  dpkg-dev cmake ninja-build m4
  # moc, rcc and uic of the same Qt 6.4.2
  qt6-base-dev qt6-base-dev-tools
  # isql-fb and gpre (with the engine they attach through) for Firebird's .epp files;
  # firebird.msg
  firebird3.0-utils firebird3.0-server-core libfbclient2
  # GoogleTest's source in /usr/src/googletest
  googletest
)
deps_sources=(qt6-base firebird3.0 icu libtommath shapelib)

have_package() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# A deb-src entry for bookworm, mirroring the deb entries of debian.sources.
ensure_deb_src() {
  if grep -rqsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' \
       /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 1
  fi
  say "adding deb-src entries for bookworm"
  as_root tee /etc/apt/sources.list.d/talvera-deb-src.sources >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
}

step_deps() {
  local missing=() p updated=0
  # What the Linux build has (host tools, xdotool) and the loopback server of
  # the state edition's tests.
  TALVERA_WITH_SERVER=1 "$root/scripts/setup.sh"
  for p in "${deps_packages[@]}"; do
    have_package "$p" || missing+=("$p")
  done
  if ensure_deb_src; then
    as_root apt-get update
    updated=1
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    say "installing: ${missing[*]}"
    [ $updated = 1 ] || as_root apt-get update
    DEBIAN_FRONTEND=noninteractive as_root apt-get install -y --no-install-recommends "${missing[@]}"
  fi
  # apt-get source unpacks next to the download and applies Debian's patches.
  mkdir -p "$src" "$logs"
  for p in "${deps_sources[@]}"; do
    [ -f "$src/.fetched-$p" ] && continue
    say "fetching the source of $p (log: $logs/source-$p.log)"
    # What an interrupted fetch left unpacked would stop dpkg-source.
    find "$src" -mindepth 1 -maxdepth 1 -type d -name "$p-*" -exec rm -rf {} +
    if (cd "$src" && apt-get source -q "$p") >"$logs/source-$p.log" 2>&1; then
      touch "$src/.fetched-$p"
    elif [ "$p" = shapelib ]; then
      # Some mirrors lack shapelib's source; GDAL's carries shapelib's C files (all but the
      # stdio file hooks, scripts/windows/shapelib-safileio.c).
      say "shapelib's source is not available: taking shapelib from GDAL's source"
      if [ ! -f "$src/.fetched-gdal" ]; then
        (cd "$src" && apt-get source -q gdal) >"$logs/source-gdal.log" 2>&1 \
          || { tail -n 20 "$logs/source-gdal.log" >&2; die "apt-get source gdal failed"; }
        touch "$src/.fetched-gdal"
      fi
    else
      tail -n 20 "$logs/source-$p.log" >&2
      die "apt-get source $p failed"
    fi
  done
  [ -d /usr/src/googletest/googletest ] || die "/usr/src/googletest is missing (package googletest)"
}

# shapelib's C files: Debian's shapelib source, else the copy in Debian's GDAL source.
shapelib_source_dir() {
  local d
  d="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'shapelib-*' | sort | tail -n 1)"
  if [ -z "$d" ]; then
    d="$(find "$src" -mindepth 1 -maxdepth 1 -type d -name 'gdal-*' | sort | tail -n 1)"
    [ -z "$d" ] || d="$d/ogr/ogrsf_frmts/shape"
  fi
  [ -n "$d" ] && [ -f "$d/shapefil.h" ] || die "no shapelib source in $src; run: scripts/windows.sh deps"
  printf '%s\n' "$d"
}

# ---------------------------------------------------------------------------------------------
# sysroot

# component NAME BUILD_FUNCTION [INPUT...]: builds NAME once. Its stamp records a key of what
# it was made from: the build function, the INPUTs (other functions, files, "@component" for
# the key of another component, "=text" for a version) and the cross compiler's version. A
# stamp with the same key skips the build; a changed recipe builds the component again.
component() {
  local name="$1" fn="$2" start end key old=""
  shift 2
  key="$(component_key "$fn" "$@")"
  [ -f "$stamps/$name" ] && old="$(sed -n 's/^key //p' "$stamps/$name")"
  if [ -n "$old" ] && [ "$old" = "$key" ]; then
    say "$name: already built ($(head -n 1 "$stamps/$name"))"
    return
  fi
  if [ -f "$stamps/$name" ]; then
    say "$name: its recipe changed since it was built: building it again"
  else
    say "$name: building"
  fi
  rm -f "$stamps/$name"
  start=$(date +%s)
  "$fn"
  end=$(date +%s)
  # Every build starts from an empty tree: what is left of it serves only to look into a
  # failure, which stops before this.
  [ "${TALVERA_WINDOWS_KEEP_BUILD:-0}" = 1 ] || rm -rf "${bld:?}/$name"
  mkdir -p "$stamps" "$logs"
  printf '%s built in %ss on %s\nkey %s\n' "$name" "$((end - start))" "$(date -u +%FT%TZ)" \
    "$key" >"$stamps/$name"
  printf '%s %s %ss\n' "$(date -u +%FT%TZ)" "$name" "$((end - start))" >>"$logs/times.log"
  say "$name: done in $((end - start))s"
}

component_key() {
  local i
  {
    "$cxx" --version | head -n 1
    for i in "$@"; do
      case "$i" in
        @*) sed -n 's/^key //p' "$stamps/${i#@}" 2>/dev/null || true ;;
        =*) printf '%s\n' "${i#=}" ;;
        */*) cat "$i" ;;
        *) declare -f "$i" ;;
      esac
    done
  } | sha256sum | cut -d ' ' -f 1
}

check_cross_compilers() {
  local t
  for t in "$cc" "$cxx" "$host-windres" "$host-ar" "$host-dlltool"; do
    command -v "$t" >/dev/null || die "$t not found; run: scripts/windows.sh deps"
  done
}

# The MinGW runtime DLLs everything here links against.
build_mingw_runtime() {
  local d f
  mkdir -p "$sysroot/mingw/bin"
  for f in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    d="$("$cxx" -print-file-name="$f")"
    [ -f "$d" ] || die "MinGW runtime $f not found"
    cp -f "$d" "$sysroot/mingw/bin/"
  done
  # Debian's libstdc++-6.dll carries 20 MB of debug information.
  "$host-strip" --strip-debug "$sysroot/mingw/bin/"*.dll
}

# ICU 72: the cross build needs the tools (and data packaging) of a native build of the same
# source.
build_icu() {
  local s b
  s="$(source_dir icu)/source"
  b="$bld/icu"
  rm -rf "$b" "$sysroot/icu"
  mkdir -p "$b/native" "$b/mingw"
  logged icu-native-configure \
    bash -c "cd '$b/native' && CC=gcc CXX=g++ CFLAGS=-O2 CXXFLAGS=-O2 '$s/configure' \
      --disable-tests --disable-samples --disable-extras --disable-layoutex --disable-icu-config"
  logged icu-native-build heavy make -C "$b/native" -j"$jobs"
  logged icu-mingw-configure \
    bash -c "cd '$b/mingw' && CC='$cc' CXX='$cxx' CFLAGS=-O2 CXXFLAGS=-O2 '$s/configure' \
      --host=$host --with-cross-build='$b/native' --prefix='$sysroot/icu' \
      --disable-tests --disable-samples --disable-extras --disable-layoutex --disable-tools \
      --disable-icu-config"
  logged icu-mingw-build heavy make -C "$b/mingw" -j"$jobs"
  logged icu-mingw-install heavy make -C "$b/mingw" install
  # The DLLs go to lib/ or bin/ depending on the ICU version: keep them in bin/.
  mkdir -p "$sysroot/icu/bin"
  find "$sysroot/icu/lib" -maxdepth 1 -name '*.dll' -exec mv -f {} "$sysroot/icu/bin/" \;
  local n
  for n in uc in dt; do
    [ -f "$sysroot/icu/bin/icu$n$icu_major.dll" ] || die "ICU: icu$n$icu_major.dll missing"
  done
  "$host-strip" --strip-unneeded "$sysroot/icu/bin/"*.dll
}

# MinGW-w64 spells Windows headers and import libraries in lower case; sources written for
# Windows' case-insensitive file system name some with capitals (<WinSock2.h>, Ws2_32). For
# each such name in TREE, a link of that spelling goes into mingw/include or mingw/lib of the
# sysroot, which the builds search after everything else (-idirafter, -L).
make_case_links() {
  local tree="$1" inc="/usr/$host/include" lib="/usr/$host/lib" name lower
  mkdir -p "$sysroot/mingw/include" "$sysroot/mingw/lib"
  while IFS= read -r name; do
    lower="${name,,}"
    # A header of the tree itself (dsql/Parser.h) is not a Windows one.
    [ -z "$(find "$tree" -name "${name##*/}" -print -quit)" ] || continue
    if [ ! -e "$inc/$name" ] && [ -e "$inc/$lower" ]; then
      mkdir -p "$(dirname "$sysroot/mingw/include/$name")"
      ln -sfn "$inc/$lower" "$sysroot/mingw/include/$name"
    fi
  done < <(grep -rhoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]*[A-Z][^>"]*[>"]' \
             --include='*.c' --include='*.cpp' --include='*.h' "$tree" \
           | sed -E 's/.*[<"]([^>"]*)[>"].*/\1/' | sort -u)
  # Libraries the CMake files name: set(LIB_x Name).
  while IFS= read -r name; do
    lower="${name,,}"
    if [ ! -e "$lib/lib$name.a" ] && [ -e "$lib/lib$lower.a" ]; then
      ln -sfn "$lib/lib$lower.a" "$sysroot/mingw/lib/lib$name.a"
    fi
  done < <(find "$tree" \( -name CMakeLists.txt -o -name '*.cmake' \) -exec cat {} + \
           | grep -oE 'set[[:space:]]*\([[:space:]]*LIB_[A-Za-z0-9_]+[[:space:]]+[A-Za-z0-9_]+' \
           | awk '{print $NF}' | grep '[A-Z]' | sort -u)
}

# Firebird 3.0.11 for Windows: the client (fbclient.dll), the embedded engine
# (plugins/engine12.dll) and the character sets (intl/fbintl.dll).
#
# Its CMake build works in two passes: a native one makes what the cross one cannot run
# (the SQL parser from parse.y with btyacc, the interface header with cloop, ibase.h with
# makeHeader), then the cross one compiles for Windows. Debian's source lacks the metadata
# database the preprocessed .epp files are made against: it is created from
# src/dbs/metadata.sql with the host isql-fb and the .epp files go through the host gpre
# (both Firebird 3.0.11 from Debian, as is the source).
firebird_epp_internal=(burp/backup.epp burp/restore.epp burp/OdsDetection.epp
                       utilities/gstat/dba.epp alice/alice_meta.epp yvalve/array.epp
                       yvalve/blob.epp)
firebird_epp_gds=(dsql/metd.epp dsql/DdlNodes.epp dsql/PackageNodes.epp jrd/dfw.epp jrd/dpm.epp
                  jrd/dyn_util.epp jrd/fun.epp jrd/grant.epp jrd/ini.epp jrd/met.epp jrd/scl.epp
                  jrd/Function.epp)

firebird_prepare_source() {
  local s="$1" t="$2" tm
  rm -rf "$t"
  cp -a "$s" "$t"
  # Source fixes for MinGW and Wine, and files Debian's repack removed.
  patch -d "$t" -p1 --batch --quiet <"$here/firebird3-mingw.patch"
  patch -d "$t" -p1 --batch --quiet <"$here/firebird3-mingw-build.patch"
  # include/gen/ids.h, generated the way Firebird's own makefiles do.
  (cd "$t/builds" && m4 ../src/misc/ids.m) >"$t/src/include/gen/ids.h"
  # extern/ holds what Debian takes from its own packages: libtommath and the ICU headers.
  tm="$(source_dir libtommath)"
  mkdir -p "$t/extern/libtommath" "$t/extern/icu/include"
  cp "$tm"/*.c "$tm"/*.h "$t/extern/libtommath/"
  cp -a "$sysroot/icu/include/unicode" "$t/extern/icu/include/"
}

build_firebird() {
  local b="$bld/firebird" t boot cross gen f out dir fbver msgver
  t="$b/source"; boot="$b/boot"; cross="$b/mingw"
  [ -f "$stamps/icu" ] || die "Firebird needs ICU first"
  fbver="$(basename "$(source_dir firebird3.0)")"; fbver="${fbver#firebird3.0-}"
  for f in isql-fb gpre; do
    command -v "$f" >/dev/null || die "$f not found (firebird3.0-utils); run: scripts/windows.sh deps"
  done
  rm -rf "$b" "$sysroot/firebird"
  mkdir -p "$b"
  say "firebird: preparing the source"
  firebird_prepare_source "$(source_dir firebird3.0)" "$t"
  make_case_links "$t"

  # Native pass: parser, interface header, makeHeader.
  logged firebird-boot-configure cmake -S "$t" -B "$boot" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    -DCMAKE_CXX_FLAGS="-std=gnu++11 -DGETTIMEOFDAY_RETURNS_TIMEZONE=1" \
    -DICU_INCLUDE_DIR="$sysroot/icu/include"
  logged firebird-boot-build heavy cmake --build "$boot" -j "$jobs" \
    --target parse UpdateCloopInterfaces makeHeader

  # The preprocessed .epp files, where the cross pass looks for them (NATIVE_BUILD_DIR/src).
  # The host tools attach with the embedded engine, whose lock files stay in the build tree
  # (away from those of a Firebird server the machine may run).
  gen="$b/gpre"
  mkdir -p "$gen/lock"
  export FIREBIRD_LOCK="$gen/lock"
  (cd "$gen" && logged firebird-metadata isql-fb -q -i "$t/src/dbs/metadata.sql")
  cp -f "$gen/metadata.fdb" "$gen/yachts.lnk"
  : >"$logs/firebird-gpre.log"
  for f in "${firebird_epp_internal[@]}" "${firebird_epp_gds[@]}"; do
    out="$boot/src/$f.master.cpp"
    mkdir -p "$(dirname "$out")"
    case " ${firebird_epp_gds[*]} " in
      *" $f "*) set -- -n -ids -gds_cxx ;;
      *) set -- -n -m ;;
    esac
    (cd "$gen" && gpre "$@" -b "$gen/" "$t/src/$f" "$out") >>"$logs/firebird-gpre.log" 2>&1 \
      || { tail -n 20 "$logs/firebird-gpre.log" >&2; die "gpre failed on $f"; }
  done
  unset FIREBIRD_LOCK

  # Cross pass. Firebird's code needs the flags Debian builds it with: without them GCC 12
  # optimises away stores and null checks the engine relies on (it crashes creating a
  # database). psapi: GetMappedFileName.
  local fbflags="-fno-lifetime-dse -fno-strict-aliasing -fno-delete-null-pointer-checks"
  fbflags+=" -idirafter $sysroot/mingw/include"
  local winlibs="-lkernel32 -luser32 -lgdi32 -lwinspool -lshell32 -lole32 -loleaut32 -luuid"
  winlibs+=" -lcomdlg32 -ladvapi32 -lpsapi"
  logged firebird-mingw-configure cmake -S "$t" -B "$cross" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DNATIVE_BUILD_DIR="$boot" \
    -DICU_EXTRACT=true -DZLIB_EXTRACT=true -DHAVE_ZLIB_H= \
    -DCMAKE_C_FLAGS="$fbflags" -DCMAKE_CXX_FLAGS="$fbflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="-L$sysroot/mingw/lib" \
    -DCMAKE_EXE_LINKER_FLAGS="-L$sysroot/mingw/lib" \
    -DCMAKE_CXX_STANDARD_LIBRARIES="$winlibs" -DCMAKE_C_STANDARD_LIBRARIES="$winlibs"
  logged firebird-mingw-build heavy cmake --build "$cross" -j "$jobs" --target yvalve engine12 intl
  # gbak, for talvera-makedata --restore; the program works without it.
  if ! heavy cmake --build "$cross" -j "$jobs" --target gbak >"$logs/firebird-gbak.log" 2>&1; then
    say "gbak was not built (see $logs/firebird-gbak.log); --restore will need one beside the program"
  fi

  firebird_install "$t" "$boot" "$cross" "$fbver"
}

firebird_install() {
  local t="$1" boot="$2" cross="$3" fbver="$4"
  local out="$sysroot/firebird" o="$cross/firebird" f implib hdr msgpkg
  mkdir -p "$out/plugins" "$out/intl" "$out/include/firebird" "$out/lib"
  cp "$o/fbclient.dll" "$out/"
  # The engine's plugin name is Engine12; Windows (and Wine) load it whatever the case.
  cp "$o/plugins/Engine12.dll" "$out/plugins/engine12.dll"
  cp "$o/intl/fbintl.dll" "$out/intl/"
  if [ -f "$o/gbak.exe" ]; then
    cp "$o/gbak.exe" "$out/"
    "$host-strip" --strip-unneeded "$out/gbak.exe"
  fi
  "$host-strip" --strip-unneeded "$out/fbclient.dll" "$out/plugins/engine12.dll" "$out/intl/fbintl.dll"
  cp "$t/builds/install/misc/fbintl.conf" "$out/intl/"
  sed '/@UDF_COMMENT@/d' "$t/builds/install/misc/firebird.conf.in" >"$out/firebird.conf"
  # firebird.msg is data made from the message database; Debian's libfbclient2, built from this
  # same source, holds it (its records have fixed-size fields: the same file on Windows).
  msgpkg="$(dpkg-query -W -f='${Version}' libfbclient2 2>/dev/null || true)"
  case "$msgpkg" in
    "$fbver"-*) ;;
    *) die "firebird.msg: libfbclient2 ${msgpkg:-(not installed)} is not Firebird $fbver" ;;
  esac
  cp "$(dpkg -L libfbclient2 | grep '/firebird\.msg$' | head -n 1)" "$out/firebird.msg"
  # ICU beside fbclient.dll and the engine, which load it by name.
  cp "$sysroot/icu/bin/icuuc$icu_major.dll" "$sysroot/icu/bin/icuin$icu_major.dll" \
     "$sysroot/icu/bin/icudt$icu_major.dll" "$out/"

  # The import library of fbclient.dll (its exports are those of firebird.def).
  implib="$(find "$cross" -name libfbclient.dll.a | head -n 1)"
  [ -n "$implib" ] || die "libfbclient.dll.a not found in $cross"
  cp "$implib" "$out/lib/"

  # Headers: firebird/*.h (IdlFbInterfaces.h made by cloop in the native pass), ibase.h made
  # by makeHeader from its parts as on Linux, iberror.h, ib_util.h.
  cp "$t"/src/include/firebird/*.h "$out/include/firebird/"
  [ -f "$out/include/firebird/IdlFbInterfaces.h" ] || die "IdlFbInterfaces.h was not generated"
  hdr="$(mktemp -d)"
  for f in include/types_pub.h include/consts_pub.h dsql/sqlda_pub.h common/dsc_pub.h \
           jrd/ibase.h jrd/inf_pub.h jrd/blr.h include/gen/iberror.h; do
    cp "$t/src/$f" "$hdr/"
  done
  f="$(find "$boot" -type f -name makeHeader -perm -u+x | head -n 1)"
  [ -n "$f" ] || die "makeHeader not found in $boot"
  (cd "$hdr" && "$f" <ibase.h >"$out/include/ibase.h")
  rm -rf "$hdr"
  cp "$t/src/include/gen/iberror.h" "$out/include/"
  cp "$t/src/extlib/ib_util.h" "$out/include/"
}

# Qt 6.4.2, qtbase only: Core, Gui, Widgets, PrintSupport, Test, with the `windows` platform
# plugin, the `windowsvista` style and the Windows print support. The host's Qt (Debian's
# qt6-base-dev, the same version) provides moc, rcc and uic.
build_qt() {
  local s b
  s="$(source_dir qt6-base)"
  b="$bld/qt"
  [ -x /usr/lib/qt6/libexec/moc ] || die "host Qt tools missing (qt6-base-dev); run: scripts/windows.sh deps"
  rm -rf "$b" "$sysroot/qt"
  mkdir -p "$b"
  # Debian's repack drops src/3rdparty/wintab, which tablet events need.
  logged qt-configure bash -c "cd '$b' && '$s/configure' -prefix '$sysroot/qt' -release \
      -xplatform win32-g++ -qt-host-path /usr -nomake tests -nomake examples \
      -no-feature-sql -no-feature-network -no-feature-dbus -no-feature-xml \
      -no-feature-concurrent -no-opengl -no-feature-vulkan -no-feature-tabletevent -no-icu \
      -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion \
      -- -G Ninja -DCMAKE_TOOLCHAIN_FILE='$toolchain' \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake"
  logged qt-build heavy cmake --build "$b" --parallel "$jobs"
  logged qt-install cmake --install "$b"
  local f
  for f in bin/Qt6Core.dll bin/Qt6Gui.dll bin/Qt6Widgets.dll bin/Qt6PrintSupport.dll \
           bin/Qt6Test.dll plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll \
           lib/cmake/Qt6/Qt6Config.cmake; do
    [ -f "$sysroot/qt/$f" ] || die "Qt: $f missing after the install"
  done
}

# shapelib as a static library (libshp.a) with shapefil.h.
build_shapelib() {
  local s b f objs=()
  s="$(shapelib_source_dir)"
  b="$bld/shapelib"
  rm -rf "$b" "$sysroot/shapelib"
  mkdir -p "$b" "$sysroot/shapelib/include" "$sysroot/shapelib/lib"
  local sources=("$s/shpopen.c" "$s/dbfopen.c" "$s/shptree.c" "$s/sbnsearch.c")
  if [ -f "$s/safileio.c" ]; then
    sources+=("$s/safileio.c")
  else
    sources+=("$here/shapelib-safileio.c")
  fi
  : >"$logs/shapelib.log"
  # -Dsnprintf=snprintf: shapelib would otherwise map snprintf to _snprintf on Windows, which
  # does not terminate a string it truncates; MinGW's snprintf is C99's.
  for f in "${sources[@]}"; do
    heavy "$cc" -O2 -Wall -Dsnprintf=snprintf -I"$s" -c "$f" -o "$b/$(basename "${f%.c}").o" \
      >>"$logs/shapelib.log" 2>&1 || { tail -n 20 "$logs/shapelib.log" >&2; die "shapelib: $f failed"; }
    objs+=("$b/$(basename "${f%.c}").o")
  done
  "$host-ar" rcs "$sysroot/shapelib/lib/libshp.a" "${objs[@]}"
  cp "$s/shapefil.h" "$sysroot/shapelib/include/"
}

# GoogleTest and GoogleMock (static) from Debian's googletest package. On Windows they use
# Windows' own threads and locks rather than winpthreads.
build_googletest() {
  local s=/usr/src/googletest b="$bld/googletest"
  [ -f "$s/CMakeLists.txt" ] || die "$s missing (package googletest); run: scripts/windows.sh deps"
  rm -rf "$b" "$sysroot/googletest"
  logged googletest-configure cmake -S "$s" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$sysroot/googletest" \
    -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=ON
  logged googletest-build heavy cmake --build "$b" --parallel "$jobs"
  logged googletest-install cmake --install "$b"
  [ -f "$sysroot/googletest/lib/cmake/GTest/GTestConfig.cmake" ] || die "GoogleTest: no GTestConfig.cmake"
}

step_sysroot() {
  check_cross_compilers
  mkdir -p "$sysroot" "$logs"
  component mingw-runtime build_mingw_runtime
  component icu build_icu "=$(basename "$(source_dir icu)")"
  component firebird build_firebird firebird_prepare_source firebird_install make_case_links \
    "$here/firebird3-mingw.patch" "$here/firebird3-mingw-build.patch" "$toolchain" @icu \
    "=$(basename "$(source_dir firebird3.0)") $(basename "$(source_dir libtommath)")"
  component shapelib build_shapelib "$here/shapelib-safileio.c" "=$(shapelib_source_dir)"
  component googletest build_googletest "$toolchain" \
    "=$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || true)"
  component qt build_qt "$toolchain" "=$(basename "$(source_dir qt6-base)")"
  say "sysroot ready: $sysroot ($(du -sh "$sysroot" | cut -f1))"
}

# ---------------------------------------------------------------------------------------------
# check-sysroot

# A Linux path as Wine sees it (drive Z: is the root of the file system).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Ends every process of the prefix and waits for the server to go.
wine_stop() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

wine_prepare() {
  command -v wine >/dev/null || die "wine not found; run: scripts/windows.sh deps"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    say "creating the Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wine wineboot --init >"$logs/wine-prefix.log" 2>&1 || { wine_stop; die "wineboot failed"; }
    wineserver -w || true
  fi
}

step_check_sysroot() {
  local c b="$bld/check" tmp status output
  for c in mingw-runtime icu firebird shapelib googletest qt; do
    [ -f "$stamps/$c" ] || die "the sysroot lacks $c; run: scripts/windows.sh sysroot"
  done
  rm -rf "$b"
  logged check-configure cmake -S "$here/check" -B "$b" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTALVERA_WINDOWS_SYSROOT="$sysroot"
  logged check-build heavy cmake --build "$b" -j "$jobs"

  trap wine_stop EXIT
  wine_prepare
  export WINEPATH="$(winpath "$sysroot/mingw/bin");$(winpath "$sysroot/firebird");$(winpath "$sysroot/qt/bin")"
  tmp="$b/tmp"
  mkdir -p "$tmp"
  local failed=0

  # Firebird finds plugins/, intl/ and its files beside fbclient.dll, without FIREBIRD set.
  say "check: embedded Firebird under Wine"
  status=0
  output="$(wine "$b/firebird_check.exe" "$(winpath "$tmp")" 2>&1)" || status=$?
  printf '%s\n' "$output" | tr -d '\r' | sed 's/^/   /'
  if ! printf '%s' "$output" | grep -q 'upper: SÃO PAULO'; then
    echo "   FAILED: no SÃO PAULO (exit status $status)"; failed=1
  elif [ "$status" -ne 0 ]; then
    echo "   FAILED: right answer, but the program ended with status $status"; failed=1
  else
    echo "   ok"
  fi
  wine_stop

  say "check: GoogleTest and shapelib under Wine"
  status=0
  output="$(wine "$b/libs_check.exe" 2>&1)" || status=$?
  printf '%s\n' "$output" | tr -d '\r' | grep -E '^\[ *(OK|FAILED|PASSED) *\]|Failure|error' | sed 's/^/   /' || true
  if [ "$status" -ne 0 ]; then echo "   FAILED (exit status $status)"; failed=1; else echo "   ok"; fi
  wine_stop

  say "check: Qt Widgets under Xvfb and Wine"
  status=0
  output="$(xvfb-run -a -s '-screen 0 1280x1024x24' \
              bash -c 'wine "$1"; s=$?; wineserver -k >/dev/null 2>&1; exit $s' _ "$b/qt_check.exe" 2>&1)" \
    || status=$?
  printf '%s\n' "$output" | tr -d '\r' | grep -v '^$' | sed 's/^/   /'
  if [ "$status" -ne 0 ]; then echo "   FAILED (exit status $status)"; failed=1; else echo "   ok"; fi
  wine_stop
  trap - EXIT

  rm -rf "$tmp"
  [ "$failed" -eq 0 ] || die "the sysroot check failed"
  say "sysroot check passed"
}

# ---------------------------------------------------------------------------------------------
# build, test, installers

tests_build="$root/build-windows"
package_build="$root/build-windows-package"

check_sysroot_stamps() {
  local c
  for c in mingw-runtime icu firebird shapelib googletest qt; do
    [ -f "$stamps/$c" ] || die "the sysroot lacks $c; run: scripts/windows.sh sysroot"
  done
}

# A fresh security database beside the engine, made as Debian makes the
# system's. The embedded engine reads it when a role is made (the tests'
# databases get the program's role); the installers ship it as Firebird's own
# Windows kits do.
make_security_db() {
  local dest="$sysroot/firebird/security3.fdb" t
  [ -f "$dest" ] && return 0
  t="$(mktemp -d)"
  say "security3.fdb for the Windows engine"
  (
    set -e
    export LANG=C
    echo "create database '$t/security.fdb';" | isql-fb -q -user SYSDBA
    gfix -user SYSDBA -write async "$t/security.fdb"
    isql-fb -q -user SYSDBA -i /usr/share/firebird/3.0/security.sql "$t/security.fdb"
    gfix -user SYSDBA -write sync "$t/security.fdb"
  ) >"$logs/security-db.log" 2>&1 || { rm -rf "$t"; tail -n 20 "$logs/security-db.log" >&2; die "security3.fdb failed"; }
  install -m 0644 "$t/security.fdb" "$dest"
  rm -rf "$t"
}

# The cross build of the program and its tests. CTest runs each test program
# through wine-run.sh; the tests are listed when CTest runs (a display and the
# Wine prefix are there then, not while building).
step_build() {
  check_cross_compilers
  check_sysroot_stamps
  make_security_db
  logged windows-configure cmake -S "$root" -B "$tests_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTALVERA_WINDOWS_SYSROOT="$sysroot" \
    -DTALVERA_BUILD_BENCH=OFF -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
    "-DCMAKE_CROSSCOMPILING_EMULATOR=/usr/bin/env;TALVERA_WINDOWS_SYSROOT=$sysroot;WINEPREFIX=$WINEPREFIX;$here/wine-run.sh"
  logged windows-build heavy cmake --build "$tests_build" -j "$jobs"
  say "built: $tests_build"
}

# The whole suite under Wine, on a private Xvfb; the state edition's tests
# against the loopback Firebird server on this machine, as on Linux.
step_test() {
  [ -f "$tests_build/CTestTestfile.cmake" ] || die "no Windows build; run: scripts/windows.sh build"
  [ "$(id -u)" -eq 0 ] || die "the tests start the loopback Firebird server, which needs root"
  wine_prepare
  # The tests' temporary files on drive Z: (Linux's root), where the loopback
  # server, a Linux process, opens the state edition's databases by the same path.
  rm -rf /tmp/talvera-wine-tests
  mkdir -p /tmp/talvera-wine-tests
  wine reg add 'HKCU\Environment' /v TEMP /t REG_SZ /d 'Z:\tmp\talvera-wine-tests' /f >/dev/null 2>&1
  wine reg add 'HKCU\Environment' /v TMP /t REG_SZ /d 'Z:\tmp\talvera-wine-tests' /f >/dev/null 2>&1
  wine_stop
  "$root/scripts/firebird-server.sh" start
  trap '"$root/scripts/firebird-server.sh" stop; wine_stop' EXIT
  local status=0
  say "tests under Wine (log: $logs/windows-tests.log)"
  # One test at a time: two embedded engines of Super mode in two Wine
  # processes were seen to wait on each other for ever.
  xvfb-run -a -s '-screen 0 1280x1024x24' \
    ctest --test-dir "$tests_build" --timeout 300 --output-on-failure >"$logs/windows-tests.log" 2>&1 \
    || status=$?
  sed -n '/tests passed/,$p' "$logs/windows-tests.log"
  "$root/scripts/firebird-server.sh" stop
  wine_stop
  rm -rf /tmp/talvera-wine-tests
  trap - EXIT
  [ "$status" -eq 0 ] || die "tests failed under Wine; see $logs/windows-tests.log"
}

# DLLs a module imports that the sysroot holds (the system's own are Windows').
sysroot_imports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p' | tr -d '\r' | while read -r dll; do
    find "$sysroot/mingw/bin" "$sysroot/qt/bin" "$sysroot/firebird" -maxdepth 1 -iname "$dll" | head -n 1
  done
}

# The program's folder: the two executables, their DLLs and the engine.
stage_edition() {
  local edition=$1 dir=$2 queue=() seen=" " f dll
  rm -rf "$dir"
  mkdir -p "$dir/platforms" "$dir/styles" "$dir/plugins" "$dir/intl"
  cp "$package_build/shell/talvera-$edition.exe" "$package_build/schema/talvera-makedata.exe" "$dir/"
  cp "$sysroot/qt/plugins/platforms/qwindows.dll" "$dir/platforms/"
  cp "$sysroot/qt/plugins/styles/qwindowsvistastyle.dll" "$dir/styles/"
  # Firebird's client, embedded engine, character sets with ICU, its messages
  # and security database; its configuration is the program's own.
  cp "$sysroot/firebird/fbclient.dll" "$sysroot/firebird/firebird.msg" "$sysroot/firebird/security3.fdb" \
     "$sysroot/firebird/"icu*"$icu_major".dll "$dir/"
  cp "$sysroot/firebird/plugins/engine12.dll" "$dir/plugins/"
  if [ -f "$sysroot/firebird/gbak.exe" ]; then cp "$sysroot/firebird/gbak.exe" "$dir/"; fi
  cp "$sysroot/firebird/intl/fbintl.dll" "$sysroot/firebird/intl/fbintl.conf" "$dir/intl/"
  cp "$root/packaging/windows/firebird.conf" "$dir/firebird.conf"
  # Every DLL those import from the sysroot, and theirs in turn.
  queue=("$dir"/*.exe "$dir"/*.dll "$dir"/*/*.dll)
  while [ ${#queue[@]} -gt 0 ]; do
    f="${queue[0]}"; queue=("${queue[@]:1}")
    while read -r dll; do
      [ -n "$dll" ] || continue
      case "$seen" in *" ${dll##*/} "*) continue ;; esac
      seen+="${dll##*/} "
      [ -f "$dir/${dll##*/}" ] || cp "$dll" "$dir/"
      queue+=("$dir/${dll##*/}")
    done < <(sysroot_imports "$f")
  done
}

# One NSIS installer per edition, from a build of its own (no tests, the year
# fields up to this year unless TALVERA_LAST_YEAR says otherwise).
step_installers() {
  check_cross_compilers
  check_sysroot_stamps
  make_security_db
  command -v makensis >/dev/null || die "makensis not found; run: scripts/windows.sh deps"
  local year="${TALVERA_LAST_YEAR:-$(date +%Y)}" version edition name out
  logged installers-configure cmake -S "$root" -B "$package_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTALVERA_WINDOWS_SYSROOT="$sysroot" \
    -DTALVERA_BUILD_TESTS=OFF -DTALVERA_BUILD_BENCH=OFF -DTALVERA_LAST_YEAR="$year" \
    -DTALVERA_STATE_USER= -DTALVERA_STATE_PASSWORD= -DTALVERA_ENGINE_DIR=.
  logged installers-build heavy cmake --build "$package_build" -j "$jobs"
  version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$package_build/CMakeCache.txt")"
  mkdir -p "$root/packages"
  for edition in municipal estadual; do
    name="$(tr '[:lower:]' '[:upper:]' <<<"${edition:0:1}")${edition:1}"
    stage_edition "$edition" "$package_build/stage/$edition"
    x86_64-w64-mingw32-strip "$package_build/stage/$edition"/*.exe
    out="$root/packages/talvera-$edition-$version-setup.exe"
    logged "installer-$edition" makensis -V2 -INPUTCHARSET UTF8 \
      -DEDITION="$edition" -DEDITION_NAME="$name" -DVERSION="$version" \
      -DSTAGE="$package_build/stage/$edition" -DOUTFILE="$out" \
      "$root/packaging/windows/talvera.nsi"
    say "$out ($(du -h "$out" | cut -f1))"
  done
}

# ---------------------------------------------------------------------------------------------

main() {
  local steps=("$@") s
  [ ${#steps[@]} -gt 0 ] || steps=(deps sysroot build test installers installer-check)
  for s in "${steps[@]}"; do
    case "$s" in
      deps) step_deps ;;
      sysroot) step_sysroot ;;
      check-sysroot) step_check_sysroot ;;
      build) step_build ;;
      test) step_test ;;
      installers) step_installers ;;
      installer-check) "$here/installer-check.sh" ;;
      -h|--help|help) sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'; return 0 ;;
      *) die "unknown step '$s' (steps: deps sysroot check-sysroot build test installers installer-check)" ;;
    esac
  done
}

# Sourcing the script (for its functions) runs nothing.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  main "$@"
  exit
fi
