#!/usr/bin/env python3
"""Saves over files another program wrote, with the real program: what counts as a change, and what asks.

The same bytes: a saved part open clean and another changed; another program touches each file, writes it in
place with its own bytes, or renames a copy of them over it. An open of the clean one answers the open model
(no new id), a client's save of the changed one is not refused, and the user's Ctrl+S writes without a question.
The question: a changed part whose file another program renamed over; Ctrl+S asks in a dialog that newer toasts
leave in view; the other program writes the file again before the answer, so Save anyway asks again, and once
answered writes the model; a drawing's Ctrl+S asks the same. After a Save As elsewhere, another program writes the original, and a client's save
back onto it is refused with a sentence. The close and quit questions: Ctrl+W and File > Exit on a changed part
whose file another program wrote in place (or renamed over); Save asks the same question, and Save anyway
saves and the close or quit goes on.
Other targets: a changed part whose file another program replaced by a link to another part, or whose link it
made to lead to another part: the client's and the MCP server's saves are refused and Ctrl+S asks, the other part
left as it was; an assistant's close while the question is up takes the question with the model, and the window
says the work is in the close's snapshot (read from the recovery folder). A FIFO or a folder in the file's place is
refused in its own words with no question; a 2 GiB file is asked about, and Save anyway writes over it.
Recovery: parts u, v, w and x saved, changed and kept by a snapshot; kill -9; another program renames another part
over u.vtpt and w.vtpt and writes v.vtpt in place; the records of w and x lose their stamps (as an older run's
would), x its content key too. The offer says all four files changed on disk (x's is not known to be the
snapshot's); Recover all; Ctrl+S of the recovered u asks, and Cancel leaves the other program's file as it is; a
client's save of v, w and x is refused, each file left as it is.
Run as: changed_files_e2e.py <vantorel-desktop> (under xvfb-session).
"""
import glob
import json
import os
import stat
import subprocess

from e2e_harness import (Mcp, check, feature_ids, focus_view, grow, key, models_of, part_with_file, recovery_record,
                         renamed_over, saved_elsewhere, scenario, step, wait_for, window_session, written_in_place)

ASKED = "[role=alertdialog][aria-label$=\" changed on disk\"]"
CLOSE = "[role=dialog][aria-label=\"Close with unsaved changes?\"]"
QUIT = "[role=dialog][aria-label=\"Quit with unsaved changes?\"]"
OFFER = "[role=dialog][aria-label=\"Recover unsaved work\"]"


def touched(path, _data):
    os.utime(path)


def later(path, seconds):
    """The file's time moved on, so that its stamp differs even where the clock's grain would hide a write."""
    now = os.stat(path).st_mtime_ns + seconds * 1_000_000_000
    os.utime(path, ns=(now, now))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def theirs(control, profile, name, marker):
    """The bytes of a part another program would write: a sketch `marker` alone."""
    return saved_elsewhere(control, profile, name, grow(marker))


def press_in_view(desktop, profile, name, *chords):
    desktop.activate(name)
    subprocess.run(["xdotool", "mousemove", "800", "500"], env=profile.env, check=True, timeout=20)
    focus_view(desktop)
    key(profile, *chords)


def question(desktop, what, seconds=60):
    """The text of the question about a changed file once the page shows it."""
    return desktop.wait_page(f"document.querySelector({json.dumps(ASKED)})?.innerText ?? false", seconds, what)


def answer(desktop, label):
    desktop.click_text(f"{ASKED} button", label)


def saved_with(control, model, path, marker, what):
    wait_for(lambda: marker.encode() in read(path) and control.call("get_model", {"modelId": model}).get("dirty") is False,
             60, what)


