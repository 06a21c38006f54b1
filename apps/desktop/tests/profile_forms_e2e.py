#!/usr/bin/env python3
"""Profiles judged alike whatever form draws them, in the real program and through the real MCP server.

A strip (0,0) → (40,0) → (40,10) → (40,4) → (0,4) turns straight back at
(40, 10): a fin of no thickness. Drawn as a `path` profile or as sketch
lines, extruded 5 through vantorel-mcp, both are refused naming the joint
and the part keeps no feature; the strip without its fin builds 40 × 4 × 5.
Loops that only touch (a circle r 5 at (15, 0) inside a circle r 20; a circle
r 4 tangent inside a plate's R10 corner), extruded 10: the closed-form volume,
no boundary warning on the body, and the STEP file the MCP server exports
opens again through it as one body of the same volume, without a warning.
Run as: profile_forms_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json
import math
import os

from e2e_harness import Mcp, check, scenario, step, wait_for, window_session

FOLD = "the profile folds back on itself at (40, 10): "
FIN = [[40, 0], [40, 10], [40, 4], [0, 4]]


def path_sketch(points):
    return {"id": "sk", "type": "sketch", "plane": {"base": "XY"},
            "profiles": [{"kind": "path", "start": [0, 0], "segments": [{"line": p} for p in points]}]}


def line_sketch(points):
    corners = [[0, 0]] + points
    lines = [{"type": "line", "id": f"l{i}", "start": corners[i], "end": corners[(i + 1) % len(corners)]}
             for i in range(len(corners))]
    return {"id": "sk", "type": "sketch", "plane": {"base": "XY"}, "entities": lines}


def extruded(sketch):
    return [{"op": "add_feature", "feature": sketch},
            {"op": "add_feature", "feature": {"id": "ex", "type": "extrude", "sketch": "sk", "distance": 5}}]


def touching_sketches():
    h = 10 * math.sqrt(0.5)
    plate = {"kind": "path", "start": [0, 0], "segments": [
        {"line": [60, 0]}, {"line": [60, 20]}, {"arc": {"through": [50 + h, 20 + h], "to": [50, 30]}},
        {"line": [0, 30]}, {"line": [0, 0]}]}
    a = math.pi / 4
    return [("a circle r 5 touching a circle r 20 inside",
             [{"kind": "circle", "center": [0, 0], "radius": 20}, {"kind": "circle", "center": [15, 0], "radius": 5}],
             375 * math.pi * 10),
            ("a circle r 4 tangent inside the plate's R10 corner",
             [plate, {"kind": "circle", "center": [50 + 6 * math.cos(a), 20 + 6 * math.sin(a)], "radius": 4}],
             (60 * 30 - (100 - 25 * math.pi) - 16 * math.pi) * 10)]


def touching_loops(control, mcp, profile):
    for what, profiles, volume in touching_sketches():
        step(f"{what}, extruded 10 through MCP, exported and opened again")
        part = control.call("new_part", {"name": "Touching"})["modelId"]
        mcp.tool("apply_operations", {"model_id": part, "operations": [
            {"op": "add_feature", "feature": {"id": "sk", "type": "sketch", "plane": {"base": "XY"}, "profiles": profiles}},
            {"op": "add_feature", "feature": {"id": "ex", "type": "extrude", "sketch": "sk", "distance": 10}}]})
        bodies = control.call("get_model", {"modelId": part})["bodies"]
        check(len(bodies) == 1 and abs(bodies[0]["volume"] - volume) < 1e-6 * volume and "warning" not in bodies[0],
              f"{what}: the body is {json.dumps(bodies)[:600]}, not {volume} mm³ without a warning")
        path = profile.path("touching.step")
        mcp.tool("export_model", {"model_id": part, "path": path, "format": "step"})
        check(os.path.isfile(path), f"{what}: no STEP file at {path}")
        before = {m["modelId"] for m in control.call("list_models")}
        answer = mcp.tool("open_step_file", {"path": path})
        opened = wait_for(lambda: [m["modelId"] for m in control.call("list_models")
                                   if m["modelId"] not in before] or None, 60, f"{what}: the STEP file opens")
        back = control.call("get_model", {"modelId": opened[0]})["bodies"]
        check(len(back) == 1 and abs(back[0]["volume"] - volume) < 1e-6 * volume and "warning" not in back[0],
              f"{what}: read back as {json.dumps(back)[:600]} ({answer[:300]!r})")
        for model in (opened[0], part):
            control.call("close_model", {"modelId": model})
        os.remove(path)


def main(program):
    with window_session(program) as session:
        desktop = session.start()
        control = desktop.control()
        mcp = Mcp(program, session.profile)
        try:
            cases = [("a folded path profile", path_sketch(FIN), FOLD + "segments[2] runs back along segments[1]"),
                     ("the same outline as sketch lines", line_sketch(FIN), FOLD + "'l2' runs back along 'l1'"),
                     ("the strip as a path profile", path_sketch([[40, 0], [40, 4], [0, 4]]), None)]
            for what, sketch, refusal in cases:
                step(f"{what}, extruded 5 through MCP")
                part = control.call("new_part", {"name": "Strip"})["modelId"]
                answer = mcp.tool("apply_operations", {"model_id": part, "operations": extruded(sketch)})
                features = control.call("get_document", {"modelId": part})["document"]["features"]
                bodies = control.call("get_model", {"modelId": part})["bodies"]
                if refusal:
                    check(refusal in answer and "not one region" in answer, f"{what}: the answer is {answer[:800]!r}")
                    check(features == [] and bodies == [], f"{what} left {features} and {len(bodies)} bodies")
                else:
                    check(len(bodies) == 1 and abs(bodies[0]["volume"] - 40 * 4 * 5) < 1e-6 * 800,
                          f"{what}: bodies {bodies}, the answer {answer[:400]!r}")
                control.call("close_model", {"modelId": part})
            touching_loops(control, mcp, session.profile)
        finally:
            mcp.close()
        control.close()
        desktop.stop()


scenario(main)
