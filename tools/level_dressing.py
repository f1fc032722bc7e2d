"""Themes and roadside dressing for the level tool (tools/make-levels).

A level plan names its theme ("theme": "park"); the theme gives the level
its sky, sun, fog, the ground beyond the road and what stands beside the
road: buildings, trees, lamp posts, fences, cones, ramps and rails as
decoration, and a distant skyline. Everything placed here is drawn only:
no colliders, nothing the rider or a car can touch, and never on or over
the road (each piece keeps clear of every stretch of road, not just the
one it was placed beside). Placement is a fixed function of the plan, so
the same plan always gives the same scene.

The props' meshes and materials come from tools/make-props.
"""
import math
import random

GROUND = -0.5  # the foot of the road slab's side faces

THEMES = {
    "park": {
        "environment": {
            "_skyZenith": [0.26, 0.52, 0.9], "_skyHorizon": [0.8, 0.9, 0.97], "_fogColor": [0.78, 0.88, 0.95],
            "_groundColor": [0.36, 0.6, 0.26], "_groundColor2": [0.27, 0.5, 0.2], "_groundPattern": 1,
            "_sunColor": [1.0, 0.95, 0.84], "_sunIntensity": 1.05, "_sunElevation": 44, "_sunAzimuth": 38,
            "_ambientSky": [0.46, 0.52, 0.6], "_ambientGround": [0.3, 0.32, 0.24], "_shadowStrength": 0.55,
            "_fogStart": 70, "_fogEnd": 230},
        "rows": [("tree", 13, (3.5, 9.0), 0.8), ("pine", 21, (7.0, 16.0), 0.7), ("bush", 9, (2.2, 4.0), 0.5),
                 ("lamp", 30, (1.4, 1.4), 1.0), ("bench", 47, (2.6, 2.6), 0.6), ("ramp", 61, (5.0, 7.0), 0.7),
                 ("rail", 53, (4.0, 5.0), 0.6), ("tree", 17, (18.0, 34.0), 0.9)],
        "skyline": ("PropSkylineHills", [0.5, 0.66, 0.62]),
    },
    "street": {
        "environment": {
            "_skyZenith": [0.3, 0.55, 0.88], "_skyHorizon": [0.86, 0.9, 0.95], "_fogColor": [0.84, 0.88, 0.93],
            "_groundColor": [0.6, 0.6, 0.6], "_groundColor2": [0.5, 0.5, 0.52], "_groundPattern": 2,
            "_sunColor": [1.0, 0.94, 0.82], "_sunIntensity": 1.0, "_sunElevation": 40, "_sunAzimuth": 45,
            "_ambientSky": [0.46, 0.5, 0.58], "_ambientGround": [0.3, 0.3, 0.3], "_shadowStrength": 0.6,
            "_fogStart": 70, "_fogEnd": 240},
        "rows": [("building", 14, (9.0, 12.0), 0.9), ("tall", 23, (20.0, 30.0), 0.8), ("lamp", 24, (1.4, 1.4), 1.0),
                 ("cone", 19, (1.6, 2.4), 0.4), ("fence", 37, (2.6, 2.6), 0.5), ("tree", 29, (3.2, 3.4), 0.6)],
        "skyline": ("PropSkylineCity", [0.62, 0.68, 0.78]),
    },
    "seaside": {
        "environment": {
            "_skyZenith": [0.22, 0.55, 0.92], "_skyHorizon": [0.86, 0.93, 0.98], "_fogColor": [0.8, 0.9, 0.96],
            "_groundColor": [0.16, 0.45, 0.66], "_groundColor2": [0.38, 0.7, 0.84], "_groundPattern": 3,
            "_groundHeight": -1.1,
            "_sunColor": [1.0, 0.96, 0.86], "_sunIntensity": 1.1, "_sunElevation": 38, "_sunAzimuth": 40,
            "_ambientSky": [0.5, 0.56, 0.64], "_ambientGround": [0.3, 0.36, 0.4], "_shadowStrength": 0.5,
            "_fogStart": 80, "_fogEnd": 260},
        "ground": -1.1,
        # A boardwalk over the sea: a railing along it, lamps on piles,
        # rocks and beach huts on stilts out in the water.
        "rows": [("lamp", 20, (0.5, 0.5), 1.0), ("railing", 12.0, (0.25, 0.25), 1.0, -0.45),
                 ("hut", 41, (12.0, 18.0), 0.6), ("rock", 19, (5.0, 22.0), 0.7), ("palm", 53, (14.0, 24.0), 0.5)],
        "skyline": None,
    },
    "night": {
        "environment": {
            "_skyZenith": [0.03, 0.04, 0.12], "_skyHorizon": [0.24, 0.16, 0.34], "_fogColor": [0.16, 0.12, 0.24],
            "_groundColor": [0.14, 0.14, 0.18], "_groundColor2": [0.1, 0.1, 0.14], "_groundPattern": 2,
            "_sunColor": [0.62, 0.7, 1.0], "_sunIntensity": 0.55, "_sunElevation": 50, "_sunAzimuth": 30,
            "_ambientSky": [0.26, 0.26, 0.4], "_ambientGround": [0.16, 0.12, 0.18], "_shadowStrength": 0.45,
            "_fogStart": 50, "_fogEnd": 200},
        "rows": [("building_night", 14, (9.0, 12.0), 0.9), ("tall_night", 21, (20.0, 30.0), 0.9),
                 ("lamp", 16, (1.4, 1.4), 1.0), ("cone", 23, (1.6, 2.4), 0.4)],
        "skyline": ("PropSkylineCity", [0.1, 0.08, 0.18]),
    },
    "desert": {
        "environment": {
            "_skyZenith": [0.32, 0.56, 0.86], "_skyHorizon": [0.98, 0.86, 0.7], "_fogColor": [0.96, 0.86, 0.72],
            "_groundColor": [0.86, 0.7, 0.48], "_groundColor2": [0.78, 0.6, 0.4], "_groundPattern": 4,
            "_sunColor": [1.0, 0.9, 0.74], "_sunIntensity": 1.15, "_sunElevation": 36, "_sunAzimuth": 48,
            "_ambientSky": [0.5, 0.5, 0.54], "_ambientGround": [0.4, 0.32, 0.24], "_shadowStrength": 0.6,
            "_fogStart": 90, "_fogEnd": 280},
        "rows": [("cactus", 17, (3.0, 12.0), 0.7), ("rock", 23, (4.0, 18.0), 0.8), ("cone", 41, (1.6, 2.0), 0.5),
                 ("fence", 13, (6.0, 6.0), 0.7)],
        "skyline": ("PropSkylineMesas", [0.86, 0.62, 0.5]),
    },
}
DEFAULT_THEME = "street"