def same_bytes(desktop, control, profile):
    clean, clean_path = part_with_file(control, profile, "Clean")
    mine, mine_path = part_with_file(control, profile, "Mine")
    for i, (way, write) in enumerate((("touched", touched), ("written in place with its own bytes", written_in_place),
                                      ("renamed over by a copy of its own bytes", renamed_over))):
        step(f"the same bytes: both files {way}")
        marker = f"mine{i}"
        control.call("apply_operations", {"modelId": mine, "ops": grow(marker)})
        for path in (clean_path, mine_path):
            write(path, read(path))
            later(path, 7 + i)
        opened = control.call("open_file", {"path": clean_path})
        check(opened.get("modelId") == clean and opened.get("alreadyOpen") and not opened.get("replacedModelId"),
              f"the clean model's file {way}: the open answered {opened}")
        check([m["modelId"] for m in models_of(control, clean_path)] == [clean], "the clean model was replaced")
        if i < 2:
            saved = control.request("save_part", {"modelId": mine, "path": mine_path})
            check("result" in saved, f"the changed model's file {way}: the client's save answered {saved}")
            check(marker.encode() in read(mine_path), f"{way}: the client's save did not write the model")
        else:
            press_in_view(desktop, profile, "Mine", "ctrl+s")
            saved_with(control, mine, mine_path, marker, f"{way}: Ctrl+S writes the model")
            check(not desktop.evaluate(f"!!document.querySelector({json.dumps(ASKED)})"),
                  f"{way}: Ctrl+S asked about a file that holds the model's own bytes")
    control.call("close_model", {"modelId": clean})
    control.call("close_model", {"modelId": mine})


def in_view(desktop, selector, label):
    """Whether the button reading `label` in `selector` lies wholly within the page and on top at its middle."""
    return desktop.evaluate(
        f"(() => {{ const d = document.querySelector({json.dumps(selector)}); if (!d) return false;"
        f" const b = [...d.querySelectorAll('button')].find((e) => e.textContent.trim() === {json.dumps(label)});"
        " if (!b) return false; const r = b.getBoundingClientRect();"
        " const inside = r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth;"
        " return inside && b.contains(document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2)); })()")


def asked_about_the_file(desktop, control, profile):
    model, path = part_with_file(control, profile, "Seven")
    control.call("apply_operations", {"modelId": model, "ops": grow("mine7")})
    first = theirs(control, profile, "theirs1", "t1")
    renamed_over(path, first)
    step("Ctrl+S over a file another program renamed over: the question")
    press_in_view(desktop, profile, "Seven", "ctrl+s")
    text = question(desktop, "Ctrl+S asks before writing over Seven.vtpt")
    check("Save anyway" in text and "Save As" in text, f"the question: {text}")
    step("newer toasts while the question is up")
    other = control.call("new_part", {"name": "Noisy"})["modelId"]
    for i in range(6):
        control.call("save_part", {"modelId": other, "path": profile.path(f"noisy{i}.vtpt")})
    desktop.wait_page("document.body.innerText.includes('noisy5')", 30, "the toasts of the client's saves")
    check(in_view(desktop, ASKED, "Save anyway"), f"the question left the view: {desktop.page_text()}")
    step("the other program writes the file again before the answer")
    second = theirs(control, profile, "theirs2", "t2")
    written_in_place(path, second)
    answer(desktop, "Save anyway")
    question(desktop, "Save anyway over a file written again after the question asks again")
    check(read(path) == second, "Save anyway wrote over a file the question was not about")
    answer(desktop, "Save anyway")
    saved_with(control, model, path, "mine7", "Save anyway writes Seven once asked about the file there")
    desktop.wait_page(f"!document.querySelector({json.dumps(ASKED)})", 30, "the question closes")

    step("Save As elsewhere, then a save back onto the original another program wrote since")
    control.call("save_part", {"modelId": model, "path": profile.path("Seven copy.vtpt")})
    third = theirs(control, profile, "theirs3", "t3")
    renamed_over(path, third)
    back = control.request("save_part", {"modelId": model, "path": path})
    check("error" in back and "changed on disk" in back["error"].get("message", ""),
          f"the save back onto Seven.vtpt answered {back}")
    check(read(path) == third, "the save back wrote over the other program's file")
    control.call("close_model", {"modelId": other})


