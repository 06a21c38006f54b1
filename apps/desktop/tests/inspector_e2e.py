#!/usr/bin/env python3
"""One body, one volume, in the real window.

An AI client opens a STEP sphere and builds a part with a round hole. For
each, the inspector's Geometry row of the selected body and its Mass
properties show the same volume, the core's exact figure, with no word of
the display mesh beside it; the Mass properties card shows it too. Rods
turned from rectangles have the cylinder primitive's faces, and the
inspector names a flat end with its whole area.
Run as: inspector_e2e.py <vantorel-desktop> <STEP fixture> (under xvfb-run);
the sphere lies beside the fixture.
"""
import json
import math
import os
import re
import sys

from e2e_harness import check, scenario, settled, step, window_session

STEP_FIXTURE = sys.argv[2] if len(sys.argv) > 2 else ""
SPHERE = os.path.join(os.path.dirname(STEP_FIXTURE), "sphere.step")
APPROXIMATE = "approximate (from the display mesh)"


def section_value(desktop, section, label):
    """The value shown beside `label` in the inspector's `section`, once it is there."""
    return desktop.wait_page(
        "(() => { const s = [...document.querySelectorAll('aside[aria-label=\"Inspector\"] section')]"
        f".find((e) => e.querySelector('button')?.firstChild?.textContent?.trim() === {json.dumps(section)});"
        f" const row = s && [...s.querySelectorAll('tr')].find((tr) => tr.cells[0]?.textContent === {json.dumps(label)});"
        " return row ? row.cells[1].firstChild.textContent : false; })()",
        30, f"the inspector's {section} {label}")


def card_value(desktop, label):
    """The value beside `label` on the Mass properties card, once the core's rows have arrived."""
    return desktop.wait_page(
        "(() => { const c = document.querySelector('main [role=region][aria-label=\"Mass properties\"]');"
        " if (!c || !c.innerText.includes('Center of mass')) return false;"
        " const row = [...c.querySelectorAll('div.flex.justify-between')]"
        f".find((d) => d.firstChild?.textContent === {json.dumps(label)});"
        " return row ? row.lastChild.textContent : false; })()",
        30, f"the mass card's {label}")


def one_volume(desktop, control, model, what, expected=None):
    """Selects the model's body and checks that every volume shown is the core's exact one."""
    exact = control.call("mass_properties", {"modelId": model})["volume"]
    check(expected is None or abs(exact - expected) < 1e-5 * expected, f"{what}: the core measures {exact}, not {expected}")
    # The view keeps only bodies it has meshes of, and the page can name the
    # model before its body's mesh arrives: select until the body is kept.
    desktop.wait_page(f"window.vantorel.setSelection([{{ bodyId: {json.dumps(model + '/b0')}, kind: 'body' }}]) === 1",
                      60, f"{what}: the view holding its body to select")
    # The core's volume and area are shown: the section says whose figures they are.
    meta = desktop.wait_page(
        "(() => { const s = [...document.querySelectorAll('aside[aria-label=\"Inspector\"] section')]"
        ".find((e) => e.querySelector('button')?.firstChild?.textContent?.trim() === 'Geometry');"
        " const m = s && s.querySelector('button span')?.textContent; return m === 'exact' ? m : false; })()",
        30, f"{what}: the Geometry section's meta 'exact'")
    check(meta == "exact", f"{what}: the Geometry meta says {meta!r}")

    # The sections show the display mesh's figures until the core's measurement arrives.
    def exact_shown(pair):
        try:
            return pair[0] == pair[1] and abs(float(pair[0][:-4].replace(",", "")) - exact) < 0.01
        except ValueError:
            return False
    geometry, mass = settled(lambda: (section_value(desktop, "Geometry", "Volume"),
                                      section_value(desktop, "Mass properties", "Volume")), exact_shown, 30)
    check(geometry == mass, f"{what}: Geometry says {geometry!r}, Mass properties {mass!r}")
    check(geometry.endswith(" mm³") and abs(float(geometry[:-4].replace(",", "")) - exact) < 0.01,
          f"{what}: the inspector says {geometry!r}, the core {exact}")
    shown = geometry
    desktop.wait_page("(() => { const t = [...document.querySelectorAll('[role=tab]')].find((e) => e.textContent.trim().startsWith('Inspect'));"
                      " if (!t) return false; t.click(); return true; })()", 20, "the Inspect tab")
    desktop.click_text("[role=tabpanel] button", "Mass Properties")
    card = card_value(desktop, "Volume")
    check(card == shown, f"{what}: the mass card says {card!r}, the core {shown!r}")
    desktop.wait_page("(() => { const c = document.querySelector('main [role=region][aria-label=\"Mass properties\"]');"
                      " const b = c && [...c.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Close');"
                      " if (!b) return false; b.click(); return true; })()", 20, "the mass card's Close")
    desktop.evaluate("(window.vantorel.setSelection([]), true)")


