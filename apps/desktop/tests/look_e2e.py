#!/usr/bin/env python3
"""The window as a user sees it, in four states at three sizes, checked by its pixels.

An empty window; a part whose history holds a sketch, an extrusion, a fillet
and a hole (also with the sketch editor, a fillet form, an extrude form with
its box on the canvas, and the mass properties open); an assembly of two parts held by two mates; a drawing sheet
with three views and dimensions. Each state is photographed through WebDriver
at 1280x800, 1440x900 and 1600x1000 and kept as <out>/<state>-<size>.png. A
state passes when the pixels show its content: the model covers part of the
viewport (and not all of it), the sheet shows its frame and views, no error
toast is up, and the side panels of a state with content are not blank; and
when its layout holds: every ribbon group ends inside the window with its
caption drawn, no two labels overlap (the page reports its text boxes), no
panel covers the view cube, every button of the view toolbar is in sight, a
form just opened shows no error, every sketch tool is in sight, and the
extrude box's distance field is wide enough to read, takes typing and lies
clear of the view toolbar and the cube (in the top view too).
Run as: look_e2e.py <vantorel-desktop> <output folder> (under an X server of at least 1600x1000).
"""
import base64
import json
import os
import subprocess
import sys
import time

from e2e_harness import check, decode_png, http, scenario, sheet_fitted, sheet_rects, step, wait_for, window_session

SIZES = [(1280, 800), (1440, 900), (1600, 1000)]

PLATE = [
    {"op": "add_feature", "feature": {"id": "s1", "type": "sketch", "plane": {"base": "XY"},
                                      "profiles": [{"kind": "rect", "width": 60, "height": 40}]}},
    {"op": "add_feature", "feature": {"id": "e1", "type": "extrude", "sketch": "s1", "distance": 12}},
    {"op": "add_feature", "feature": {"id": "f1", "type": "fillet", "edges": {"parallel": "Z"}, "radius": 5}},
    {"op": "add_feature", "feature": {"id": "h1", "type": "hole", "plane": {"base": "XY", "offset": 12},
                                      "points": [[0, 0]], "diameter": 10, "through": True}},
]


def cylinder_part(name, radius, height):
    return {"part": {"schema": "vantorel.part/1", "name": name,
                     "features": [{"id": "f1", "type": "cylinder", "radius": radius, "height": height}]}}


PIN_ON_DISC = {"schema": "vantorel.assembly/1", "name": "Pin on disc", "mates": [], "components": [
    {"id": "disc", "name": "Disc", "source": cylinder_part("Disc", 25, 6), "fixed": True},
    {"id": "pin", "name": "Pin", "source": cylinder_part("Pin", 5, 30), "transform": {"position": [40, 0, 20]}},
]}
MATES = [
    {"op": "add_mate", "mate": {"id": "axis", "type": "concentric",
                                "a": {"component": "disc", "face": {"surface": "cylinder"}},
                                "b": {"component": "pin", "face": {"surface": "cylinder"}}}},
    {"op": "add_mate", "mate": {"id": "seat", "type": "coincident",
                                "a": {"component": "disc", "face": {"normal": "+Z"}},
                                "b": {"component": "pin", "face": {"normal": "-Z"}}}},
]