# What each kind of prop is: the meshes to choose from (with material), what
# it carries (drawn on it as children), its half width across the road and
# half length along it (for keeping clear of every road), whether it turns
# its +x toward the road, and the tints it is drawn in.
KINDS = {
    "tree": ([("PropTree", "Props")], [], 2.0, 0.0, False, None),
    "pine": ([("PropPine", "Props")], [], 1.6, 0.0, False, None),
    "palm": ([("PropPalm", "Props")], [], 1.2, 0.0, False, None),
    "bush": ([("PropBush", "Props")], [], 1.1, 0.0, False, None),
    "cactus": ([("PropCactus", "Props")], [], 0.8, 0.0, False, None),
    "rock": ([("PropRock", "Props")], [], 1.4, 0.0, False, None),
    "lamp": ([("PropLampPost", "Props")], [("PropLampHead", "LampGlow")], 0.3, 0.0, True, None),
    "bench": ([("PropBench", "Props")], [], 0.3, 0.9, True, None),
    "fence": ([("PropFence", "Props")], [], 0.1, 2.0, False, None),
    "railing": ([("PropRailing", "Props")], [], 0.1, 6.0, False, None),
    "cone": ([("PropCone", "Props")], [], 0.3, 0.0, False, None),
    "ramp": ([("PropRamp", "Props")], [], 1.7, 1.3, False, None),
    "rail": ([("PropRail", "Props")], [], 0.2, 3.0, False, None),
    "building": ([("PropBuildingLow", "Facade")], [], 6.4, 6.4, False,
                 [[0.96, 0.84, 0.7], [0.8, 0.88, 0.96], [0.96, 0.74, 0.68], [0.86, 0.92, 0.78], [1, 1, 1]]),
    "tall": ([("PropBuildingMid", "Facade"), ("PropBuildingTall", "Facade")], [], 8.5, 8.5, False,
             [[0.84, 0.86, 0.92], [0.94, 0.9, 0.82], [0.78, 0.82, 0.86]]),
    "hut": ([("PropBuildingLow", "Facade")], [], 6.4, 6.4, False, [[0.9, 0.5, 0.46], [0.5, 0.7, 0.9], [0.98, 0.86, 0.5]]),
    "building_night": ([("PropBuildingLow", "FacadeNight")], [], 6.4, 6.4, False,
                       [[1, 0.9, 0.8], [0.8, 0.86, 1], [1, 0.7, 0.9]]),
    "tall_night": ([("PropBuildingMid", "FacadeNight"), ("PropBuildingTall", "FacadeNight")], [], 8.5, 8.5, False,
                   [[0.9, 0.86, 1], [1, 0.92, 0.8], [0.7, 0.9, 1]]),
}
CLEARANCE = 0.4        # free ground between the road's edge and anything beside it
WALL_KEEP_OUT = 4.0    # nothing this close to a roadside wall