def drawing_asked(desktop, control, profile):
    part, _ = part_with_file(control, profile, "Ten")
    sheet = control.call("new_drawing", {"source": part, "name": "Ten drawing",
                                         "views": [{"id": "v1", "type": "standard", "orientation": "top"}]})["modelId"]
    path = profile.path("Ten drawing.vtdrw")
    control.call("save_part", {"modelId": sheet, "path": path})
    control.call("apply_drawing_operations", {"modelId": sheet, "ops": [
        {"op": "update_title_block", "patch": {"revision": "Q7"}}]})
    other = read(path) + b"\n"
    renamed_over(path, other)
    step("Ctrl+S of a drawing whose file another program renamed over: the question, Save anyway")
    press_in_view(desktop, profile, "Ten drawing", "ctrl+s")
    question(desktop, "Ctrl+S of the drawing asks before writing over its file")
    check(read(path) == other, "the drawing's Ctrl+S wrote over the other program's file before the answer")
    answer(desktop, "Save anyway")
    saved_with(control, sheet, path, "Q7", "Save anyway writes the drawing")


def questions_save(desktop, control, profile, session):
    model, path = part_with_file(control, profile, "Eight")
    control.call("apply_operations", {"modelId": model, "ops": grow("mine8")})
    written_in_place(path, theirs(control, profile, "theirs8", "t8"))
    step("Ctrl+W, Save, over a file another program wrote in place")
    desktop.wait_page("document.title.startsWith('\u2022 ')", 30, "a changed model shown")
    press_in_view(desktop, profile, "Eight", "ctrl+w")
    desktop.wait_page(f"!!document.querySelector({json.dumps(CLOSE)})", 30, "the close question")
    desktop.click_text(f"{CLOSE} button", "Save")
    question(desktop, "the close question's Save asks before writing over Eight.vtpt")
    answer(desktop, "Save anyway")
    wait_for(lambda: not any(m["modelId"] == model for m in control.call("list_models")), 60, "Eight closes")
    check(b"mine8" in read(path), "the close's Save anyway did not write Eight")

    model, path = part_with_file(control, profile, "Nine")
    control.call("apply_operations", {"modelId": model, "ops": grow("mine9")})
    renamed_over(path, theirs(control, profile, "theirs9", "t9"))
    for m in control.call("list_models"):
        check(m["modelId"] == model or not m.get("dirty"), f"another model is changed: {m}")
    step("File > Exit, Save, over a file another program renamed over")
    control.close()
    desktop.keys("F10", "Up", "Return")
    desktop.wait_page(f"!!document.querySelector({json.dumps(QUIT)})", 30, "the quit question")
    desktop.click_text(f"{QUIT} button", "Save")
    question(desktop, "the quit question's Save asks before writing over Nine.vtpt")
    answer(desktop, "Save anyway")
    check(desktop.wait_exit(90) == 0, "the quit did not go on after Save anyway")
    check(b"mine9" in read(path), "the quit's Save anyway did not write Nine")


def watch_toasts(desktop, text):
    """From now on, the page records whether a toast holding `text` comes."""
    desktop.evaluate("(() => { window.__told = false; window.__watch?.disconnect();"
                     " window.__watch = new MutationObserver((changes) => { for (const c of changes) for (const n of c.addedNodes)"
                     f" if ((n.textContent || '').includes({json.dumps(text)})) window.__told = true; }});"
                     " window.__watch.observe(document.body, { childList: true, subtree: true }); return true; })()")


def refused_as_changed(answer):
    return "error" in answer and "changed on disk" in answer["error"].get("message", "")


def mcp_save(program, profile, model, path):
    mcp = Mcp(program, profile)
    try:
        answer = mcp.request("tools/call", {"name": "save_part", "arguments": {"model_id": model, "path": path}})
        return "".join(c.get("text", "") for c in answer.get("result", {}).get("content", []))
    finally:
        mcp.close()


