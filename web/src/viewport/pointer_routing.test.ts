import { describe, expect, it } from "vitest";
import { boxWithEdges } from "./test_meshes";
import { ViewerEngine, type PointerSample, type RendererLike } from "./viewer_engine";

/** An engine whose canvas takes real DOM-style events. */
function engine() {
  const canvas = Object.assign(new EventTarget(), {
    style: {} as Record<string, string>,
    getBoundingClientRect: () => ({ left: 0, top: 0 }),
    setPointerCapture() {},
    focus() {},
  });
  const frames: Array<() => void> = [];
  const renderer: RendererLike = { domElement: canvas as never, autoClear: true, setPixelRatio() {}, setSize() {}, clear() {}, render() {}, dispose() {} };
  const e = new ViewerEngine({ clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: () => undefined }, {}, {
    createRenderer: () => renderer,
    requestFrame: (fn) => frames.push(() => fn(0)),
    cancelFrame: () => {},
    devicePixelRatio: () => 1,
  });
  e.loadBody("m/b", boxWithEdges([-10, -10, -10], [10, 10, 10]));
  e.setView("top", { fit: true, animate: false });
  const fire = (type: string, o: Record<string, unknown>) =>
    canvas.dispatchEvent(Object.assign(new Event(type), { pointerId: 1, pointerType: "mouse", button: 0, buttons: 0, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, preventDefault() {}, ...o }));
  return { e, fire, frames };
}

describe("pointer routing", () => {
  it("a left click on a face selects it; a claiming interceptor takes the press instead", () => {
    const { e, fire } = engine();
    const c = e.projectToScreen([0, 0, 10]);
    fire("pointerdown", { clientX: c.x, clientY: c.y, buttons: 1 });
    fire("pointerup", { clientX: c.x, clientY: c.y });
    expect(e.getSelection()).toEqual([{ bodyId: "m/b", kind: "face", id: 6 }]);
    e.clearSelection();
    const seen: string[] = [];
    e.setPointerInterceptor({
      down: (s: PointerSample) => (seen.push(`down ${s.pointerType} ${s.pressed}`), true),
      move: (s) => void seen.push(`move ${s.pressed}`),
      up: () => void seen.push("up"),
      cancel: () => void seen.push("cancel"),
    });
    fire("pointermove", { clientX: c.x, clientY: c.y });
    fire("pointerdown", { clientX: c.x, clientY: c.y, buttons: 1 });
    fire("pointermove", { clientX: c.x + 3, clientY: c.y, buttons: 1 });
    fire("pointerup", { clientX: c.x + 3, clientY: c.y });
    fire("pointerdown", { clientX: c.x, clientY: c.y, buttons: 1 });
    e.setPointerInterceptor(null);
    expect(seen).toEqual(["move false", "down mouse true", "move true", "up", "down mouse true", "cancel"]);
    expect(e.getSelection()).toEqual([]);
  });

  it("a right click opens the context menu with what lies under it; a right drag does not", () => {
    const { e, fire } = engine();
    const menus: Array<{ ref: unknown }> = [];
    e.on("contextmenu", (m) => menus.push(m as { ref: unknown }));
    const c = e.projectToScreen([0, 0, 10]);
    fire("pointerdown", { clientX: c.x, clientY: c.y, button: 2, buttons: 2 });
    fire("pointerup", { clientX: c.x + 2, clientY: c.y, button: 2 });
    fire("pointerdown", { clientX: c.x, clientY: c.y, button: 2, buttons: 2 });
    fire("pointerup", { clientX: c.x + 30, clientY: c.y, button: 2 });
    expect(menus.map((m) => m.ref)).toEqual([{ bodyId: "m/b", kind: "face", id: 6 }]);
  });
});
