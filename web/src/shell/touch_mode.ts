// Touch mode: larger controls. A coarse primary pointer switches it on at
// start, the preference "on"/"off" is the user's choice, and under "auto" the
// first touch that ends switches it on 350 ms later unless the user chose.
import type { UiStore } from "../store/ui_store";

export const kTouchDelayMs = 350;

export interface TouchRoot {
  classList: { toggle(name: string, on: boolean): void };
  setAttribute(name: string, value: string): void;
  removeAttribute(name: string): void;
}

export function followTouchPreference(store: UiStore, coarsePointer: boolean, root: TouchRoot | null, timers = { set: (fn: () => void, ms: number): unknown => setTimeout(fn, ms) }) {
  if (coarsePointer) store.getState().setTouchMode(true, false);
  let lastPref = store.getState().prefs.touchMode;
  const applyPref = (pref: string) => {
    if (pref === "on") store.getState().setTouchMode(true);
    else if (pref === "off") store.getState().setTouchMode(false);
  };
  applyPref(lastPref);
  const mark = () => {
    const on = store.getState().touchMode;
    root?.classList.toggle("sk-touch", on);
    if (on) root?.setAttribute("data-touch-mode", "on");
    else root?.removeAttribute("data-touch-mode");
  };
  mark();
  const unsubscribe = store.subscribe((s) => {
    if (s.prefs.touchMode !== lastPref) {
      lastPref = s.prefs.touchMode;
      applyPref(lastPref);
    }
    mark();
  });
  /** A touch pointer ended or was cancelled somewhere in the window. */
  const touchEnded = () => {
    const s = store.getState();
    if (s.prefs.touchMode !== "auto" || s.touchMode || s.touchModeManual) return;
    timers.set(() => store.getState().setTouchMode(true, false), kTouchDelayMs);
  };
  return { touchEnded, stop: unsubscribe };
}