def other_targets(desktop, control, profile, program):
    """Paths that now reach another file, and things no save can write over."""
    for change in ("replaced by a link to another part", "its link made to lead to another part"):
        step(f"a changed part whose file is {change}")
        name = "Linked" if change.startswith("replaced") else "Through"
        model, path = part_with_file(control, profile, name)
        other = profile.path(f"{name} theirs.vtpt")
        with open(other, "wb") as f:
            f.write(theirs(control, profile, f"{name}_theirs", "t_link"))
        if change.startswith("replaced"):
            os.remove(path)
            os.symlink(other, path)
        else:
            # The model opened and saved through a link, which another program then points elsewhere.
            link = profile.path(f"{name} link.vtpt")
            os.symlink(path, link)
            control.call("save_part", {"modelId": model, "path": link})
            os.remove(link)
            os.symlink(other, link)
            path = link
        control.call("apply_operations", {"modelId": model, "ops": grow("mine_link")})
        before = read(other)
        refused = control.request("save_part", {"modelId": model, "path": path})
        check(refused_as_changed(refused), f"{change}: the client's save answered {refused}")
        said = mcp_save(program, profile, model, path)
        check("changed on disk" in said, f"{change}: the MCP save answered {said[:400]}")
        check(read(other) == before, f"{change}: a save wrote over the other part")
        # A save through the link took the link's name.
        press_in_view(desktop, profile, control.call("get_model", {"modelId": model})["name"], "ctrl+s")
        question(desktop, f"{change}: Ctrl+S asks before writing over what the path reaches")
        check(read(other) == before, f"{change}: Ctrl+S wrote over the other part before the answer")
        if change.startswith("replaced"):
            step("an assistant closes the model while the question is up")
            control.call("close_model", {"modelId": model})
            desktop.wait_page(f"!document.querySelector({json.dumps(ASKED)})", 30, "the question goes with its model")
            desktop.wait_page("document.body.innerText.includes('Linked was closed meanwhile; its changes are kept as a "
                              "recovery snapshot')", 30, "the window says where the closed model's work is")
            record = wait_for(lambda: recovery_record(profile, model), 30, "the close's snapshot is in the recovery folder")
            check(record.get("name") == name, f"the close's snapshot: {record}")
            check(read(other) == before, "the closed model was saved over the other part")
        else:
            answer(desktop, "Cancel")
            check(read(other) == before, f"{change}: Cancel wrote over the other part")
            control.call("close_model", {"modelId": model})

    for what in ("a FIFO", "a folder"):
        step(f"a changed part whose file another program replaced by {what}")
        name = "Piped" if what == "a FIFO" else "Foldered"
        model, path = part_with_file(control, profile, name)
        control.call("apply_operations", {"modelId": model, "ops": grow("mine_pipe")})
        os.remove(path)
        os.mkfifo(path) if what == "a FIFO" else os.mkdir(path)
        for overwrite in (False, True):
            refused = control.request("save_part", {"modelId": model, "path": path, "overwrite": overwrite})
            message = refused.get("error", {}).get("message", "")
            check("error" in refused and "changed on disk" not in message and path in message,
                  f"{what}, overwrite {overwrite}: the client's save answered {refused}")
        watch_toasts(desktop, f"Could not save {name}")
        press_in_view(desktop, profile, name, "ctrl+s")
        desktop.wait_page("window.__told", 60, f"{what}: Ctrl+S says it could not save")
        check(not desktop.evaluate(f"!!document.querySelector({json.dumps(ASKED)})"),
              f"{what}: Ctrl+S asked a question no answer could make true")
        check(stat.S_ISFIFO(os.stat(path).st_mode) if what == "a FIFO" else os.path.isdir(path),
              f"{what} was replaced")
        control.call("close_model", {"modelId": model})

    step("a changed part whose file another program made 2 GiB (over the read cap): asked by its stamp, then written")
    model, path = part_with_file(control, profile, "Huge")
    control.call("apply_operations", {"modelId": model, "ops": grow("mine_huge")})
    renamed_over(path, b"theirs")
    os.truncate(path, 2 << 30)
    press_in_view(desktop, profile, "Huge", "ctrl+s")
    question(desktop, "Ctrl+S over a 2 GiB file asks")
    answer(desktop, "Save anyway")
    saved_with(control, model, path, "mine_huge", "Save anyway writes over the 2 GiB file")
    desktop.wait_page(f"!document.querySelector({json.dumps(ASKED)})", 30, "the question closes")
    control.call("close_model", {"modelId": model})


