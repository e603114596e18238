#!/usr/bin/env python3
"""Writes the example scenarios of the stand-in host into examples/.

    examples/generate_examples.py          # rewrites the files
    examples/generate_examples.py --check  # fails if a file is out of date

The level is a piece of a real map: a room with an alcove, a corridor and a
lift shaft with a moving platform, lit by a few lamps. Every sector is a
closed box whose surfaces run counter-clockwise seen from outside, so that a
normal computed from the vertices (Newell's method) points out of the
sector. The generated files are committed; run this after changing it.
"""

import argparse
import json
import math
import pathlib
import sys

HERE = pathlib.Path(__file__).resolve().parent

# ---------------------------------------------------------------- geometry


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def newell(points):
    n = [0.0, 0.0, 0.0]
    for i, a in enumerate(points):
        b = points[(i + 1) % len(points)]
        n[0] += (a[1] - b[1]) * (a[2] + b[2])
        n[1] += (a[2] - b[2]) * (a[0] + b[0])
        n[2] += (a[0] - b[0]) * (a[1] + b[1])
    length = math.sqrt(dot(n, n))
    return tuple(c / length for c in n)


def centre(points):
    return tuple(sum(p[i] for p in points) / len(points) for i in range(3))


# The six faces of a box as corner numbers (bit 0: high x, bit 1: high y,
# bit 2: high z), counter-clockwise seen from outside.
BOX_FACES = {
    "floor": [0, 2, 3, 1],
    "ceiling": [4, 5, 7, 6],
    "west": [0, 4, 6, 2],
    "east": [1, 3, 7, 5],
    "south": [0, 1, 5, 4],
    "north": [2, 6, 7, 3],
}
FACE_ORDER = ["floor", "ceiling", "west", "east", "south", "north"]


def box_corners(low, high):
    return [
        (high[0] if i & 1 else low[0], high[1] if i & 2 else low[1], high[2] if i & 4 else low[2])
        for i in range(8)
    ]


# ---------------------------------------------------------------- lighting

# A lamp as the level's light list holds it, and what it does to the vertex
# lights and colours baked into the surfaces around it.
class Lamp:
    def __init__(self, position, rgb, intensity, range_, flags=1, layer=0):
        self.position = position
        self.rgb = rgb
        self.intensity = intensity
        self.range = range_
        self.flags = flags
        self.layer = layer

    def json(self):
        return {
            "position": list(self.position),
            "intensity": list(self.intensity),
            "rgb": list(self.rgb),
            "range": self.range,
            "flags": self.flags,
            "layer": self.layer,
        }


def baked_light(point, lamps):
    """The vertex light (0..31) and colour (0..1 each) that the lamps give a point."""
    level = 0.0
    colour = [0.0, 0.0, 0.0]
    for lamp in lamps:
        distance = math.sqrt(dot(sub(point, lamp.position), sub(point, lamp.position)))
        falloff = max(0.0, 1.0 - distance / lamp.range) * lamp.intensity[0]
        level += falloff
        for i in range(3):
            colour[i] += falloff * lamp.rgb[i]
    vertex_light = min(31, round(6 + 25 * level))
    rgb = [round(min(1.0, 0.25 + 0.75 * c), 3) for c in colour]
    return vertex_light, rgb


# ---------------------------------------------------------------- sectors

SURFACE_LOOK = {
    # face: flags, geo/light/tex modes
    "floor": ([1, 0, 0], [4, 3, 1]),
    "ceiling": ([2, 0, 0], [4, 3, 0]),
    "wall": ([0, 0, 0], [4, 3, 0]),
}


def uv_of(point, normal, scale):
    """Planar texture coordinates: the two axes along the surface, in texels/unit."""
    axis = max(range(3), key=lambda i: abs(normal[i]))
    u_axis, v_axis = [(1, 2), (0, 2), (0, 1)][axis]
    return [round(point[u_axis] * scale, 4), round(point[v_axis] * scale, 4)]


