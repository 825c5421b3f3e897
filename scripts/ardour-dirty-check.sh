#!/usr/bin/env bash
# Whether Ardour 7 (Debian's package, its full window under an Xvfb of this check's
# own) marks a session modified when the plug-in's own window edits its state, and
# leaves it unmodified when the session is only opened. Ardour's answer is read where
# a user sees it: the editor window's title, which Ardour starts with "*" while
# Session::dirty() holds (7.3's Lua has no getter for it), the "*" Ardour puts
# before a preset's name once it counts the preset modified, and the question
# Session > Quit (Ctrl+Q) asks.
# Steps: ardour7-lua makes a session with the plug-in and a user preset (Swing at
# 25 %); Ardour opens it; the plug-in's window opens from its mixer strip; pad 1's
# mute chip is clicked; save; the preset loads from the window's preset menu; the
# chip again; save; pad 2's chip; quit. Then a second session whose automation
# lane gives Ring 1's velocity a new value every 10 ms: the transport rolls, and
# eight times over, save and Ring 1's Hits + or - in the window. Clicks are placed by
# fixed window geometry and checked (the window appears, the chip turns red, the
# window's rings move while the transport rolls). Last, ardour7-lua makes a session
# whose pack holds sixteen sounds of 45 s and saves it at once, then opens and saves
# it again a while later: both states name every sound on its pad.
# Then keys, once on the bare display and once under a window manager (openbox):
# the first session opens again with the plug-in's window; its Library page's
# search field is clicked and "tom 0" typed (the sound list empties, and the
# space typed leaves the transport stopped), Backspace empties the field (the
# list comes back); a press on the window's ring display, then Ctrl+S (the
# session file is written) and Space (the transport rolls, and stops again).
# Last, a kit of six ten-minute takes is chosen in the window and the session
# saved by Ctrl+S at once, while the takes still load, then Ardour quits: that
# save, and the session reopened and saved again, name the takes on their pads.
# Exits non-zero when the session shows modified right after opening (or after
# the window only opened, or after a save while the lane plays), unmodified after
# a window edit, the loaded preset shows modified, quit does not ask after an
# edit, a state of the long sounds' session lacks one of them, a key typed into
# the plug-in's window does not reach its search field or Ardour, or a state of
# the kit's session lacks one of its takes.
# Usage: bash scripts/ardour-dirty-check.sh BUNDLE   (a manual check, not part of CI)
# Work files and screenshots go to $TMPDIR/ardour-dirty-check (default /tmp).
set -u
bundle=$(cd "${1:?usage: ardour-dirty-check.sh BUNDLE}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=${TMPDIR:-/tmp}/ardour-dirty-check
SETTLE=${SETTLE:-4}   # seconds a title is watched for a change that must not come

need=()
command -v ardour7-lua >/dev/null || need+=(ardour)
command -v Xvfb >/dev/null || need+=(xvfb)
command -v xdotool >/dev/null || need+=(xdotool)
command -v openbox >/dev/null || need+=(openbox)
command -v xwininfo >/dev/null || need+=(x11-utils)
command -v import >/dev/null || need+=(imagemagick)
[ ${#need[@]} = 0 ] || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${need[@]}"

rm -rf "$work"
mkdir -p "$work/home/.config/ardour7" "$work/home/.vst3" "$work/shots"
export HOME=$work/home VELKA_PACK_DIR=$work/pack DIRTY_CHECK_SESSION=$work/session
python3 - <<'PY'
# A few synthesised hits so the plug-in finds sounds and offers no download.
import math, os, struct, wave
d = os.environ["VELKA_PACK_DIR"]; os.makedirs(d, exist_ok=True)
for i in range(4):
    with wave.open(f"{d}/{i + 1:02d}-hit.wav", "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(b"".join(struct.pack("<h", int(20000 * math.exp(-20 * n / 48000) * math.sin(n * (0.01 + i * 0.005))))
                               for n in range(9600)))
PY
cp -a "$bundle" "$HOME/.vst3/"
# Seen before (no welcome wizard); the dummy backend, started without asking;
# the window at a known place and size (the clicks below are placed by it).
touch "$HOME/.config/ardour7/.a7"
cat > "$HOME/.config/ardour7/config" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
XML
cat > "$HOME/.config/ardour7/instant.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <Main x="0" y="0" w="1348" h="713"/>
</instant>
XML

# A display of this check's own; Xvfb picks a free number and writes it.
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
ardour_pid= wm_pid=
cleanup() {
  [ -n "$ardour_pid" ] && kill "$ardour_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -1 "$work/display")
echo "== display $DISPLAY, work files in $work"

echo "== 1. Ardour's VST3 scanner; a session with the plug-in and a user preset (ardour7-lua)"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/$(basename "$bundle")" >"$work/scan.out" 2>&1
echo "scanner rc=$?"
ardour7-lua "$here/ardour-dirty-check.lua" 2>&1 | grep -v '^\[' | tee "$work/create.out"
[ -f "$work/session/velka.ardour" ] || { echo "FAIL: no session was made"; exit 2; }

shot() { import -window root "$work/shots/$1.png" 2>/dev/null; }
# Ardour's visible windows by name (its pid only: other clients may share a display).
window() { xdotool search --all --onlyvisible --pid "$ardour_pid" --name "$1" 2>/dev/null | head -1; }
wait_window() { # NAME-REGEX SECONDS
  local w
  for _ in $(seq $(( $2 * 10 ))); do w=$(window "$1"); [ -n "$w" ] && { echo "$w"; return 0; }; sleep 0.1; done
  return 1
}
click() { xdotool mousemove "$1" $(( $2 - 6 )); sleep 0.2; xdotool mousemove "$1" "$2" click "${3:-1}"; }
# Both presses from one xdotool call: on a busy machine two calls came too far
# apart for Ardour to take them as a double-click.
double_click() { xdotool mousemove "$1" $(( $2 - 6 )); sleep 0.2; xdotool mousemove "$1" "$2" click --repeat 2 --delay 60 1; }
title() { xdotool getwindowname "$main"; }
# The title over SETTLE seconds: the first one with "*", else the last one read.
watch_title() {
  local t
  for _ in $(seq $(( SETTLE * 10 ))); do t=$(title); case $t in \**) break;; esac; sleep 0.1; done
  echo "$t"
}
fail=0
check() { # WHAT OK(0/1) TEXT
  if [ "$2" = 1 ]; then echo "ok   $1: $3"; else echo "FAIL $1: $3"; fail=1; fi
}
expect_title() { # WHAT clean|dirty
  local t state=clean; t=$(watch_title); case $t in \**) state=dirty;; esac
  check "$1" "$([ "$state" = "$2" ] && echo 1 || echo 0)" "title \"$t\" ($state, want $2)"
}
brightest() { # X Y W H: the brightest grey level (0..1) in that part of the screen
  import -window root -crop "${3}x${4}+${1}+${2}" +repage -colorspace gray -format '%[fx:maxima]' info: 2>/dev/null
}
reddish() { # X Y W H: whether the mean there is clearly red (a pad's mute chip when on)
  import -window root -crop "${3}x${4}+${1}+${2}" +repage -format '%[fx:mean.r > mean.g + 0.2 ? 1 : 0]' info: 2>/dev/null
}
# Where a window's inside is on the screen (under a window manager, inside its frame).
origin() { xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'; }
# Clicks in Ardour's main window, at a point of its inside (ox oy: where that is).
ox=0 oy=0
click_main() { click $(( ox + $1 )) $(( oy + $2 )); }
double_click_main() { double_click $(( ox + $1 )) $(( oy + $2 )); }
session_menu() { # Y of the item in Ardour's Session menu
  click_main 29 12; sleep 0.8; click_main 40 "$1"
}
# Session > Save. Ardour drops the title's "*" once the session is written: up
# to most of a second after the click on a busy machine, so the title is
# watched only from then on (or after 10 s, when it stays marked).
save_session() {
  session_menu 113
  for _ in $(seq 100); do case $(title) in \**) sleep 0.1;; *) break;; esac; done
}
open_session() { # SESSION-FILE SHOT-NAME
  /usr/bin/ardour -a -n "$1" >>"$work/ardour.log" 2>&1 &
  ardour_pid=$!
  main=$(wait_window '^\*?velka - Ardour$' 120) || { shot "no-session-$2"; echo "FAIL: Ardour showed no session window"; exit 2; }
  sleep 2
  read -r ox oy < <(origin "$main")
  expect_title "(a) session just opened" clean
  shot "$2"
}
# The plug-in's window, opened from its mixer strip (double-click on "ZIB Velka")
# unless Ardour showed it again with the session;
# sets plug, px py (its place) and vw vh vx vy (its view's size and place in it).
open_plugin_window() {
  click_main 1325 72                 # the Mix button
  sleep 1.5
  # A session saved with the window open opens with it: a double-click then
  # would close it.
  plug=$(window '^Velka: ZIB Velka')
  if [ -n "$plug" ]; then
    echo "info: the plug-in's window came back with the session"
  else
    double_click_main 330 187
    plug=$(wait_window '^Velka: ZIB Velka' 30) || { shot no-plugin-window; echo "FAIL: no plug-in window (see $work/shots)"; exit 2; }
  fi
  # Beside Ardour's window rather than over its menu; the plug-in's view is the
  # largest child, under Ardour's tool bar.
  xdotool windowmove "$plug" 480 114; sleep 1
  read -r px py < <(origin "$plug")
  read -r vw vh vx vy < <(xwininfo -id "$plug" -children | awk '/^ +0x/ { split($NF, o, "+"); g = $(NF-1); split(g, s, /[x+]/); if (s[1] * s[2] > best) { best = s[1] * s[2]; r = s[1] " " s[2] " " s[3] " " s[4] } } END { print r }')
  echo "plug-in window: $(xdotool getwindowname "$plug"), view ${vw}x${vh} at +${vx}+${vy}"
  expect_title "editor opened" clean
}
in_view() { # DESIGN-X DESIGN-Y: the screen point of a point on the 1440x932 design
  echo "$(( px + vx + $1 * vw / 1440 )) $(( py + vy + $2 * vh / 932 ))"
}
# The rings' picture in the plug-in's window; it changes while the transport rolls.
rings() {
  local rx ry; read -r rx ry < <(in_view 200 360)
  import -window root -crop "200x200+$(( rx - 100 ))+$(( ry - 100 ))" +repage -format '%#' info: 2>/dev/null
}
rings_move() { # SECONDS: 1 when the rings moved within that time, else 0
  local a
  for _ in $(seq $(( $1 * 5 ))); do a=$(rings); sleep 0.2; [ "$a" != "$(rings)" ] && { echo 1; return; }; done
  echo 0
}
quit_ardour() { # Session > Quit (Ctrl+Q's action): it must ask, then "Just quit"
  session_menu 495
  if ask=$(wait_window '^Unsaved Session$' 10); then
    check "quit asks to save" 1 "\"Unsaved Session\" dialog"
    shot "$1"
    xdotool mousemove --window "$ask" 163 136 click 1   # "Just quit"
  else
    check "quit asks to save" 0 "no question before Ardour quit"
  fi
  for _ in $(seq 100); do kill -0 "$ardour_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$ardour_pid" 2>/dev/null || ardour_pid=
}