def recovered_over_changed_files(session):
    profile = session.profile
    desktop = session.start(name="crashing")
    control = desktop.control()
    files = {}
    models = {}
    for name in ("u", "v", "w", "x"):
        model, path = part_with_file(control, profile, name)
        control.call("apply_operations", {"modelId": model, "ops": grow(f"kept_{name}")})
        kept = desktop.invoke("recovery_snapshot", {"modelId": model})
        check("ok" in kept, f"no snapshot of {name}: {kept}")
        files[name] = path
        models[name] = model
    others = {name: theirs(control, profile, f"other_{name}", f"o_{name}") for name in files}
    control.close()

    def record_of(name):
        return glob.glob(os.path.join(profile.app_folder, "recovery", "*", f"{models[name]}.json"))

    # The window's own snapshot timer may take a part's snapshot away for a
    # moment (its word of the save before the change, reaching the shell
    # late) and put it back at its next turn: the crash comes once every
    # part's record stands on disk.
    missing = [name for name in models if not record_of(name)]
    if missing:
        step(f"the records of {missing} are not on disk yet")
    for name in models:
        wait_for(lambda: record_of(name) or desktop.invoke("recovery_snapshot", {"modelId": models[name]}) and None,
                 60, f"the recovery record of {name}", every=0.5)
    step("kill -9; another program renames a part over u.vtpt and w.vtpt and writes v.vtpt in place; the records of "
         "w and x lose their stamps (as an older run's), x its content key too")
    desktop.kill()
    renamed_over(files["u"], others["u"])
    written_in_place(files["v"], others["v"])
    renamed_over(files["w"], others["w"])
    for name, dropped in (("w", ("sourceStamp",)), ("x", ("sourceStamp", "sourceContentKey"))):
        path = record_of(name)[0]
        with open(path) as f:
            record = json.load(f)
        for field in dropped:
            check(field in record, f"the record of {name} has no {field}: {record}")
            del record[field]
        with open(path, "w") as f:
            json.dump(record, f)
    desktop = session.start(name="recovering")
    control = desktop.control()
    text = desktop.recovery_offer()
    # x's file is as it was, but its record cannot tell: not known to be the snapshot's.
    check(text.count("the file changed on disk since") == 4, f"the offer: {text}")
    desktop.click_text(f"{OFFER} button", "Recover all")
    held = {}
    for name in files:
        found = wait_for(lambda: (lambda ms: ms if ms and ms[0].get("dirty") else None)(models_of(control, files[name])),
                         120, f"{name} is recovered")
        check(f"kept_{name}" in feature_ids(control, found[0]["modelId"]), f"{name}'s recovered change is missing")
        held[name] = found[0]["modelId"]
    desktop.wait_page("document.body.innerText.includes('changed on disk')", 30, "the window says the files changed")
    step("Ctrl+S of the recovered u asks; Cancel")
    press_in_view(desktop, profile, "u", "ctrl+s")
    question(desktop, "Ctrl+S of the recovered u asks before writing over u.vtpt")
    answer(desktop, "Cancel")
    check(read(files["u"]) == others["u"], "the recovered u was saved over the other program's part")
    for name in ("v", "w", "x"):
        before = read(files[name])
        refused = control.request("save_part", {"modelId": held[name], "path": files[name]})
        check("error" in refused and "changed on disk" in refused["error"].get("message", ""),
              f"the client's save of the recovered {name} answered {refused}")
        check(read(files[name]) == before, f"the recovered {name} was saved over the file at its path")
    control.close()


def main(program):
    # A run may name the parts it takes (comma-separated), to look at one alone.
    parts = set(filter(None, os.environ.get("CHANGED_FILES_PARTS", "").split(","))) or \
        {"same_bytes", "asked", "drawing", "other_targets", "questions", "recovery"}
    with window_session(program) as session:
        desktop = session.start()
        control = desktop.control()
        if "same_bytes" in parts:
            same_bytes(desktop, control, session.profile)
        if "asked" in parts:
            asked_about_the_file(desktop, control, session.profile)
        if "drawing" in parts:
            drawing_asked(desktop, control, session.profile)
        if "other_targets" in parts:
            other_targets(desktop, control, session.profile, program)
        if "questions" in parts:
            questions_save(desktop, control, session.profile, session)
    if "recovery" in parts:
        with window_session(program) as session:
            recovered_over_changed_files(session)


scenario(main)
