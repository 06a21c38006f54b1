import { describe, expect, it } from "vitest";
import { TooltipController, tooltipPlace } from "./tooltip";
import { underDialog } from "./tooltip_layer";
import { fakeClock } from "../testing/fake_clock";

describe("tooltips", () => {
  it("go with their element, shown or still awaited", () => {
    const c = fakeClock();
    const shown: Array<string | null> = [];
    const onPage = new Set(["save", "open"]);
    const t = new TooltipController<string>(c.timers, (s) => shown.push(s), (el) => onPage.has(el));
    t.enter("save", "mouse");
    c.advance(600);
    onPage.delete("save"); // the button went away under the pointer
    t.prune();
    expect(shown).toEqual(["save", null]);
    c.advance(500); // long enough after the close that the next tooltip waits its rest
    t.enter("open", "mouse");
    onPage.delete("open"); // removed before the rest ended: nothing shows for it
    c.advance(600);
    expect(shown).toEqual(["save", null]);
    expect(t.shown).toBeNull();
  });

  it("show after a rest, follow at once within 400 ms of closing, and never for touch", () => {
    const c = fakeClock();
    const shown: Array<string | null> = [];
    const t = new TooltipController<string>(c.timers, (s) => shown.push(s));
    t.enter("a", "mouse");
    c.advance(500);
    expect(shown).toEqual([]);
    c.advance(50);
    expect(shown).toEqual(["a"]);
    t.close();
    c.advance(300);
    t.enter("b", "mouse");
    expect(shown).toEqual(["a", null, "b"]);
    t.close();
    c.advance(450);
    t.enter("c", "mouse");
    c.advance(100);
    expect(shown.at(-1)).toBeNull();
    t.close();
    t.enter("d", "touch");
    c.advance(1000);
    expect(shown.at(-1)).toBeNull();
  });

  it("sits below the element, above without room, inside the window", () => {
    const win = { width: 800, height: 600 };
    expect(tooltipPlace({ left: 100, top: 100, width: 40, height: 20 }, { width: 120, height: 30 }, win)).toEqual({ left: 60, top: 126 });
    expect(tooltipPlace({ left: 100, top: 570, width: 40, height: 20 }, { width: 120, height: 30 }, win)).toEqual({ left: 60, top: 534 });
    expect(tooltipPlace({ left: 780, top: 10, width: 20, height: 20 }, { width: 120, height: 30 }, win)).toEqual({ left: 676, top: 36 });
  });
});

describe("tooltips under a question", () => {
  // Elements as the layer sees them: a document with its modal dialogs, each holding some elements.
  const page = (dialogs: Array<Set<string>>) => {
    const doc = { querySelectorAll: () => dialogs.map((held) => ({ contains: (el: { id: string }) => held.has(el.id) })) };
    return (id: string) => ({ id, ownerDocument: doc }) as unknown as Element;
  };
  it.each([
    ["no dialog open", [], "rollback", false],
    ["the quit question open over the history", [new Set(["quit-save"])], "rollback", true],
    ["an element of the question itself", [new Set(["quit-save"])], "quit-save", false],
  ])("%s", (_what, dialogs, id, hidden) => {
    expect(underDialog(page(dialogs)(id))).toBe(hidden);
  });

});
