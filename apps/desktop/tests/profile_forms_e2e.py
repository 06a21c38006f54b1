#!/usr/bin/env python3
"""Profiles judged alike whatever form draws them, in the real program and through the real MCP server.

A strip (0,0) → (40,0) → (40,10) → (40,4) → (0,4) turns straight back at
(40, 10): a fin of no thickness. Drawn as a `path` profile or as sketch
lines, extruded 5 through vantorel-mcp, both are refused naming the joint
and the part keeps no feature; the strip without its fin builds 40 × 4 × 5.
Run as: profile_forms_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
from e2e_harness import Mcp, check, scenario, step, window_session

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
        finally:
            mcp.close()
        control.close()
        desktop.stop()


scenario(main)