def theme_of(plan):
    name = plan.get("theme", DEFAULT_THEME)
    if name not in THEMES:
        raise ValueError("unknown theme %r (one of %s)" % (name, ", ".join(sorted(THEMES))))
    return name


def environment(plan):
    """The level's Environment object: sky, sun, fog and ground."""
    theme = THEMES[theme_of(plan)]
    env = dict(theme["environment"])
    env.setdefault("_groundHeight", GROUND)
    env["type"] = "Environment"
    return {"name": "Environment", "components": [env]}


class Clearance:
    """How far a point is from the nearest road, whatever stretch it is."""

    def __init__(self, track, half_width, cell=8.0):
        self.half = half_width
        self.cell = cell
        self.grid = {}
        for (x, z) in track.points:
            self.grid.setdefault((int(math.floor(x / cell)), int(math.floor(z / cell))), []).append((x, z))

    def distance(self, x, z, reach):
        cx, cz = int(math.floor(x / self.cell)), int(math.floor(z / self.cell))
        span = int(math.ceil((reach + self.half + 2.0) / self.cell)) + 1
        best = float("inf")
        for i in range(cx - span, cx + span + 1):
            for j in range(cz - span, cz + span + 1):
                for px, pz in self.grid.get((i, j), ()):
                    best = min(best, math.hypot(px - x, pz - z))
        return best

    def clear(self, x, z, reach):
        # The centre line is sampled every 2 m or so: allow for the chord.
        return self.distance(x, z, reach) >= self.half + CLEARANCE + reach + 0.2


def piece(name, x, y, z, heading, mesh, material, colour=None):
    renderer = {"type": "MeshRenderer", "_mesh": {"asset": mesh}, "_material": material}
    if colour:
        renderer["_color"] = colour
    return {"name": name, "position": [round(x, 3), round(y, 3), round(z, 3)], "rotation": [0, round(heading, 2), 0],
            "components": [renderer]}


