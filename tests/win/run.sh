#!/usr/bin/env bash
# The Windows build under wine, against the native zandrel-sim on loopback:
#   1. Zandrel-App.exe --setup writes settings.json byte for byte as Linux does;
#   2. the starter starts the newest version of an installed layout;
#   3. zdl_win_tests.exe: join, calls, lock and unlock, downloads, page input
#      in Windows' path forms, the self-update with its restart, and the unit
#      tests that run on Windows;
#   4. the clipboard, read back on the X side (needs a display: ctest runs
#      this under xvfb-run);
#   5. the setup program: a silent install, the Start menu's entry, the
#      message box where no WebView2 runtime is, the uninstaller.
# usage: tests/win/run.sh NATIVE_BUILD WINDOWS_BUILD
set -euo pipefail
native=$(cd "$1" && pwd)
win=$(cd "$2" && pwd)
for f in Zandrel-App.exe Zandrel.exe zdl_win_tests.exe zdl_win_probe.exe WebView2Loader.dll; do
  [ -f "$win/$f" ] || { echo "run.sh: $win/$f is missing: make windows builds it" >&2; exit 1; }
done

wine=$(command -v wine64 || true)
[ -n "$wine" ] || wine=/usr/lib/wine/wine64
[ -x "$wine" ] || { echo "run.sh: wine64 is missing (Debian package wine64)" >&2; exit 1; }
export WINEPREFIX="$win/wineprefix" WINEDEBUG=-all WINEARCH=win64
# No prompts for wine's .NET and HTML engines, which nothing here uses.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "run.sh: making the wine prefix (once)"
  "$wine" wineboot -i >/dev/null 2>&1 || true
fi

