#!/usr/bin/env bash
# Sets up, builds, creates the demo data directory (./demo) if it is not
# there yet, and starts the municipal edition on it.
#
# TALVERA_EDITION=estadual starts the state edition instead. Its main database
# lives on the state database server, so the demo starts the loopback Firebird
# server (as the tests do) and gives the program a settings file naming the
# demo's TALVERA.GDB there. The state edition opens its parameter and Vorq
# databases in its built-in directory, so it is built, in its own build
# directory, with the demo directory as that. The server is stopped when the
# program ends.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
edition="${TALVERA_EDITION:-municipal}"
demo="${TALVERA_DEMO_DIR:-$root/demo}"
build="${TALVERA_BUILD_DIR:-$root/build}"

case "$edition" in
  municipal)
    "$root/scripts/setup.sh"
    "$root/scripts/build.sh"
    ;;
  estadual)
    TALVERA_WITH_SERVER=1 "$root/scripts/setup.sh"
    "$root/scripts/build.sh"
    ;;
  *)
    echo "TALVERA_EDITION: municipal or estadual, not '$edition'" >&2
    exit 2
    ;;
esac

if [ ! -f "$demo/TALVERA.GDB" ]; then
  "$build/schema/talvera-makedata" "$demo"
fi
demo="$(cd "$demo" && pwd)"

if [ "$edition" = municipal ]; then
  # The program reads CONFIGBD.TXT from its current directory.
  cd "$demo"
  exec "$build/shell/talvera-municipal"
fi

state_build="${TALVERA_DEMO_STATE_BUILD_DIR:-$root/build-demo-estadual}"
cmake -S "$root" -B "$state_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTALVERA_BUILD_TESTS=OFF -DTALVERA_BUILD_BENCH=OFF -DTALVERA_BUILTIN_DIR="$demo/" >/dev/null
cmake --build "$state_build" -j "$(nproc)" --target talvera-estadual

"$root/scripts/firebird-server.sh" start
settings="$(mktemp -d)"
trap '"$root/scripts/firebird-server.sh" stop; rm -rf "$settings"' EXIT
password="$(sed -n 's/^TALVERA_TEST_SERVER_PASSWORD:STRING=//p' "$build/CMakeCache.txt")"
cat >"$settings/talvera.conf" <<CONF
[servidor]
endereco = 127.0.0.1
banco = $demo/TALVERA.GDB
senha = "$password"
CONF
chmod 0600 "$settings/talvera.conf"
cd "$demo"
TALVERA_CONF="$settings/talvera.conf" "$state_build/shell/talvera-estadual"
