import { describe, expect, it } from "vitest";
import { LongPress } from "./long_press";

function setup() {
  const fired: Array<{ x: number; y: number }> = [];
  let pending: (() => void) | null = null;
  const lp = new LongPress((at) => fired.push(at), { set: (fn) => ((pending = fn), 1), clear: () => (pending = null) });
  return { lp, fired, elapse: () => pending?.() };
}
const press = (pointerType: string, x = 10, y = 10, button = 0) => ({ pointerType, button, clientX: x, clientY: y });

describe("long press", () => {
  it("fires for a still touch and swallows the next click", () => {
    const t = setup();
    t.lp.down(press("touch"));
    t.lp.move(press("touch", 16, 16));
    t.elapse();
    t.lp.up();
    expect([t.fired, t.lp.takeClick(), t.lp.takeClick()]).toEqual([[{ x: 10, y: 10 }], true, false]);
  });

  it.each([
    ["a mouse press", () => press("mouse"), null],
    ["a secondary button", () => press("pen", 10, 10, 2), null],
    ["a press that moves 11 px", () => press("touch"), press("touch", 21, 10)],
  ])("ignores %s", (_name, down, move) => {
    const t = setup();
    t.lp.down(down());
    if (move) t.lp.move(move);
    t.elapse();
    expect([t.fired, t.lp.takeClick()]).toEqual([[], false]);
  });
});
