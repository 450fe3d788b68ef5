#!/usr/bin/env python3
"""Writes the small sample TEM project that ships in sample/.

A survey of four parallel lines over a buried valley: a resistive sand cover,
a conductive clay fill thickening towards the valley axis and a moderately
resistive substratum.  Run from anywhere:

    python3 tools/make_sample_project.py [output-folder]

The default output folder is sample/Lumora_Sample_Survey beside this script's
repository root.  Only the Python standard library is used; the output is the
same on every run.
"""
import json
import math
import os
import random
import sys

LAT0, LON0 = 56.1500, 9.5500      # centre of the survey (Jutland)
LINES = [101, 102, 103, 104]
LINE_SPACING_M = 400.0
SOUNDING_STEP_M = 40.0
SOUNDINGS_PER_LINE = 50
N_LAYERS = 30                     # resistivities; thicknesses are one fewer
EARTH_R = 6378137.0


def layer_thicknesses():
    # Thicknesses growing geometrically from 2 m, 29 layers to about 300 m.
    first, total = 2.0, 300.0
    n = N_LAYERS - 1
    # Solve first * (q^n - 1) / (q - 1) = total for q by bisection.
    lo, hi = 1.0001, 2.0
    for _ in range(60):
        q = 0.5 * (lo + hi)
        if first * (q ** n - 1) / (q - 1) > total:
            hi = q
        else:
            lo = q
    return [round(first * q ** k, 2) for k in range(n)]


def model_at(x_across, s_along, rnd):
    """Resistivity profile (ohm-m, top down) of one sounding."""
    thk = layer_thicknesses()
    depth_mid = []
    z = 0.0
    for t in thk:
        depth_mid.append(z + t / 2)
        z += t
    depth_mid.append(z + 20.0)       # half-space

    valley = math.exp(-((x_across - 150.0) / 500.0) ** 2)
    sand_base = 18.0 + 6.0 * math.sin(s_along / 350.0)
    clay_base = sand_base + 25.0 + 110.0 * valley
    res = []
    for d in depth_mid:
        if d < sand_base:
            r = 180.0 + 60.0 * math.sin(s_along / 200.0 + x_across / 300.0)
        elif d < clay_base:
            r = 8.0 + 6.0 * (1 - valley)
        else:
            r = 60.0 + 40.0 * math.cos(s_along / 500.0)
        res.append(round(r * math.exp(rnd.gauss(0.0, 0.08)), 2))
    doi = clay_base + 35.0 + 40.0 * (1 - valley) + rnd.uniform(-8, 8)
    return res, thk, round(doi, 1)


def to_latlon(east_m, north_m):
    lat = LAT0 + math.degrees(north_m / EARTH_R)
    lon = LON0 + math.degrees(east_m / (EARTH_R * math.cos(math.radians(LAT0))))
    return lat, lon


def make_line(line_no, index, rnd):
    x_across = (index - (len(LINES) - 1) / 2) * LINE_SPACING_M
    soundings = []
    for k in range(SOUNDINGS_PER_LINE):
        s = k * SOUNDING_STEP_M + rnd.uniform(-4, 4)
        # Lines run south-west to north-east, 30 degrees east of north.
        ang = math.radians(30.0)
        east = (s - 1000.0) * math.sin(ang) + x_across * math.cos(ang)
        north = (s - 1000.0) * math.cos(ang) - x_across * math.sin(ang)
        lat, lon = to_latlon(east, north)
        elev = 35.0 + 12.0 * math.sin(s / 600.0) - 0.004 * x_across
        res, thk, doi = model_at(x_across, s, rnd)
        soundings.append({
            "ProfileCoordinate": round(s, 1),
            "StationNumber": line_no * 1000 + k,
            "DOI": doi,
            "DataFit": round(0.6 + abs(rnd.gauss(0.0, 0.5)), 2),
            "LineNumber": line_no,
            "LocationXYZ": [round(lat, 7), round(lon, 7), round(elev, 2)],
            "Resistivity": res,
            "Thickness": thk,
            "ColumnWidth": SOUNDING_STEP_M,
        })
    return {"Models": soundings}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "sample", "Lumora_Sample_Survey")
    models = os.path.join(out, "Models")
    os.makedirs(models, exist_ok=True)
    rnd = random.Random(20261220)
    settings = {"ProjectResources": {"project": "Lumora Sample Survey",
                                     "protocol": "Sample protocol",
                                     "InstrumentType": "Tiroa"}}
    with open(os.path.join(out, "ControllerSettings.json"), "w", encoding="utf-8") as f:
        json.dump(settings, f, indent=2)
    for i, line_no in enumerate(LINES):
        with open(os.path.join(models, "ModelsLine%d.json" % line_no), "w", encoding="utf-8") as f:
            json.dump(make_line(line_no, i, rnd), f, separators=(",", ":"))


if __name__ == "__main__":
    main()