class Shot:
    """One screenshot: its pixels, and the page's rectangles of named elements."""

    def __init__(self, desktop, name, out, regions):
        desktop.wait_page("new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))", 10, "two frames")
        status, answer = http(desktop.driver_port, "GET", f"/session/{desktop.session}/screenshot")
        check(status == 200, f"no screenshot of {name} ({status})")
        data = base64.b64decode(answer["value"])
        self.path = os.path.join(out, f"{name}.png")
        with open(self.path, "wb") as f:
            f.write(data)
        self.name = name
        self.width, self.height, self.rows = decode_png(data)
        rects = desktop.evaluate(
            "JSON.stringify(Object.fromEntries(Object.entries(" + json.dumps(regions) + ").map(([k, sel]) => {"
            " const e = document.querySelector(sel); const r = e && e.getBoundingClientRect();"
            " return [k, r && r.width > 0 ? [r.left, r.top, r.right, r.bottom] : null]; })))")
        self.rects = json.loads(rects)
        # Page rectangles are in CSS pixels; the picture may be larger by the device's ratio.
        self.scale = self.width / desktop.evaluate("window.innerWidth")
        step(f"{name}: {self.width}x{self.height}, kept as {self.path}")

    def region(self, key, inset=6):
        rect = self.rects.get(key)
        check(rect is not None, f"{self.name}: no {key} on the page")
        left, top, right, bottom = (round(v * self.scale) for v in rect)
        return (max(0, left + inset), max(0, top + inset), min(self.width, right - inset), min(self.height, bottom - inset))

    def pixels(self, box, every=2):
        left, top, right, bottom = box
        for y in range(top, bottom, every):
            row = self.rows[y]
            for x in range(left, right, every):
                yield row[x]

    def background(self, box):
        """The most common colour of the box: the empty viewport or the sheet's paper."""
        counts = {}
        for p in self.pixels(box, 4):
            counts[p] = counts.get(p, 0) + 1
        return max(counts, key=counts.get)

    def busy(self, box):
        """Share of pixels that differ from their right neighbour: text, icons and lines, none on a blank panel."""
        left, top, right, bottom = box
        edges = total = 0
        for y in range(top, bottom, 2):
            row = self.rows[y]
            for x in range(left, right - 1, 2):
                a, b = row[x], row[x + 1]
                total += 1
                edges += max(abs(a[i] - b[i]) for i in range(3)) > 40
        return edges / max(1, total)


def no_error_toast(desktop, name):
    toast = desktop.evaluate("[...document.querySelectorAll('[role=alert]')].map((e) => e.innerText).join(' | ')")
    check(toast == "", f"{name}: an error is shown: {toast}")


def viewport_shows_model(shot, least=0.04, most=0.9):
    # Below the view toolbar and the view cube, above the selection bar; the
    # background is a vertical gradient, so each row is compared with its own
    # two ends, which a fitted model leaves free.
    left, top, right, bottom = shot.region("viewport")
    top, bottom = top + round(140 * shot.scale), bottom - round(60 * shot.scale)
    check(bottom - top > 100, f"{shot.name}: the viewport is too small: {shot.rects['viewport']}")
    drawn = total = 0
    for y in range(top, bottom, 2):
        row = shot.rows[y]
        ends = (row[left], row[right - 1])
        for x in range(left, right, 2):
            p = row[x]
            total += 1
            drawn += min(max(abs(p[i] - e[i]) for i in range(3)) for e in ends) > 8
    share = drawn / max(1, total)
    check(least <= share <= most, f"{shot.name}: the model covers {share:.1%} of the viewport (wanted {least:.0%} to {most:.0%})")
    return share


def panel_not_blank(shot, key):
    share = shot.busy(shot.region(key, inset=2))
    check(share > 0.004, f"{shot.name}: the {key} panel is blank ({share:.2%} of its pixels are text or lines)")


def ribbon_whole(desktop, shot):
    """Every group of the shown ribbon tab ends inside the panel and its caption is drawn there."""
    groups = json.loads(desktop.evaluate(
        "JSON.stringify((() => { const p = document.querySelector('[role=tabpanel]'); if (!p) return null;"
        " const b = p.getBoundingClientRect();"
        " return { panel: [b.left, b.top, b.right, b.bottom], scroll: p.scrollWidth - p.clientWidth,"
        " groups: [...p.querySelectorAll('[role=group]')].map((g) => { const r = g.getBoundingClientRect();"
        " const c = g.lastElementChild.getBoundingClientRect();"
        " return [g.getAttribute('aria-label'), [r.left, r.top, r.right, r.bottom], [c.left, c.top, c.right, c.bottom], !!g.dataset.folded]; }) }; })())"))
    check(groups and groups["groups"], f"{shot.name}: no ribbon groups")
    check(groups["scroll"] <= 1, f"{shot.name}: the ribbon panel scrolls by {groups['scroll']} px")
    right = groups["panel"][2]
    for caption, box, caption_box, _ in groups["groups"]:
        check(box[2] <= right + 1, f"{shot.name}: the ribbon group {caption} is cut off at {right} (ends at {box[2]})")
        # Its caption is inked where the page says it is: a group drawn whole.
        left, top, rt, bottom = (round(v * shot.scale) for v in caption_box)
        inked = shot.busy((left, top, min(rt, shot.width), min(bottom, shot.height)))
        check(inked > 0.004, f"{shot.name}: the caption of {caption} is not drawn ({inked:.1%})")
    folded = [g[0] for g in groups["groups"] if g[3]]
    step(f"{shot.name}: {len(groups['groups'])} ribbon groups, folded: {', '.join(folded) or 'none'}")
    return folded


