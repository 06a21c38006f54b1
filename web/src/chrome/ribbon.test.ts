import { describe, expect, it } from "vitest";
import { buildCommands, commandMap, type Command } from "../commands/catalogue";
import { assembly, drawing, imported, part, situation, withModels } from "../commands/situation_fixture";
import { badgeText, clickTab, designIssueCount, heldSpace, foldedGroupMenu, foldedGroups, foldOrder, followTab, labelLines, initialTab, menuButton, menuEntries, orientationMenu, ribbonGroups, visibleTabs, type RibbonTab, type TabConditions } from "./ribbon";

const cond = (activeKind: TabConditions["activeKind"], activeId: string | null = activeKind): TabConditions => ({
  activeKind, activeId, assemblies: true, modeling: true, drawings: true,
});
const run = () => undefined;
const asmCommands: Command[] = [
  { id: "asm.new", title: "New Assembly", group: "Assembly", run },
  { id: "asm.fix", title: "Float component", group: "Assembly", run },
];

describe("ribbon tabs", () => {
  it("shows the assembly tab only with an active assembly", () => {
    expect(visibleTabs(cond("part"))).toEqual(["Model", "Drawing", "Home", "View", "Inspect", "AI"]);
    expect(visibleTabs(cond("assembly"))[0]).toBe("Assembly");
    expect(visibleTabs({ ...cond("assembly"), assemblies: false, drawings: false })).toEqual(["Model", "Home", "View", "Inspect", "AI"]);
  });

  it.each([
    [null, "Home"],
    ["part", "Model"],
    ["imported", "Model"],
    ["drawing", "Drawing"],
    ["assembly", "Assembly"],
  ] as const)("starts on the tab of an active %s: %s", (kind, tab) => {
    expect(initialTab(cond(kind))).toBe(tab);
  });

  it.each<[RibbonTab, TabConditions, TabConditions, RibbonTab]>([
    ["View", cond("part"), cond("drawing"), "Drawing"],
    ["Drawing", cond("drawing"), cond("part"), "Model"],
    ["Drawing", cond("drawing"), cond(null), "Drawing"],
    ["Assembly", cond("assembly"), cond(null), "Home"],
    ["Assembly", cond("assembly"), cond("part"), "Model"],
    ["View", cond("part", "p1"), cond("part", "p2"), "Model"],
    ["View", cond("part"), cond("part"), "View"],
    ["Drawing", cond("drawing"), { ...cond("drawing"), drawings: false }, "Home"],
  ])("shown %s, %j → %j shows %s", (shown, before, after, expected) => {
    expect(followTab(shown, before, after)).toBe(expected);
  });

  it("collapses on a click of the shown tab and switches on another", () => {
    const s = { tab: "Home" as RibbonTab, collapsed: false };
    expect(clickTab(s, "Home")).toEqual({ tab: "Home", collapsed: true });
    expect(clickTab(s, "View")).toEqual({ tab: "View", collapsed: false });
  });

  it.each<[string, RibbonTab, boolean, number | null]>([
    ["a click on the shown tab folds it: its room stays", "Home", false, 84],
    ["a click on another tab", "View", false, null],
    ["a click on the shown tab of a folded ribbon unfolds it", "Home", true, null],
    ["a click on another tab of a folded ribbon", "View", true, null],
  ])("%s", (_what, tab, collapsed, held) => {
    const s = { tab: "Home" as RibbonTab, collapsed };
    expect(heldSpace(s, clickTab(s, tab), 84)).toBe(held);
    // A panel never laid out leaves no room to keep.
    expect(heldSpace(s, clickTab(s, tab), 0)).toBeNull();
  });

  it("counts errors and warnings of a current report only", () => {
    expect(designIssueCount({ revision: 3, summary: { errors: 2, warnings: 5, infos: 9 } }, 3)).toBe(7);
    expect(designIssueCount({ revision: 2, summary: { errors: 2 } }, 3)).toBe(0);
    expect(designIssueCount(null, 3)).toBe(0);
    expect(designIssueCount({ summary: { errors: "x", warnings: 1 } }, 0)).toBe(1);
  });

  it.each([[0, null], [7, "7"], [99, "99"], [120, "99+"]] as const)("an inspect badge of %i reads %s", (n, text) => {
    expect(badgeText(n)).toBe(text);
  });
});

