"""Shared pieces of the mesh and texture generators: vector and quaternion
maths in the engine's convention, a mesh builder writing the engine's mesh
asset format, and palette textures that colour meshes through their uvs.
"""
import math
import struct
import zlib


def add(a, b): return (a[0] + b[0], a[1] + b[1], a[2] + b[2])
def sub(a, b): return (a[0] - b[0], a[1] - b[1], a[2] - b[2])
def mul(a, s): return (a[0] * s, a[1] * s, a[2] * s)
def dot(a, b): return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
def cross(a, b): return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
def length(a): return math.sqrt(dot(a, a))


def norm(a):
    n = length(a)
    return (a[0] / n, a[1] / n, a[2] / n) if n > 1e-12 else (0.0, 1.0, 0.0)


# Quaternions (x, y, z, w), the engine's convention: left-handed, y up,
# a positive turn about y takes +z toward +x.
def qaxis(axis, degrees):
    a = norm(axis)
    h = math.radians(degrees) * 0.5
    s = math.sin(h)
    return (a[0] * s, a[1] * s, a[2] * s, math.cos(h))


def qmul(a, b):
    ax, ay, az, aw = a
    bx, by, bz, bw = b
    return (aw * bx + ax * bw + ay * bz - az * by,
            aw * by - ax * bz + ay * bw + az * bx,
            aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz)


def qinv(q): return (-q[0], -q[1], -q[2], q[3])


def qrot(q, v):
    p = qmul(qmul(q, (v[0], v[1], v[2], 0.0)), qinv(q))
    return (p[0], p[1], p[2])


def qfromto(a, b):
    a, b = norm(a), norm(b)
    d = dot(a, b)
    if d > 0.999999:
        return (0.0, 0.0, 0.0, 1.0)
    if d < -0.999999:
        return qaxis((1, 0, 0) if abs(a[0]) < 0.9 else (0, 0, 1), 180)
    c = cross(a, b)
    q = (c[0], c[1], c[2], 1.0 + d)
    n = math.sqrt(sum(x * x for x in q))
    return tuple(x / n for x in q)


def yaw(d): return qaxis((0, 1, 0), d)
def pitch(d): return qaxis((1, 0, 0), d)
def roll(d): return qaxis((0, 0, 1), d)

# ------------------------------------------------------------------ meshes

PALETTE_CELLS = 16
SKIN, SHIRT, TROUSERS, SHOES, SOLES, HAIR, EYES, METAL, WHEELS, ACCENT, GRIP = range(11)


def cell_uv(index):
    return ((index + 0.5) / PALETTE_CELLS, 0.5)