def labels_apart(desktop, shot):
    pairs = desktop.evaluate("JSON.stringify(window.vantorelLayout.overlaps())")
    check(pairs == "[]", f"{shot.name}: labels overlap: {pairs[:600]}")


def cube_free(desktop, shot):
    """The view cube is what the pointer meets at its centre: no panel lies over it."""
    cover = desktop.evaluate(
        "(() => { const roll = document.querySelector('main [aria-label=\"Roll 90° clockwise\"]'); if (!roll) return 'no cube';"
        " const cube = roll.parentElement; const r = cube.getBoundingClientRect();"
        " const points = [[0.5, 0.5], [0.3, 0.3], [0.7, 0.7], [0.5, 0.2], [0.5, 0.8]];"
        " const over = points.map(([fx, fy]) => document.elementFromPoint(r.left + fx * r.width, r.top + fy * r.height))"
        "   .filter((e) => e && !cube.contains(e));"
        " return over.map((e) => (e.closest('section,[role=region],[role=dialog]')?.getAttribute('aria-label') ?? e.tagName)).join(', '); })()")
    check(cover == "", f"{shot.name}: the view cube is covered by {cover}")


def view_toolbar_whole(desktop, shot):
    """Every button of the view toolbar is in sight: the pointer meets it at its centre, and the view cube is clear of it."""
    hidden = desktop.evaluate(
        "(() => { const bar = document.querySelector('main [role=toolbar][aria-label=View]'); if (!bar) return 'no toolbar';"
        " const roll = document.querySelector('main [aria-label=\"Roll 90° clockwise\"]'); const cube = roll && roll.parentElement.getBoundingClientRect();"
        " return [...bar.querySelectorAll('button')].filter((b) => { const r = b.getBoundingClientRect();"
        "   const at = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);"
        "   const underCube = cube && r.right > cube.left && r.left < cube.right && r.bottom > cube.top && r.top < cube.bottom;"
        "   return r.width === 0 || !at || !b.contains(at) || underCube; }).map((b) => b.textContent.trim()).join(', '); })()")
    check(hidden == "", f"{shot.name}: buttons of the view toolbar out of sight: {hidden}")


def layout_holds(desktop, shot, cube=True):
    folded = ribbon_whole(desktop, shot)
    labels_apart(desktop, shot)
    if cube:
        cube_free(desktop, shot)
        view_toolbar_whole(desktop, shot)
    return folded


def extrude_box_clear(desktop, name):
    """The extrude editor's box on the canvas has a distance field wide enough to read and lies clear of the view
    toolbar and the view cube."""
    facts = json.loads(desktop.evaluate(
        "JSON.stringify((() => { const box = document.querySelector('[role=group][aria-label=\"Extrude on canvas\"]');"
        " const field = box && box.querySelector('input[aria-label=\"Extrude distance\"]'); if (!field) return null;"
        " const rect = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };"
        " const roll = document.querySelector('main [aria-label=\"Roll 90° clockwise\"]');"
        " const bar = document.querySelector('main [role=toolbar][aria-label=View]');"
        " return { box: rect(box), field: rect(field), cube: roll && rect(roll.parentElement), bar: bar && rect(bar) }; })())"))
    check(facts, f"{name}: no distance field in the extrude box")
    width = facts["field"][2] - facts["field"][0]
    check(width >= 48, f"{name}: the extrude box's distance field is {width:.0f} px wide")

    def meets(a, b):
        return b is not None and a[2] > b[0] and a[0] < b[2] and a[3] > b[1] and a[1] < b[3]
    for what in ("cube", "bar"):
        check(not meets(facts["box"], facts[what]), f"{name}: the extrude box {facts['box']} lies over the view {what} {facts[what]}")