describe("ribbon groups", () => {
  const labels = (tab: RibbonTab, s = situation(), assemblies = true) =>
    ribbonGroups(tab, commandMap(buildCommands(s)), { assemblies }).map((g) => [g.caption, g.items.map((i) => (i.kind === "button" ? `${i.label}${i.emphasised ? "!" : ""}` : `[${i.menu}]`))]);

  it("puts an enabled Edit as Part first and emphasised, a disabled one after New Assembly", () => {
    expect(labels("Model", withModels([imported()], { assemblyCommands: asmCommands }))[0]).toEqual(["Part", ["Edit as Part!", "New Part", "New Assembly", "Save", "[modelExport]"]]);
    expect(labels("Model", withModels([part()], { assemblyCommands: asmCommands }))[0]).toEqual(["Part", ["New Part", "New Assembly", "Edit as Part", "Save", "[modelExport]"]]);
    expect(labels("Home", withModels([imported()]))[0]![1]).toContain("Edit as Part!");
    expect(labels("Home", withModels([part()]))[0]![1]).not.toContain("Edit as Part");
  });

  it("labels feature buttons from their commands and drops groups without commands", () => {
    const model = Object.fromEntries(labels("Model", withModels([part()])));
    expect(model.Create).toEqual(["Extrude"]);
    expect(model.Pattern).toEqual(["Linear"]);
    expect(model.Primitives).toBeUndefined();
    expect(model.Sketch).toEqual(["Sketch", "Import DXF"]);
  });

  it("labels the fix button Float when the command floats", () => {
    const a = Object.fromEntries(labels("Assembly", withModels([assembly()], { assemblyCommands: asmCommands })));
    expect(a.Components).toEqual(["Float"]);
  });

  it("fills the menus from the catalogue", () => {
    const map = commandMap(buildCommands(withModels([part()], { recent: [{ path: "/a/b.vtpt", name: "b.vtpt" }] })));
    expect(menuEntries("modelExport", map).map((e) => e.label)).toEqual(["Export STEP", "Export STL", "Export 3MF", "Export OBJ"]);
    expect(menuEntries("recent", map).map((e) => e.command.id)).toEqual(["file.recent:/a/b.vtpt"]);
    expect(menuEntries("display", map).find((e) => e.command.checked)?.label).toBe("Shaded with edges");
    const empty = commandMap(buildCommands(situation()));
    expect(menuButton("modelExport", empty, "", null)).toMatchObject({ disabled: true, note: "Create or open a part or assembly first" });
    expect(menuButton("moreViews", empty, "", null).disabled).toBe(true);
    expect(menuButton("display", empty, "Shaded", null).tip).toBe("Display style: Shaded");
  });

  it("shows the drawing tab's views only when the drawing commands are there", () => {
    const drawingCommands: Command[] = [{ id: "drawing.view.front", title: "Front view", group: "Drawing", run }];
    expect(labels("Drawing", withModels([drawing()], { drawingCommands }))).toEqual([["Views", ["Front"]]]);
    drawingCommands.push({ id: "drawing.view.back", title: "Back view", group: "Drawing", run });
    expect(labels("Drawing", withModels([drawing()], { drawingCommands }))).toEqual([["Views", ["Front", "[moreDrawingViews]"]]]);
  });
});

