import { describe, expect, it } from "vitest";
import type { ModelSummary } from "../bridge/model_source";
import { createUiStore, type UiStore } from "../store/ui_store";
import {
  closeAll,
  durationText,
  featureDependents,
  noteKeptOnClose,
  panelWidth,
  promptTexts,
  quitFlow,
  requestCloseModel,
  updateWithUnsaved,
  windowTitle,
  type PromptAnswer,
  type ShellDeps,
} from "./flows";

const part = (modelId: string, dirty: boolean): ModelSummary => ({ modelId, name: modelId.toUpperCase(), kind: "part", bodies: [], dirty, revision: 1 });

interface Outside {
  /** Runs while the nth question (from 0) is up: an assistant's change. */
  asked?: (store: UiStore, n: number) => void;
  /** Runs after a model's save: an assistant's change that follows it. */
  saved?: (store: UiStore, modelId: string) => void;
  /** The shell's summaries of the open models after `asked` questions, when it answers. */
  held?: (asked: number) => ModelSummary[];
  /** The revision a save wrote, when newer than the one the page shows. */
  written?: (modelId: string) => number | undefined;
  /** The models whose close the shell answers with a kept snapshot. */
  kept?: string[];
}

function harness(models: ModelSummary[], answers: PromptAnswer[], saves: boolean[] = [], closeFails: string[] = [], outside: Outside = {}) {
  const store = createUiStore();
  let asked = 0;
  models.forEach((m) => store.getState().addModel(m));
  const log: string[] = [];
  const answered: Array<Record<string, number>> = [];
  const closedAt: Record<string, number | undefined> = {};
  const deps: ShellDeps = {
    store,
    closeModel: async (id, revision) => {
      log.push(`close ${id}`);
      closedAt[id] = revision;
      if (closeFails.includes(id)) throw { code: "io", message: "locked", hint: "try again" };
      return outside.kept?.includes(id) ? { kept: { modelId: id } } : null;
    },
    confirmClose: async (covered) => {
      answered.push(covered);
      log.push("confirm_close");
    },
    cancelClose: async () => void log.push("cancel_close"),
    recoveryRemove: async (id) => {
      log.push(`recovery_remove ${id}`);
      throw new Error("ignored");
    },
    prompt: async (r) => {
      log.push(`prompt ${r.names.join(",")}${r.quitting ? " quitting" : ""}`);
      outside.asked?.(store, asked);
      asked++;
      return answers.shift() ?? "cancel";
    },
    saveModel: async (m) => {
      log.push(`save ${m.modelId}`);
      const ok = saves.shift() ?? true;
      if (!ok) return null;
      // As the window does: the file holds the model's revision now, or the one the shell says it wrote.
      const now = store.getState().models.find((x) => x.modelId === m.modelId);
      const written = outside.written?.(m.modelId) ?? now?.revision ?? 0;
      store.getState().setSavedState(m.modelId, { dirty: (now?.revision ?? 0) !== written });
      outside.saved?.(store, m.modelId);
      return written;
    },
    ...(outside.held ? { openModels: async () => outside.held!(asked) } : {}),
    removeBodies: (id) => void log.push(`remove bodies ${id}`),
    clearAutosave: (id) => void log.push(`clear autosave ${id}`),
  };
  return { store, deps, log, answered, closedAt };
}

