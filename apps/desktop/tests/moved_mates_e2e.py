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
A taller housing whose picks recorded their faces' kind and size (as the
window records a pick): bore 2 moved from x 70 to 110 does not carry shaft B
into bore 1 (a cylinder of the same radius, nearer to the old point than any
other face); its mate breaks naming that landing, while shaft A stays in
bore 1. Through the window: bore 2 back at 70, its wall and a shaft's side
selected and mated concentric in the real Mate dialog: the mate stores the
picked faces' kind and size, the shaft stands in bore 2, and when bore 2
moves to 110 the rebuild breaks that mate with its sentence.
Run as: moved_mates_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-session).
"""
import json

from e2e_harness import Failure, Mcp, check, scenario, step, wait_for, window_session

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

            step("picks that recorded their faces: bore 2 moved from 70 to 110")
            tall = control.call("new_part", {"name": "Tall housing"})["modelId"]
            control.call("apply_operations", {"modelId": tall, "ops": [
                {"op": "set_parameter", "name": "b2x", "value": 70},
                {"op": "add_feature", "feature": {"id": "block", "type": "box", "size": [120, 100, 80]}},
                {"op": "add_feature", "feature": {"id": "bores", "type": "hole", "plane": {"base": "XY", "offset": 80},
                                                  "points": [[30, 50], ["b2x", 50]], "diameter": 10,
                                                  "through": True}}]})
            tall_file = profile.path("tall.vtpt")
            control.call("save_part", {"modelId": tall, "path": tall_file})
            wall = {"surface": "cylinder", "radius": 5}
            shafts = {"schema": "vantorel.assembly/1", "name": "Shafts", "components": [
                {"id": "h", "name": "Housing", "source": {"path": tall_file}, "fixed": True},
                {"id": "sa", "name": "Shaft A", "source": {"path": bearing_file}, "transform": {"position": [20, 140, 0]}},
                {"id": "sb", "name": "Shaft B", "source": {"path": bearing_file}, "transform": {"position": [80, 140, 0]}}],
                "mates": [
                    {"id": "ma", "type": "concentric", "a": {"component": "h", "face": {"near": [[25, 50, 40]], **wall}},
                     "b": {"component": "sa", "face": {"near": [[5, 0, 5]], **wall}}},
                    {"id": "mb", "type": "concentric", "a": {"component": "h", "face": {"near": [[65, 50, 40]], **wall}},
                     "b": {"component": "sb", "face": {"near": [[5, 0, 5]], **wall}}}]}
            rig2 = control.call("new_assembly", {"name": "Shafts", "document": shafts})["modelId"]
            answer = mcp.tool("rebuild_part", {"model_id": rig2})
            check("broke" not in answer.split("\n", 1)[0], f"the rebuild of the shafts says {answer[:300]!r}")
            report = control.call("get_assembly", {"modelId": rig2})["report"]
            centres = {c["id"]: round((c["bbox"]["min"][0] + c["bbox"]["max"][0]) / 2, 6) for c in report["components"]}
            check(centres["sa"] == 30 and centres["sb"] == 70, f"the shafts stand at x {centres}")

            control.call("apply_operations", {"modelId": tall, "ops": [
                {"op": "set_parameter", "name": "b2x", "value": 110}]})
            control.call("save_part", {"modelId": tall, "path": tall_file})
            answer = mcp.tool("rebuild_part", {"model_id": rig2})
            first = answer.split("\n", 1)[0]
            opening = ("; mate mb (concentric) broke: concentric mate: the point (65, 50, 40) picked on a cylinder of"
                       " radius 5 for a (component 'h') now lands 30 mm off it, on face ")
            ending = (", a cylinder of radius 5 about the axis through (30, 50, ")
            check(opening in first and ending in first and
                  first.endswith(": the face it was picked on has moved or changed; pick it again."),
                  f"after b2x = 110 the rebuild's first line is {first!r}")
            mates = mates_of(control, rig2)
            check(mates["mb"].get("status") == "error" and mates["ma"].get("status") == "ok",
                  f"after b2x = 110 the mates are {json.dumps(mates)}")
            report = control.call("get_assembly", {"modelId": rig2})["report"]
            centres = {c["id"]: round((c["bbox"]["min"][0] + c["bbox"]["max"][0]) / 2, 6) for c in report["components"]}
            check(centres["sa"] == 30 and centres["sb"] != 30, f"after b2x = 110 the shafts stand at x {centres}")

            step("through the window: bore 2 back at 70, its wall and a shaft mated in the Mate dialog")
            control.call("apply_operations", {"modelId": tall, "ops": [
                {"op": "set_parameter", "name": "b2x", "value": 70}]})
            control.call("save_part", {"modelId": tall, "path": tall_file})
            picked = {"schema": "vantorel.assembly/1", "name": "Picked", "components": [
                {"id": "h", "name": "Housing", "source": {"path": tall_file}, "fixed": True},
                {"id": "sb", "name": "Shaft B", "source": {"path": bearing_file}, "transform": {"position": [80, 140, 0]}}],
                "mates": []}
            rig3 = control.call("new_assembly", {"name": "Picked", "document": picked})["modelId"]

            def cylinder_face(body, x):
                """A cylindrical face of `body` whose axis stands at x (any when None)."""
                seen = []
                for face in range(16):
                    ref = {"kind": "face", "modelId": rig3, "bodyId": body, "id": face}
                    try:
                        measured = control.call("measure", {"modelId": rig3, "a": ref})["a"]
                    except Failure:
                        break
                    seen.append(measured)
                    at = measured.get("center") or measured.get("centroid") or [None]
                    if measured.get("geometry") == "cylinder" and (x is None or (at[0] is not None and abs(at[0] - x) < 6)):
                        return ref
                raise Failure(f"no cylinder of {body} at x {x}: {json.dumps(seen)[:1500]}")

            wall_ref, shaft_ref = cylinder_face("h/b0", 70), cylinder_face("sb/b0", None)
            wait_for(lambda: control.call("set_selection", {"modelId": rig3, "items": [wall_ref, shaft_ref]})
                     .get("selected") == 2, 60, "bore 2's wall and the shaft's side selected in the page")
            desktop.click_text("button", "Mate")
            chosen = desktop.wait_page(
                "(() => { const types = [...document.querySelectorAll('input[name=mate-type]')];"
                " return types.some((i) => i.checked) && types.filter((i) => i.checked)"
                ".map((i) => i.parentElement.textContent.trim()); })()", 30, "the mate dialog's chosen type")
            check(chosen == ["Concentric"], f"the mate dialog chose {chosen}")
            desktop.click_text("button", "Add mate")
            mates = wait_for(lambda: control.call("get_assembly", {"modelId": rig3}).get("document", {}).get("mates")
                             or None, 60, "the mate from the window is stored")
            check(len(mates) == 1, f"the window stored {mates}")
            faces = [mates[0][k].get("face", {}) for k in ("a", "b")]
            check(all(f.get("surface") == "cylinder" and f.get("radius") == 5 and len(f.get("near", [])) == 1
                      for f in faces), f"the window's picks record {faces}")
            report = control.call("get_assembly", {"modelId": rig3})["report"]
            centres = {c["id"]: round((c["bbox"]["min"][0] + c["bbox"]["max"][0]) / 2, 6) for c in report["components"]}
            check(centres["sb"] == 70, f"the shaft mated in the window stands at x {centres}")

            control.call("apply_operations", {"modelId": tall, "ops": [
                {"op": "set_parameter", "name": "b2x", "value": 110}]})
            control.call("save_part", {"modelId": tall, "path": tall_file})
            answer = mcp.tool("rebuild_part", {"model_id": rig3})
            first = answer.split("\n", 1)[0]
            check(" broke: concentric mate: the point (" in first and " picked on a cylinder of radius 5 for " in first
                  and first.endswith(": the face it was picked on has moved or changed; pick it again."),
                  f"after b2x = 110 the window's mate: {first!r}")
        finally:
            mcp.close()
        control.close()
        desktop.stop()


scenario(main)
