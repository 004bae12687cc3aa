#!/usr/bin/env bash
# Builds one Debian package per edition into ./packages (or $TALVERA_PACKAGE_DIR):
#   talvera-municipal_VERSION_ARCH.deb and talvera-estadual_VERSION_ARCH.deb
# from a build of their own in ./build-package (or $TALVERA_PACKAGE_BUILD_DIR),
# made with the settings of an installation rather than those of the tests:
#   - no password compiled in (the state edition's comes from /etc/talvera/talvera.conf);
#   - the operators' group "talvera", and the system account of that name that
#     owns the data directory;
#   - the embedded engine's lock directory /run/talvera and its own
#     configuration, in which several operators' programs share the files;
#   - the year fields ending on the year the package is built
#     ($TALVERA_LAST_YEAR to choose another).
# Each package carries its own copy of talvera-makedata and offers it under the
# common name through update-alternatives, so both install side by side.
set -euo pipefail
umask 022 # the packages' files and directories get Debian's usual modes
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVERA_PACKAGE_BUILD_DIR:-$root/build-package}"
out="${TALVERA_PACKAGE_DIR:-$root/packages}"
last_year="${TALVERA_LAST_YEAR:-$(date +%Y)}"
group=talvera
lockdir=/run/talvera
datadir=/var/lib/talvera/

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVERA_BUILD_TESTS=OFF -DTALVERA_BUILD_BENCH=OFF \
  -DTALVERA_STATE_PASSWORD= -DTALVERA_LOCAL_PASSWORD= \
  -DTALVERA_OPERATOR_GROUP="$group" -DTALVERA_LOCK_DIR="$lockdir" -DTALVERA_ENGINE_DIR=firebird \
  -DTALVERA_BUILTIN_DIR="$datadir" -DTALVERA_LAST_YEAR="$last_year" >/dev/null
cmake --build "$build" -j "$(nproc)" --target talvera-municipal talvera-estadual talvera-makedata talvera-icon

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
maintainer="Equipe Talvera <talvera@example.org>"
# The root of Debian's Firebird, whose pieces the engine's own configuration uses.
fbroot="$(dirname "$(dpkg -L libfbclient2 | grep '/firebird.msg$' | head -n1)")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

for edition in municipal estadual; do
  pkg="talvera-$edition"
  stage="$work/debian/$pkg"
  DESTDIR="$stage" cmake --install "$build" --component "$edition" --prefix /usr --strip >/dev/null
  # Debian keeps manual pages and changelogs compressed, reproducibly.
  gzip -9n "$stage/usr/share/man/man1/$pkg.1" "$stage/usr/share/man/man1/talvera-makedata-$edition.1" "$stage/usr/share/doc/$pkg/changelog"
  # The program lives beside its engine configuration; the command is a link to it.
  mkdir -p "$stage/usr/bin"
  ln -s "../lib/$pkg/$pkg" "$stage/usr/bin/$pkg"
  # The engine's configuration: its own firebird.conf; everything else (the
  # character sets, plug-ins, messages) is the system's, reached through links.
  for f in "$fbroot"/*; do
    name="${f##*/}"
    [ "$name" = firebird.conf ] && continue
    target="$(readlink -f "$f")"
    case "$target" in # Debian's rule: relative within /usr, absolute across
      /usr/*) target="$(realpath -m --relative-to="/usr/lib/$pkg/firebird" "$target")" ;;
    esac
    ln -s "$target" "$stage/usr/lib/$pkg/firebird/$name"
  done
  # The lock directory, made again at every boot.
  mkdir -p "$stage/usr/lib/tmpfiles.d"
  printf 'd %s 2770 %s %s -\n' "$lockdir" "$group" "$group" >"$stage/usr/lib/tmpfiles.d/$pkg.conf"

  # Run-time libraries as dpkg-shlibdeps finds them; the embedded engine is a
  # plug-in loaded by the client library and the report fonts are data, so
  # those two are named by hand.
  mkdir -p "$stage/DEBIAN"
  printf 'Source: talvera\n\nPackage: %s\nArchitecture: any\n' "$pkg" >"$work/debian/control"
  shlibs="$(cd "$work" && dpkg-shlibdeps -O \
    "debian/$pkg/usr/lib/$pkg/$pkg" "debian/$pkg/usr/lib/$pkg/talvera-makedata" | sed -n 's/^shlibs:Depends=//p')"

  cat >"$stage/DEBIAN/control" <<CONTROL
Package: $pkg
Source: talvera
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $shlibs, firebird3.0-server-core, fonts-liberation2, adduser
Section: misc
Priority: optional
Description: AIH and APAC number control (${edition} edition)
 Talvera controls the numbers of the AIH (hospital admission) and APAC
 (high-complexity outpatient) authorisation documents: yearly forecast
 blocks, monthly distributions to municipalities, write-offs from the
 companion system Vorq, consultations and reports, and the laudos.
 .
 This package holds the ${edition} edition with its menu entry, which starts
 the program in the installation's data directory, ${datadir}, and
 talvera-makedata, which creates and checks the databases there. The
 accounts of the group "${group}" are the operators. The package creates
 the directory but never creates, changes or removes the databases in it.
CONTROL

  cat >"$stage/DEBIAN/postinst" <<SCRIPT
#!/bin/sh
set -e
if [ "\$1" = configure ]; then
    # The operators' group, and the system account that owns the data.
    if ! getent group $group >/dev/null; then
        addgroup --system --quiet $group
    fi
    if ! getent passwd $group >/dev/null; then
        adduser --system --quiet --ingroup $group --home ${datadir%/} --no-create-home \\
            --disabled-login --gecos "Talvera" $group
    fi
    # Only the account writes the directory: CONFIGBD.TXT there steers every operator.
    chown $group:$group ${datadir%/}
    chmod 0755 ${datadir%/}
    # Every embedded engine on the installation's files shares this lock directory.
    if command -v systemd-tmpfiles >/dev/null 2>&1; then
        systemd-tmpfiles --create /usr/lib/tmpfiles.d/$pkg.conf || true
    fi
    install -d -o $group -g $group -m 2770 $lockdir
    chown $group:$group $lockdir
    chmod 2770 $lockdir
    update-alternatives --install /usr/bin/talvera-makedata talvera-makedata \\
        /usr/lib/$pkg/talvera-makedata 50 \\
        --slave /usr/share/man/man1/talvera-makedata.1.gz talvera-makedata.1.gz \\
        /usr/share/man/man1/talvera-makedata-$edition.1.gz
fi
SCRIPT
  cat >"$stage/DEBIAN/prerm" <<SCRIPT
#!/bin/sh
set -e
if [ "\$1" = remove ] || [ "\$1" = deconfigure ]; then
    update-alternatives --remove talvera-makedata /usr/lib/$pkg/talvera-makedata
fi
SCRIPT
  chmod 0755 "$stage/DEBIAN/postinst" "$stage/DEBIAN/prerm"
  (cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"

  dpkg-deb --root-owner-group -Zxz --build "$stage" "$out/${pkg}_${version}_${arch}.deb" >/dev/null
  echo "$out/${pkg}_${version}_${arch}.deb"
done