describe("quitting", () => {
  it.each([
    { what: "nothing dirty confirms at once", dirty: [false, false], answers: [], saves: [], log: ["confirm_close"] },
    { what: "cancel keeps the window", dirty: [true, false], answers: ["cancel"], saves: [], log: ["prompt A quitting", "cancel_close"] },
    {
      what: "don't save discards the snapshots of the models it asked about, then confirms",
      dirty: [true, true],
      answers: ["discard"],
      saves: [],
      log: ["prompt A,B quitting", "clear autosave a", "recovery_remove a", "clear autosave b", "recovery_remove b", "confirm_close"],
    },
    {
      what: "don't save leaves the snapshots of models it did not ask about",
      dirty: [false, true],
      answers: ["discard"],
      saves: [],
      log: ["prompt B quitting", "clear autosave b", "recovery_remove b", "confirm_close"],
    },
    {
      what: "save all drops the saved models' snapshots, then confirms",
      dirty: [true, true],
      answers: ["save"],
      saves: [true, true],
      log: ["prompt A,B quitting", "save a", "save b", "clear autosave a", "recovery_remove a", "clear autosave b", "recovery_remove b", "confirm_close"],
    },
    { what: "a cancelled second save keeps the window", dirty: [true, true], answers: ["save"], saves: [true, false], log: ["prompt A,B quitting", "save a", "save b", "cancel_close"] },
    { what: "a failed first save stops before the second", dirty: [true, true], answers: ["save"], saves: [false], log: ["prompt A,B quitting", "save a", "cancel_close"] },
  ] as const)("$what", async ({ dirty, answers, saves, log }) => {
    const h = harness([part("a", dirty[0]), part("b", dirty[1])], [...answers], [...saves]);
    await quitFlow(h.deps);
    expect(h.log).toEqual(log);
  });

  // The question as the window shows it: following the models while it is up (an assistant's close or change).
  it("keeps the open question to the models that would lose work as they are now", async () => {
    const edit = (store: UiStore, modelId: string) => {
      const m = store.getState().models.find((x) => x.modelId === modelId)!;
      store.getState().updateModel({ ...m, revision: (m.revision ?? 0) + 1, dirty: true });
    };
    const cases: Array<{ what: string; answer: PromptAnswer; meanwhile: (store: UiStore) => void; shown: string[]; log: string[] }> = [
      {
        what: "One closed by an assistant, its changes kept: Save All saves Two and the quit goes on",
        answer: "save",
        meanwhile: (store) => {
          noteKeptOnClose(store, "one", "One");
          store.getState().removeModel("one");
        },
        shown: ["One,Two", "Two | One was closed meanwhile; its changes are kept as a recovery snapshot, which Vantorel offers when it starts next."],
        log: ["save two", "confirm_close"],
      },
      {
        what: "Three, saved, changed by an assistant: the question names it and Save All saves it",
        answer: "save",
        meanwhile: (store) => edit(store, "three"),
        shown: ["One,Two", "One,Two,Three"],
        log: ["save one", "save two", "save three", "confirm_close"],
      },
      {
        what: "Three changed, then Don't Save: the answer covers Three as it was before it joined, so its change is kept",
        answer: "discard",
        meanwhile: (store) => edit(store, "three"),
        shown: ["One,Two", "One,Two,Three"],
        log: ["confirm_close"],
      },
      {
        what: "both closed by an assistant: nothing is left to ask about",
        answer: "cancel",
        meanwhile: (store) => {
          store.getState().removeModel("one");
          store.getState().removeModel("two");
        },
        shown: ["One,Two", "Two | One was closed meanwhile."],
        log: ["confirm_close"],
      },
    ];
    for (const c of cases) {
      const h = harness([{ ...part("one", true), name: "One" }, { ...part("two", true), name: "Two" }, { ...part("three", false), name: "Three" }], []);
      const shown: string[] = [];
      h.deps.prompt = (request, live) =>
        new Promise((resolve) => {
          const show = (r: typeof request) => shown.push(r.names.join(",") + (r.notes?.length ? ` | ${r.notes.join(" ")}` : ""));
          show(request);
          let answered = false;
          const stop = live!.subscribe((now) => {
            if (now.names.length === 0) {
              answered = true;
              return resolve("save");
            }
            show(now);
          });
          c.meanwhile(h.store);
          stop();
          if (!answered) resolve(c.answer);
        });
      await quitFlow(h.deps);
      expect(shown, c.what).toEqual(c.shown);
      expect(h.log.filter((l) => l.startsWith("save") || l.endsWith("_close")), c.what).toEqual(c.log);
      // The snapshot kept for a model the user was never asked to answer for stays.
      expect(h.log.includes("recovery_remove one"), c.what).toBe(!c.what.startsWith("One closed") && !c.what.startsWith("both"));
      if (c.answer === "discard") {
        // One and Two at the revisions the question showed; Three at its revision before the assistant's change.
        expect(h.answered.at(-1), c.what).toMatchObject({ one: 1, two: 1, three: 1 });
        expect(h.log.includes("recovery_remove three"), c.what).toBe(false);
      }
    }
  });

  it("asks again about what changed while the question was up, leaving the models the user chose to lose", async () => {
    // One and Two saved then changed, Three saved and clean, Four new and empty: the first question names One and Two.
    const models = () => [
      { ...part("one", true), name: "One" },
      { ...part("two", true), name: "Two" },
      { ...part("three", false), name: "Three" },
      { ...part("four", false), name: "Four" },
    ];
    // An assistant's committed edit of a model, as the page takes it in from its event.
    const edit = (store: UiStore, modelId: string) => {
      const m = store.getState().models.find((x) => x.modelId === modelId)!;
      store.getState().updateModel({ ...m, revision: (m.revision ?? 0) + 1, dirty: true });
    };
    const cases: Array<{ what: string; answers: PromptAnswer[]; outside: () => Outside; log: string[] }> = [
      {
        what: "Three changed while asked, then Save All and Save",
        answers: ["save", "save"],
        outside: () => ({ asked: (store, n) => n === 0 && edit(store, "three") }),
        log: ["prompt One,Two quitting", "save one", "save two", "prompt Three quitting", "save three", "confirm_close"],
      },
      {
        what: "Three changed while asked, its change not yet in the page: the shell's summary names it",
        answers: ["save", "discard"],
        outside: () => ({ held: (n) => [{ ...part("three", n > 0), name: "Three", revision: n > 0 ? 2 : 1 }] }),
        log: ["prompt One,Two quitting", "save one", "save two", "prompt Three quitting", "confirm_close"],
      },
      {
        what: "One changed while asked, its change reaching the page after its save: the shell holds it saved",
        answers: ["save"],
        outside: () => ({
          written: (id) => (id === "one" ? 2 : undefined),
          held: (n) => [{ ...part("one", n === 0), name: "One", revision: n + 1 }, { ...part("two", n === 0), name: "Two" }, { ...part("three", false), name: "Three" }],
        }),
        log: ["prompt One,Two quitting", "save one", "save two", "confirm_close"],
      },
      {
        what: "Three's file no longer holds it, and a new part never saved stays clean",
        answers: ["save", "discard"],
        outside: () => ({
          held: (n) => [
            { ...part("one", n === 0), name: "One" },
            { ...part("two", n === 0), name: "Two" },
            { ...part("three", n > 0), name: "Three", sourcePath: "/w/three.vtpt" },
            { ...part("four", true), name: "Four", sourcePath: "" },
          ],
        }),
        log: ["prompt One,Two quitting", "save one", "save two", "prompt Three quitting", "confirm_close"],
      },
      {
        what: "One and Two not saved, then One and Three changed: only Three is asked about",
        answers: ["discard", "discard"],
        outside: () => ({ asked: (store, n) => n === 0 && (edit(store, "one"), edit(store, "three")) }),
        log: ["prompt One,Two quitting", "prompt Three quitting", "confirm_close"],
      },
      {
        what: "One changed after its save: asked about again",
        answers: ["save", "save"],
        outside: () => ({ saved: (store, id) => id === "one" && store.getState().models.find((m) => m.modelId === "one")!.revision === 1 && edit(store, "one") }),
        log: ["prompt One,Two quitting", "save one", "save two", "prompt One quitting", "save one", "confirm_close"],
      },
      {
        what: "Three changed while asked, the second question cancelled",
        answers: ["save", "cancel"],
        outside: () => ({ asked: (store, n) => n === 0 && edit(store, "three") }),
        log: ["prompt One,Two quitting", "save one", "save two", "prompt Three quitting", "cancel_close"],
      },
    ];
    for (const c of cases) {
      const h = harness(models(), [...c.answers], [], [], c.outside());
      await quitFlow(h.deps);
      expect(h.log.filter((l) => !l.startsWith("recovery_remove") && !l.startsWith("clear autosave")), c.what).toEqual(c.log);
    }
  });

  it("tells the shell the revision of each model its answers cover", async () => {
    // One and Two changed at revision 1; the shell's view at each look, after `n` questions.
    const cases: Array<{ what: string; answers: PromptAnswer[]; held?: (n: number) => ModelSummary[]; answered: Record<string, number> }> = [
      {
        what: "One not saved, then changed by an assistant: covered at the revision it had when asked",
        answers: ["discard"],
        held: (n) => [{ ...part("one", true), revision: n === 0 ? 1 : 4 }, { ...part("two", true), revision: 1 }, { ...part("three", false), revision: 6 }],
        answered: { one: 1, two: 1, three: 6 },
      },
      {
        what: "saved: covered at the shell's revision of the last look",
        answers: ["save"],
        held: (n) => [{ ...part("one", n === 0), revision: 2 }, { ...part("two", n === 0), revision: 3 }, { ...part("three", false), revision: 5 }],
        answered: { one: 2, two: 3, three: 5 },
      },
      {
        what: "the shell not answering: the page's own revisions",
        answers: ["discard"],
        answered: { one: 1, two: 1, three: 1 },
      },
    ];
    for (const c of cases) {
      const h = harness([part("one", true), part("two", true), part("three", false)], [...c.answers], [], [], c.held ? { held: c.held } : {});
      expect(await quitFlow(h.deps), c.what).toBe("confirmed");
      expect(h.answered, c.what).toEqual([c.answered]);
    }
  });

  it("asks before an update and stops when a save fails", async () => {
    const h = harness([part("a", true)], ["save"], [false]);
    expect(await updateWithUnsaved(h.deps)).toBe(false);
    expect(h.log).toEqual(["prompt A quitting", "save a"]);
    expect(await updateWithUnsaved(harness([part("a", false)], []).deps)).toBe(true);
    const discarded = harness([part("a", true)], ["discard"]);
    expect(await updateWithUnsaved(discarded.deps)).toBe(true);
    expect(discarded.log).toEqual(["prompt A quitting", "clear autosave a", "recovery_remove a"]);
  });
});