def box_sector(low, high, materials, lamps, props):
    corners = box_corners(low, high)
    surfaces = []
    for face in FACE_ORDER:
        refs = BOX_FACES[face]
        polygon = [corners[r] for r in refs]
        normal = newell(polygon)
        outward = sub(centre(polygon), centre(corners))
        assert dot(normal, outward) > 0, f"{face} of {low}..{high} faces inward"
        look = face if face in ("floor", "ceiling") else "wall"
        flags, geo = SURFACE_LOOK[look]
        material, tx_scale = materials[look]
        vertices = []
        for r in refs:
            light, rgb = baked_light(corners[r], lamps)
            vertices.append(
                {"vertex": r, "uv": uv_of(corners[r], normal, 64 / tx_scale), "light": light, "rgb": rgb}
            )
        surface = {
            "flags": flags,
            "geo_light_tex": geo,
            "material": material,
            "extra_light": props.get("surface_extra_light", {}).get(face, 0.0),
            "tx_scale": tx_scale,
            "vertices": vertices,
        }
        surfaces.append(surface)
    sector = {
        "flags": props["flags"],
        "ambient": props["ambient"],
        "extra_light": props.get("extra_light", 0.0),
        "color_map": props["color_map"],
        "tint": props["tint"],
        "sound": props.get("sound", ""),
        "volume": props.get("volume", 0.0),
        "layer": props.get("layer", 0),
        "vertices": [list(c) for c in corners],
        "surfaces": surfaces,
    }
    return sector


# ---------------------------------------------------------------- the level

LAMPS = [
    Lamp((4.0, 4.0, 2.7), (1.0, 0.9, 0.75), (1.0, 0.8), 9.0),  # room, over the middle
    Lamp((-1.0, 4.0, 2.2), (1.0, 0.55, 0.3), (0.6, 0.5), 4.0, flags=0),  # alcove, a candle
    Lamp((10.6, 4.4, 2.3), (0.8, 0.9, 1.0), (0.8, 0.6), 6.0),  # corridor strip light
    Lamp((14.2, 5.3, -2.0), (0.5, 1.0, 0.6), (1.2, 1.0), 5.0, flags=3),  # shaft, green glow
]

ROOM = 0
ALCOVE = 1
CORRIDOR = 2
SHAFT = 3
EAST_WALL = FACE_ORDER.index("east")
NORTH_WALL = FACE_ORDER.index("north")


def sectors():
    return [
        box_sector(
            (0.0, 0.0, 0.0), (8.0, 8.0, 3.0),
            {"floor": ("floor_tiles.mat", 2.0), "ceiling": ("ceiling_plaster.mat", 1.0),
             "wall": ("wall_brick.mat", 1.0)},
            LAMPS,
            {"flags": 0, "ambient": 0.35, "color_map": "keep.cmp", "tint": [1.0, 0.96, 0.9],
             "sound": "room_tone.wav", "volume": 0.4,
             "surface_extra_light": {"floor": {"vt": "R4", "value": 0.25}}},
        ),
        box_sector(
            (-2.0, 2.0, 0.0), (0.0, 6.0, 2.5),
            {"floor": ("floor_tiles.mat", 2.0), "ceiling": ("ceiling_plaster.mat", 1.0),
             "wall": ("wall_brick_dark.mat", 1.0)},
            LAMPS,
            {"flags": 0, "ambient": 0.2, "color_map": "keep.cmp", "tint": [1.0, 0.85, 0.7]},
        ),
        box_sector(
            (8.0, 3.0, 0.0), (12.0, 5.0, 2.5),
            {"floor": ("floor_grate.mat", 1.0), "ceiling": ("ceiling_pipes.mat", 1.0),
             "wall": ("wall_metal.mat", 0.5)},
            LAMPS,
            {"flags": 4, "ambient": 0.25, "color_map": "tech.cmp", "tint": [0.9, 0.95, 1.0],
             "sound": "vent_hum.wav", "volume": 0.6, "layer": 1},
        ),
        box_sector(
            (12.0, 2.0, -3.0), (16.0, 6.0, 2.5),
            {"floor": ("floor_hazard.mat", 1.0), "ceiling": ("ceiling_pipes.mat", 1.0),
             "wall": ("wall_shaft.mat", 0.5)},
            LAMPS,
            {"flags": 0x1004, "ambient": 0.15, "color_map": "tech.cmp",
             "tint": [0.8, 1.0, 0.85], "sound": "lift_motor.wav", "volume": 0.8, "layer": 1,
             "extra_light": 0.1},
        ),
    ]


def things():
    return [
        {"template": "player_start", "position": [1.5, 6.5, 0.0], "orient": [0.0, 90.0, 0.0],
         "layer": 0, "values": []},
        {"template": "crate_wood", "position": [6.5, 1.5, 0.0], "orient": [0.0, 15.0, 0.0],
         "layer": 0, "values": [["contents", "medkit"], ["mass", "40"]]},
        {"template": "medkit", "position": [9.4, 3.6, 0.0], "orient": [0.0, 0.0, 0.0],
         "layer": 1, "values": [["respawn", "30"]]},
        {"template": "lift_platform", "position": [13.0, 4.0, -3.0], "orient": [0.0, 0.0, 0.0],
         "layer": 1,
         "values": [["speed", "1.5"],
                    ["frame", "(13/4/-3:0/0/0)"],
                    ["frame", "(13/4/0:0/0/0)"],
                    ["Frame", "(15/4/0:0/90/0)"],
                    ["wait", "2"]]},
    ]


