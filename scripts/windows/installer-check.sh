#!/usr/bin/env bash
# The municipal edition's Windows installer under Wine, used as a secretariat
# uses it: installs it silently into a fresh Wine prefix of its own, makes the
# data directory with the installed talvera-makedata, starts the program from
# its Start-menu shortcut on a private X server, logs in, saves a laudo whose
# patient's name has accents through the laudo form, closes the program,
# starts it again and ends the session under it (a log-off), and reads the
# laudo back from Linux, the name as Windows-1252 bytes.
#
#   scripts/windows/installer-check.sh [SETUP.EXE]
#
# Default installer: the newest packages/talvera-municipal-*-setup.exe. Run as
# root (isql-fb opens the database embedded); needs wine, Xvfb, xdotool,
# xkbcomp and isql-fb. TALVERA_INSTALLER_CHECK_SHOT=FILE.png keeps a
# screenshot of the screen when a check fails (ImageMagick's import).
# Nothing outside its temporary directory is touched: no other Wine prefix,
# no other X display.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

setup="${1:-$(ls -t "$root"/packages/talvera-municipal-*-setup.exe 2>/dev/null | head -n 1 || true)}"
[ -n "$setup" ] || { echo "FAILED: no packages/talvera-municipal-*-setup.exe; run scripts/windows.sh installers" >&2; exit 1; }
[ -f "$setup" ] || { echo "FAILED: no installer $setup" >&2; exit 1; }
setup="$(cd "$(dirname "$setup")" && pwd)/$(basename "$setup")"
for tool in wine wineboot wineserver Xvfb xdotool xkbcomp isql-fb iconv; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is not installed" >&2; exit 1; }
done

work="$(mktemp -d)"
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The program finds its DLLs in its own folder, as on a machine without Wine.
unset WINEPATH WINEARCH WINESERVER WINELOADER
xvfb=""
cleanup() {
  set +e
  # This prefix's server and every process of it; no other prefix's.
  [ -d "$WINEPREFIX" ] && wineserver -k >/dev/null 2>&1
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf -- "$work"
}
trap cleanup EXIT

ok() { echo "ok: $* (${SECONDS} s)"; }
# Running and not yet a zombie waiting to be reaped.
alive() { [ -r "/proc/$1/status" ] && ! grep -q '^State:[[:space:]]*Z' "/proc/$1/status"; }
# This prefix's processes whose name starts with $1 (a Windows program's
# process is named after its executable, cut to 15 characters).
prefix_processes() {
  local p
  for p in /proc/[0-9]*; do
    case "$(cat "$p/comm" 2>/dev/null || true)" in $1*) ;; *) continue ;; esac
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$WINEPREFIX" && echo "${p#/proc/}"
  done
  return 0
}
fail() {
  echo "FAILED: $1" >&2
  shift
  for log in "$@"; do
    [ -s "$log" ] && { echo "--- ${log##*/}" >&2; tr -d '\r' <"$log" | tail -n 40 >&2; }
  done
  if [ -n "${TALVERA_INSTALLER_CHECK_SHOT:-}" ] && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
    import -window root "$TALVERA_INSTALLER_CHECK_SHOT" 2>/dev/null &&
      echo "screenshot: $TALVERA_INSTALLER_CHECK_SHOT" >&2
  fi
  exit 1
}

# --- a private X server ----------------------------------------------------
# -noreset: the keyboard map loaded below would go with the first client's end.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(tr -dc 0-9 <"$work/display")"
# Four keys of the main block type the accented letters of the patient's name.
# Wine takes the keyboard's layout from the X server, and xdotool types a
# letter the layout lacks on a key remapped for a moment, which reaches a
# Wine program as another letter or none.
xkbcomp -xkb "$DISPLAY" - 2>/dev/null |
  sed -e '/^xkb_symbols/,/^};/{
    s/key <AD11> *{[^}]*}/key <AD11> { [ eacute, Eacute ] }/
    s/key <AD12> *{[^}]*}/key <AD12> { [ ccedilla, Ccedilla ] }/
    s/key <AC10> *{[^}]*}/key <AC10> { [ atilde, Atilde ] }/
    s/key <AC11> *{[^}]*}/key <AC11> { [ uacute, Uacute ] }/
  }' >"$work/keymap.xkb"
xkbcomp -w 0 "$work/keymap.xkb" "$DISPLAY" 2>/dev/null || fail "could not load the keyboard map"
xkbcomp -xkb "$DISPLAY" "$work/loaded.xkb" 2>/dev/null
grep -q 'Uacute' "$work/loaded.xkb" || fail "the keyboard map has no accented letters"