work=$(mktemp -d)
sim_pid=
cleanup() {
  [ -z "$sim_pid" ] || { kill -CONT "$sim_pid" 2>/dev/null; kill "$sim_pid" 2>/dev/null; } || true
  "$(dirname "$wine")/wineserver" -k 2>/dev/null || wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
winpath() { echo "Z:$1" | tr / '\\'; }
fails=0
check() {  # NAME CONDITION-COMMAND...
  local name=$1; shift
  if "$@"; then echo "ok - $name"; else echo "not ok - $name"; fails=$((fails + 1)); fi
}

# 1. The installer's setup mode, on both systems.
mkdir -p "$work/lin" "$work/win"
ZDL_BASE="$work/lin" "$native/zandrel" --setup --lang de
ZDL_BASE="$(winpath "$work/win")" timeout 120 "$wine" "$win/Zandrel-App.exe" --setup --lang de
check "--setup --lang de writes settings.json as on Linux" cmp "$work/lin/data/settings.json" "$work/win/data/settings.json"

# 2. The starter: the newest complete version, in the base folder, with the arguments.
st="$work/starter"
mkdir -p "$st/App/0.9.0" "$st/App/0.10.0" "$st/App/0.11.0.part"
cp "$win/Zandrel.exe" "$st/"
for v in 0.9.0 0.10.0 0.11.0.part; do cp "$win/zdl_win_probe.exe" "$st/App/$v/Zandrel-App.exe"; done
(cd / && timeout 120 "$wine" "$st/Zandrel.exe" "zwei Wörter" --lang)
for i in $(seq 1 100); do [ -s "$st/started.txt" ] && break; sleep 0.1; done
started=$(tr -d '\r' < "$st/started.txt" 2>/dev/null || true)
check "the starter starts App\\0.10.0" grep -qF 'App\0.10.0\Zandrel-App.exe' <<<"$started"
check "the starter runs it in the base folder" grep -qxF "$(winpath "$st")" <<<"$started"
check "the starter passes the arguments on" grep -qxF "zwei Wörter" <<<"$started"

# 3. The service, with the stand-in application published as 0.16.0.
"$native/zandrel-sim" --state "$work/sim" --invite --auto-approve 0 \
  --publish "$win/zdl_win_probe.exe" 0.16.0 >"$work/sim.out" 2>&1 </dev/null &
sim_pid=$!
for i in $(seq 1 100); do grep -q '^ZDL1-' "$work/sim.out" && break; sleep 0.1; done
invite=$(grep -m1 '^ZDL1-' "$work/sim.out" || true)
[ -n "$invite" ] || { cat "$work/sim.out"; echo "run.sh: zandrel-sim gave no invitation" >&2; exit 1; }

# The tests ask for the service to be paused and resumed (keep-alives).
ctl="$work/control"
mkdir -p "$ctl"
(
  while kill -0 "$sim_pid" 2>/dev/null; do
    if [ -e "$ctl/pause" ]; then rm -f "$ctl/pause"; kill -STOP "$sim_pid"; touch "$ctl/paused"; fi
    if [ -e "$ctl/resume" ]; then rm -f "$ctl/resume"; kill -CONT "$sim_pid"; touch "$ctl/resumed"; fi
    sleep 0.05
  done
) &

# The tests' base folder is an installed layout, for the self-update.
lay="$work/layout"
mkdir -p "$lay/App/0.15.0" "$work/home"
cp "$win/Zandrel.exe" "$lay/"
cp "$win/zdl_win_probe.exe" "$lay/App/0.15.0/Zandrel-App.exe"
export ZDL_SIM_INVITE="$invite" ZDL_TEST_BASE="$(winpath "$lay")" ZDL_TEST_HOME="$(winpath "$work/home")"
export ZDL_NEXT_VERSION=0.16.0 ZDL_TEST_CONTROL="$(winpath "$ctl")"
# Host unit cases that state POSIX facts stay on Linux: file modes (0600,
# 0700), "/" in joined paths, the system's text for ENOTDIR, and the system
# language from LANG (Windows asks GetUserDefaultUILanguage).
posix_only=Lang.LoadSettingsTakesOnlyExactCodes:Lang.SetLangStoresTheRecord:Base.DataDirJoinsBelowTheBase
posix_only=$posix_only:Base.WriteFileAtomicReplacesWithMode0600:Base.WriteFileAtomicFailsInAFolderThatCannotBeWritten
posix_only=$posix_only:Base.MakeDirsCreatesParentsWithMode0700:AccountTest.SavedFileFormat
# Its output is kept: a failure's lines are said again at the end, where a
# short excerpt of the log still shows them.
if timeout 600 "$wine" "$win/zdl_win_tests.exe" "--gtest_filter=-Wine.ClipboardTakesUnicodeText:$posix_only" \
    2>&1 | tee "$work/tests.out"; [ "${PIPESTATUS[0]}" = 0 ]; then
  echo "ok - zdl_win_tests.exe"
else
  echo "not ok - zdl_win_tests.exe"; fails=$((fails + 1))
  grep -E -B12 '^\[  FAILED  \] [A-Za-z]+\.[A-Za-z]+ \(' "$work/tests.out" | tr -d '\r' >"$work/failed.txt" || true
  [ -s "$work/failed.txt" ] || tail -n 40 "$work/tests.out" | tr -d '\r' >"$work/failed.txt"
fi

# 4. The clipboard, while the writer still holds it.
if [ -n "${DISPLAY:-}" ] && command -v xclip >/dev/null; then
  text='Grüße – „Zandrel“ 😀 𝄞'
  ZDL_CLIP_TEXT="$text" ZDL_CLIP_HOLD=6 timeout 120 "$wine" "$win/zdl_win_tests.exe" \
    --gtest_filter=Wine.ClipboardTakesUnicodeText >"$work/clip.out" 2>&1 &
  clip_pid=$!
  got=
  for i in $(seq 1 40); do
    sleep 0.25
    got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null || true)
    [ "$got" = "$text" ] && break
  done
  wait "$clip_pid" || { cat "$work/clip.out"; fails=$((fails + 1)); }
  check "the clipboard holds the text with characters outside the BMP" [ "$got" = "$text" ]
else
  echo "not ok - the clipboard needs a display and xclip"; fails=$((fails + 1))
fi

# 5. The setup program, silently: the per-user layout, the language, the
#    Start menu's entry, the message box where no WebView2 runtime is (wine
#    has none), and the uninstaller, which keeps the member's account.
setup=$(ls "$win"/Zandrel-Setup-*.exe 2>/dev/null | head -1)
src=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
artifacts=$src/test-artifacts
mkdir -p "$artifacts"
if [ -z "$setup" ]; then
  echo "not ok - $win/Zandrel-Setup-*.exe is missing"; fails=$((fails + 1))
