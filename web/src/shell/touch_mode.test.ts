import { describe, expect, it } from "vitest";
import { createUiStore } from "../store/ui_store";
import { followTouchPreference } from "./touch_mode";

function root() {
  const state = { classes: new Set<string>(), attr: null as string | null };
  return {
    state,
    classList: { toggle: (n: string, on: boolean) => void (on ? state.classes.add(n) : state.classes.delete(n)) },
    setAttribute: (_n: string, v: string) => void (state.attr = v),
    removeAttribute: () => void (state.attr = null),
  };
}

describe("touch mode", () => {
  it("turns on for a coarse pointer and marks the root", () => {
    const store = createUiStore();
    const r = root();
    followTouchPreference(store, true, r);
    expect(store.getState()).toMatchObject({ touchMode: true, touchModeManual: false });
    expect([...r.state.classes, r.state.attr]).toEqual(["sk-touch", "on"]);
  });

  it("switches on 350 ms after a touch under auto, unless the user chose", () => {
    const store = createUiStore();
    const timers: Array<[() => void, number]> = [];
    const t = followTouchPreference(store, false, null, { set: (fn, ms) => timers.push([fn, ms]) });
    t.touchEnded();
    expect(timers.map(([, ms]) => ms)).toEqual([350]);
    timers[0]![0]();
    expect(store.getState().touchMode).toBe(true);
    store.getState().setPrefs({ touchMode: "off" });
    expect(store.getState()).toMatchObject({ touchMode: false, touchModeManual: true });
    store.getState().setPrefs({ touchMode: "auto" });
    t.touchEnded();
    expect(timers.length).toBe(1);
    expect(store.getState().touchMode).toBe(false);
  });
});