def main(program):
    with window_session(program) as session:
        profile = session.profile
        desktop = session.start()
        control = desktop.control()

        step("a STEP sphere: its exact volume, not its mesh's")
        opened = control.call("open_file", {"path": SPHERE})
        sphere = opened.get("modelId") or opened["model"]["modelId"]
        bodies = control.call("get_model", {"modelId": sphere})["bodies"]
        check(bodies[0]["exact"] is True, f"the sphere's body is not exact: {bodies[0]}")
        desktop.wait_page("document.title.includes('sphere')", 60, "the page shows the sphere")
        # The record carries the core's exact figure, which the display mesh falls short of.
        check(abs(bodies[0]["volume"] - control.call("mass_properties", {"modelId": sphere})["volume"]) < 1e-6 * bodies[0]["volume"],
              f"the sphere's record: {bodies[0]}")
        one_volume(desktop, control, sphere, "the sphere")

        step("a part with a hole: the Geometry row agrees with the mass properties")
        part = control.call("new_part", {"name": "Holed"})["modelId"]
        control.call("apply_operations", {"modelId": part, "ops": [
            {"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [40, 30, 10]}},
            {"op": "add_feature", "feature": {"id": "h1", "type": "hole", "plane": {"base": "XY", "offset": 10},
                                              "points": [[20, 15]], "diameter": 10, "through": True}}]})
        desktop.wait_page("document.body.innerText.includes('Parametric part')", 30, "the page shows the part")
        one_volume(desktop, control, part, "the part", 40 * 30 * 10 - math.pi * 25 * 10)

        step("the card of an empty part, the sketch chip and the copy buttons can be read and clicked")
        empty = control.call("new_part", {"name": "Empty"})["modelId"]
        outside = desktop.wait_page(
            "(() => { const h = [...document.querySelectorAll('h2')].find((e) => e.textContent === 'Empty is empty');"
            " const card = h && h.parentElement; if (!card) return false; const c = card.getBoundingClientRect();"
            " return { out: [...card.querySelectorAll('button')].filter((b) => { const r = b.getBoundingClientRect();"
            " return r.left < c.left || r.right > c.right || r.bottom > c.bottom; }).map((b) => b.textContent) }; })()",
            30, "the empty part's card")["out"]
        check(outside == [], f"buttons stick out of the empty part's card: {outside}")
        control.call("close_model", {"modelId": empty})
        desktop.wait_page("document.title.includes('Holed')", 30, "the holed part shown again")
        body = json.dumps(part + "/b0")
        desktop.wait_page(f"window.vantorel.setSelection([{{ bodyId: {body}, kind: 'face',"
                          f" id: window.vantorel.getMesh({body}).faceIds[0] }}]) === 1", 30, "one planar face selected")
        placed = desktop.wait_page(
            "(() => { const chip = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Sketch on face');"
            " const bar = document.querySelector('[role=radiogroup][aria-label=\"Selection filter\"]');"
            " if (!chip || !bar) return false; const c = chip.getBoundingClientRect(), f = bar.getBoundingClientRect();"
            " const hit = [...bar.querySelectorAll('button')].map((b) => { const r = b.getBoundingClientRect();"
            " return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2) === b ? '' : b.textContent; });"
            " return { overlap: c.bottom > f.top && c.top < f.bottom && c.right > f.left && c.left < f.right,"
            " covered: hit.filter((t) => t) }; })()",
            30, "the Sketch on face chip and the selection filter bar")
        check(not placed["overlap"] and placed["covered"] == [],
              f"the Sketch on face chip lies over the selection filter bar: {placed}")
        copy = desktop.wait_page(
            "(() => { const b = document.querySelector('aside[aria-label=\"Inspector\"] button[aria-label^=\"Copy \"]');"
            " return b ? { svg: !!b.querySelector('svg'), text: b.textContent } : false; })()",
            30, "a copy button in the inspector")
        check(copy["svg"] and copy["text"] == "", f"the inspector's copy button shows {copy}")
        # The face is named as the user sees it, by its number, kind and size, with no internal id row.
        named = desktop.wait_page(
            "(() => { const s = [...document.querySelectorAll('aside[aria-label=\"Inspector\"] section')];"
            " const title = s.find((e) => e.querySelector('button')?.firstChild?.textContent?.trim() === 'Selection')?.querySelector('p')?.textContent;"
            " const rows = s.find((e) => e.querySelector('button')?.firstChild?.textContent?.trim() === 'Geometry');"
            " return title && title.includes(' · plane · ') ? { title, labels: [...rows.querySelectorAll('tr')].map((tr) => tr.cells[0]?.textContent) } : false; })()",
            30, "the selected face's name with its kind")
        check(re.fullmatch(r"Face \d+ · plane · [\d,]+\.\d\d mm² · Body 1", named["title"]) is not None,
              f"the inspector names the face {named['title']!r}")
        check(not any(label.endswith(" id") for label in named["labels"]), f"the inspector shows an id row: {named['labels']}")

        step("a turned rod: each flat end is one face, measured whole")
        for radius, height in ((20, 10), (7.5, 40)):
            turned = control.call("new_part", {"name": f"Rod {radius}"})["modelId"]
            control.call("apply_operations", {"modelId": turned, "ops": [
                {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"}, "entities": [
                    {"type": "line", "id": "a", "start": [0, 0], "end": [radius, 0]},
                    {"type": "line", "id": "b", "start": [radius, 0], "end": [radius, height]},
                    {"type": "line", "id": "c", "start": [radius, height], "end": [0, height]},
                    {"type": "line", "id": "d", "start": [0, height], "end": [0, 0]}]}},
                {"op": "add_feature", "feature": {"id": "r1", "type": "revolve", "sketch": "s1",
                                                  "axis": {"origin": [0, 0], "direction": [0, 1]}}}]})
            desktop.wait_page(f"document.title.includes({json.dumps(f'Rod {radius}')})", 30, "the page shows the rod")
            record = control.call("get_model", {"modelId": turned})["bodies"][0]
            # As the cylinder primitive: two discs and four quarters of its side.
            check(record["faceCount"] == 6, f"the rod r{radius} lists {record['faceCount']} faces")
            end = math.pi * radius * radius
            ends = []
            for face in range(record["faceCount"]):
                a = control.call("measure", {"modelId": turned, "a": {"kind": "face", "bodyId": "b0", "id": face}})["a"]
                if a["geometry"] == "plane":
                    ends.append((face, a["area"], a["centroid"][1]))
            check(len(ends) == 2 and all(abs(area - end) < 1e-6 * end for _, area, _ in ends),
                  f"the rod r{radius}'s flat faces measure {ends}, not two of {end}")
            body = json.dumps(turned + "/b0")
            desktop.wait_page(f"window.vantorel.setSelection([{{ bodyId: {body}, kind: 'face', id: {ends[0][0]} }}]) === 1",
                              60, "the rod's end selected")
            shown = f"{end:,.2f} mm²"
            title = desktop.wait_page(
                "(() => { const s = [...document.querySelectorAll('aside[aria-label=\"Inspector\"] section')];"
                " const t = s.find((e) => e.querySelector('button')?.firstChild?.textContent?.trim() === 'Selection')?.querySelector('p')?.textContent;"
                f" return t && t.includes({json.dumps(shown)}) ? t : false; }})()",
                30, f"the inspector naming the end with {shown}")
            check(title == f"Face {ends[0][0]} · plane · {shown} · Body 1", f"the inspector names the rod's end {title!r}")
            desktop.evaluate("(window.vantorel.setSelection([]), true)")

        step("a shell previewed on the rod's top: the form counts the face it opens, by no other face's number")
        top = [face for face, _, y in ends if abs(y - height) < 1e-6]
        check(len(top) == 1, f"the rod's top among its flat faces: {ends}")
        desktop.wait_page(f"window.vantorel.setSelection([{{ bodyId: {body}, kind: 'face', id: {top[0]} }}]) === 1",
                          60, "the rod's top selected")
        desktop.click_text("button", "Shell")
        status = desktop.wait_page(
            "(() => { const s = document.querySelector('[data-testid=\"feature-status\"]');"
            " const t = s && s.textContent; return t && t.includes('hollowed') ? t : false; })()",
            60, "the shell's preview status")
        check("open 1 face" in status and "Face" not in status, f"the shell's preview says {status!r}")
        desktop.click_text("footer button", "Cancel")

        page = desktop.evaluate("document.body.innerText")
        check(APPROXIMATE not in page, "an exact body's figures are marked approximate")
        desktop.stop()


scenario(main)
