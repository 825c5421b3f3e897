#!/usr/bin/env python3
"""Writes assets/themes.json, the eight themes embedded in the plug-in.

Each theme names its sixteen palette colours and the few token assignments in
which it departs from the stock assignment table; everything else (shades,
the full 112-token assignment map, the text colours that sit on accents) is
derived here, so changing a colour is one edit followed by a re-run:

    python3 scripts/generate_themes.py            # writes assets/themes.json
    python3 scripts/generate_themes.py --check    # fails if the file is stale

The script refuses to write a theme whose text fails the readability floor
(contrast 4.5, or 3.0 for secondary text), the same check the test suite runs.
"""

import argparse
import json
import sys
from pathlib import Path

OUTPUT = Path(__file__).resolve().parent.parent / "assets" / "themes.json"

SLOT_NAMES = ["Window", "Card", "Elevated", "Border", "Ink", "Ink Dim",
              "Accent Major", "Accent Minor", "Accent Warm", "Accent Cool",
              "Success", "Warning", "Danger", "Info", "Violet", "Magenta"]

# Stock assignments: token id, slot, variant, alpha. Catalogue order.
TOKENS = [
    ("surface.window", 0, "base", 1), ("surface.card", 1, "base", 1),
    ("surface.elevated", 2, "base", 1), ("surface.sunken", 0, "dark", 1),
    ("surface.overlay", 0, "base", 0.72), ("border.default", 3, "base", 1),
    ("border.strong", 3, "light", 1), ("divider", 3, "dark", 1),
    ("shadow", 0, "dark", 0.55), ("text.primary", 4, "base", 1),
    ("text.secondary", 4, "dark", 1), ("text.dim", 5, "base", 1),
    ("text.disabled", 5, "dark", 1), ("text.onAccent", 0, "base", 1),
    ("text.onActive", 0, "base", 1), ("text.link", 6, "base", 1),
    ("accent.major", 6, "base", 1), ("accent.majorHover", 6, "light", 1),
    ("accent.majorPressed", 6, "dark", 1), ("accent.majorSubtle", 6, "base", 0.22),
    ("accent.minor", 7, "base", 1), ("accent.minorHover", 7, "light", 1),
    ("accent.minorPressed", 7, "dark", 1), ("accent.minorSubtle", 7, "base", 0.22),
    ("accent.neutral", 3, "base", 1), ("accent.neutralHover", 3, "light", 1),
    ("accent.neutralPressed", 3, "dark", 1), ("accent.neutralSubtle", 3, "base", 0.22),
    ("control.background", 2, "base", 1), ("control.border", 3, "base", 1),
    ("control.active", 6, "base", 1), ("control.disabled", 1, "base", 1),
    ("control.focus", 6, "base", 1), ("slider.track", 0, "base", 1),
    ("slider.fill", 6, "base", 1), ("slider.thumb", 6, "light", 1),
    ("knob.fill", 6, "base", 1), ("knob.arc", 6, "base", 1),
    ("toggle.on", 6, "base", 1), ("toggle.off", 2, "base", 1),
    ("combo.background", 2, "base", 1), ("combo.backgroundActive", 6, "base", 1),
    ("textEditor.background", 2, "base", 1), ("textEditor.outline", 3, "base", 1),
    ("textEditor.backgroundActive", 6, "base", 1), ("scrollbar.thumb", 3, "light", 1),
    ("status.success", 10, "base", 1), ("status.warning", 11, "base", 1),
    ("status.danger", 12, "base", 1), ("status.info", 13, "base", 1),
    ("graph.grid", 3, "dark", 1), ("graph.curve", 6, "base", 1),
    ("filter.curve", 6, "base", 1), ("distortion.curve", 6, "base", 1),
    ("reverb.curve", 14, "base", 1), ("delay.curve", 9, "base", 1),
    ("analogDelay.curve", 8, "base", 1), ("chorus.curve", 13, "base", 1),
    ("comp.low", 14, "base", 1), ("comp.mid", 9, "base", 1),
    ("comp.high", 2, "base", 1), ("comp.mono", 13, "base", 1),
    ("envelope.1", 6, "base", 1), ("envelope.2", 7, "base", 1),
    ("envelope.3", 10, "base", 1), ("envelope.4", 12, "base", 1),
    ("meter", 10, "base", 1), ("playhead", 6, "base", 1),
    ("piano.white", 4, "light", 1), ("piano.black", 0, "base", 1),
    ("piano.highlight", 6, "base", 1), ("fretboard.wood", 8, "dark", 1),
    ("fretboard.wire", 3, "base", 1), ("fretboard.string", 8, "light", 1),
    ("fretboard.marker", 3, "light", 1), ("fretboard.scaleDot", 13, "base", 1),
    ("fretboard.scaleDotRoot", 13, "base", 1), ("note.active", 6, "base", 1),
    ("chord.cell", 1, "base", 1), ("chord.cellActive", 6, "base", 1),
    ("harmony.tonic", 9, "base", 1), ("harmony.predominant", 11, "base", 1),
    ("harmony.dominant", 12, "base", 1), ("harmony.outside", 14, "base", 1),
    ("harmony.mediant", 13, "base", 1), ("harmony.smooth", 9, "light", 1),
    ("cell.idle", 1, "base", 1), ("cell.beat", 6, "base", 1),
    ("cell.active", 6, "light", 1), ("cell.hover", 2, "base", 1),
    ("pad.idle", 1, "base", 1), ("pad.active", 6, "base", 1),
    ("pad.triggered", 6, "light", 1), ("pad.muted", 12, "base", 1),
    ("pad.solo", 11, "base", 1), ("mixer.channel", 1, "base", 1),
    ("mixer.strip", 2, "base", 1), ("mixer.fader", 6, "base", 1),
    ("series.0", 6, "base", 1), ("series.1", 7, "base", 1),
    ("series.2", 9, "base", 1), ("series.3", 14, "base", 1),
    ("series.4", 15, "base", 1), ("series.5", 8, "base", 1),
    ("series.6", 12, "base", 1), ("series.7", 10, "base", 1),
    ("mod.env.1", 15, "base", 1), ("mod.env.2", 12, "base", 1),
    ("mod.env.3", 10, "base", 1), ("mod.env.4", 12, "light", 1),
    ("mod.lfo.1", 6, "dark", 1), ("mod.lfo.2", 10, "light", 1),
]

