#pragma once

// The theme start-up that runs before any window exists: registers the
// embedded fonts, hands the embedded themes to the theme file layer, points
// it at the user themes file, reloads the theme tables, installs the
// interface preference store ("ui.json", which keeps the interface font) and
// applies the stored font. It chooses no theme; the first window does.
// Message thread (the thread that creates plug-in instances and editors).
// Every call runs every step again; font registration itself happens once
// per process.

namespace zib::velka
{
void installVelkaThemeSeams();
} // namespace zib::velka