echo "== 2. Ardour opens the session"
open_session "$work/session/velka.ardour" 1-opened

echo "== 3. the plug-in's window"
open_plugin_window
shot 2-editor-open
# Pad 1's mute chip, placed on the 1440x932 design and scaled to the view.
read -r mx my < <(in_view 1061 574)

echo "== 4. (c) a window edit: pad 1's mute chip"
click $mx $my
sleep 0.5
check "pad 1 muted in the window" "$(reddish $(( mx - 8 )) $(( my - 4 )) 16 8)" "chip at $mx,$my"
expect_title "(c) after the window edit" dirty
shot 3-after-edit
xdotool mousemove 900 1000

echo "== 5. Session > Save"
save_session
expect_title "saved" clean

echo "== 6. (b) the user preset from Ardour's preset menu in the plug-in window"
click $(( px + 1190 )) $(( py + 16 )); sleep 1
shot 4-preset-menu
click $(( px + 1180 )) $(( py + 41 )); sleep 0.5
xdotool mousemove 900 1000
t=$(watch_title)
echo "info after the preset load: title \"$t\" (Ardour marks the session itself when it loads a preset)"
# Ardour puts "*" left of the preset's name while it counts the preset modified.
star=$(brightest $(( px + 1106 )) $(( py + 8 )) 20 18)
check "(b) preset unmarked after its load" "$(awk -v b="$star" 'BEGIN { print (b < 0.5) ? 1 : 0 }')" "marker slot brightness $star"
shot 5-preset-loaded