def click_page(desktop, profile, where):
    """Clicks with the X pointer at the page point that the expression `where` gives as [x, y]."""
    x, y = desktop.evaluate(where)
    window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Vantorel$"], env=profile.env, check=True,
                            capture_output=True, text=True, timeout=20).stdout.split()[0]
    geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window], env=profile.env, check=True,
                              capture_output=True, text=True, timeout=20).stdout
    at = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
    # The page lies below the native menu bar: what the window is taller than the page.
    top = int(at["Y"]) + int(at["HEIGHT"]) - desktop.evaluate("window.innerHeight")
    subprocess.run(["xdotool", "mousemove", str(int(at["X"]) + round(x)), str(top + round(y)), "click", "1"], env=profile.env, check=True, timeout=20)
    desktop.wait_page("document.hasFocus()", 20, "the page has the keyboard after the click")


def ribbon_command(desktop, caption, label):
    """Runs a ribbon button, from its folded group's drop-down when the group is folded."""
    done = desktop.wait_page(
        f"(() => {{ const g = document.querySelector('[role=tabpanel] [role=group][aria-label={json.dumps(caption)}]');"
        " if (!g) return false; if (g.dataset.folded) { g.querySelector('button').click(); return 'menu'; }"
        f" const b = [...g.querySelectorAll('button')].find((e) => e.textContent.trim() === {json.dumps(label)} && !e.disabled);"
        " if (!b) return false; b.click(); return 'button'; })()", 30, f"the ribbon's {caption} group")
    if done == "menu":
        desktop.wait_page(
            f"(() => {{ const e = [...document.querySelectorAll('[role=menu] [role=menuitem]')].find((m) => m.textContent.includes({json.dumps(label)}));"
            " if (!e) return false; e.click(); return true; })()", 30, f"{label} in the folded {caption} group")


def form_opens_clean(desktop, name, title):
    """A form just opened shows its guidance, never an error, once its first preview had time to answer."""
    form = f"document.querySelector('[role=dialog][aria-label={json.dumps(title)}]')"
    desktop.wait_page(f"!!{form}", 30, f"the {title} form")
    # Its preview has answered once the form's status line no longer turns.
    desktop.wait_page(f"!{form}.querySelector('.animate-spin')", 60, f"the {title} form's first preview")
    errors = desktop.evaluate(
        f"(() => {{ const f = document.querySelector('[role=dialog][aria-label={json.dumps(title)}]');"
        " return [...f.querySelectorAll('[role=alert], .text-red-600, .text-red-700')].map((e) => e.innerText.trim()).filter(Boolean).join(' | '); })()")
    check(errors == "", f"{name}: the {title} form opens with an error: {errors}")


REGIONS = {"viewport": 'main[aria-label="3D viewport"]', "browser": 'aside[aria-label="Model browser"]',
           "inspector": 'aside[aria-label="Inspector"]', "ribbon": '[role="tablist"]', "panel": '[role="tabpanel"]',
           "sheet": '[data-testid="drawing-canvas"]'}


