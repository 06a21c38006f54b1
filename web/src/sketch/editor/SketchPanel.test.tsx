import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { shortcutLabel } from "../../commands/dispatch";
import { baseFrame } from "../geometry";
import { SketchPanel } from "./SketchPanel";
import { harness } from "./test_support";

/** The tooltip of the button whose text is `text`; undefined when it has none. */
function tipOf(html: string, text: string): string | undefined {
  const button = [...html.matchAll(/<button([^>]*)>([^<]*)<\/button>/g)].find((m) => m[2] === text);
  expect(button, text).toBeDefined();
  return button![1]!.match(/title="([^"]*)"/)?.[1];
}

describe("the sketch panel's key tooltips", () => {
  it.each([
    [{ preset: "classic", overrides: {} }, false, "Ctrl+Enter", "Ctrl+Z", "Ctrl+Y"],
    [{ preset: "classic", overrides: {} }, true, "⌘↩", "⌘Z", "⇧⌘Z"],
    [{ preset: "classic", overrides: { "sketch.commit": ["Alt+Enter"], "sketch.undo": [], "sketch.redo": ["Mod+Shift+Z"] } }, false, "Alt+Enter", undefined, "Ctrl+Shift+Z"],
  ] as const)("show the user's own bindings under %j (mac %s)", (keymap, mac, commit, undo, redo) => {
    const html = renderToStaticMarkup(
      <SketchPanel
        controller={harness().controller}
        isNew
        title="Sketch 1"
        onCommit={() => undefined}
        onCancel={() => undefined}
        frameOf={() => baseFrame("XY")}
        shortcutOf={(id) => shortcutLabel(keymap as never, id, mac)}
      />,
    );
    expect(tipOf(html, "Confirm sketch")).toBe(commit);
    expect(tipOf(html, "Undo (sketch)")).toBe(undo);
    expect(tipOf(html, "Redo (sketch)")).toBe(redo);
    expect(html).not.toContain("Mod+");
  });
});