describe("orientation menu", () => {
  it("lists the standard views, a separator and the three view commands", () => {
    const items = orientationMenu(commandMap(buildCommands(withModels([part()]))));
    expect(items.map((i) => (i.kind === "entry" ? `${i.label}:${i.command.id}` : i.kind === "label" ? `[${i.text}]` : "---"))).toEqual([
      "[View orientation]", "Front:view.front", "Back:view.back", "Left:view.left", "Right:view.right", "Top:view.top", "Bottom:view.bottom", "Isometric:view.iso",
      "---", "Normal to:view.normalTo", "Previous view:view.previous", "Zoom to fit:view.fit",
    ]);
  });
});

describe("ribbon layout", () => {
  it.each<[string, string[]]>([
    ["Edit as Part", ["Edit", "as Part"]],
    ["New Part", ["New", "Part"]],
    ["Extrude", ["Extrude"]],
    ["Smart Dimension", ["Smart", "Dimension"]],
    ["Shaded + Edges", ["Shaded", "+ Edges"]],
    ["Geometric Tolerance", ["Geometric", "Tolerance"]],
  ])("breaks %j into at most two lines", (label, lines) => {
    expect(labelLines(label)).toEqual(lines);
  });

  const w = (full: number, compact = 60) => ({ full, compact });
  it.each<[string, number[], number, boolean[]]>([
    ["everything fits", [200, 100, 100], 400, [false, false, false]],
    ["the last group folds first", [200, 100, 100], 380, [false, false, true]],
    ["more fold from the end until the row fits", [200, 100, 100], 320, [false, true, true]],
    ["a group no wider than its button stays whole", [200, 100, 50], 330, [false, true, false]],
    ["too narrow for anything: all fold", [200, 100, 100], 50, [true, true, true]],
  ])("%s", (_what, fulls, available, folded) => {
    expect(foldedGroups(fulls.map((f) => w(f)), available)).toEqual(folded);
  });

  it("folds the groups a user reaches for least first, then from the end of the row", () => {
    const captions = ["Part", "Sketch", "Create", "Primitives", "Modify", "Direct Edit", "Pattern", "Drive", "Insert", "Look", "Edit"];
    expect(foldOrder(captions).map((i) => captions[i])).toEqual(["Edit", "Look", "Insert", "Drive", "Direct Edit", "Pattern", "Primitives", "Modify", "Create", "Sketch", "Part"]);
    // Room for all but about 300 px: the making and modifying groups stay whole.
    const widths = captions.map((c) => ({ full: c === "Create" ? 360 : 160, compact: 60 }));
    const total = widths.reduce((s, w) => s + w.full, 0);
    const folded = foldedGroups(widths, total - 300, foldOrder(captions));
    expect(captions.filter((_c, i) => folded[i])).toEqual(["Insert", "Look", "Edit"]);
  });

  it("keeps every Model tab group reachable at 1280 px once folded", () => {
    const commands = commandMap(buildCommands(withModels([part()], { assemblyCommands: asmCommands })));
    const groups = ribbonGroups("Model", commands, { assemblies: true });
    // Each button about 52 px wide plus the group's padding; each folded group about 70 px.
    const plan = foldedGroups(groups.map((g) => ({ full: g.items.length * 52 + 16, compact: 70 })), 1280 - 16);
    const shown = groups.reduce((s, g, i) => s + (plan[i] ? 70 : g.items.length * 52 + 16), 0);
    expect(shown).toBeLessThanOrEqual(1264);
    expect(plan[0]).toBe(false);
    // The folded groups' drop-downs hold every command of the group, menus under their label.
    for (const [i, g] of groups.entries()) {
      if (!plan[i]) continue;
      const menu = foldedGroupMenu(g, commands, "Shaded", null);
      const ids = menu.flatMap((e) => (e.kind === "entry" ? [e.command.id] : []));
      for (const item of g.items) if (item.kind === "button") expect(ids).toContain(item.command.id);
    }
    const partMenu = foldedGroupMenu(groups[0]!, commands, "Shaded", null);
    expect(partMenu).toContainEqual({ kind: "label", text: "Export" });
    expect(partMenu.some((e) => e.kind === "entry" && e.command.id === "part.export.step")).toBe(true);
  });
});
