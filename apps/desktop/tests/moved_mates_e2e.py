#!/usr/bin/env python3
"""Mates whose picked faces moved say so, in the real program and through the real MCP server.

A housing 60 x 30 x 10 (its own part file) has two through bores of 10 at
x = b1x and b2x; two bearings (cylinders r 5) are mated concentric to them
by points picked on the bores' walls, as the window stores a pick. Rebuilt
through vantorel-mcp, both mates hold and each bearing stands in its bore.
Bore 2 moved 5 mm in its part: the rebuild's first line names the mate that
broke, and its sentence says where the picked point now lands (the bottom
face, 3 mm off, with its plane), not that the mate type is unsupported.
Bore 1 moved too: the first line names both mates, the second landing on
the top face; the control's report holds the same sentences.
Run as: moved_mates_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json

from e2e_harness import Mcp, check, scenario, step, window_session

UNSUPPORTED = "is not supported"


def landing(point, letter, normal):
    return (f"concentric mate: the point {point} picked on {letter} (component 'h') now lands 3 mm off it, on face ",
            f" with normal {normal}, which a concentric mate cannot use: the face it was picked on has moved or changed;"
            " pick it again")


def mates_of(control, assembly):
    return {m["id"]: m for m in control.call("get_assembly", {"modelId": assembly})["report"]["mates"]}


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()

        step("a housing with two bores and a bearing, each in its own file")
        housing = control.call("new_part", {"name": "Housing"})["modelId"]
        control.call("apply_operations", {"modelId": housing, "ops": [
            {"op": "set_parameter", "name": "b1x", "value": 15},
            {"op": "set_parameter", "name": "b2x", "value": 45},
            {"op": "add_feature", "feature": {"id": "plate", "type": "box", "size": [60, 30, 10]}},
            {"op": "add_feature", "feature": {"id": "bores", "type": "hole", "plane": {"base": "XY", "offset": 10},
                                              "points": [["b1x", 15], ["b2x", 15]], "diameter": 10, "through": True}}]})
        housing_file = profile.path("housing.vtpt")
        control.call("save_part", {"modelId": housing, "path": housing_file})
        bearing = control.call("new_part", {"name": "Bearing"})["modelId"]
        control.call("apply_operations", {"modelId": bearing, "ops": [
            {"op": "add_feature", "feature": {"id": "f1", "type": "cylinder", "radius": 5, "height": 10}}]})
        bearing_file = profile.path("bearing.vtpt")
        control.call("save_part", {"modelId": bearing, "path": bearing_file})

        # Points on the bores' walls: bore 1 near its top, bore 2 near its bottom; each bearing's on its side.
        rig = {"schema": "vantorel.assembly/1", "name": "Rig", "components": [
            {"id": "h", "name": "Housing", "source": {"path": housing_file}, "fixed": True},
            {"id": "r1", "name": "Bearing", "source": {"path": bearing_file}, "transform": {"position": [10, 45, 0]}},
            {"id": "r2", "name": "Bearing", "source": {"path": bearing_file}, "transform": {"position": [50, 45, 0]}}],
            "mates": [
                {"id": "m1", "type": "concentric", "a": {"component": "h", "face": {"near": [[10, 15, 7]]}},
                 "b": {"component": "r1", "face": {"near": [[5, 0, 5]]}}},
                {"id": "m2", "type": "concentric", "a": {"component": "h", "face": {"near": [[40, 15, 3]]}},
                 "b": {"component": "r2", "face": {"near": [[5, 0, 5]]}}}]}
        assembly = control.call("new_assembly", {"name": "Rig", "document": rig})["modelId"]
        mcp = Mcp(program, profile)
        try:
            step("rebuilt through MCP, both mates hold")
            answer = mcp.tool("rebuild_part", {"model_id": assembly})
            first = answer.split("\n", 1)[0]
            check("broke" not in first, f"the rebuild of the whole rig says {first!r}")
            mates = mates_of(control, assembly)
            check(all(m.get("status") == "ok" for m in mates.values()), f"the mates of the whole rig: {mates}")
            report = control.call("get_assembly", {"modelId": assembly})["report"]
            centres = {c["id"]: round((c["bbox"]["min"][0] + c["bbox"]["max"][0]) / 2, 6) for c in report["components"]}
            check(centres["r1"] == 15 and centres["r2"] == 45, f"the bearings stand at x {centres}")

            cases = [("b2x", 50, {"m2": ("(40, 15, 3)", "(0, 0, -1)")}),
                     ("b1x", 20, {"m1": ("(10, 15, 7)", "(0, 0, 1)"), "m2": ("(40, 15, 3)", "(0, 0, -1)")})]
            for name, value, broken in cases:
                step(f"{name} moved to {value} in the housing's part")
                control.call("apply_operations", {"modelId": housing, "ops": [
                    {"op": "set_parameter", "name": name, "value": value}]})
                control.call("save_part", {"modelId": housing, "path": housing_file})
                answer = mcp.tool("rebuild_part", {"model_id": assembly})
                first = answer.split("\n", 1)[0]
                if len(broken) == 1:
                    (mate, (point, normal)), = broken.items()
                    opening, ending = landing(point, "a", normal)
                    check(f"; mate {mate} (concentric) broke: {opening}" in first and first.endswith(ending + "."),
                          f"after {name} = {value} the rebuild's first line is {first!r}")
                else:
                    names = ", ".join(f"{m} (concentric)" for m in sorted(broken))
                    check(first.endswith(f"; {len(broken)} mates broke: {names}."),
                          f"after {name} = {value} the rebuild's first line is {first!r}")
                mates = mates_of(control, assembly)
                for mate, (point, normal) in broken.items():
                    said = mates[mate].get("message", "")
                    opening, ending = landing(point, "a", normal)
                    check(mates[mate].get("status") == "error" and said.startswith(opening) and said.endswith(ending)
                          and ", a plane through (" in said and UNSUPPORTED not in said,
                          f"after {name} = {value} mate {mate} says {json.dumps(mates[mate])}")
                    check(said in answer, f"the MCP answer does not carry {mate}'s sentence: {answer[:1500]}")
        finally:
            mcp.close()
        control.close()
        desktop.stop()


scenario(main)