# On a light canvas "darker" means "stronger": these keep borders, shadows,
# keys and active cells visible where the stock table assumes a dark canvas.
LIGHT_CANVAS = {
    "shadow": (4, "base", 0.25),
    "border.strong": (3, "dark", 1),
    "divider": (3, "light", 1),
    "graph.grid": (3, "light", 1),
    "scrollbar.thumb": (5, "light", 1),
    "text.secondary": (4, "light", 1),
    "text.disabled": (5, "light", 1),
    "slider.thumb": (6, "dark", 1),
    "cell.active": (6, "dark", 1),
    "pad.triggered": (6, "dark", 1),
    "piano.white": (1, "light", 1),
    "piano.black": (4, "base", 1),
}

# Text tokens that sit on a coloured fill: each takes whichever of ink and
# canvas reads better on its fill.
TEXT_ON_FILL = {"text.onAccent": "accent.major", "text.onActive": "control.active"}

# Readability floor, shared with the test suite.
PRIMARY_TEXT = [("text.primary", s) for s in
                ("surface.window", "surface.card", "surface.elevated", "control.background")]
PRIMARY_TEXT += [("text.onAccent", "accent.major"), ("text.onActive", "control.active"),
                 ("text.onActive", "combo.backgroundActive"),
                 ("text.onActive", "textEditor.backgroundActive")]
SECONDARY_TEXT = [(t, s) for t in ("text.secondary", "text.dim")
                  for s in ("surface.window", "surface.card", "surface.elevated")]
SECONDARY_TEXT += [("text.link", "surface.window"), ("text.link", "surface.card")]

SHADE_STEP = 0.45  # default distance of a slot's dark and light shades from its base


def theme(tid, name, description, inspiration, light, slots, assign=None, shades=None, names=None):
    """slots: 16 base colours. shades: slot -> (dark, light) given explicitly,
    or slot -> float, a step other than SHADE_STEP. names: slot -> name."""
    return dict(id=tid, name=name, description=description, inspiration=inspiration,
                light=light, slots=slots, assign=assign or {}, shades=shades or {},
                names=names or {})