describe("a changed sketch on the way out", () => {
  // The leave question as its answer leaves the store: confirmed, the part has the change (dirty); discarded,
  // the sketch goes; stayed, it stays open.
  const sketching = (models: ModelSummary[], answers: PromptAnswer[], leave: "confirm" | "discard" | "stay") => {
    const h = harness(models, answers);
    h.store.getState().openSketch({ modelId: "a", featureId: "s1" });
    h.store.getState().setSketchChanged(true);
    let seen: unknown = null;
    h.store.subscribe((s) => {
      if (!s.sketchLeave || s.sketchLeave === seen) return;
      seen = s.sketchLeave;
      h.log.push(`leave ${s.sketchLeave.modelId}${s.sketchLeave.closing ? " closing" : ""}`);
      queueMicrotask(() => {
        if (leave !== "stay") h.store.getState().closeSketch();
        if (leave === "confirm") h.store.getState().setSavedState("a", { dirty: true });
        h.store.getState().answerSketchLeave(leave !== "stay");
      });
    });
    return h;
  };

  it.each([
    { what: "staying in the sketch keeps the window", leave: "stay", answers: [], log: ["leave a closing", "cancel_close"] },
    { what: "a discarded sketch of a saved part asks nothing more", leave: "discard", answers: [], log: ["leave a closing", "confirm_close"] },
    { what: "a confirmed sketch is asked about with its part's changes", leave: "confirm", answers: ["save"], log: ["leave a closing", "prompt A quitting", "save a", "clear autosave a", "recovery_remove a", "confirm_close"] },
  ] as const)("quitting: $what", async ({ leave, answers, log }) => {
    const h = sketching([part("a", false)], [...answers], leave);
    await quitFlow(h.deps);
    expect(h.log).toEqual(log);
  });

  it("asks before an update is installed, and lets it go on once the sketch is left", async () => {
    expect(await updateWithUnsaved(sketching([part("a", false)], [], "stay").deps)).toBe(false);
    const left = sketching([part("a", false)], [], "discard");
    expect(await updateWithUnsaved(left.deps)).toBe(true);
    expect(left.log).toEqual(["leave a closing"]);
  });

  it("closing its part asks first and stops when the user stays; closing another part asks nothing", async () => {
    const stay = sketching([part("a", false), part("b", false)], [], "stay");
    expect(await requestCloseModel(stay.deps, "b")).toBe(true);
    expect(await requestCloseModel(stay.deps, "a")).toBe(false);
    expect(stay.log).toEqual(["close b", "remove bodies b", "clear autosave b", "recovery_remove b", "leave a closing"]);
    expect(stay.store.getState().sketchSession).not.toBeNull();
    const confirmed = sketching([part("a", false)], ["cancel"], "confirm");
    expect(await requestCloseModel(confirmed.deps, "a")).toBe(false);
    expect(confirmed.log).toEqual(["leave a closing", "prompt A"]);
  });
});

