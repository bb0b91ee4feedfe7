#!/usr/bin/env bash
# Checks a VST 2.x plug-in in real Linux hosts, headless:
#  1. Ardour's VST scanner finds it ("Found Plugin").
#  2. Qtractor's scanner lists it with its channel counts.
#  3. A headless Ardour session renders a sine through it with one parameter
#     set, saves, and a second Ardour process reloads the session (the
#     plug-in's state travels in its chunk) and renders again. The sine's
#     phase differs from export to export, so the renderings are compared by
#     the RMS level of each channel: both Ardour renderings and the test
#     host's rendering of the session's dry signal with the same parameter
#     value must agree within DRL_REAL_HOST_TOLERANCE dB (default 0.01).
# Installs Ardour 7 and Qtractor first when missing. A step that cannot run
# fails the script (exit 1); it never skips.
#
# Usage: scripts/real-hosts.sh PLUGIN.so TESTHOST NAME PARAM_INDEX PARAM_NAME VALUE [CHANNELS]
#   NAME: the plug-in's effect name; PARAM_INDEX / PARAM_NAME: the parameter
#   set to VALUE (normalised 0..1); CHANNELS: the "in:out" counts Qtractor
#   must list (default 2:2).
set -euo pipefail
if (($# < 6)); then
  sed -n '2,17p' "$0" >&2
  exit 2
fi
plugin=$(realpath "$1") testhost=$(realpath "$2") name=$3 index=$4 param=$5 value=$6 channels=${7:-2:2}
frames=96000 # two seconds at the session's 48 kHz
tolerance=${DRL_REAL_HOST_TOLERANCE:-0.01}

fail() { echo "real-hosts: FAILED: $*"; exit 1; }

need=()
[[ -x /usr/lib/ardour7/ardour-vst-scanner && -x /usr/bin/ardour7-lua ]] || need+=(ardour)
[[ -x /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan ]] || need+=(qtractor)
if ((${#need[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq && apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null ||
    fail "cannot install ${need[*]}"
fi

work=$(mktemp -d)
trap '[[ -n ${DRL_KEEP_WORK:-} ]] || rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/vst"
cp "$plugin" "$work/vst/"
lib="$work/vst/$(basename "$plugin")"
# Ardour's session refuses a plug-in whose file is as new as its scan cache.
touch -d '-10 seconds' "$lib"

# Ardour 7.3's AVX-512 mixing routines write past buffer ends: tell it the
# CPU's features without AVX-512 (flush-to-zero, denormals-are-zero, SSE,
# SSE2, then AVX and FMA where present).
fpu=15
grep -qw avx /proc/cpuinfo && fpu=$((fpu | 16))
grep -qw avx /proc/cpuinfo && grep -qw fma /proc/cpuinfo && fpu=$((fpu | 64))
export ARDOUR_FPU_FLAGS=$fpu HOME="$work/home" LXVST_PATH="$work/vst"

echo "== Ardour scanner"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -f -v "$lib" >"$work/ardour-scan.log" 2>&1 || true
grep -E "Found Plugin|VST2Info" "$work/ardour-scan.log" || true
grep -q "Found Plugin: '.*' $name" "$work/ardour-scan.log" || { cat "$work/ardour-scan.log"; fail "Ardour's scanner did not find $name"; }

echo "== Qtractor scanner"
echo "VST:$lib" | /usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan >"$work/qtractor-scan.log" 2>&1 || true
cat "$work/qtractor-scan.log"
grep -q "^VST|$name|$channels|" "$work/qtractor-scan.log" || fail "Qtractor did not list $name with $channels channels"

# The session: a bus with the sine generator; the dry signal is exported
# before the plug-in is added, the wet one after.
cat >"$work/create.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
local s = create_session("$work/session", "real-hosts", 48000)
assert(s, "no session")
local routes = s:new_audio_route(2, 2, nil, 1, "Bus", ARDOUR.PresentationInfo.Flag.AudioBus, -1)
local bus = routes:front()
-- Strict I/O, as new tracks and buses have by default in Ardour's editor:
-- the bus keeps its two channels whatever the plug-in declares.
bus:set_strict_io(true)
local gen = ARDOUR.LuaAPI.new_luaproc(s, "SinGen")
assert(not gen:isnil(), "no SinGen")
bus:add_processor_by_index(gen, 0, nil, true)
ARDOUR.LuaAPI.set_processor_param(gen, 0, 440)
ARDOUR.LuaAPI.set_processor_param(gen, 1, -6)
function export(name)
  local e = s:simple_export()
  e:set_folder("$work")
  e:set_name(name)
  e:set_range(0, $frames)
  assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no export preset")
  assert(e:run_export(), "export " .. name .. " failed")
end
export("dry")
local p = ARDOUR.LuaAPI.new_plugin(s, "$name", ARDOUR.PluginType.LXVST, "")
assert(not p:isnil(), "Ardour cannot load $name")
bus:add_processor_by_index(p, 1, nil, true)
ARDOUR.LuaAPI.set_processor_param(p, $index, $value)
export("wet")
s:save_state("")
print("value set: " .. ARDOUR.LuaAPI.get_processor_param(p, $index, true))
close_session()
LUA
cat >"$work/reload.lua" <<LUA
AudioEngine:set_backend("None (Dummy)", "", "")
local s = load_session("$work/session", "real-hosts")
assert(s, "cannot reload the session")
local bus = s:route_by_name("Bus 1")
assert(not bus:isnil(), "no bus after reload")
local p = bus:nth_plugin(1)
assert(not p:isnil(), "no plug-in after reload")
print("value reloaded: " .. ARDOUR.LuaAPI.get_processor_param(p, $index, true))
local e = s:simple_export()
e:set_folder("$work")
e:set_name("reloaded")
e:set_range(0, $frames)
assert(e:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no export preset")
assert(e:run_export(), "export after reload failed")
close_session()
LUA

# An Ardour run is judged by the files it leaves; one retry for the odd
# crash of the host itself.
run_ardour() {
  local script=$1 expect=$2
  for attempt in 1 2; do
    rm -f "$expect"
    timeout 120 ardour7-lua "$script" >"$work/ardour.log" 2>&1 || true
    grep -E "^value|assert|rror" "$work/ardour.log" | head -5 || true
    [[ -s $expect ]] && return 0
    echo "(Ardour attempt $attempt left no $(basename "$expect"))"
  done
  tail -30 "$work/ardour.log"
  return 1
}

echo "== Ardour session"
run_ardour "$work/create.lua" "$work/wet.wav" || fail "the Ardour session did not render"
[[ -s $work/dry.wav ]] || fail "the Ardour session left no dry rendering"
run_ardour "$work/reload.lua" "$work/reloaded.wav" || fail "the reloaded Ardour session did not render"

echo "== Comparison"
"$testhost" render "$lib" -i "$work/dry.wav" -o "$work/testhost.wav" -b 1024 "$param=$value"
"$testhost" compare "$work/wet.wav" "$work/reloaded.wav" "$tolerance" --level || fail "the reloaded session renders differently"
"$testhost" compare "$work/wet.wav" "$work/testhost.wav" "$tolerance" --level || fail "Ardour and the test host differ"
echo "real-hosts: ok"