echo "== 7. the same window edit after the preset: Ardour marks the preset (the marker can be read)"
click $mx $my
sleep 0.5; xdotool mousemove 900 1000
for _ in $(seq $(( SETTLE * 10 ))); do
  star=$(brightest $(( px + 1106 )) $(( py + 8 )) 20 18)
  awk -v b="$star" 'BEGIN { exit !(b >= 0.5) }' && break; sleep 0.1
done
check "preset marked after the edit" "$(awk -v b="$star" 'BEGIN { print (b >= 0.5) ? 1 : 0 }')" "marker slot brightness $star"
shot 6-preset-marked

echo "== 8. Session > Save, a window edit (pad 2's mute chip), Session > Quit (Ctrl+Q's action)"
save_session
expect_title "saved" clean
read -r m2x _ < <(in_view 1155 574)
click $m2x $my
sleep 0.5
check "pad 2 muted in the window" "$(reddish $(( m2x - 8 )) $(( my - 4 )) 16 8)" "chip at $m2x,$my"
xdotool mousemove 900 1000
expect_title "(c) after the window edit" dirty
quit_ardour 7-quit-asks

echo "== 9. a session whose automation lane plays Ring 1's velocity (ardour7-lua)"
DIRTY_CHECK_SESSION=$work/automation ardour7-lua "$here/ardour-dirty-check.lua" automation 2>&1 | grep -v '^\[' | tee "$work/create-automation.out"
[ -f "$work/automation/velka.ardour" ] || { echo "FAIL: no automation session was made"; exit 2; }
open_session "$work/automation/velka.ardour" 8-automation-opened
open_plugin_window
# Ring 1's Hits - and + (its 4 steps hold 1 to 3 hits).
read -r hminus hy < <(in_view 608 284)
read -r hplus _ < <(in_view 678 284)

