#!/usr/bin/env bash
# The packages on a real machine, as a secretariat installs them:
# - builds them and checks them with lintian; installs both side by side and
#   removes the state one again;
# - makes the data directory with the installed talvera-makedata (as root, as
#   the README says) and finds it the installation account's;
# - no password in the installed executables, and nothing of the state server
#   in the municipal one;
# - two ordinary accounts made operators as the README says start the menu
#   entry's command at the same time on a private X server; both reach "Menu
#   Principal"; one changes the password and the other logs in with it;
# - an account outside the group gets the error box and the program ends;
# - the state package, started by an operator with a settings file naming the
#   loopback server and the user talvera-makedata --grant made there, reaches
#   "Menu Principal" and lists the distributions;
# - SIGTERM ends each program; reinstalling and purging keep the data.
# Leaves the machine as it found it; exits 77 (skipped, with the reason) when
# it cannot, that is when not root or when the machine has a Talvera
# installation, or accounts of the names the test uses, of its own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

skip() { echo "SKIPPED: $*" >&2; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "installs packages and makes accounts on this machine: run as root"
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
datadir=/var/lib/talvera/
datadir_existed=0
if [ -d "$datadir" ]; then
  datadir_existed=1
  [ -z "$(ls -A "$datadir")" ] || skip "$datadir holds an installation's files"
fi
[ ! -e /etc/talvera ] || skip "/etc/talvera is on this machine; the test would write its settings file"
operators=(talvera-op1 talvera-op2)
outsider=talvera-fora
for account in "${operators[@]}" "$outsider"; do
  ! getent passwd "$account" >/dev/null || skip "the account $account is on this machine"
done
group_existed=0
getent group talvera >/dev/null && group_existed=1
account_existed=0
getent passwd talvera >/dev/null && account_existed=1
lockdir_existed=0
[ -e /run/talvera ] && lockdir_existed=1
server_password="${TALVERA_SERVER_PASSWORD:-qzrw47tb}"

work="$(mktemp -d)"
chmod 0755 "$work" # apt reads the packages, and the server the state database, as other users
installed=0
made_accounts=()
pids=()
started=""
server_user_made=0
xvfb=""
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  if [ "$server_user_made" = 1 ]; then
    printf "drop user TALVERA_PACOTE;\ncommit;\n" |
      isql-fb -q -user SYSDBA -password "$server_password" "127.0.0.1:$work/estado/TALVERA.GDB" >/dev/null 2>&1 || true
  fi
  [ -n "$xvfb" ] && kill -TERM "$xvfb" 2>/dev/null
  wait 2>/dev/null
  if [ "$installed" = 1 ]; then
    for p in "${packages[@]}"; do
      dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -q '^installed$' || continue
      apt_get purge "$p" >/dev/null 2>&1 || echo "could not purge $p" >&2
    done
  fi
  for account in "${made_accounts[@]}"; do userdel -r "$account" >/dev/null 2>&1 || true; done
  [ "$account_existed" = 1 ] || userdel talvera >/dev/null 2>&1 || true
  [ "$group_existed" = 1 ] || groupdel talvera >/dev/null 2>&1 || true
  [ "$lockdir_existed" = 1 ] || rm -rf /run/talvera
  rm -rf /etc/talvera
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
TALVERA_PACKAGE_DIR="$work/packages" TALVERA_LAST_YEAR=2027 "$root/scripts/package.sh"
build="${TALVERA_PACKAGE_BUILD_DIR:-$root/build-package}"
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
getent group talvera >/dev/null || fail "the package did not create the group talvera"
[ "$(stat -c '%U:%G %a' "$datadir")" = "talvera:talvera 755" ] ||
  fail "$datadir is $(stat -c '%U:%G %a' "$datadir"), not the installation account's"
[ "$(stat -c '%G %a' /run/talvera)" = "talvera 2770" ] || fail "the lock directory is $(stat -c '%G %a' /run/talvera)"

echo "== no password in the executables (at ${SECONDS} s)"
# The state edition's executable, before it goes with its package.
apt_get install "$(deb estadual)" >/dev/null
strings_of() { strings -a "$1"; strings -a -e l "$1"; }
for exe in /usr/lib/talvera-municipal/talvera-municipal /usr/lib/talvera-estadual/talvera-estadual \
           /usr/lib/talvera-municipal/talvera-makedata; do
  found="$(strings_of "$exe" | grep -E "qzrw47tb|plomvadre|$server_password" || true)"
  [ -z "$found" ] || fail "$exe holds a password: $found"
done
found="$(strings_of /usr/lib/talvera-municipal/talvera-municipal | grep -i -E 'FIREBIRD.BASES|localhost' || true)"
[ -z "$found" ] || fail "the municipal edition holds a value of the state server: $found"
apt_get purge talvera-estadual >/dev/null

echo "== data directory (at ${SECONDS} s)"
/usr/bin/talvera-makedata "$datadir"
for f in TALVERA.GDB TALVERA10.GDB PELDRO.GDB VORQ.GDB; do
  [ "$(stat -c '%U:%G %a' "$datadir$f")" = "talvera:talvera 660" ] ||
    fail "$f is $(stat -c '%U:%G %a' "$datadir$f"), not the operators' to read and write"
done
[ "$(stat -c '%U %a' "${datadir}CONFIGBD.TXT")" = "talvera 644" ] || fail "CONFIGBD.TXT may be written by others"

echo "== operators (at ${SECONDS} s)"
for account in "${operators[@]}" "$outsider"; do
  useradd -m -s /bin/sh "$account"
  made_accounts+=("$account")
done
for account in "${operators[@]}"; do adduser --quiet "$account" talvera; done

entry=/usr/share/applications/talvera-municipal.desktop
[ -f "$entry" ] || fail "no menu entry $entry"
exec_line="$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[A-Za-z]//g')"
path_line="$(sed -n 's/^Path=//p' "$entry")"
[ "$path_line" = "$datadir" ] || fail "Path=$path_line, not the data directory $datadir"
icon="$(sed -n 's/^Icon=//p' "$entry")"
[ -f "/usr/share/icons/hicolor/128x128/apps/$icon.png" ] || fail "no icon $icon"

# Other accounts' programs use the display too.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"

# Starts the menu entry's command as an account, with the groups a session
# of that account has; leaves the program's pid in $started (every step execs
# the next, and the program is this shell's child, for wait).
start_as() {
  local account=$1 entry_exec=$2 dir=$3
  setpriv --reuid="$account" --regid="$(id -g "$account")" --init-groups \
    env -i DISPLAY="$DISPLAY" PATH=/usr/bin:/bin HOME="/home/$account" USER="$account" LANG=C.UTF-8 \
    sh -c "cd '$dir' && exec $entry_exec" >"$work/$account.log" 2>&1 &
  started=$!
  pids+=("$started")
}
# The window of a process whose whole title is the given one; waits for it.
window_of() {
  local pid=$1 title=$2 w=""
  for _ in $(seq 300); do
    for w in $(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null || true); do
      [ "$(xdotool getwindowpid "$w" 2>/dev/null)" = "$pid" ] && { echo "$w"; return 0; }
    done
    alive "$pid" || return 1
    sleep 0.1
  done
  return 1
}
type_into() {
  local w=$1; shift
  xdotool windowraise "$w"
  xdotool windowfocus --sync "$w"
  for step in "$@"; do
    case "$step" in
      +*) xdotool key "${step#+}" ;;
      *) xdotool type --delay 20 "$step" ;;
    esac
  done
}
# Clicks along the menu bar until the window titled $2 opens: the menus to the
# left of the item open and close again (Escape); the item itself opens it.
open_from_menu_bar() {
  local w=$1 title=$2 x
  for x in $(seq 5 12 400); do
    xdotool windowraise "$w"
    xdotool mousemove --window "$w" "$x" 9 click 1
    sleep 0.3
    xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1 && return 0
    xdotool key Escape
  done
  return 1
}
# SIGTERM, as a logout sends it: the program ends at once and without error.
end_with_sigterm() {
  local pid=$1 code=0
  kill -TERM "$pid"
  (sleep 10; kill -KILL "$pid") >/dev/null 2>&1 &
  local watchdog=$!
  wait "$pid" || code=$?
  kill "$watchdog" 2>/dev/null || true
  [ "$code" != 137 ] || fail "still running 10 s after SIGTERM"
  [ "$code" = 0 ] || fail "the program ended with status $code after SIGTERM"
}