def main(program):
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    with window_session(program) as session:
        profile = session.profile
        desktop = None
        try:
            desktop = session.start()
            control = desktop.control()

            step("An empty window")
            for width, height in SIZES:
                desktop.resize(width, height)
                shot = Shot(desktop, f"empty-window-{width}x{height}", out, REGIONS)
                no_error_toast(desktop, shot.name)
                panel_not_blank(shot, "panel")  # the ribbon's buttons with their pictures
                share = viewport_shows_model(shot, least=0.0, most=0.02)
                layout_holds(desktop, shot)
                step(f"empty viewport: {share:.2%} drawn")

            step("A part with a sketch, an extrusion, a fillet and a hole")
            plate = control.call("new_part", {"name": "Plate"})["modelId"]
            control.call("apply_operations", {"modelId": plate, "ops": PLATE})
            desktop.wait_page("document.title.includes('Plate')", 60, "the page shows the part")
            desktop.wait_page("(() => { const t = document.querySelector('aside[aria-label=\"Model browser\"]')?.innerText ?? '';"
                              " return ['Sketch', 'Extrude', 'Fillet', 'Hole'].every((w) => t.includes(w)); })()",
                              60, "the history lists the four features")
            # Listed is not shown: every row of the history tree lies inside
            # the tree's visible box (the browser below once squeezed it to four).
            desktop.wait_page("(() => { const tree = document.querySelector('[role=tree][aria-label=\"Feature history\"]');"
                              " if (!tree) return false; const box = tree.getBoundingClientRect();"
                              " const rows = [...tree.querySelectorAll('[role=treeitem]')];"
                              " return rows.length >= 6 && rows.every((r) => { const b = r.getBoundingClientRect();"
                              " return b.height > 0 && b.top >= box.top - 1 && b.bottom <= box.bottom + 1; }); })()",
                              30, "every row of the history is in view")
            desktop.wait_page("[...document.querySelectorAll('footer')].some((f) => f.innerText.includes('Plate rebuilt'))", 60, "the part is rebuilt")
            for width, height in SIZES:
                size = f"{width}x{height}"
                desktop.resize(width, height)
                desktop.wait_page("!window.vantorel.isAnimating", 30, "the view comes to rest")
                shot = Shot(desktop, f"part-{size}", out, REGIONS)
                no_error_toast(desktop, shot.name)
                share = viewport_shows_model(shot)
                panel_not_blank(shot, "browser")
                panel_not_blank(shot, "panel")
                folded = layout_holds(desktop, shot)
                step(f"part: the model covers {share:.1%} of the viewport")

                if width == SIZES[0][0]:
                    step("Ctrl+A over the window selects the part, not the page's text")
                    # A click on the viewport's empty corner gives the window the keyboard, as a user's would.
                    click_page(desktop, profile, "(() => { const r = document.querySelector('main[aria-label=\"3D viewport\"]').getBoundingClientRect();"
                               " return [r.left + 24, r.bottom - 90]; })()")
                    subprocess.run(["xdotool", "key", "ctrl+a"], env=profile.env, check=True, timeout=20)
                    desktop.wait_page("window.vantorel.getSelection().filter((r) => r.kind === 'body').length === 1", 20, "the part's body selected")
                    text = desktop.evaluate("String(window.getSelection())")
                    check(text == "", f"Ctrl+A selected the page's text: {text[:200]!r}")
                    desktop.evaluate("(window.vantorel.setSelection([]), true)")

                step(f"The part's mass properties at {size}")
                desktop.wait_page("(() => { const t = [...document.querySelectorAll('[role=tab]')].find((e) => e.textContent.trim().startsWith('Inspect'));"
                                  " if (!t) return false; t.click(); return true; })()", 20, "the Inspect tab")
                ribbon_command(desktop, "Measure", "Mass Properties")
                desktop.wait_page("!!document.querySelector('main [role=region][aria-label=\"Mass properties\"]')", 20, "the mass card")
                # The card names the part's material as its history does, and adds the core's exact area and centre of mass.
                desktop.wait_page("(() => { const t = document.querySelector('main [role=region][aria-label=\"Mass properties\"]').innerText;"
                                  " return ['No material', 'Surface area', 'Center of mass'].every((w) => t.includes(w)); })()", 20,
                                  "the mass card's material, area and centre of mass")
                shot = Shot(desktop, f"part-mass-{size}", out, REGIONS)
                layout_holds(desktop, shot)
                desktop.wait_page("(() => { const c = document.querySelector('main [role=region][aria-label=\"Mass properties\"]');"
                                  " const b = c && [...c.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Close');"
                                  " if (!b) return false; b.click(); return true; })()", 20, "the mass card's Close")
                desktop.wait_page("(() => { const t = [...document.querySelectorAll('[role=tab]')].find((e) => e.textContent.trim() === 'Model');"
                                  " if (!t) return false; t.click(); return true; })()", 20, "the Model tab")

                step(f"A fillet form opened with nothing selected at {size}")
                desktop.evaluate("window.vantorel.setSelection([]) || true")
                ribbon_command(desktop, "Modify", "Fillet")
                form_opens_clean(desktop, f"part-fillet-{size}", "New Fillet")
                shot = Shot(desktop, f"part-fillet-{size}", out, REGIONS)
                layout_holds(desktop, shot)
                desktop.wait_page("(() => { const f = document.querySelector('[role=dialog][aria-label=\"New Fillet\"]');"
                                  " const b = f && [...f.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Cancel');"
                                  " if (!b) return false; b.click(); return true; })()", 20, "the form's Cancel")
                desktop.wait_page("!document.querySelector('[role=dialog][aria-label=\"New Fillet\"]')", 20, "the form closes")

                step(f"The extrude form's box on the canvas at {size}")
                ribbon_command(desktop, "Create", "Extrude")
                desktop.wait_page("!!document.querySelector('[role=group][aria-label=\"Extrude on canvas\"] input')", 30, "the extrude box")
                extrude_box_clear(desktop, f"part-extrude-{size}")
                if width == SIZES[0][0]:
                    # Typed into as a user would: a click in the field, the old value selected and replaced.
                    field = "document.querySelector('[role=group][aria-label=\"Extrude on canvas\"] input')"
                    click_page(desktop, profile, f"(() => {{ const r = {field}.getBoundingClientRect(); return [(r.left + r.right) / 2, (r.top + r.bottom) / 2]; }})()")
                    subprocess.run(["xdotool", "key", "ctrl+a"], env=profile.env, check=True, timeout=20)
                    subprocess.run(["xdotool", "type", "--delay", "40", "25"], env=profile.env, check=True, timeout=20)
                    desktop.wait_page(f"{field}.value === '25' && document.querySelector('[aria-label=\"Extrude distance: drag to change\"]')"
                                      "?.getAttribute('aria-valuenow') === '25'", 20, "the typed distance in the field and on the arrow")
                control.call("set_view", {"from": [0, 0, 1], "modelId": plate})
                desktop.wait_page("!window.vantorel.isAnimating", 30, "the top view comes to rest")
                extrude_box_clear(desktop, f"part-extrude-top-{size}")
                shot = Shot(desktop, f"part-extrude-top-{size}", out, REGIONS)
                layout_holds(desktop, shot)
                desktop.wait_page("(() => { const f = document.querySelector('[role=dialog][aria-label=\"New Extrude\"]');"
                                  " const b = f && [...f.querySelectorAll('button')].find((e) => e.textContent.trim() === 'Cancel');"
                                  " if (!b) return false; b.click(); return true; })()", 20, "the extrude form's Cancel")
                desktop.wait_page("!document.querySelector('[role=group][aria-label=\"Extrude on canvas\"]')", 20, "the extrude form closes")
                desktop.evaluate("window.vantorel.goHome() || true")
                desktop.wait_page("!window.vantorel.isAnimating", 30, "the view comes to rest")

                step(f"The sketch editor at {size}")
                ribbon_command(desktop, "Sketch", "Sketch")
                desktop.wait_page("[...document.querySelectorAll('[role=dialog]')].some((d) => d.innerText.includes('Confirm sketch'))", 30, "the sketch editor")
                shot = Shot(desktop, f"part-sketch-{size}", out, REGIONS)
                layout_holds(desktop, shot)
                # The browser's heading stays in the left column, above the status bar.
                inside = desktop.evaluate(
                    "(() => { const aside = document.querySelector('aside[aria-label=\"Model browser\"]').getBoundingClientRect();"
                    " const foot = [...document.querySelectorAll('footer')].map((f) => f.getBoundingClientRect()).sort((a, b) => b.bottom - a.bottom)[0];"
                    " return aside.bottom <= foot.top + 1; })()")
                check(inside, f"{shot.name}: the left column runs onto the status bar")
                tools = desktop.evaluate("document.querySelectorAll('[data-testid=sketch-tools] svg').length")
                check(tools >= 20, f"{shot.name}: the sketch tools show {tools} pictures")
                # Shown, not only there: every tool lies inside the editor's visible box without scrolling it.
                cut = desktop.evaluate(
                    "(() => { const grid = document.querySelector('[data-testid=sketch-tools]'); const box = grid.closest('[role=dialog]').getBoundingClientRect();"
                    " return [...grid.querySelectorAll('button')].filter((b) => { const r = b.getBoundingClientRect();"
                    " return r.top < box.top - 1 || r.bottom > box.bottom + 1; }).map((b) => b.textContent.trim()).join(', '); })()")
                check(cut == "", f"{shot.name}: sketch tools out of sight: {cut}")
                desktop.wait_page("(() => { const b = [...document.querySelectorAll('[role=dialog] button')].find((e) => e.textContent.trim() === 'Exit without saving');"
                                  " if (!b) return false; b.click(); return true; })()", 20, "Exit without saving")
                desktop.wait_page("![...document.querySelectorAll('[role=dialog]')].some((d) => d.innerText.includes('Confirm sketch'))", 30, "the sketch editor closes")
                # The editor turned the view to the sketch plane: back to where the next size starts.
                desktop.evaluate("window.vantorel.goHome() || true")
                desktop.wait_page("!window.vantorel.isAnimating", 30, "the view comes to rest")
                if width == SIZES[0][0]:
                    check(folded, f"{shot.name}: at {size} the Model tab fits without folding a group, so folding went untested")

            step("A drawing sheet with three views and dimensions")
            # The sheet is fitted to the window it opens in: opened in the smallest, it stays whole in the larger.
            desktop.resize(*SIZES[0])
            made = control.call("new_drawing", {"source": plate, "name": "Plate sheet",
                                                "views": [{"id": "v1", "type": "standard", "orientation": "front"},
                                                          {"id": "v2", "type": "standard", "orientation": "top"},
                                                          {"id": "v3", "type": "standard", "orientation": "right"}],
                                                "autoDimension": True})
            sheet_id = made["modelId"]
            drawing = control.call("get_drawing", {"modelId": sheet_id})
            text = json.dumps(drawing)[:600]
            document = drawing.get("document", {})
            check(len(document.get("views", [])) == 3, f"the drawing has not three views: {text}")
            check(len(document.get("dimensions", [])) >= 2, f"the drawing has no dimensions: {text}")
            desktop.wait_page("document.title.includes('Plate sheet')", 60, "the page shows the drawing")
            desktop.wait_page("!!document.querySelector('[data-testid=drawing-canvas]')", 60, "the sheet is drawn")
            # The canvas comes before its fit to the room it settles in: photographed
            # earlier, the sheet may lie at its first camera, its frame out of sight.
            wait_for(lambda: (lambda r: bool(r and r["title"] and sheet_fitted(r)))(sheet_rects(desktop)), 30,
                     "the sheet fitted to the canvas with its title block", every=0.2)
            for width, height in SIZES:
                desktop.resize(width, height)
                shot = Shot(desktop, f"drawing-{width}x{height}", out, REGIONS)
                no_error_toast(desktop, shot.name)
                check_sheet(shot)
                layout_holds(desktop, shot, cube=False)
            control.call("close_model", {"modelId": sheet_id})
            control.call("close_model", {"modelId": plate})

            step("An assembly of two parts with two mates")
            rig = control.call("new_assembly", {"name": "Pin on disc", "document": PIN_ON_DISC})["modelId"]
            solved = control.call("apply_assembly_operations", {"modelId": rig, "ops": MATES})
            check("axis" in json.dumps(solved) and "seat" in json.dumps(solved), f"the mates are not reported: {str(solved)[:400]}")
            desktop.wait_page("document.title.includes('Pin on disc')", 60, "the page shows the assembly")
            desktop.wait_page("(() => { const t = document.querySelector('aside[aria-label=\"Model browser\"]')?.innerText ?? '';"
                              " return t.includes('Disc') && t.includes('Pin'); })()", 60, "the model browser lists both components")
            for width, height in SIZES:
                desktop.resize(width, height)
                desktop.wait_page("!window.vantorel.isAnimating", 30, "the view comes to rest")
                shot = Shot(desktop, f"assembly-{width}x{height}", out, REGIONS)
                no_error_toast(desktop, shot.name)
                share = viewport_shows_model(shot, least=0.02)
                panel_not_blank(shot, "browser")
                layout_holds(desktop, shot)
                step(f"assembly: the model covers {share:.1%} of the viewport")

            control.close()
            desktop.stop()
        except Exception:
            # What the window showed when a state did not come: kept beside the others.
            if desktop and desktop.proc.poll() is None:
                try:
                    status, answer = http(desktop.driver_port, "GET", f"/session/{desktop.session}/screenshot")
                    if status == 200:
                        with open(os.path.join(out, "failed.png"), "wb") as f:
                            f.write(base64.b64decode(answer["value"]))
                    step(f"the page's title then: {desktop.evaluate('document.title')!r}")
                except Exception as e:  # the original failure matters more
                    step(f"no picture of the failure: {e}")
            raise


