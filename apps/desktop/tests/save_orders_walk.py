#!/usr/bin/env python3
"""Random orders of saves, closes and quits by the user and an AI client, with the real program.

Two parts, an assembly and a drawing of the first part, each with a file. A
fixed seed picks each step: the client's edit, its save to the model's own
file, to another open model's file, to a new file, its close; the user's Save
(Ctrl+S), Save As (the native dialog), Close (Ctrl+W) with each answer of its
question, File > Exit with each answer, sometimes with a client's edit while
the question is up. After every step the walk checks what a user relies on:
the window marks changed exactly the models the shell holds changed; a model
held saved has its last change in its file; a model that left (closed, or the
program ended) has its last change in its file, in a recovery snapshot, or the
user answered Don't Save for it; no model leaves unasked. An exit starts the
program again on the same profile, offers the kept work, and opens the files.
Run as: save_orders_walk.py <vantorel-desktop> [--seed N] [--steps N] (under xvfb-session), or through
scripts/save-orders-walk. CI does not run it: in about one run of ten on a loaded machine the page's web
process dies inside the system's software GL rasterizer, which the walk cannot go on from.
"""
import glob
import json
import os
import random
import subprocess
import sys
import time
from collections import Counter

from e2e_harness import Desktop, Failure, Profile, check, scenario, step, wait_for

TITLE_TAIL = " \u2014 Vantorel"
QUESTION = "[role=dialog][aria-label$=\"with unsaved changes?\"]"
RECOVERY = "[role=dialog][aria-label=\"Recover unsaved work\"]"
EXTENSION = {"part": "vtpt", "assembly": "vtasm", "drawing": "vtdrw"}
SAVE_DIALOG = {"part": "Save part", "assembly": "Save assembly", "drawing": "Save drawing"}
BOX = [{"op": "add_feature", "feature": {"id": "base", "type": "box", "size": [60, 40, 12]}}]

# The walk's steps and how often each is picked.
WEIGHTS = {
    "client_edit": 30, "client_save_own": 8, "client_save_other": 5, "client_save_new": 4, "client_close": 4,
    "reopen": 8, "user_save": 8, "user_save_as": 2, "user_close": 8, "edit_then_close": 4, "user_exit": 2,
}

# The models in the window: [name, dirty] for each, read from the title bar's list of open models (the title
# alone where one model is open).
WINDOW_MARKS = """
const header = document.querySelector('header');
const list = header && header.querySelector('button[aria-haspopup=menu]');
if (!list) {
  const t = document.title;
  if (!t.endsWith(%s) || t === 'Vantorel') { done([]); }
  else { const n = t.slice(0, -%d); done([[n.replace(/^\\u2022 /, ''), n.startsWith('\\u2022 ')]]); }
} else {
  list.click();
  requestAnimationFrame(() => setTimeout(() => {
    const rows = [...header.querySelectorAll('[role=menuitemradio] span:first-child')].map((e) => e.textContent);
    list.click();
    done(rows.map((r) => { const n = r.replace(/^\\u2713 /, ''); return n.endsWith(' \\u2022') ? [n.slice(0, -2), true] : [n, false]; }));
  }, 0));
}
""" % (json.dumps(TITLE_TAIL), len(TITLE_TAIL))


def find_value(record, test):
    """The first value below `record` for which test(key, value) holds, depth first."""
    if isinstance(record, dict):
        for key, value in record.items():
            if test(key, value):
                return value
            found = find_value(value, test)
            if found is not None:
                return found
    elif isinstance(record, list):
        for value in record:
            found = find_value(value, test)
            if found is not None:
                return found
    return None


def marker_of(kind, record):
    """The walk's mark in a saved document: the parameter t of a part or assembly, the drawing's revision."""
    if kind == "drawing":
        block = find_value(record, lambda k, v: k == "titleBlock" and isinstance(v, dict))
        return block.get("revision") if block else None
    parameter = find_value(record, lambda k, v: isinstance(v, dict) and v.get("name") == "t" and "value" in v)
    if parameter is None:
        for item in find_value(record, lambda k, v: k == "parameters" and isinstance(v, list)) or []:
            if isinstance(item, dict) and item.get("name") == "t":
                parameter = item
    return None if parameter is None else str(parameter["value"]).removesuffix(".0")


def file_marker(kind, path):
    try:
        with open(path, encoding="utf-8") as f:
            return marker_of(kind, json.load(f))
    except (OSError, ValueError):
        return None