start_as talvera-op1 "$exec_line" "$path_line"
one=$started
start_as talvera-op2 "$exec_line" "$path_line"
two=$started
w1="$(window_of "$one" "Menu Principal")" || fail "talvera-op1: no \"Menu Principal\" ($(cat "$work/talvera-op1.log"))"
w2="$(window_of "$two" "Menu Principal")" || fail "talvera-op2: no \"Menu Principal\" ($(cat "$work/talvera-op2.log"))"
[ -z "$(xdotool search --onlyvisible --name '^(Distribuição|Erro)$' 2>/dev/null || true)" ] ||
  fail "a program showed a message at start-up"
for f in VORQ.GDB PELDRO.GDB TALVERA.GDB; do
  for pid in "$one" "$two"; do
    ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF -- "-> $datadir$f" || fail "process $pid did not open $datadir$f"
  done
done
# The first operator changes the password; the second logs in with it.
type_into "$w1" operador +Tab talvera +Tab +space
sleep 1
open_from_menu_bar "$w1" "Alteração de Senha" || fail "the password form did not open"
form="$(window_of "$one" "Alteração de Senha")"
type_into "$form" talvera +Tab nova1 +Tab nova1 +Tab +space
box="$(window_of "$one" "Distribuição")" || fail "no confirmation of the password change"
type_into "$box" +Return
type_into "$w2" operador +Tab nova1 +Tab +space
sleep 1
[ -z "$(xdotool search --onlyvisible --name '^Distribuição$' 2>/dev/null || true)" ] ||
  fail "the second operator could not log in with the password the first one saved"
# Logged in, the menu bar's items answer.
open_from_menu_bar "$w2" "Alteração de Senha" || fail "the second operator is not logged in"
end_with_sigterm "$one"
end_with_sigterm "$two"
pids=()