describe("closing models", () => {
  it("closes a clean model and clears what belongs to it, ignoring a failed snapshot removal", async () => {
    const h = harness([part("a", false)], []);
    expect(await requestCloseModel(h.deps, "a")).toBe(true);
    expect(h.log).toEqual(["close a", "remove bodies a", "clear autosave a", "recovery_remove a"]);
    expect(h.store.getState().models).toEqual([]);
    expect(h.store.getState().status).toEqual({ state: "idle", message: "Closed A", kernelMs: null, clientMs: null });
  });

  it("says which document is shown after the active one closed, and nothing for one closed in the background", async () => {
    const h = harness([part("a", false), part("b", false), part("c", false)], []);
    h.store.getState().setActiveModel("b");
    expect(await requestCloseModel(h.deps, "b")).toBe(true);
    const shown = h.store.getState().models.find((m) => m.modelId === h.store.getState().activeModelId)!.name;
    expect(h.store.getState().status.message).toBe(`Closed B · Active: ${shown}`);
    h.store.getState().setStatus({ state: "ready", message: "Saved /w/x.vtpt" });
    const other = h.store.getState().models.find((m) => m.modelId !== h.store.getState().activeModelId)!.modelId;
    expect(await requestCloseModel(h.deps, other)).toBe(true);
    expect(h.store.getState().status.message).toBe("Saved /w/x.vtpt");
  });

  it("keeps a dirty model on cancel or a failed save, and closes it on don't save", async () => {
    for (const [answers, saves, gone] of [[["cancel"], [], false], [["save"], [false], false], [["discard"], [], true]] as const) {
      const h = harness([part("a", true)], [...answers], [...saves]);
      expect(await requestCloseModel(h.deps, "a")).toBe(gone);
      expect(h.store.getState().models.length).toBe(gone ? 0 : 1);
    }
  });

  it("names the revision the answer covers, and leaves the snapshot the shell kept past it", async () => {
    const edit = (store: UiStore, modelId: string) => {
      const m = store.getState().models.find((x) => x.modelId === modelId)!;
      store.getState().updateModel({ ...m, revision: (m.revision ?? 0) + 1, dirty: true });
    };
    const cases: Array<{ what: string; dirty: boolean; answers: PromptAnswer[]; outside: Outside; answered: number; removed: boolean }> = [
      { what: "shown clean", dirty: false, answers: [], outside: {}, answered: 1, removed: true },
      // The shell holds a change the page had not seen: it keeps it, so its snapshot stays.
      { what: "shown clean, changed in the shell", dirty: false, answers: [], outside: { kept: ["a"] }, answered: 1, removed: false },
      { what: "not saved as asked", dirty: true, answers: ["discard"], outside: {}, answered: 1, removed: true },
      {
        what: "not saved, changed by an assistant while asked",
        dirty: true,
        answers: ["discard"],
        outside: { asked: (store) => edit(store, "a"), kept: ["a"] },
        answered: 1,
        removed: false,
      },
      { what: "saved at a newer revision than shown", dirty: true, answers: ["save"], outside: { written: () => 4 }, answered: 4, removed: true },
    ];
    for (const c of cases) {
      const h = harness([part("a", c.dirty)], [...c.answers], [], [], c.outside);
      expect(await requestCloseModel(h.deps, "a"), c.what).toBe(true);
      expect(h.closedAt, c.what).toEqual({ a: c.answered });
      expect(h.log.includes("recovery_remove a"), c.what).toBe(c.removed);
      expect(h.store.getState().models, c.what).toEqual([]);
    }
  });

  it("reports a failed close and stops closing all there", async () => {
    const h = harness([part("a", false), part("b", false), part("c", false)], [], [], ["b"]);
    expect(await closeAll(h.deps)).toBe(false);
    expect(h.store.getState().models.map((m) => m.modelId)).toEqual(["b", "c"]);
    expect(h.store.getState().status).toMatchObject({ state: "error", message: "Close failed: locked (try again)" });
    expect(h.store.getState().toasts).toMatchObject([{ kind: "error", title: "Could not close B" }]);
  });
});