def dress(builder, walls):
    """The Dressing object of one level and the counts of what it placed.
    `walls` are (x, z) positions of roadside walls to keep away from."""
    plan, track = builder.plan, builder.track
    name = theme_of(plan)
    theme = THEMES[name]
    ground = theme.get("ground", GROUND)
    half = builder.width * 0.5
    clearance = Clearance(track, half)
    rng = random.Random("%s/%d/%s" % (name, builder.index, plan.get("name", "")))
    placed, counts = [], {}
    for row in theme["rows"]:
        kind, spacing, (near, far), chance = row[:4]
        y = row[4] if len(row) > 4 else ground
        meshes, carried, half_width, half_length, faces_road, tints = KINDS[kind]
        for side in (-1, 1):
            d = rng.uniform(0.0, spacing)
            while d < track.length:
                here = d
                d += spacing * rng.uniform(0.85, 1.15) if spacing > 6 else spacing
                if rng.random() > chance:
                    continue
                offset = half + CLEARANCE + half_width + rng.uniform(near, far)
                x, z, h = track.at(here, side * offset)
                along = (math.sin(math.radians(h)), math.cos(math.radians(h)))
                footprint = [(x + along[0] * t, z + along[1] * t) for t in (-half_length, 0.0, half_length)]
                if not all(clearance.clear(px, pz, half_width) for px, pz in footprint):
                    continue
                if any(math.hypot(x - wx, z - wz) < WALL_KEEP_OUT + half_width + half_length for wx, wz in walls):
                    continue
                mesh, material = meshes[rng.randrange(len(meshes))] if len(meshes) > 1 else meshes[0]
                if faces_road:
                    heading = h + (180.0 if side > 0 else 0.0)
                elif half_length > 0:
                    heading = h  # long pieces lie along the road
                else:
                    heading = rng.uniform(0.0, 360.0)
                colour = tints[rng.randrange(len(tints))] if tints else None
                label = kind.split("_")[0]
                n = counts.get(label, 0)
                counts[label] = n + 1
                p = piece("%s %d" % (label.capitalize(), n), x, y, z, heading, mesh, material, colour)
                if carried:
                    p["children"] = [piece(m, 0, 0, 0, 0, m, mat) for m, mat in carried]
                placed.append(p)
    placed += skyline(theme, track, ground, counts)
    return {"name": "Dressing", "children": placed}, counts


def skyline(theme, track, ground, counts):
    """Silhouettes in a ring far beyond the track, facing its middle."""
    if not theme.get("skyline"):
        return []
    mesh, colour = theme["skyline"]
    xs = [p[0] for p in track.points]
    zs = [p[1] for p in track.points]
    cx, cz = (min(xs) + max(xs)) * 0.5, (min(zs) + max(zs)) * 0.5
    radius = max(max(xs) - min(xs), max(zs) - min(zs)) * 0.5 + 150.0
    out = []
    for k in range(8):
        a = 2 * math.pi * k / 8
        x, z = cx + math.sin(a) * radius, cz + math.cos(a) * radius
        # The sheet faces -z; turned so it faces the middle.
        out.append(piece("Skyline %d" % k, x, ground, z, math.degrees(a), mesh, "Skyline", colour))
    counts["skyline"] = len(out)
    return out


def coin_sparkle():
    """A glint now and then on a coin, to catch the eye."""
    return {"name": "Sparkle", "components": [{
        "type": "ParticleSystem",
        "_main": {"duration": 2, "looping": True, "startLifetime": 0.45, "startSpeed": 0, "startSize": [0.16, 0.3],
                  "startColor": [1, 1, 0.85, 0.95], "maxParticles": 3, "playOnAwake": True},
        "_emission": {"rateOverTime": 1.6},
        "_shape": {"shapeType": 1, "radius": 0.32},
        "_renderer": {"renderMode": 2}}]}


def summary(counts):
    return ", ".join("%d %s" % (n, k) for k, n in sorted(counts.items()))