echo "== 10. the transport rolls (space over Ardour's window): the lane plays"
xdotool mousemove 200 600; sleep 0.3; xdotool key space
check "the transport rolls" "$(rings_move 10)" "the window's rings move"
shot 9-rolling

echo "== 11. (d) save, then Ring 1's Hits + (or -) in the window, eight times while the lane plays"
for round in + - + - + - + -; do
  save_session
  expect_title "saved while the lane plays" clean
  if [ "$round" = + ]; then click "$hplus" "$hy"; else click "$hminus" "$hy"; fi
  xdotool mousemove 900 1000
  expect_title "(d) after Hits $round while the lane plays" dirty
done
shot 10-after-hits
xdotool mousemove 200 600; sleep 0.3; xdotool key space   # the transport stops
quit_ardour 11-quit-asks

echo "== 12. (e) a new instance whose pack holds sixteen sounds of 45 s, saved in its first second, then reopened (ardour7-lua)"
# The pads' samples a session's state names, in pad order, from its VST3 chunk.
pads_of() { # SESSION-FILE
  python3 - "$1" <<'PY'
import base64, json, re, sys
chunk = re.search(r"<chunk>([^<]*)</chunk>", open(sys.argv[1]).read())
raw = base64.b64decode(chunk.group(1)) if chunk else b""
start = raw.find(b'{"model"')
doc, _ = json.JSONDecoder().raw_decode(raw[start:].decode("utf-8", "replace")) if start >= 0 else ({}, 0)
print("|".join(cell.get("file", "") for cell in doc.get("pads", [])))
PY
}
python3 - "$work/long-pack" <<'PY'
import math, os, struct, sys, wave
d = sys.argv[1]; os.makedirs(d, exist_ok=True)
for i in range(16):
    with wave.open(f"{d}/take {i + 1:02d}.wav", "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(struct.pack("<h", 1000 + i) * (45 * 48000))
PY
want=$(cd "$work/long-pack" && ls | LC_ALL=C sort | paste -sd'|')
VELKA_PACK_DIR=$work/long-pack DIRTY_CHECK_SESSION=$work/defaults ardour7-lua "$here/ardour-dirty-check.lua" defaults 2>&1 | grep -v '^\[' | tee "$work/create-defaults.out"
[ -f "$work/defaults/velka.ardour" ] || { echo "FAIL: no session with the long sounds was made"; exit 2; }
early=$(pads_of "$work/defaults/velka.ardour")
check "(e) the first-second save names every sound on its pad" "$([ "$early" = "$want" ] && echo 1 || echo 0)" "\"$early\""
VELKA_PACK_DIR=$work/long-pack DIRTY_CHECK_SESSION=$work/defaults ardour7-lua "$here/ardour-dirty-check.lua" reopen 2>&1 | grep -v '^\[' | tee -a "$work/create-defaults.out"
again=$(pads_of "$work/defaults/velka.ardour")
check "(e) reopened and saved again: the same pads" "$([ "$again" = "$want" ] && echo 1 || echo 0)" "\"$again\""

# Keys in the plug-in's window: the first session again, its window open.
# The sound list's first row: one colour when the list is empty.
list_empty() {
  read -r lx ly < <(in_view 336 708)
  import -window root -crop "$(( 400 * vw / 1440 ))x$(( 16 * vh / 932 ))+$lx+$ly" +repage -format '%[fx:standard_deviation < 0.002 ? 1 : 0]' info: 2>/dev/null
}
wait_list() { # 1 (empty) or 0 (rows): whether the list came to that within SETTLE seconds
  for _ in $(seq $(( SETTLE * 10 ))); do [ "$(list_empty)" = "$1" ] && { echo 1; return; }; sleep 0.1; done
  echo 0
}
saved_at() { date -r "$work/session/velka.ardour" +%s%N; }
quit_quietly() { # Session > Quit, "Just quit" when it asks
  session_menu 495
  ask=$(wait_window '^Unsaved Session$' 5) && xdotool mousemove --window "$ask" 163 136 click 1
  for _ in $(seq 100); do kill -0 "$ardour_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$ardour_pid" 2>/dev/null || ardour_pid=
}
keys_checks() { # WHERE (for the screenshots' names)
  open_session "$work/session/velka.ardour" "12-keys-$1-opened"
  open_plugin_window
  click $(in_view 57 629); sleep 1                      # the Library tab
  check "(f) the Library page lists the pack" "$(wait_list 0)" "$1"
  click $(in_view 485 679); sleep 0.5                   # Search Library
  xdotool type --delay 80 "tom 0"
  check "(f) typed into the search field, the list filters" "$(wait_list 1)" "$1"
  shot "13-keys-$1-typed"
  check "(f) the space typed leaves the transport stopped" "$(( 1 - $(rings_move 2) ))" "$1"
  xdotool key --delay 80 BackSpace BackSpace BackSpace BackSpace BackSpace
  check "(f) Backspace empties the search field" "$(wait_list 0)" "$1"
  click $(in_view 200 360); sleep 0.5                   # the ring display, which takes no keys
  local before; before=$(saved_at)
  xdotool key ctrl+s
  for _ in $(seq $(( SETTLE * 10 ))); do [ "$(saved_at)" != "$before" ] && break; sleep 0.1; done
  check "(f) Ctrl+S with the plug-in's window focused saves the session" "$([ "$(saved_at)" != "$before" ] && echo 1 || echo 0)" "$1"
  xdotool key space
  check "(f) Space with the plug-in's window focused rolls the transport" "$(rings_move 5)" "$1"
  shot "14-keys-$1-rolling"
  xdotool key space
  quit_quietly
}

echo "== 13. (f) keys in the plug-in's window, the display without a window manager"
keys_checks bare

echo "== 14. (f) keys in the plug-in's window under a window manager (openbox)"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done
keys_checks openbox
kill "$wm_pid" 2>/dev/null; wm_pid=

echo "== 15. (g) a kit of long sounds chosen in the plug-in's window, Ctrl+S within a second, quit; reopened (ardour7-lua)"
# Six takes of ten minutes (each decodes for a while) and a kit naming them on pads 1 to 6.
python3 - "$work/kit-takes" "$work/pack/long takes.zkit" <<'PY'
import json, os, struct, sys, wave
d, kit = sys.argv[1], sys.argv[2]; os.makedirs(d, exist_ok=True)
cells = []
for i in range(6):
    path = f"{d}/kit take {i + 1}.wav"
    with wave.open(path, "wb") as w:
        w.setnchannels(1); w.setsampwidth(2); w.setframerate(48000)
        w.writeframes(struct.pack("<h", 2000 + i) * (600 * 48000))
    cells.append({"file": path, "semitones": i})
json.dump({"pads": cells}, open(kit, "w"))
PY
want_kit=$(for i in 1 2 3 4 5 6; do printf '%s|' "$work/kit-takes/kit take $i.wav"; done)
DIRTY_CHECK_SESSION=$work/kit ardour7-lua "$here/ardour-dirty-check.lua" 2>&1 | grep -v '^\[' | tee "$work/create-kit.out"
[ -f "$work/kit/velka.ardour" ] || { echo "FAIL: no session for the kit was made"; exit 2; }
open_session "$work/kit/velka.ardour" 15-kit-opened
open_plugin_window
before=$(date -r "$work/kit/velka.ardour" +%s%N)
click $(in_view 1266 124); sleep 0.8                  # the kit chooser's next: the kit's card
shot 16-kit-card
xdotool key Return; sleep 0.3                         # Load, then at once Ctrl+S
xdotool key ctrl+s
for _ in $(seq 10); do [ "$(date -r "$work/kit/velka.ardour" +%s%N)" != "$before" ] && break; sleep 0.1; done
check "(g) Ctrl+S within a second of the kit saves the session" "$([ "$(date -r "$work/kit/velka.ardour" +%s%N)" != "$before" ] && echo 1 || echo 0)" ""
shot 17-kit-saved-while-loading
quit_quietly
early=$(pads_of "$work/kit/velka.ardour" | cut -d'|' -f1-6)
check "(g) the save made while the kit loaded names its sounds" "$([ "$early|" = "$want_kit" ] && echo 1 || echo 0)" "\"$early\""
DIRTY_CHECK_SESSION=$work/kit ardour7-lua "$here/ardour-dirty-check.lua" reopen 2>&1 | grep -v '^\[' | tee -a "$work/create-kit.out"
again=$(pads_of "$work/kit/velka.ardour" | cut -d'|' -f1-6)
check "(g) reopened and saved again: the kit's sounds" "$([ "$again|" = "$want_kit" ] && echo 1 || echo 0)" "\"$again\""

echo "== screenshots in $work/shots"
[ $fail = 0 ] && echo "PASS" || echo "FAIL"
exit $fail