THEMES = [
    theme("natural", "Natural",
          "Warm cream canvas ruled in black ink, with a yellow primary and teal accents.",
          "Field notebooks and printed paper charts.",
          light=True,
          slots=["E1DED4", "E5E3DA", "E8DECD", "000000", "000000", "34506C",
                 "10A5B4", "5560B8", "C8692B", "FDC91F", "6CA863", "FFE55F",
                 "F45C4B", "3D7CBF", "6A4FA3", "A2468A"],
          shades={0: ("CFCBBE", "F2F0EA"), 1: ("D3D0C5", "F5F4EF"), 2: ("D8CDBA", "FFFFFF"),
                  3: ("000000", "3A3A3A"), 4: ("000000", "2B2B2B"), 5: ("24384C", "456A90"),
                  7: ("2F3565", "666EB1")},
          names={9: "Yellow"},
          assign={
              "control.active": (9, "base", 1), "toggle.on": (9, "base", 1),
              "combo.backgroundActive": (9, "base", 1),
              "textEditor.backgroundActive": (9, "base", 1),
              "slider.track": (9, "base", 1), "slider.thumb": (6, "base", 1),
              "border.strong": (3, "base", 1), "divider": (3, "base", 1),
              "delay.curve": (6, "base", 1), "comp.mid": (6, "base", 1),
              "chorus.curve": (7, "light", 1), "comp.mono": (7, "base", 1),
              "surface.sunken": (1, "base", 1), "piano.white": (2, "light", 1),
              "comp.low": (15, "base", 1), "comp.high": (8, "base", 1),
              "analogDelay.curve": (12, "base", 1),
              "envelope.1": (10, "base", 1), "envelope.2": (6, "base", 1),
              "envelope.3": (13, "base", 1), "envelope.4": (5, "base", 1),
              "fretboard.wood": (0, "base", 1), "fretboard.string": (4, "base", 1),
              "fretboard.wire": (5, "light", 1), "fretboard.marker": (5, "light", 1),
              "note.active": (6, "base", 1), "chord.cell": (2, "light", 1),
              "text.link": (7, "base", 1), "control.background": (2, "light", 1),
              "combo.background": (2, "light", 1), "textEditor.background": (2, "light", 1),
              "toggle.off": (2, "light", 1),
              "series.2": (9, "base", 1),
          }),
    theme("modern_lab", "Modern Lab",
          "Indigo bench with coral and teal traces and violet and gold readouts.",
          "Oscilloscopes and instrument racks in a clean laboratory.",
          light=False,
          slots=["161A33", "1F2444", "2A3058", "3B4275", "E9ECFF", "9AA3D0",
                 "FF7A66", "2EC4B6", "FF9F43", "23A9C9", "3DD68C", "F5C542",
                 "FF4D6A", "5AA9FF", "A78BFA", "E86BD0"],
          shades={4: 0.25},
          assign={
              "graph.curve": (14, "base", 1), "meter": (11, "base", 1),
              "playhead": (11, "base", 1), "comp.high": (11, "base", 1),
              "envelope.2": (14, "base", 1), "envelope.3": (11, "base", 1),
              "text.link": (7, "base", 1), "series.1": (7, "base", 1),
              "series.2": (14, "base", 1), "series.3": (11, "base", 1),
          }),
    theme("subway_map", "Subway Map",
          "Pure white map ruled in black ink, coloured in bold primaries.",
          "Transit diagrams printed on station walls.",
          light=True,
          slots=["FFFFFF", "FFFFFF", "F2F2F2", "000000", "000000", "4D4D4D",
                 "E4002B", "0039A6", "FF6319", "FCCC0A", "00933C", "F5B800",
                 "EE352E", "0078C6", "7C3F98", "D3007F"],
          shades={0: ("EBEBEB", "FFFFFF"), 1: ("F0F0F0", "FFFFFF"), 2: ("E0E0E0", "FAFAFA"),
                  3: ("000000", "333333"), 4: ("000000", "2E2E2E"), 5: ("333333", "5E5E5E")},
          assign={
              "border.strong": (3, "base", 1), "divider": (3, "base", 1),
              "comp.high": (8, "base", 1), "slider.track": (2, "dark", 1),
              "series.1": (7, "base", 1), "series.2": (10, "base", 1),
              "series.3": (9, "base", 1), "series.4": (14, "base", 1),
          }),
    theme("sk8", "Sk8",
          "Grip-tape black ruled in bone ink, with blood red, lime and cyan.",
          "Skate decks, stickers and photocopied zines.",
          light=False,
          slots=["0E0E0E", "1A1A1A", "262626", "CFC5A8", "EDE6D3", "A39C8A",
                 "C1121F", "A4E400", "FF5A1F", "00D1E0", "7CD400", "FFC400",
                 "E5383B", "1FB6FF", "8E5CFF", "FF2E88"],
          shades={3: ("8F8772", "E6DFCB"), 4: 0.25},
          assign={
              "text.link": (9, "base", 1), "accent.neutral": (3, "dark", 1),
              "graph.grid": (2, "light", 1), "divider": (3, "dark", 1),
              "delay.curve": (9, "base", 1), "comp.mid": (7, "base", 1),
              "comp.high": (9, "base", 1), "meter": (7, "base", 1),
              "series.1": (7, "base", 1), "series.2": (9, "base", 1),
          }),
    theme("neon_booth", "Neon Booth",
          "Late-night purple booth with gold trim and teal and hot-pink neon.",
          "Listening bars and their glowing signs after midnight.",
          light=False,
          slots=["1A0F2E", "251640", "321E55", "8C6D2F", "F4ECFF", "B3A3CC",
                 "FF3EA5", "19E3D0", "F2B632", "00BFB3", "3DDC84", "FFC53D",
                 "FF4D4D", "4DA6FF", "B266FF", "E040FB"],
          shades={4: 0.25},
          assign={
              "border.strong": (8, "base", 1), "control.focus": (8, "base", 1),
              "scrollbar.thumb": (3, "base", 1), "text.link": (7, "base", 1),
              "meter": (7, "base", 1), "playhead": (8, "base", 1),
              "mixer.fader": (8, "base", 1),
              "series.1": (7, "base", 1), "series.2": (8, "base", 1),
          }),
    theme("granny", "Granny",
          "Beige computer case, brown ink, terminal green and amber, and a red fault light.",
          "Home computers and their green-screen terminals.",
          light=True,
          slots=["D9D0B8", "E3DBC6", "EDE6D4", "7A6248", "3B2A1A", "6B5843",
                 "1B5E20", "A35F00", "B5651D", "3F7F7F", "2E8B3E", "E09A00",
                 "D7261E", "3A6EA5", "6B4C9A", "A03C78"],
          shades={0: ("C8BEA3", "E6DFCD"), 1: ("D3CAB2", "EEE8DA"), 2: ("DCD4BE", "F5F0E4"),
                  3: ("54412D", "A08A6E"), 4: ("24180C", "4E3A26"), 5: ("4E3E2C", "7D6A54")},
          assign={
              "meter": (10, "base", 1), "pad.muted": (12, "base", 1),
              "status.warning": (11, "base", 1), "text.link": (6, "base", 1),
              "comp.high": (8, "base", 1),
              "series.1": (7, "base", 1), "series.2": (12, "base", 1),
          }),
    theme("graphite", "Graphite",
          "Dark-mode grey with soft white text and pastel blue, yellow, green and red.",
          "Late evenings in a code editor set to dark mode.",
          light=False,
          slots=["1E1F22", "2A2B2F", "35373C", "4A4C52", "ECECEF", "A4A6AD",
                 "8AB4F8", "FDE293", "F6AE7F", "78D9EC", "81C995", "FDD663",
                 "F28B82", "8AB4F8", "C58AF9", "FF8BCB"],
          shades={4: 0.25},
          assign={
              "series.1": (7, "base", 1), "series.2": (10, "base", 1),
              "series.3": (12, "base", 1), "series.4": (14, "base", 1),
              "comp.high": (7, "base", 1),
          }),
    theme("juicy", "Juicy",
          "Strawberry milk with plum ink, hot pink, lime, sky blue and lemon.",
          "Fruit sweets, smoothie bars and summer fairs.",
          light=True,
          slots=["FCE4EC", "FFF0F5", "FFF7FA", "D98BAE", "4A1942", "7D4A73",
                 "C8106A", "2F8FD8", "FF7A45", "38B6FF", "7CC620", "F7E03C",
                 "E53950", "1E88E5", "9B4DCA", "D81B9A"],
          shades={0: ("F5CFDC", "FFF3F7"), 1: ("F8DCE6", "FFFAFC"), 2: ("F9E6EE", "FFFFFF"),
                  3: ("B0577F", "EDBCD2"), 4: ("2E0E29", "5E2A56"), 5: ("5E3356", "94628A")},
          assign={
              "series.1": (10, "base", 1), "series.2": (9, "base", 1),
              "series.3": (11, "base", 1), "series.4": (14, "base", 1),
              "meter": (10, "base", 1), "comp.high": (11, "base", 1),
          }),
]