class Model:
    def __init__(self, key, kind):
        self.key, self.kind = key, kind
        self.id = None      # while open
        self.path = None    # its file
        self.marker = None  # its last change
        self.discarded = None  # the mark the user answered Don't Save for

    def __repr__(self):
        return f"{self.key}({self.id}, {os.path.basename(self.path or '-')}, mark {self.marker})"


class Walk:
    def __init__(self, program, profile, seed):
        self.program, self.profile = program, profile
        self.rng = random.Random(seed)
        self.models = [Model("P1", "part"), Model("P2", "part"), Model("Asm", "assembly"), Model("Sheet", "drawing")]
        self.desktop = self.control = None
        self.counter = 0
        self.starts = 0
        self.steps = 0
        self.seen = Counter()  # what the walk met: each step, each answer given

    # --- the program ------------------------------------------------------
    def start(self):
        self.starts += 1
        kept = glob.glob(os.path.join(self.profile.app_folder, "recovery", "*", "*.json"))
        self.desktop = Desktop(self.program, self.profile, name=f"start{self.starts}")
        self.control = self.desktop.control()
        if kept:
            self.desktop.recovery_offer()
            self.desktop.click_text(f"{RECOVERY} button", "Discard all")
            self.desktop.wait_page(f"!document.querySelector({json.dumps(RECOVERY)})", 30, "the offer closes")
        for m in list(self.models):
            if not self.held_elsewhere(m):
                self.open(m)

    def open(self, m):
        """Opens the model's file, or makes the model and saves it under a new name."""
        if m.path and os.path.exists(m.path):
            before = set(self.held())
            opened = self.control.call("open_file", {"path": m.path})
            m.id = opened.get("modelId") or opened["model"]["modelId"]
            m.marker = file_marker(m.kind, m.path)
            # A drawing whose part is not open brings its part along: the walk takes that part in too.
            for model_id, s in self.held().items():
                if model_id not in before and model_id != m.id:
                    extra = Model(f"X{len(self.models)}", s["kind"])
                    extra.id, extra.path = model_id, s["sourcePath"]
                    extra.marker = file_marker(extra.kind, extra.path)
                    self.models.append(extra)
        else:
            first = self.model("P1")
            if m.kind == "part":
                m.id = self.control.call("new_part", {"name": m.key})["modelId"]
                self.control.call("apply_operations", {"modelId": m.id, "ops": BOX})
            elif m.kind == "assembly":
                m.id = self.control.call("new_assembly", {"name": m.key})["modelId"]
            else:
                check(first.id, "the drawing's part is open")
                m.id = self.control.call("new_drawing", {"source": first.id, "name": m.key})["modelId"]
            self.edit(m)
            self.save(m, self.new_path(m))
        m.discarded = None

    def held_elsewhere(self, m):
        """Whether another open model records the model's file (a second open of it would be a copy)."""
        return m.path and any(o.id and o.path and os.path.realpath(o.path) == os.path.realpath(m.path)
                              for o in self.models if o is not m)

    def model(self, key):
        return next(m for m in self.models if m.key == key)

    def open_models(self):
        return [m for m in self.models if m.id]

    def new_path(self, m):
        self.counter += 1
        return self.profile.path(f"{m.key.lower()}-{self.counter}.{EXTENSION[m.kind]}")

    # --- the client ---------------------------------------------------------
    def edit(self, m):
        self.counter += 1
        if m.kind == "drawing":
            mark = f"R{self.counter}"
            self.control.call("apply_drawing_operations", {"modelId": m.id, "ops": [
                {"op": "update_title_block", "patch": {"revision": mark}}]})
        else:
            mark = str(self.counter)
            method = "apply_operations" if m.kind == "part" else "apply_assembly_operations"
            self.control.call(method, {"modelId": m.id, "ops": [{"op": "set_parameter", "name": "t", "value": self.counter}]})
        m.marker = mark

    def save(self, m, path):
        answer = self.control.call("save_part", {"modelId": m.id, "path": path})
        m.path = answer["path"]
        m.discarded = None

    # --- what is shown and held ---------------------------------------------
    def held(self):
        return {s["modelId"]: s for s in self.control.call("list_models")}

    def window_marks(self):
        return {name: dirty for name, dirty in self.desktop.run_async(WINDOW_MARKS)}

    def check_invariant(self, what):
        """The window agrees with the shell; every model the shell holds saved has its last change in its file;
        the open models are the walk's."""
        open_ids = {m.id for m in self.open_models()}

        def agreed():
            held = self.held()
            shown = self.window_marks()
            want = {s["name"]: bool(s["dirty"]) for s in held.values()}
            return (held, shown) if shown == want and set(held) == open_ids else None
        try:
            held, _ = wait_for(agreed, 30, "the window agrees with the shell")
        except Failure:
            held = self.held()
            raise Failure(f"after {what}: the window shows {self.window_marks()}, the shell holds "
                          f"{[(s['name'], s['modelId'], s['dirty']) for s in held.values()]}, the walk has "
                          f"{self.open_models()}") from None
        for m in self.open_models():
            summary = held[m.id]
            if summary["dirty"]:
                continue
            check(summary["sourcePath"] and os.path.realpath(summary["sourcePath"]) == os.path.realpath(m.path or ""),
                  f"after {what}: {m} is held saved in {summary['sourcePath']!r}")
            found = file_marker(m.kind, m.path)
            check(found == m.marker, f"after {what}: {m} is held saved, but its file holds the mark {found}")

    def check_left(self, m, what, model_id):
        """A model that left: its last change is in its file, in a recovery snapshot, or the user let it go."""
        if m.marker is not None and file_marker(m.kind, m.path or "") == m.marker:
            return
        if m.discarded is not None and m.discarded == m.marker:
            return
        kept = [file_marker(m.kind, p) for p in glob.glob(os.path.join(self.profile.app_folder, "recovery", "*",
                                                                        f"{model_id}.{EXTENSION[m.kind]}"))]
        check(m.marker in kept, f"after {what}: {m} left unasked with its last change in no file and no snapshot "
                                f"(its file holds {file_marker(m.kind, m.path or '')}, snapshots {kept})")

    # --- the user -----------------------------------------------------------
    def activate(self, m):
        """Clicks the model's row in the model browser until its title is the window's ("p1-2" alone, not
        "p1-29"). A click while the browser is laid out anew, as models come in, can miss."""
        name = self.held()[m.id]["name"]
        titles = json.dumps([name + TITLE_TAIL, "\u2022 " + name + TITLE_TAIL])
        click = (f"(() => {{ const rows = [...document.querySelectorAll('aside[aria-label=\"Model browser\"] *')]"
                 f".filter((e) => e.childElementCount === 0 && e.textContent.trim() === {json.dumps(name)});"
                 " if (!rows.length) return false; rows[rows.length - 1].click(); return true; })()")
        for attempt in range(3):
            self.desktop.wait_page(click, 30, f"{name} in the browser")
            try:
                wait_for(lambda: self.desktop.evaluate(f"{titles}.includes(document.title)"), 10, f"{name} is active")
                return name
            except Failure:
                step(f"the click on {name} in the browser did not make it active (attempt {attempt + 1})")
        raise Failure(f"{name} did not become the active model: {self.desktop.page_text()}")

    def window_key(self, key):
        env = self.profile.env
        subprocess.run(["xdotool", "mousemove", "800", "500"], env=env, check=True, timeout=20)
        self.desktop.evaluate("(document.querySelector('canvas')?.focus(), true)")
        subprocess.run(["xdotool", "key", "--delay", "100", key], env=env, check=True, timeout=20)

    def question(self):
        return self.desktop.evaluate(f"document.querySelector({json.dumps(QUESTION)})?.innerText ?? false")

    def answer(self, choice, where="close"):
        """Clicks the answer; the names the question showed as it was clicked (it follows the models while up)."""
        self.seen[f"{where} answered {choice}"] += 1
        labels = {"save": ["Save", "Save All"], "discard": ["Don't Save"], "cancel": ["Cancel"]}[choice]
        lines = self.desktop.wait_page(
            f"(() => {{ const d = document.querySelector({json.dumps(QUESTION)}); if (!d) return false;"
            f" const b = [...d.querySelectorAll('button')].find((e) => {json.dumps(labels)}.includes(e.textContent.trim()) && !e.disabled);"
            " if (!b) return false; const lines = [...d.querySelectorAll('p')].map((p) => p.textContent); b.click(); return lines; })()",
            30, f"the question's {labels} to click")
        one = [line[len("Do you want to save the changes to "):-1] for line in lines
               if line.startswith("Do you want to save the changes to ")]
        if one:
            return one
        names = lines[1:]
        return [n for n in names if not n.endswith(".") and n != "Your changes are lost if you don't save them."]

    def user_save(self, m):
        self.activate(m)
        before = self.held()[m.id]["revision"]
        for _ in range(3):
            self.window_key("ctrl+s")
            try:
                wait_for(lambda: not self.held()[m.id]["dirty"], 15, f"Ctrl+S saves {m}")
                break
            except Failure:
                step(f"Ctrl+S left {m} unsaved (revision {before}); pressing it again")
        else:
            raise Failure(f"Ctrl+S did not save {m}")
        m.discarded = None

    def user_save_as(self, m):
        self.activate(m)
        path = self.new_path(m)
        title = SAVE_DIALOG[m.kind]
        for _ in range(3):
            self.window_key("ctrl+shift+s")
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{title}$"],
                                   env=self.profile.env, timeout=20, stdout=subprocess.DEVNULL)
            if found.returncode == 0:
                self.desktop.answer_dialog(title, path)
                break
        else:
            raise Failure(f"Ctrl+Shift+S opened no {title!r} dialog")
        wait_for(lambda: (s := self.held()[m.id]) and not s["dirty"] and s["sourcePath"] == os.path.realpath(path),
                 30, f"Save As keeps {m} in {path}")
        m.path = os.path.realpath(path)
        m.discarded = None

    def user_close(self, m, choice, race=None, edit_first=False):
        model_id = m.id
        name = self.activate(m)
        if edit_first:
            self.edit(m)
        asked_at = m.marker
        for _ in range(3):
            self.window_key("ctrl+w")
            try:
                wait_for(lambda: model_id not in self.held() or self.question(), 10, f"Ctrl+W closes {m} or asks")
                break
            except Failure:
                step(f"Ctrl+W left {m} open without a question; pressing it again")
        else:
            raise Failure(f"Ctrl+W neither closed {m} nor asked about it")
        text = self.question()
        if text:
            check(name in text, f"the close question about {m} reads: {text}")
            # What a client does while the question is up.
            if race == "edit":
                self.edit(m)
            elif race == "save":
                self.save(m, m.path)
            elif race == "close":
                self.control.call("close_model", {"modelId": model_id})
            if choice == "discard":
                m.discarded = asked_at
            self.answer(choice)
            # A change the question never showed may be asked about once more.
            again = wait_for(lambda: model_id not in self.held() or (choice == "cancel" and not self.question())
                             or (self.question() if self.question() != text else None), 30, f"{m} closes after the answer")
            if isinstance(again, str):
                self.answer("save")
        wait_for(lambda: model_id not in self.held() or (choice == "cancel" and not self.question()), 30,
                 f"the close of {m} ends")
        if model_id not in self.held():
            self.check_left(m, f"the user's close of {m} ({choice})", model_id)
            m.id = None

    def user_exit(self, choice, race):
        desktop = self.desktop
        held = self.held()
        desktop.keys("F10", "Up", "Return")  # File > Exit, the menu's last item
        ids = {m.id: m for m in self.open_models()}
        changed = [s["name"] for s in held.values() if s["dirty"]]
        if not changed:
            ended = desktop.wait_exit(60)
            check(ended == 0, f"Exit with nothing changed ended with {ended}")
        else:
            text = wait_for(self.question, 30, "the quit question")
            check(all(n in text for n in changed), f"the quit question {text!r} does not name all of {changed}")
            asked = {s["modelId"]: ids[s["modelId"]].marker for s in held.values() if s["dirty"]}
            if race:
                self.edit(self.rng.choice(list(ids.values())))
            answers = 0
            while True:
                answers += 1
                check(answers < 6, "the quit question keeps coming back")
                if choice == "discard":
                    for model_id, mark in asked.items():
                        ids[model_id].discarded = mark
                shown = self.answer(choice, "quit")
                if choice == "discard":
                    # A model the client changed while the question was up that the question came to name.
                    for m in ids.values():
                        if m.id not in asked and held.get(m.id, {}).get("name") in shown:
                            m.discarded = m.marker
                if choice == "cancel":
                    desktop.wait_page(f"!document.querySelector({json.dumps(QUESTION)})", 30, "the question closes")
                    return
                # After the saves a change the question never named is asked about; answered with a save.
                def ended_or_asked():
                    if desktop.proc.poll() is not None:
                        return True
                    try:
                        t = self.question()
                    except Failure:
                        return None  # the page goes first as the program ends
                    return t if t and t != text else None
                try:
                    text = wait_for(ended_or_asked, 60, "the program ends or asks again")
                except Failure:
                    raise Failure(f"after {choice} the program neither ended nor asked: {desktop.page_text()}") from None
                if desktop.proc.poll() is not None:
                    break
                choice = "save"
            check(desktop.wait_exit(30) == 0, f"the program did not end cleanly: {desktop.log()[-2000:]}")
        for m in self.open_models():
            self.check_left(m, f"File > Exit ({choice})", m.id)
            m.id = None
        self.control.close()
        desktop.stop()
        self.desktop = None
        self.start()

    # --- the walk -----------------------------------------------------------
    def pick(self):
        kinds, weights = zip(*WEIGHTS.items())
        while True:
            kind = self.rng.choices(kinds, weights)[0]
            opened = self.open_models()
            closed = [m for m in self.models if not m.id and not self.held_elsewhere(m)]
            if kind == "reopen":
                if closed:
                    return kind, self.rng.choice(closed)
                continue
            if kind == "user_exit":
                return kind, None
            if not opened:
                continue
            m = self.rng.choice(opened)
            if kind == "client_save_other":
                others = [o for o in opened if o is not m and o.kind == m.kind and o.path]
                if not others:
                    continue
                return kind, (m, self.rng.choice(others))
            return kind, m

    def run_step(self, kind, arg):
        if kind == "client_edit":
            self.edit(arg)
        elif kind == "client_save_own":
            self.save(arg, arg.path)
        elif kind == "client_save_new":
            self.save(arg, self.new_path(arg))
        elif kind == "client_save_other":
            m, other = arg
            with open(other.path, "rb") as f:
                before = f.read()
            answer = self.control.request("save_part", {"modelId": m.id, "path": other.path})
            check("error" in answer, f"the client's save of {m} onto the file of the open {other} was taken: {answer}")
            with open(other.path, "rb") as f:
                check(f.read() == before, f"a refused save of {m} changed the file of {other}")
        elif kind == "client_close":
            model_id = arg.id
            self.control.call("close_model", {"modelId": model_id})
            wait_for(lambda: model_id not in self.held(), 30, f"the client's close of {arg}")
            self.check_left(arg, f"the client's close of {arg}", model_id)
            arg.id = None
        elif kind == "reopen":
            if arg.kind == "drawing" and not self.model("P1").id:
                self.open(self.model("P1"))
            self.open(arg)
        elif kind == "user_save":
            self.user_save(arg)
        elif kind == "user_save_as":
            self.user_save_as(arg)
        elif kind == "user_close":
            self.user_close(arg, self.choose("close"), race=self.rng.choice([None, None, None, "edit", "edit", "save", "close"]))
        elif kind == "edit_then_close":
            self.user_close(arg, self.choose("close"), edit_first=True)
        elif kind == "user_exit":
            self.user_exit(self.choose("quit"), race=self.rng.random() < 0.5)

    def choose(self, where):
        """An answer to the question, each one given at least once before they are picked freely."""
        answers = ["save", "discard", "cancel"]
        unseen = [a for a in answers if not self.seen[f"{where} answered {a}"]]
        return self.rng.choice(unseen or answers)

    def walk(self, steps):
        self.start()
        for n in range(steps):
            kind, arg = self.pick()
            self.seen[kind] += 1
            what = f"step {n + 1} {kind} {arg}"
            if kind.startswith("user") or kind in ("edit_then_close", "reopen"):
                step(what)
            self.run_step(kind, arg)
            self.check_invariant(what)
            self.steps += 1


def main(program):
    seed, steps = 20270102, 300
    args = sys.argv[2:]
    for flag in ("--seed", "--steps"):
        if flag in args:
            value = int(args[args.index(flag) + 1])
            seed, steps = (value, steps) if flag == "--seed" else (seed, value)
    profile = Profile()
    walk = Walk(program, profile, seed)
    started = time.monotonic()
    try:
        walk.walk(steps)
        step(f"{walk.steps} steps, {walk.starts} starts, seed {seed}, {time.monotonic() - started:.0f} s: "
             + ", ".join(f"{k} {n}" for k, n in sorted(walk.seen.items())))
    except Failure:
        if walk.desktop:
            print(walk.desktop.log()[-4000:])
        step(f"failed at step {walk.steps + 1} of seed {seed}")
        raise
    finally:
        if walk.desktop:
            walk.control.close()
            walk.desktop.stop()
        profile.remove()


scenario(main)