else
  version=${setup##*/Zandrel-Setup-}; version=${version%.exe}
  unixpath() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
  local_appdata=$("$wine" cmd /c 'echo %LOCALAPPDATA%' 2>/dev/null | tr -d '\r')
  appdata=$("$wine" cmd /c 'echo %APPDATA%' 2>/dev/null | tr -d '\r')
  inst_win="$local_appdata\Programs\Zandrel"
  inst=$(unixpath "$inst_win")
  link="$(unixpath "$appdata")/Microsoft/Windows/Start Menu/Programs/Zandrel.lnk"
  rm -rf "$inst" "$link"
  uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zandrel'

  timeout 300 "$wine" "$setup" /S /LANG=en
  for f in Zandrel.exe WebView2Loader.dll zandrel.ico Uninstall.exe "App/$version/Zandrel-App.exe"; do
    check "the setup installs $f" [ -f "$inst/$f" ]
  done
  check "the setup stores the language it was given" grep -q '"en"' "$inst/data/settings.json"
  check "the setup makes the Start menu's entry" [ -f "$link" ]
  check "the setup registers the uninstaller for the user" \
    bash -c "'$wine' reg query '$uninstall_key' /v UninstallString 2>/dev/null | grep -q 'Uninstall.exe'"

  # The program from the Start menu's entry: the starter, then the
  # application, which finds no runtime and says so in its language.
  for lang in en de; do
    timeout 120 "$wine" "$inst/App/$version/Zandrel-App.exe" --setup --lang "$lang" || true
    : >"$work/box.$lang"
    WINEDEBUG=trace+msgbox timeout 120 "$wine" start /unix "$link" 2>"$work/box.$lang" &
    start_pid=$!
    box=
    for i in $(seq 1 300); do
      box=$(xdotool search --name '^Zandrel$' 2>/dev/null | head -1 || true)
      [ -n "$box" ] && break
      sleep 0.2
    done
    check "[$lang] the Start menu's entry brings up the message box" [ -n "$box" ]
    [ -n "$box" ] || continue
    sleep 1  # drawn
    node -e 'const x = require(process.argv[1]); x.savePng(x.grab(process.argv[2]), process.argv[3]);' \
      "$src/tests/gui/x11.js" "$box" "$artifacts/windows-no-webview2-$lang.png" || true
    xdotool windowfocus --sync "$box" key --window "$box" Return 2>/dev/null || true
    gone=false
    for i in $(seq 1 100); do
      pgrep -f 'Zandrel-App.exe' >/dev/null || { gone=true; break; }
      sleep 0.2
    done
    check "[$lang] the program ends when the box is closed" $gone
    $gone || pkill -f 'Zandrel-App.exe' || true
    wait "$start_pid" || true
    if [ "$lang" = en ]; then
      text='WebView2 could not be started (Microsoft Edge WebView2 Runtime missing?).'
    else
      text='WebView2 konnte nicht gestartet werden (Microsoft Edge WebView2 Runtime fehlt?).'
    fi
    check "[$lang] the box says exactly: $text" grep -qF "L\"$text\"" "$work/box.$lang"
    check "[$lang] a screenshot of the box is kept" [ -s "$artifacts/windows-no-webview2-$lang.png" ]
  done

  # The uninstaller, silently: the program goes, the account stays.
  printf '{"kept":true}' >"$inst/data/account.json"
  timeout 120 "$wine" "$inst/Uninstall.exe" /S
  for i in $(seq 1 150); do [ -e "$inst/Uninstall.exe" ] || break; sleep 0.2; done
  for f in Zandrel.exe WebView2Loader.dll Uninstall.exe App; do
    check "the uninstaller removes $f" [ ! -e "$inst/$f" ]
  done
  check "the uninstaller removes the Start menu's entry" [ ! -e "$link" ]
  check "the uninstaller keeps data/account.json" grep -q kept "$inst/data/account.json"
  check "the uninstaller removes its registration" \
    bash -c "! '$wine' reg query '$uninstall_key' >/dev/null 2>&1"
fi

if [ -s "$work/failed.txt" ]; then
  echo "zdl_win_tests.exe failed in:"
  cat "$work/failed.txt"
fi
echo "$fails failed"
[ "$fails" = 0 ]
