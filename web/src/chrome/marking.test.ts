import { describe, expect, it } from "vitest";
import type { Command } from "../commands/catalogue";
import { createUiStore } from "../store/ui_store";
import { createChromeStore } from "./chrome_store";
import { followRadialDrags } from "../shell/command_chrome";

function setup(navPreset: "classic" | "marking-menu", mouseGestures: 0 | 4 | 8) {
  const store = createUiStore({ view: { navPreset }, prefs: { mouseGestures } });
  const chrome = createChromeStore();
  const ran: string[] = [];
  const commands = new Map<string, Command>(["view.top", "view.right", "view.front", "view.iso", "edit.redo"].map((id) => [id, { id, title: id, group: "View", run: () => void ran.push(id) }]));
  let emit: (e: unknown) => void = () => undefined;
  followRadialDrags((l) => ((emit = l), () => undefined), chrome, store, () => commands);
  return { chrome, ran, emit };
}

describe("right-drag menus", () => {
  it("runs the gesture under the release and closes", () => {
    const t = setup("classic", 4);
    t.emit({ phase: "start", startX: 100, startY: 100, x: 109, y: 100 });
    expect(t.chrome.getState().dialog?.kind).toBe("marking");
    t.emit({ phase: "move", startX: 100, startY: 100, x: 140, y: 100 });
    t.emit({ phase: "end", startX: 100, startY: 100, x: 140, y: 100 });
    expect([t.ran, t.chrome.getState().dialog]).toEqual([["view.right"], null]);
  });

  it("keeps the marking menu open after a short drag and does nothing without gestures", () => {
    const t = setup("marking-menu", 0);
    t.emit({ phase: "start", startX: 100, startY: 100, x: 105, y: 100 });
    t.emit({ phase: "end", startX: 100, startY: 100, x: 105, y: 100 });
    expect([t.ran, t.chrome.getState().dialog?.kind]).toEqual([[], "marking"]);
    t.emit({ phase: "start", startX: 100, startY: 100, x: 105, y: 100 });
    t.emit({ phase: "end", startX: 100, startY: 100, x: 140, y: 100 });
    expect(t.ran).toEqual(["edit.redo"]);
    const off = setup("classic", 0);
    off.emit({ phase: "start", startX: 0, startY: 0, x: 9, y: 0 });
    expect(off.chrome.getState().dialog).toBeNull();
  });
});