# --- a fresh prefix, the installer -----------------------------------------
wineboot --init >"$work/wineboot.log" 2>&1 || fail "wineboot failed" "$work/wineboot.log"
wineserver -w
ok "fresh Wine prefix"

code=0
wine "$setup" /S >"$work/setup.log" 2>&1 || code=$?
wineserver -w
[ "$code" = 0 ] || fail "the installer ended with status $code" "$work/setup.log"
c="$WINEPREFIX/drive_c"
dir="$c/Program Files/Talvera Municipal"
shortcut="$c/ProgramData/Microsoft/Windows/Start Menu/Programs/Talvera Municipal/Talvera Municipal.lnk"
for f in "$dir/talvera-municipal.exe" "$dir/talvera-makedata.exe" "$shortcut"; do
  [ -f "$f" ] || fail "the installer did not make ${f#"$c/"}" "$work/setup.log"
done
[ -d "$c/KORVEL" ] || fail "the installer did not make C:\\KORVEL" "$work/setup.log"
ok "installed ${setup##*/}: program, talvera-makedata, Start-menu shortcut, C:\\KORVEL"

# --- the data directory ----------------------------------------------------
code=0
wine 'C:\Program Files\Talvera Municipal\talvera-makedata.exe' 'C:\KORVEL' >"$work/makedata.log" 2>&1 || code=$?
[ "$code" = 0 ] || fail "talvera-makedata ended with status $code" "$work/makedata.log"
for f in TALVERA.GDB TALVERA10.GDB PELDRO.GDB VORQ.GDB CONFIGBD.TXT; do
  [ -s "$c/KORVEL/$f" ] || fail "talvera-makedata did not make C:\\KORVEL\\$f" "$work/makedata.log"
done
ok "talvera-makedata made the databases in C:\\KORVEL"

# --- the program, from its shortcut ----------------------------------------
log="$work/program.log"
# The shell opens the shortcut (its program, in its working directory C:\KORVEL)
# and returns: the program is found among the prefix's processes.
start_from_shortcut() {
  wine start /unix "$shortcut" >>"$log" 2>&1 || fail "the shell could not open the shortcut" "$log"
  program=""
  for _ in $(seq 300); do
    program="$(prefix_processes talvera-municip)"
    program="${program%%$'\n'*}"
    [ -n "$program" ] && break
    sleep 0.1
  done
  [ -n "$program" ] || fail "the shortcut started no talvera-municipal.exe" "$log"
}
: >"$log"
start_from_shortcut
# Waits for the visible window whose whole title is $1; fails with $2 if the
# program ends or $3 seconds (default 10) pass.
window() {
  local title=$1 why=$2 w
  for _ in $(seq $((${3:-10} * 10))); do
    w="$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -n 1 || true)"
    [ -n "$w" ] && { echo "$w"; return 0; }
    alive "$program" || fail "$why: the program ended" "$log"
    sleep 0.1
  done
  fail "$why: no window \"$title\"" "$log"
}
shown() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null || true)" ]; }
gone() {
  for _ in $(seq 50); do shown "$1" || return 0; sleep 0.1; done
  return 1
}
type_into() {
  local w=$1 step
  shift
  xdotool windowraise "$w"
  xdotool windowfocus --sync "$w"
  for step in "$@"; do
    case "$step" in
      +*) xdotool key "${step#+}" ;;
      *) xdotool type --delay 40 "$step" ;;
    esac
    sleep 0.1
  done
}
main="$(window "Menu Principal" "starting from the Start-menu shortcut" 120)"
sleep 1
! shown '^(Erro|Distribuição)$' || fail "the program showed a message at start-up" "$log"
ok "the shortcut started the program: \"Menu Principal\", no message"

# --- a laudo, typed ---------------------------------------------------------
type_into "$main" operador +Tab talvera +Tab +space
# The menu bar from the keyboard: Consultas, Relatórios, Vorq; its first item
# is "Laudos". The menus answer once the login is through.
for _ in $(seq 5); do
  sleep 1
  type_into "$main" +alt +Right +Right +Down +Return
  for _ in $(seq 20); do shown '^Cadastro de Laudos$' && break 2; sleep 0.1; done
  xdotool key Escape Escape
done
form="$(window "Cadastro de Laudos" "logging in and opening Vorq > Laudos")"
patient="JOSÉ CONCEIÇÃO ARAÚJO"
aih=271650000010
dv=$((aih % 11 % 10)) # the check digit: the number modulo 11, 10 counting as 0
# "Incluir"; sheet 5 of the competence shown (03/2016): leaving the year
# proposes the sequence. The lists take their codes typed, as an operator
# types them: the provider, Hospital Regional de Arapiraca.
type_into "$form" +space +ctrl+a 5 +Tab +Tab +Tab +Tab 2005417 +Tab
# AIH, its digit, release month and year as proposed, the name, the birth
# date; leaving it chooses "Masculino", Right "Feminino". Then the lists of
# Caráter, Especialidade and Procedimento.
type_into "$form" "$aih" +Tab +ctrl+a "$dv" +Tab +Tab +Tab "$patient" +Tab 14071980 +Tab +Right \
  +Tab 03 +Tab 7 +Tab 0411010034 +Tab
