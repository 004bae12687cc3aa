#!/usr/bin/env bash
# The packages on a real machine: builds them and checks them with lintian;
# installs the municipal one (alone, then the state one beside it, then
# removes the state one); makes a data directory with the installed
# talvera-makedata; starts the menu entry's command in its directory on a
# private X server until "Menu Principal" shows and ends it with SIGTERM;
# reinstalls and purges the package and finds the databases untouched.
# Leaves the machine as it found it; exits 77 (skipped, with the reason) when
# it cannot, that is when not root or when the machine has a Talvera
# installation of its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TALVERA_BUILD_DIR:-$root/build}"

skip() { echo "SKIPPED: $*" >&2; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installs packages on this machine: run as root"
# One run at a time on this machine, whatever the build tree.
exec 8>/run/talvera-package-test.lock
flock 8

packages=(talvera-municipal talvera-estadual)
for p in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)"
  if [ -n "$status" ] && [ "$status" != not-installed ]; then
    skip "$p is on this machine ($status); the test would replace it"
  fi
done
datadir="$(sed -n 's/^TALVERA_BUILTIN_DIR:STRING=//p' "$build/CMakeCache.txt")"
case "$datadir" in /?*/) ;; *) fail "the built-in directory '$datadir' is not an absolute directory" ;; esac
datadir_existed=0
if [ -d "$datadir" ]; then
  datadir_existed=1
  [ -z "$(ls -A "$datadir")" ] || skip "$datadir holds an installation's files"
fi

work="$(mktemp -d)"
chmod 0755 "$work" # apt reads the packages as its own unprivileged user
installed=0
app=""
xvfb=""
cleanup() {
  [ -n "$app" ] && kill -KILL "$app" 2>/dev/null
  [ -n "$xvfb" ] && kill -TERM "$xvfb" 2>/dev/null
  wait 2>/dev/null
  if [ "$installed" = 1 ]; then
    apt_get purge "${packages[@]}" >/dev/null 2>&1 || echo "could not purge ${packages[*]}" >&2
  fi
  # Everything in the directory is this test's: it was empty or missing.
  if [ "$datadir_existed" = 1 ]; then
    find "$datadir" -mindepth 1 -delete
  else
    rm -rf -- "$datadir"
  fi
  rm -rf -- "$work"
}
trap cleanup EXIT

# Running and not yet a zombie waiting to be reaped.
alive() { [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"; }

apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends -o DPkg::Lock::Timeout=600 "$@"
}

echo "== packages (at ${SECONDS} s)"
TALVERA_PACKAGE_DIR="$work/packages" "$root/scripts/package.sh"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
arch="$(dpkg --print-architecture)"
deb() { echo "$work/packages/talvera-$1_${version}_${arch}.deb"; }

echo "== lintian (at ${SECONDS} s)"
lintian --fail-on error "$(deb municipal)" "$(deb estadual)" ||
  fail "lintian found errors"

echo "== install, side by side (at ${SECONDS} s)"
installed=1
apt_get install "$(deb municipal)" >/dev/null
apt_get install "$(deb estadual)" >/dev/null
apt_get purge talvera-estadual >/dev/null
[ "$(readlink -f /usr/bin/talvera-makedata)" = /usr/lib/talvera-municipal/talvera-makedata ] ||
  fail "talvera-makedata did not stay with the municipal edition"
[ -d "$datadir" ] || fail "the package did not create $datadir"

echo "== data directory (at ${SECONDS} s)"
/usr/bin/talvera-makedata "$datadir"

echo "== menu entry (at ${SECONDS} s)"
entry=/usr/share/applications/talvera-municipal.desktop
[ -f "$entry" ] || fail "no menu entry $entry"
exec_line="$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[A-Za-z]//g')"
path_line="$(sed -n 's/^Path=//p' "$entry")"
[ "$path_line" = "$datadir" ] || fail "Path=$path_line, not the data directory $datadir"
icon="$(sed -n 's/^Icon=//p' "$entry")"
[ -f "/usr/share/icons/hicolor/128x128/apps/$icon.png" ] || fail "no icon $icon"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
display=":$(tr -dc 0-9 <"$work/display")"

(cd "$path_line" && exec env -u QT_QPA_PLATFORM DISPLAY="$display" PATH=/usr/bin:/bin $exec_line) &
app=$!
window=""
for _ in $(seq 300); do
  window="$(DISPLAY="$display" xdotool search --onlyvisible --name '^Menu Principal$' 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  alive "$app" || fail "the program ended before its main window showed"
  sleep 0.1
done
[ -n "$window" ] || fail "no \"Menu Principal\" window within 30 s"
[ "$(DISPLAY="$display" xdotool getwindowname "$window")" = "Menu Principal" ] || fail "wrong window title"
# It opened the installation's databases, and said nothing about them.
for f in VORQ.GDB PELDRO.GDB TALVERA.GDB; do
  for _ in $(seq 100); do
    ls -l "/proc/$app/fd" 2>/dev/null | grep -qF -- "-> $datadir$f" && break
    sleep 0.1
  done
  ls -l "/proc/$app/fd" | grep -qF -- "-> $datadir$f" || fail "the program did not open $datadir$f"
done
[ -z "$(DISPLAY="$display" xdotool search --onlyvisible --name '^Distribuição$' 2>/dev/null || true)" ] ||
  fail "the program showed a message at start-up"
kill -TERM "$app"
(sleep 10; kill -KILL "$app") >/dev/null 2>&1 &
watchdog=$!
code=0
wait "$app" || code=$?
app=""
kill "$watchdog" 2>/dev/null || true
[ "$code" != 137 ] || fail "still running 10 s after SIGTERM"
[ "$code" = 0 ] || fail "the program ended with status $code after SIGTERM"

echo "== reinstall and purge keep the data (at ${SECONDS} s)"
(cd "$datadir" && md5sum TALVERA.GDB TALVERA10.GDB PELDRO.GDB VORQ.GDB CONFIGBD.TXT) >"$work/data.md5"
apt_get install --reinstall "$(deb municipal)" >/dev/null
(cd "$datadir" && md5sum --quiet -c "$work/data.md5") || fail "reinstalling changed the data"
apt_get purge talvera-municipal >/dev/null
installed=0
[ ! -e /usr/bin/talvera-makedata ] || fail "talvera-makedata is left after the purge"
(cd "$datadir" && md5sum --quiet -c "$work/data.md5") || fail "removing the package changed the data"
echo "the databases outlived the package (${SECONDS} s in all)"