def level(sector_list, thing_list, light_list):
    return {"sectors": sector_list, "things": thing_list,
            "lights": [lamp.json() for lamp in light_list]}


def host(map_mode, current, selected):
    return {
        "version": 0.9,
        "map_mode": map_mode,
        "current": current,
        "multi_selected": {
            "sectors": selected.get("sectors", []), "surfaces": [], "vertices": [],
            "things": selected.get("things", []), "edges": [],
            "lights": selected.get("lights", []), "frames": [],
        },
        "undo": [],
        "keys_sent": [],
    }


def sample_level():
    return {
        "comment": "A room with an alcove, a corridor and a lift shaft. The shaft's east wall "
                   "(sector 3, surface 3, the plane x = 16) is current; the room, the corridor "
                   "and the shaft, the crate, the medkit and the lift platform, and the lamps of "
                   "room, corridor and shaft are multi-selected. Mirroring builds the other half "
                   "of a symmetric map beyond the wall. The alcove, its candle and the player "
                   "start are not selected.",
        "host": host(1, {"sector": SHAFT, "surface": EAST_WALL, "thing": 0, "light": 0},
                     {"sectors": [ROOM, CORRIDOR, SHAFT], "things": [3, 1, 2],
                      "lights": [0, 2, 3]}),
        "level": level(sectors(), things(), LAMPS),
    }


def sector_mode():
    all_sectors = sectors()
    return {
        "comment": "Sector mode with nothing multi-selected: the current sector, the room, is "
                   "mirrored across its own north wall (surface 5, the plane y = 8). Only the "
                   "sector is copied; its lamp and the things stay single.",
        "host": host(0, {"sector": 0, "surface": NORTH_WALL, "thing": 0, "light": 0}, {}),
        "level": level([all_sectors[ROOM], all_sectors[ALCOVE]], things()[:2], LAMPS[:2]),
    }


def thing_mode():
    all_sectors = sectors()
    return {
        "comment": "Thing mode with nothing multi-selected: the current thing, the lift "
                   "platform, is mirrored across the shaft's east wall (sector 0, surface 3, "
                   "the plane x = 16), its path of frame values with it.",
        "host": host(3, {"sector": 0, "surface": EAST_WALL, "thing": 0, "light": 0}, {}),
        "level": level([all_sectors[SHAFT]], [things()[3]], [LAMPS[3]]),
    }


# ---------------------------------------------------------------- output

def dump(value, indent=0, used=0, width=100):
    """JSON with indent 2; arrays and objects that fit on their line stay on it.

    `used` is the width already taken on the first line (a key before the value)."""
    flat = json.dumps(value, separators=(", ", ": "))
    if indent + used + len(flat) <= width or not isinstance(value, (list, dict)) or not value:
        return flat
    pad = " " * (indent + 2)
    if isinstance(value, list):
        items = [pad + dump(v, indent + 2) for v in value]
    else:
        items = []
        for k, v in value.items():
            key = json.dumps(k) + ": "
            items.append(pad + key + dump(v, indent + 2, len(key)))
    open_, close = ("[", "]") if isinstance(value, list) else ("{", "}")
    return open_ + "\n" + ",\n".join(items) + "\n" + " " * indent + close


FILES = {
    "sample_level.json": sample_level,
    "sector_mode.json": sector_mode,
    "thing_mode.json": thing_mode,
}


def main():
    parser = argparse.ArgumentParser(
        prog="examples/generate_examples.py",
        description="Writes the example scenarios of the stand-in host into examples/ ("
        + ", ".join(FILES) + ").")
    parser.add_argument("--check", action="store_true",
                        help="write nothing; fail (exit 1) if a file is out of date")
    check = parser.parse_args().check
    stale = []
    for name, make in FILES.items():
        text = dump(make()) + "\n"
        path = HERE / name
        if check:
            if not path.exists() or path.read_text() != text:
                stale.append(name)
        else:
            path.write_text(text)
    if stale:
        print("out of date: " + ", ".join(stale) + " (run examples/generate_examples.py)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