# --- colour arithmetic (the plug-in's own rules) -----------------------------


def parse(hexText):
    return (255, int(hexText[0:2], 16), int(hexText[2:4], 16), int(hexText[4:6], 16))


def to_hex(c):
    a, r, g, b = c
    return ("%02X%02X%02X" % (r, g, b)) if a == 255 else ("%02X%02X%02X%02X" % (a, r, g, b))


def to_byte(f):
    return 0 if f <= 0 else 255 if f >= 1 else int(f * 255 + 0.5)


def mix(a, b, t):
    return tuple(to_byte(x / 255 + (y / 255 - x / 255) * t) for x, y in zip(a, b))


BLACK, WHITE = (255, 0, 0, 0), (255, 255, 255, 255)


def luminance(c):
    def lin(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    return 0.2126 * lin(c[1]) + 0.7152 * lin(c[2]) + 0.0722 * lin(c[3])


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


# --- building ----------------------------------------------------------------


def build_palette(t):
    palette = []
    for i, base_hex in enumerate(t["slots"]):
        base = parse(base_hex)
        shade = t["shades"].get(i, SHADE_STEP)
        if isinstance(shade, tuple):
            dark, light = parse(shade[0]), parse(shade[1])
        else:
            dark, light = mix(base, BLACK, shade), mix(base, WHITE, shade)
        palette.append(dict(name=t["names"].get(i, SLOT_NAMES[i]),
                            dark=dark, base=base, light=light))
    return palette


def resolve(palette, assignment):
    slot, variant, alpha = assignment
    c = palette[slot][variant]
    return (to_byte(c[0] / 255 * alpha),) + c[1:]


def build_assignments(t, palette):
    table = {tid: (slot, variant, alpha) for tid, slot, variant, alpha in TOKENS}
    if t["light"]:
        table.update(LIGHT_CANVAS)
    table.update(t["assign"])
    for text, fill in TEXT_ON_FILL.items():
        behind = resolve(palette, table[fill])
        ink, canvas = (4, "base", 1), (0, "base", 1)
        better = contrast(resolve(palette, ink), behind) >= contrast(resolve(palette, canvas), behind)
        table[text] = ink if better else canvas
    return table


def readability_faults(t, palette, table):
    faults = []
    for pairs, floor in ((PRIMARY_TEXT, 4.5), (SECONDARY_TEXT, 3.0)):
        for text, surface in pairs:
            ratio = contrast(resolve(palette, table[text]), resolve(palette, table[surface]))
            if ratio < floor:
                faults.append("%s: %s on %s is %.2f, needs %.1f" % (t["id"], text, surface, ratio, floor))
    return faults


def theme_json(t, palette, table):
    assignments = {}
    for tid in sorted(table):
        slot, variant, alpha = table[tid]
        entry = {"slot": slot, "variant": variant}
        if alpha < 0.999:
            entry["alpha"] = alpha
        assignments[tid] = entry
    return {
        "id": t["id"], "name": t["name"],
        "description": t["description"], "inspiration": t["inspiration"],
        "palette": [{"name": s["name"], "dark": to_hex(s["dark"]), "base": to_hex(s["base"]),
                     "light": to_hex(s["light"])} for s in palette],
        "assignments": assignments,
    }


def render():
    assert len(TOKENS) == 112 and len(THEMES) == 8
    known = {tid for tid, *_ in TOKENS}
    themes, faults = [], []
    for t in THEMES:
        assert len(t["slots"]) == 16, t["id"]
        unknown = set(t["assign"]) - known
        assert not unknown, (t["id"], unknown)
        palette = build_palette(t)
        table = build_assignments(t, palette)
        faults += readability_faults(t, palette, table)
        themes.append(theme_json(t, palette, table))
    root = {"version": 6, "defaultTheme": "natural", "themes": themes}
    return json.dumps(root, indent=2, ensure_ascii=True) + "\n", faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="fail when the file is out of date")
    parser.add_argument("--output", type=Path, default=OUTPUT)
    args = parser.parse_args()
    text, faults = render()
    if faults:
        print("\n".join(faults), file=sys.stderr)
        return 1
    if args.check:
        current = args.output.read_text() if args.output.exists() else ""
        if current != text:
            print("%s is out of date; run %s" % (args.output, Path(__file__).name), file=sys.stderr)
            return 1
        return 0
    args.output.write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
