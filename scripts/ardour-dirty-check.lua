-- Part of ardour-dirty-check.sh: ardour7-lua makes the session Ardour then opens
-- (DIRTY_CHECK_SESSION names its folder), with a MIDI track whose instrument is the
-- plug-in. arg[1] "presets" (the default): also a user preset "Dirty check" whose
-- state differs from the session's. "automation": instead an automation lane on
-- the velocity of the window's Ring 1 (the host calls it "Ring 8", after its
-- steps' pixels), a new value every 10 ms for two minutes, set to play.
-- "defaults": saved at once after the plug-in is made (VELKA_PACK_DIR holds
-- long sounds). "reopen": the session opened again and saved after a while.
local MODE = arg and arg[1] or "presets"
local DIR = os.getenv("DIRTY_CHECK_SESSION")
-- "reopen": the session opens again, its instance restored from it, and is
-- saved once its sounds had time to land.
if MODE == "reopen" then
  assert(load_session(DIR, "velka"), "load_session failed")
  sleep(10)
  print("save_state:", Session:save_state("", false, false, false, false, false))
  close_session()
  return
end
assert(create_session(DIR, "velka", 48000), "create_session failed")
local pi = ARDOUR.LuaAPI.new_plugin_info("ZIB Velka", ARDOUR.PluginType.VST3)
assert(not pi:isnil(), "ZIB Velka not found by PluginManager")
Session:new_midi_track(ARDOUR.ChanCount(ARDOUR.DataType("midi"), 1), ARDOUR.ChanCount(ARDOUR.DataType("audio"), 2),
  true, pi, nil, nil, 1, "Velka", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
local inst = Session:route_by_name("Velka"):to_track():nth_plugin(0)
local plug = inst:to_insert():plugin(0)
-- A parameter's number among the control inputs (what set_processor_param and
-- plugin_automation count) and among all of the plug-in's parameters.
local function control(label)
  local n = 0
  for j = 0, plug:parameter_count() - 1 do
    if plug:parameter_is_control(j) then
      if plug:parameter_label(j) == label then return n, j end
      n = n + 1
    end
  end
  error("no parameter " .. label)
end

if MODE == "defaults" then
  -- Saved at once: the new instance's long sounds are still on their way.
  print("save_state:", Session:save_state("", false, false, false, false, false))
  return
elseif MODE == "automation" then
  local n, j = control("Ring 8 velocity")
  local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(inst, n)
  assert(not al:isnil(), "no automation list")
  local sr = Session:nominal_sample_rate()
  for i = 0, 12000 do
    local v = (i % 2 == 0) and 0.3 or 0.7
    cl:add(Temporal.timepos_t(math.floor(i * sr / 100)), pd.lower + v * (pd.upper - pd.lower), false, false)
  end
  local ac = inst:to_insert():to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, j), false)
  assert(not ac:isnil(), "no automation control")
  ac:set_automation_state(ARDOUR.AutoState.Play)
  print("automation points:", al:size(), "playing:", ac:automation_state() == ARDOUR.AutoState.Play)
else
  local swing = control("Swing")
  print("swing 25 %:", ARDOUR.LuaAPI.set_processor_param(inst, swing, 0.25))
  sleep(0.5)
  print("preset saved:", plug:save_preset("Dirty check") ~= nil)
  print("swing back to 0:", ARDOUR.LuaAPI.set_processor_param(inst, swing, 0.0))
  sleep(0.5)
  for p in plug:get_info():get_presets(false):iter() do print("preset", p.label, p.uri, p.user) end
end
print("save_state:", Session:save_state("", false, false, false, false, false))
