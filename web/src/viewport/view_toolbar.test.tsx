import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { viewToolbar, type ToolbarCommand } from "./controls";
import { kViewToolbarClearance, overflowSections, ViewToolbar } from "./viewport_controls";

const ids = ["view.fit", "view.tool.zoomArea", "view.previous", "view.tool.pan", "view.tool.rotate", "view.tool.zoom", "view.front", "display.shaded", "view.toggleProjection", "view.section", "view.silhouettes"];
const lookup = (id: string): ToolbarCommand | undefined => (ids.includes(id) ? { id, title: id, run() {} } : undefined);

describe("view toolbar layout", () => {
  it("keeps every entry on one line, centred and clear of the view cube's corner", () => {
    const html = renderToStaticMarkup(<ViewToolbar items={viewToolbar(lookup, { navToolActive: null, displayLabel: "Shaded", perspective: true })} />);
    const bar = /<div role="toolbar"[^>]*>/.exec(html)![0];
    expect(bar).toMatch(/class="[^"]*\bflex-nowrap\b[^"]*\boverflow-hidden\b/);
    const buttons = html.match(/<button[^>]*>/g)!;
    expect(buttons).toHaveLength(11);
    for (const b of buttons) expect(b).toMatch(/class="(?=[^"]*\bshrink-0\b)(?=[^"]*\bwhitespace-nowrap\b)/);
    expect(kViewToolbarClearance).toBeGreaterThanOrEqual(134 + 8);
    expect(html.slice(0, html.indexOf(bar))).toContain(`max-width:calc(100% - ${2 * kViewToolbarClearance}px)`);
  });

  it("lists folded entries in a More menu: the buttons together, each menu's items under its heading", () => {
    const items = viewToolbar(lookup, { navToolActive: null, displayLabel: "Shaded", perspective: true });
    const sections = overflowSections(items.slice(5));
    expect(sections.map((x) => [x.heading, x.items.map((c) => c.id)])).toEqual([
      ["Navigate", ["view.tool.zoom"]],
      ["Standard views", ["view.front"]],
      ["Display style", ["display.shaded"]],
      [null, ["view.toggleProjection", "view.section", "view.silhouettes"]],
    ]);
  });
});
