#!/usr/bin/env bash
# Builds one Debian package per edition into ./packages (or $TALVERA_PACKAGE_DIR):
#   talvera-municipal_VERSION_ARCH.deb and talvera-estadual_VERSION_ARCH.deb
# from the build in ./build (or $TALVERA_BUILD_DIR), building it first if needed.
# Each package carries its own copy of talvera-makedata and offers it under the
# common name through update-alternatives, so both install side by side.
set -euo pipefail
umask 022 # the packages' files and directories get Debian's usual modes
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVERA_BUILD_DIR:-$root/build}"
out="${TALVERA_PACKAGE_DIR:-$root/packages}"

if [ -f "$build/build.ninja" ]; then
  cmake --build "$build" -j "$(nproc)" --target talvera-municipal talvera-estadual talvera-makedata talvera-icon
else
  "$root/scripts/build.sh"
fi

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
datadir="$(sed -n 's/^TALVERA_BUILTIN_DIR:STRING=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
maintainer="Equipe Talvera <talvera@example.org>"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

for edition in municipal estadual; do
  pkg="talvera-$edition"
  stage="$work/debian/$pkg"
  DESTDIR="$stage" cmake --install "$build" --component "$edition" --prefix /usr --strip >/dev/null
  # Debian keeps manual pages and changelogs compressed, reproducibly.
  gzip -9n "$stage/usr/share/man/man1/$pkg.1" "$stage/usr/share/man/man1/talvera-makedata-$edition.1" "$stage/usr/share/doc/$pkg/changelog"

  # Run-time libraries as dpkg-shlibdeps finds them; the embedded engine is a
  # plug-in loaded by the client library and the report fonts are data, so
  # those two are named by hand.
  mkdir -p "$stage/DEBIAN"
  printf 'Source: talvera\n\nPackage: %s\nArchitecture: any\n' "$pkg" >"$work/debian/control"
  shlibs="$(cd "$work" && dpkg-shlibdeps -O \
    "debian/$pkg/usr/bin/$pkg" "debian/$pkg/usr/lib/$pkg/talvera-makedata" | sed -n 's/^shlibs:Depends=//p')"

  cat >"$stage/DEBIAN/control" <<CONTROL
Package: $pkg
Source: talvera
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $shlibs, firebird3.0-server-core, fonts-liberation2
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
 package creates the directory but never creates, changes or removes the
 databases in it.
CONTROL

  cat >"$stage/DEBIAN/postinst" <<SCRIPT
#!/bin/sh
set -e
if [ "\$1" = configure ]; then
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