class MeshBuilder:
    def __init__(self, detail=1.0):
        self.v, self.n, self.uv, self.i = [], [], [], []
        # Below 1: a simpler stand-in, each tube keeping that share of its
        # segments.
        self.detail = detail
        self.lods = []

    def segments(self, n):
        return n if self.detail >= 1.0 else max(4, int(round(n * self.detail)))

    def add_lod(self, screen_height, lod):
        """Draw `lod` instead once the mesh spans less than `screen_height`
        of the view's height; coarsest last."""
        self.lods.append((screen_height, lod))

    def vertex(self, p, n, uv):
        self.v.append(p)
        self.n.append(norm(n))
        self.uv.append(uv)
        return len(self.v) - 1

    def tri(self, a, b, c):
        # Clockwise seen from the front; the normals decide what is front.
        pa, pb, pc = self.v[a], self.v[b], self.v[c]
        face = cross(sub(pb, pa), sub(pc, pa))
        if dot(face, add(add(self.n[a], self.n[b]), self.n[c])) < 0:
            b, c = c, b
        self.i += [a, b, c]

    def quad(self, a, b, c, d):
        self.tri(a, b, c)
        self.tri(a, c, d)

    def loft(self, rings, segments=10, axis="y", centre=(0.0, 0.0, 0.0), caps=(True, True), colour=None):
        """A smooth tube through elliptical rings (h, rx, rz[, colour]) along
        `axis` ('y' or 'z'); each band takes the colour of its upper ring."""
        def place(h, a, b):
            if axis == "y":
                return add(centre, (a, h, b))
            return add(centre, (a, b, h))

        def normal(k, ang):
            # A surface of revolution r(h): outward (cos, -dr/dh, sin).
            h0 = rings[max(k - 1, 0)][0]
            h1 = rings[min(k + 1, len(rings) - 1)][0]
            r0 = (rings[max(k - 1, 0)][1] + rings[max(k - 1, 0)][2]) * 0.5
            r1 = (rings[min(k + 1, len(rings) - 1)][1] + rings[min(k + 1, len(rings) - 1)][2]) * 0.5
            slope = (r1 - r0) / (h1 - h0) if abs(h1 - h0) > 1e-9 else 0.0
            rx, rz = rings[k][1], rings[k][2]
            a = math.cos(ang) / max(rx, 1e-4) * (rx + rz) * 0.5
            b = math.sin(ang) / max(rz, 1e-4) * (rx + rz) * 0.5
            if axis == "y":
                return (a, -slope, b)
            return (a, b, -slope)

        segments = self.segments(segments)
        for k in range(len(rings) - 1):
            top = rings[k + 1]
            uv = cell_uv(top[3] if len(top) > 3 else colour)
            row = []
            for kk in (k, k + 1):
                h, rx, rz = rings[kk][:3]
                r = []
                for s in range(segments):
                    ang = 2 * math.pi * s / segments
                    r.append(self.vertex(place(h, rx * math.cos(ang), rz * math.sin(ang)), normal(kk, ang), uv))
                row.append(r)
            for s in range(segments):
                t = (s + 1) % segments
                self.quad(row[0][s], row[0][t], row[1][t], row[1][s])
        for end, on in ((0, caps[0]), (len(rings) - 1, caps[1])):
            if not on:
                continue
            h, rx, rz = rings[end][:3]
            ring = rings[end] if end else rings[1]
            uv = cell_uv(ring[3] if len(ring) > 3 else colour)
            # Away from the tube, whichever way along the axis its rings run.
            inner = rings[1][0] if end == 0 else rings[-2][0]
            away = 1 if h > inner else -1
            out = (0, away, 0) if axis == "y" else (0, 0, away)
            c = self.vertex(place(h, 0, 0), out, uv)
            r = [self.vertex(place(h, rx * math.cos(2 * math.pi * s / segments), rz * math.sin(2 * math.pi * s / segments)),
                             out, uv) for s in range(segments)]
            for s in range(segments):
                self.tri(c, r[s], r[(s + 1) % segments])

    def box(self, low, high, colour):
        uv = cell_uv(colour)
        x0, y0, z0 = low
        x1, y1, z1 = high
        faces = [((1, 0, 0), [(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)]),
                 ((-1, 0, 0), [(x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0)]),
                 ((0, 1, 0), [(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)]),
                 ((0, -1, 0), [(x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1)]),
                 ((0, 0, 1), [(x1, y0, z1), (x1, y1, z1), (x0, y1, z1), (x0, y0, z1)]),
                 ((0, 0, -1), [(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)])]
        for n, quad in faces:
            ids = [self.vertex(p, n, uv) for p in quad]
            self.quad(*ids)

    def json(self):
        r = lambda x: round(x, 4)
        out = {"vertices": [r(c) for p in self.v for c in p], "normals": [r(c) for p in self.n for c in p],
               "uv": [r(c) for p in self.uv for c in p], "indices": list(self.i)}
        if self.lods:
            out["lods"] = [dict(screenHeight=h, **lod.json()) for h, lod in self.lods]
        return out


def rgb(h):
    return tuple(int(h[i:i + 2], 16) for i in (1, 3, 5))


def encode_png(width, height, raw):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def palette_png(colours):
    cell = 4
    width, height = PALETTE_CELLS * cell, 4
    row = bytearray([0])
    for x in range(width):
        k = x // cell
        c = rgb(colours[k]) if k < len(colours) else (255, 0, 255)
        row += bytes([c[0], c[1], c[2], 255])
    return encode_png(width, height, bytes(row) * height)