describe("shell texts and sizes", () => {
  it("words the prompt for one model and for several", () => {
    expect(promptTexts({ names: ["Bracket"], quitting: false })).toEqual({
      title: "Close with unsaved changes?",
      lines: ["Do you want to save the changes to Bracket?", "Your changes are lost if you don't save them."],
      primary: "Save",
    });
    expect(promptTexts({ names: ["A", "B"], quitting: true })).toEqual({
      title: "Quit with unsaved changes?",
      lines: ["These parts have unsaved changes:", "A", "B", "Your changes are lost if you don't save them."],
      primary: "Save All",
    });
    expect(promptTexts({ names: ["A", "B"], kinds: ["part", "part"], quitting: true }).lines[0]).toBe("These parts have unsaved changes:");
    expect(promptTexts({ names: ["A", "Sheet"], kinds: ["part", "drawing"], quitting: true }).lines[0]).toBe("These documents have unsaved changes:");
    expect(promptTexts({ names: ["Asm", "Sheet"], kinds: ["assembly", "drawing"], quitting: true }).lines[0]).toBe("These documents have unsaved changes:");
  });

  it("titles the window by the active model and its dirt", () => {
    const h = harness([part("a", true)], []);
    expect(windowTitle(h.store)).toBe("• A — Vantorel");
    h.store.getState().setSavedState("a", { dirty: false });
    expect(windowTitle(h.store)).toBe("A — Vantorel");
    h.store.getState().removeModel("a");
    expect(windowTitle(h.store)).toBe("Vantorel");
  });

  it.each([
    [600, 1000, 288, 392],
    [100, 1000, 288, 200],
    [300, 1600, 288, 300],
    [300, 600, 288, 200],
  ])("panel width %i in a %i px window beside %i px is %i", (requested, window, other, width) => {
    expect(panelWidth(requested, window, other)).toBe(width);
  });

  it("writes times in ms below a second and in seconds above", () => {
    expect([12.34, 999.96, 1234, null].map(durationText)).toEqual(["12.3 ms", "1000.0 ms", "1.23 s", "—"]);
  });

  it("finds dependents through earlier dependents, in history order", () => {
    const features = [
      { id: "f1", type: "sketch" },
      { id: "f2", type: "extrude", profile: { sketch: "f1" } },
      { id: "f3", type: "fillet", edges: ["f2:e1"] },
      { id: "f4", type: "chamfer", of: "f2" },
      { id: "f5", type: "pattern", features: ["f4"] },
      { id: "f11", type: "sketch" },
    ];
    expect(featureDependents(features, "f2")).toEqual(["f4", "f5"]);
    expect(featureDependents(features, "f1")).toEqual(["f2", "f4", "f5"]);
  });
});
