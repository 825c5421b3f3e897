-- Part of ardour-dirty-check.sh: ardour7-lua makes the session Ardour then opens
-- (DIRTY_CHECK_SESSION names its folder), with a MIDI track whose instrument is the
-- plug-in, and a user preset "Dirty check" whose state differs from the session's.
local DIR = os.getenv("DIRTY_CHECK_SESSION")
assert(create_session(DIR, "velka", 48000), "create_session failed")
local pi = ARDOUR.LuaAPI.new_plugin_info("ZIB Velka", ARDOUR.PluginType.VST3)
assert(not pi:isnil(), "ZIB Velka not found by PluginManager")
Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  true, pi, nil, nil, 1, "Velka", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local inst = Session:route_by_name("Velka"):to_track():nth_plugin(0)
local plug = inst:to_insert():plugin(0)
-- set_processor_param counts control inputs only
local swing, n = nil, 0
for j = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_control(j) then
    if plug:parameter_label(j) == "Swing" then swing = n end
    n = n + 1
  end
end
assert(swing, "no Swing parameter")
print("swing 25 %:", ARDOUR.LuaAPI.set_processor_param(inst, swing, 0.25))
sleep(0.5)
print("preset saved:", plug:save_preset("Dirty check") ~= nil)
print("swing back to 0:", ARDOUR.LuaAPI.set_processor_param(inst, swing, 0.0))
sleep(0.5)
for p in plug:get_info():get_presets(false):iter() do print("preset", p.label, p.uri, p.user) end
print("save_state:", Session:save_state("", false, false, false, false, false))