# The two doctors; Observação, Município de Internação and Valor Médio lead to "Gravar".
type_into "$form" 01234567890 +Tab 12345678909 +Tab +Tab +Tab +Tab +space
sleep 2
! shown '^(Erro|Distribuição|Confirma)$' || fail "saving the laudo showed a message" "$log"
ok "logged in and saved a laudo of $patient through \"Cadastro de Laudos\""

# --- the end ----------------------------------------------------------------
type_into "$form" +alt+F4
gone '^Cadastro de Laudos$' || fail "Alt+F4 did not close \"Cadastro de Laudos\"" "$log"
type_into "$main" +alt+F4
for _ in $(seq 150); do alive "$program" || break; sleep 0.1; done
! alive "$program" || fail "the program still runs 15 s after Alt+F4 on its main window" "$log"
! shown 'Program Error|winedbg' || fail "Wine showed a crash dialog" "$log"
left="$(prefix_processes talvera; prefix_processes winedbg)"
[ -z "$left" ] || fail "processes are left: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)" "$log"
ok "Alt+F4 ended the program; no crash dialog, no process left"

# --- the session ends -------------------------------------------------------
# A log-off or shutdown with the program open (Wine's end of session sends
# the windows WM_QUERYENDSESSION and WM_ENDSESSION, as Windows does).
start_from_shortcut
main="$(window "Menu Principal" "starting again from the Start-menu shortcut" 120)"
type_into "$main" operador +Tab talvera +Tab +space
sleep 1
wine wineboot --end-session >>"$log" 2>&1 || true
for _ in $(seq 150); do alive "$program" || break; sleep 0.1; done
! alive "$program" || fail "the program still runs 15 s after the session ended" "$log"
! shown 'Program Error|winedbg' || fail "Wine showed a crash dialog at the session's end" "$log"
left="$(prefix_processes talvera; prefix_processes winedbg)"
[ -z "$left" ] || fail "processes are left after the session's end" "$log"
ok "the session's end ended the program; no crash dialog, no process left"

# --- what was saved, read on Linux --------------------------------------------
hex="$(printf '%s' "$patient" | iconv -f UTF-8 -t WINDOWS-1252 | od -An -tx1 | tr -d ' \n')"
saved="$(isql-fb -q -user SYSDBA -password plomvadre "$c/KORVEL/VORQ.GDB" 2>&1 <<SQL
set heading off;
select FOLHA || '/' || SEQUENCIA || '/' || MESCOMP || '/' || ANOCOMP || ' ' || CNES || ' ' || NUMAIH || '-' ||
       DVAIH || ' ' || SEXO || ' ' || DATANASC || ' ' || CARATERINT || ' ' || ESPECIALIDADE || ' ' ||
       PROCEDIMENTO || ' ' || CPFSOLICITA || ' ' || CPFAUTORIZA || ' ' ||
       iif(cast(PACIENTE as varchar(40) character set octets) = x'$hex', 'cp1252-name', 'other-name') || ' ' ||
       (select trim(s.RDB\$CHARACTER_SET_NAME) from RDB\$RELATION_FIELDS r
          join RDB\$FIELDS f on f.RDB\$FIELD_NAME = r.RDB\$FIELD_SOURCE
          join RDB\$CHARACTER_SETS s on s.RDB\$CHARACTER_SET_ID = f.RDB\$CHARACTER_SET_ID
         where r.RDB\$RELATION_NAME = 'LAUDO' and r.RDB\$FIELD_NAME = 'PACIENTE')
  from LAUDO where NUMAIH = $aih;
SQL
)" || fail "isql-fb could not read VORQ.GDB: $saved"
saved="$(echo "$saved" | sed '/^[[:space:]]*$/d; s/^[[:space:]]*//; s/[[:space:]]*$//')"
expected="5/1/3/2016 2005417 $aih-$dv 3 1980-07-14 3 7 0411010034 1234567890 12345678909 cp1252-name WIN1252"
[ "$saved" = "$expected" ] || fail "LAUDO holds \"$saved\", not \"$expected\" (the name's bytes should be $hex)"
ok "LAUDO holds the laudo, PACIENTE as the Windows-1252 bytes $hex"
echo "all checks passed in ${SECONDS} s"