echo "== an account outside the group (at ${SECONDS} s)"
start_as "$outsider" "$exec_line" "$path_line"
out=$started
box="$(window_of "$out" "Erro")" || fail "the outsider got no error box"
[ -z "$(xdotool search --onlyvisible --name '^Menu Principal$' 2>/dev/null || true)" ] || fail "the outsider reached the menu"
type_into "$box" +Return
code=0
for _ in $(seq 50); do alive "$out" || break; sleep 0.1; done
alive "$out" && fail "the outsider's program did not end after the message"
wait "$out" || code=$?
[ "$code" = 1 ] || fail "the outsider's program ended with status $code"
pids=()

echo "== the state edition on the loopback server (at ${SECONDS} s)"
apt_get install "$(deb estadual)" >/dev/null
# The main database on the server: made by talvera-makedata, served by the loopback server.
/usr/bin/talvera-makedata "$work/estado/" >/dev/null
# The program's own user there, as the README has the administrator make it.
state_user=TALVERA_PACOTE
ISC_USER=SYSDBA ISC_PASSWORD="$server_password" TALVERA_PASSWORD=senha-do-pacote \
  /usr/bin/talvera-makedata --grant "$state_user" "127.0.0.1:$work/estado/TALVERA.GDB" >/dev/null ||
  fail "talvera-makedata --grant failed"
server_user_made=1
mkdir -m 0755 /etc/talvera
install -m 0640 -g talvera /dev/stdin /etc/talvera/talvera.conf <<CONF
[servidor]
endereco = 127.0.0.1
banco = $work/estado/TALVERA.GDB
usuario = $state_user
senha = senha-do-pacote
papel = TALVERA
CONF
distribution="Distribuição de AIH´s / APAC's para os municípios"
entry=/usr/share/applications/talvera-estadual.desktop
state_exec="$(sed -n 's/^Exec=//p' "$entry" | sed 's/ *%[A-Za-z]//g')"
start_as talvera-op1 "$state_exec" "$(sed -n 's/^Path=//p' "$entry")"
state=$started
ws="$(window_of "$state" "Menu Principal")" || fail "the state edition did not reach \"Menu Principal\" ($(cat "$work/talvera-op1.log"))"
[ -z "$(xdotool search --onlyvisible --name '^(Distribuição|Erro)$' 2>/dev/null || true)" ] ||
  fail "the state edition showed a message at start-up"
type_into "$ws" 1 +Tab estado +Tab +space
sleep 1
# "Cadastros", the first menu of the bar: its second item is the distribution.
xdotool windowraise "$ws"
xdotool mousemove --window "$ws" 12 9 click 1
sleep 0.5
xdotool key Down Down Return
wd="$(window_of "$state" "$distribution")" || fail "the distribution form did not open"
# What the program has asked the server about TBDISTR.
distributions_listed() {
  printf "select count(*) from mon\$statements s join mon\$attachments a on a.mon\$attachment_id = s.mon\$attachment_id where a.mon\$remote_pid = %s and upper(s.mon\$sql_text) containing 'TBDISTR';\n" "$state" |
    isql-fb -q -user SYSDBA -password "$server_password" "127.0.0.1:$work/estado/TALVERA.GDB" | tr -dc 0-9
}
[ "$(distributions_listed)" = 0 ] || fail "the distribution form read TBDISTR before \"Atualizar\""
# "Atualizar" stands near the form's right edge, under the search boxes; the
# clicks around it land on those boxes, which only change the selection.
eval "$(xdotool getwindowgeometry --shell "$wd")"
listed=0
for dy in 228 220 236 212 244; do
  for dx in 108 90 126 72 144; do
    xdotool windowraise "$wd"
    xdotool mousemove --window "$wd" $((WIDTH - dx)) "$dy" click 1
    sleep 0.3
    [ "$(distributions_listed)" -gt 0 ] && { listed=1; break 2; }
  done
done
if [ "$listed" = 0 ]; then
  [ -n "${TALVERA_PACKAGE_TEST_SHOT:-}" ] && import -window root "$TALVERA_PACKAGE_TEST_SHOT"
  fail "the state edition did not list the distributions on the server"
fi
end_with_sigterm "$state"
pids=()
apt_get purge talvera-estadual >/dev/null

echo "== reinstall and purge keep the data (at ${SECONDS} s)"
(cd "$datadir" && md5sum TALVERA.GDB TALVERA10.GDB PELDRO.GDB VORQ.GDB CONFIGBD.TXT) >"$work/data.md5"
apt_get install --reinstall "$(deb municipal)" >/dev/null
(cd "$datadir" && md5sum --quiet -c "$work/data.md5") || fail "reinstalling changed the data"
apt_get purge talvera-municipal >/dev/null
installed=0
[ ! -e /usr/bin/talvera-makedata ] || fail "talvera-makedata is left after the purge"
(cd "$datadir" && md5sum --quiet -c "$work/data.md5") || fail "removing the package changed the data"
echo "the databases outlived the package (${SECONDS} s in all)"