def check_sheet(shot):
    """The sheet's frame closes around it, and its views draw lines inside."""
    box = shot.region("sheet", inset=2)
    paper = shot.background(box)
    left, top, right, bottom = box
    dark = [[max(abs(p[i] - paper[i]) for i in range(3)) > 80 for p in shot.rows[y][left:right]] for y in range(top, bottom)]
    width, height = right - left, bottom - top
    # A frame line is a row or column that is dark over most of the drawn sheet's extent.
    rows = [y for y in range(height) if sum(dark[y]) > 0.5 * width]
    cols = [x for x in range(width) if sum(dark[y][x] for y in range(height)) > 0.5 * height]
    check(len(rows) >= 2 and len(cols) >= 2, f"{shot.name}: no frame on the sheet (long rows {len(rows)}, long columns {len(cols)})")
    inner = (min(rows) + 4, max(rows) - 4, min(cols) + 4, max(cols) - 4)
    check(inner[1] - inner[0] > 100 and inner[3] - inner[2] > 100, f"{shot.name}: the frame is too small: {inner}")
    # Views and dimensions: lines in the frame's upper two thirds, where the title block is not.
    upper = inner[0] + (inner[1] - inner[0]) * 2 // 3
    inked = sum(dark[y][x] for y in range(inner[0], upper) for x in range(inner[2], inner[3]))
    share = inked / max(1, (upper - inner[0]) * (inner[3] - inner[2]))
    check(share > 0.005, f"{shot.name}: the sheet shows no views ({share:.2%} inked inside the frame)")
    # Three views stand apart: three bands of ink along one of the axes.
    def bands(counts):
        runs, inside = 0, False
        for c in counts:
            if c and not inside:
                runs += 1
            inside = bool(c)
        return runs
    across = [sum(dark[y][x] for y in range(inner[0], upper)) > 2 for x in range(inner[2], inner[3])]
    down = [sum(dark[y][x] for x in range(inner[2], inner[3])) > 2 for y in range(inner[0], upper)]
    check(max(bands(across), bands(down)) >= 2, f"{shot.name}: the views do not stand apart ({bands(across)} across, {bands(down)} down)")
    step(f"drawing: frame {inner}, {share:.2%} inked")


scenario(main)
