// The ribbon's layout: which tabs exist, which one is shown as the active
// model changes, and the groups of buttons and menus of each tab, resolved
// against the command catalogue (a button whose command is missing is left
// out, so is a menu without any; a group left empty is dropped).
import type { Command, CommandMap } from "../commands/catalogue";
import { kDisplayModes } from "../commands/catalogue";

export type RibbonTab = "Assembly" | "Model" | "Drawing" | "Home" | "View" | "Inspect" | "AI";
export const kTabOrder: RibbonTab[] = ["Assembly", "Model", "Drawing", "Home", "View", "Inspect", "AI"];

export interface TabConditions {
  activeKind: "part" | "assembly" | "drawing" | "imported" | null;
  activeId?: string | null;
  assemblies: boolean;
  modeling: boolean;
  drawings: boolean;
}

export function visibleTabs(c: TabConditions): RibbonTab[] {
  return kTabOrder.filter((t) => {
    if (t === "Assembly") return c.assemblies && c.activeKind === "assembly";
    if (t === "Model") return c.modeling;
    if (t === "Drawing") return c.drawings;
    return true;
  });
}

export function initialTab(c: TabConditions): RibbonTab {
  const wanted: RibbonTab =
    c.activeKind === "assembly" ? "Assembly" : c.activeKind === "drawing" ? "Drawing" : c.activeKind === "part" || c.activeKind === "imported" ? "Model" : "Home";
  return visibleTabs(c).includes(wanted) ? wanted : "Home";
}

/**
 * The shown tab after the conditions changed from `before` to `after`: a
 * part, drawing or assembly becoming active brings its tab; a tab whose
 * condition ended gives way to "Home".
 */
export function followTab(shown: RibbonTab, before: TabConditions, after: TabConditions): RibbonTab {
  let next = shown;
  const changed = after.activeKind !== before.activeKind || (after.activeId ?? null) !== (before.activeId ?? null);
  if (changed) {
    if (after.activeKind === "part") next = "Model";
    else if (after.activeKind === "drawing") next = "Drawing";
    else if (after.activeKind === "assembly") next = "Assembly";
  }
  return visibleTabs(after).includes(next) ? next : "Home";
}

export interface RibbonState {
  tab: RibbonTab;
  collapsed: boolean;
}

/** A click on a tab shows it; a click on the shown tab collapses or expands the panel. */
export function clickTab(state: RibbonState, tab: RibbonTab): RibbonState {
  return tab === state.tab ? { ...state, collapsed: !state.collapsed } : { ...state, tab };
}

/**
 * The room the panel leaves kept after a click that folds it (a click on the shown tab, a double click): it
 * stays until the pointer leaves the ribbon, so a next click where a command stood lands on nothing that
 * moved up into its place. A click that unfolds the panel or shows another tab keeps none.
 */
export function heldSpace(before: RibbonState, after: RibbonState, panelHeight: number): number | null {
  return !before.collapsed && after.collapsed && panelHeight > 0 ? panelHeight : null;
}

/** Errors and warnings of the active model's check report; 0 without one or when the model changed since. */
export function designIssueCount(report: unknown, revision: number | undefined): number {
  if (!report || typeof report !== "object") return 0;
  const r = report as { revision?: unknown; summary?: { errors?: unknown; warnings?: unknown } };
  if (typeof r.revision === "number" && r.revision !== (revision ?? 0)) return 0;
  const n = (v: unknown) => (typeof v === "number" && Number.isFinite(v) && v > 0 ? v : 0);
  return n(r.summary?.errors) + n(r.summary?.warnings);
}

export function badgeText(issues: number): string | null {
  if (!(issues > 0)) return null;
  return issues > 99 ? "99+" : String(Math.floor(issues));
}

export type RibbonMenuKind = "modelExport" | "drawingExport" | "display" | "recent" | "navPreset" | "moreViews" | "moreDrawingViews";

export type RibbonItem =
  | { kind: "button"; command: Command; label: string; emphasised?: boolean }
  | { kind: "menu"; menu: RibbonMenuKind };

export interface RibbonGroup {
  caption: string;
  items: RibbonItem[];
}

export interface RibbonOptions {
  assemblies: boolean;
}

type Place = [id: string, label?: string] | RibbonMenuKind;

const kFeatureButtons: Record<string, Place[]> = {
  Create: [["part.feature.extrude"], ["part.feature.revolve"], ["part.feature.loft"], ["part.feature.boundary"], ["part.feature.sweep"], ["part.feature.hole"], ["part.feature.thread"]],
  Primitives: [["part.feature.box"], ["part.feature.cylinder"], ["part.feature.sphere"]],
  Modify: [["part.feature.fillet"], ["part.feature.chamfer"], ["part.feature.shell"], ["part.feature.draft"]],
  "Direct Edit": [["part.feature.delete_face", "Delete Face"], ["part.feature.offset_face", "Offset Face"], ["part.feature.move_face", "Move Face"], ["part.feature.resize_hole", "Resize Hole"]],
  Pattern: [["part.feature.linear_pattern", "Linear"], ["part.feature.circular_pattern", "Circular"], ["part.feature.mirror"]],
};

const undoRedo: Place[] = [["edit.undo", "Undo"], ["edit.redo", "Redo"]];

function layout(tab: RibbonTab, commands: CommandMap, o: RibbonOptions): Array<[string, Place[]]> {
  const convert = commands.get("part.convert");
  const convertOn = !!convert && !convert.disabled;
  switch (tab) {
    case "Assembly": {
      const fix = commands.get("asm.fix");
      return [
        ["Assembly", [["asm.new", "New"], ["part.save", "Save"], "modelExport"]],
        ["Components", [["asm.insert", "Insert"], ["asm.move", "Move"], ["asm.fix", fix?.title.startsWith("Float") ? "Float" : "Fix"]]],
        ["Constrain", [["asm.mate", "Mate"], ["asm.rebuild", "Rebuild"]]],
        ["Evaluate", [["asm.interference", "Interference"], ["asm.bom", "BOM"], ["inspect.mass", "Mass"]]],
        ["Display", [["asm.explode", "Explode"], ["view.section", "Section"], ["view.render", "Render"]]],
        ["Edit", undoRedo],
      ];
    }
    case "Model":
      return [
        ["Part", [
          ...(convertOn ? [["part.convert!", "Edit as Part"] as Place] : []),
          ["part.new", "New Part"],
          ...(o.assemblies ? [["asm.new", "New Assembly"] as Place] : []),
          ...(convertOn ? [] : [["part.convert", "Edit as Part"] as Place]),
          ["part.save", "Save"],
          "modelExport",
        ]],
        ["Sketch", [["part.feature.sketch", "Sketch"], ["file.importDxf", "Import DXF"]]],
        ...Object.entries(kFeatureButtons),
        ["Drive", [["part.parameters", "Parameters"]]],
        ["Insert", [["part.reference", "Reference"]]],
        ["Look", [["view.appearance", "Appearance"], ["view.render", "Render"]]],
        ["Edit", undoRedo],
      ];
    case "Drawing":
      return [
        ["Drawing", [["drawing.new", "New Drawing"], ["drawing.save", "Save"], "drawingExport"]],
        ["Views", [["drawing.view.front", "Front"], ["drawing.view.top", "Top"], ["drawing.view.right", "Right"], ["drawing.view.iso", "Isometric"], "moreDrawingViews", ["drawing.detail", "Detail"], ["drawing.section", "Section"]]],
        ["Annotate", [["drawing.autoDimension", "Auto Dimension"], ["drawing.dimension", "Smart Dimension"], ["drawing.ordinate", "Ordinate"], ["drawing.note", "Note"], ["drawing.titleBlock", "Title Block"]]],
        ["Tolerancing", [["drawing.datum", "Datum"], ["drawing.gdt", "Geometric Tolerance"], ["drawing.finish", "Surface Finish"]]],
        ["Assembly", [["drawing.bomTable", "BOM Table"], ["drawing.balloon", "Balloon"], ["drawing.autoBalloon", "Auto Balloon"], ["drawing.exploded", "Exploded"]]],
        ["Sheets", [["drawing.sheet.add", "Add Sheet"]]],
        ["Edit", [["drawing.undo", "Undo"], ["drawing.redo", "Redo"]]],
      ];
    case "Home":
      return [
        ["File", [
          ["file.open", "Open"], ["part.new", "New Part"], ...(o.assemblies ? [["asm.new", "New Assembly"] as Place] : []), "recent",
          ["part.save", "Save"], ["file.close", "Close"], ...(convertOn ? [["part.convert!", "Edit as Part"] as Place] : []),
        ]],
        ["View", [["view.fit", "Fit All"], ["view.iso", "Isometric"], "display"]],
        ["Inspect", [["inspect.measure", "Measure"], ["inspect.mass", "Mass Props"]]],
        ["Settings", ["navPreset", ["app.preferences", "Settings"]]],
      ];
    case "View":
      return [
        ["Orientation", [["view.front", "Front"], ["view.top", "Top"], ["view.right", "Right"], ["view.iso", "Isometric"], "moreViews"]],
        ["Navigate", [["view.tool.pan", "Pan"], ["view.tool.rotate", "Rotate"], ["view.tool.zoom", "Zoom"], ["view.tool.zoomArea", "Zoom Area"], ["view.tool.roll", "Roll"], ["view.previous", "Previous"], ["view.normalTo", "Normal To"]]],
        ["Display style", kDisplayModes.map(([mode, , short]): Place => [`display.${mode}`, short])],
        ["Analyze", [["view.section", "Section"], ["view.silhouettes", "Silhouettes"]]],
        ["Render", [["view.appearance", "Appearance"], ["view.render", "Render Mode"], ["view.capture", "Capture"]]],
        ["Camera", [["view.ortho", "Ortho"], ["view.persp", "Perspective"], ["view.fit", "Fit All"]]],
        ["Panels", [["panel.left", "Browser"], ["panel.right", "Inspector"]]],
        ["Input", [["view.touchMode", "Touch Mode"]]],
      ];
    case "Inspect":
      return [
        ["Measure", [["inspect.measure", "Measure"], ["inspect.mass", "Mass Properties"]]],
        ["Manufacture", [["inspect.check", "Design Check"]]],
        ["Analyze", [["view.section", "Section"], ["view.silhouettes", "Silhouettes"], ["inspect.surface", "Surface Analysis"]]],
        ["Selection filter", [["select.any", "All"], ["select.face", "Faces"], ["select.edge", "Edges"], ["select.vertex", "Vertices"], ["select.body", "Bodies"]]],
      ];
    case "AI":
      return [["Assistants", [["ai.connect", "Connect AI"]]]];
  }
}

/** The groups of a tab: buttons carry their command; a feature button without a label takes the command's title. */
export function ribbonGroups(tab: RibbonTab, commands: CommandMap, options: RibbonOptions): RibbonGroup[] {
  const out: RibbonGroup[] = [];
  for (const [caption, places] of layout(tab, commands, options)) {
    const items: RibbonItem[] = [];
    for (const place of places) {
      if (typeof place === "string") {
        // A menu none of whose commands exist has nothing to offer; the recent menu stays as the place files appear.
        if (place === "recent" || menuEntries(place, commands).length > 0) items.push({ kind: "menu", menu: place });
        continue;
      }
      const emphasised = place[0].endsWith("!");
      const id = emphasised ? place[0].slice(0, -1) : place[0];
      const command = commands.get(id);
      if (!command) continue;
      items.push({ kind: "button", command, label: place[1] ?? command.title, ...(emphasised ? { emphasised } : {}) });
    }
    if (items.length) out.push({ caption, items });
  }
  return out;
}

export interface MenuEntry {
  command: Command;
  label: string;
}

/** The entries of a ribbon menu, in order; missing commands are left out. */
export function menuEntries(menu: RibbonMenuKind, commands: CommandMap): MenuEntry[] {
  const table: Record<RibbonMenuKind, Array<[string, string?]>> = {
    modelExport: [["part.export.step"], ["part.export.stl"], ["part.export.3mf"], ["part.export.obj"]],
    drawingExport: [["drawing.export.pdf"], ["drawing.export.dxf"], ["drawing.export.svg"]],
    display: kDisplayModes.map(([mode]): [string] => [`display.${mode}`]),
    recent: [...commands.keys()].filter((id) => id.startsWith("file.recent:")).map((id): [string] => [id]),
    navPreset: [...commands.keys()].filter((id) => id.startsWith("nav.")).map((id): [string] => [id]),
    moreViews: ["front", "back", "left", "right", "top", "bottom", "iso"].map((v): [string] => [`view.${v}`]),
    moreDrawingViews: [["drawing.view.left"], ["drawing.view.bottom"], ["drawing.view.back"]],
  };
  const ids = table[menu];
  const out: MenuEntry[] = [];
  for (const [id, label] of ids) {
    const command = commands.get(id);
    if (command) out.push({ command, label: label ?? (menu === "navPreset" ? command.title.replace(/^Mouse navigation: /, "") : command.title) });
  }
  return out;
}

/** The label, tip and disabled state of a ribbon menu's button. */
export function menuButton(menu: RibbonMenuKind, commands: CommandMap, displayLabel: string, preset: { label: string; summary: string } | null) {
  const exportCmd = commands.get("part.export");
  switch (menu) {
    case "modelExport":
      return { label: "Export", tip: "Export the model as STEP, STL, 3MF or OBJ", shortcut: "Mod+E", disabled: !exportCmd || !!exportCmd.disabled, note: exportCmd?.disabledReason };
    case "drawingExport":
      return { label: "Export", tip: "Export the drawing", disabled: menuEntries(menu, commands).every((e) => e.command.disabled) };
    case "display":
      return { label: "Display", tip: `Display style: ${displayLabel}`, disabled: false };
    case "recent":
      return { label: "Recent", tip: "Recent files", disabled: menuEntries(menu, commands).length === 0 };
    case "navPreset":
      return { label: preset?.label ?? "Mouse", tip: "Mouse navigation preset", note: preset?.summary, heading: "Mouse navigation", disabled: false };
    case "moreViews":
      return { label: "More", tip: "All standard views", disabled: !!commands.get("view.front")?.disabled };
    case "moreDrawingViews":
      return { label: "More", tip: "Left, bottom and back views", disabled: menuEntries(menu, commands).every((e) => e.command.disabled) };
  }
}

export type PointerMenuItem = { kind: "label"; text: string } | { kind: "separator" } | { kind: "entry"; command: Command; label: string; danger?: boolean; detail?: string };

/** A menu entry that is not a catalogue command. */
export function menuAction(label: string, run: () => void, danger = false): PointerMenuItem {
  return { kind: "entry", command: { id: `menu.${label}`, title: label, group: "", disabled: false, run }, label, ...(danger ? { danger } : {}) };
}

/** The orientation menu at the pointer: the seven standard views, then Normal to, Previous view and Zoom to fit. */
export function orientationMenu(commands: CommandMap): PointerMenuItem[] {
  const views: Array<[string, string]> = [["front", "Front"], ["back", "Back"], ["left", "Left"], ["right", "Right"], ["top", "Top"], ["bottom", "Bottom"], ["iso", "Isometric"]];
  const entry = (id: string, label: string): PointerMenuItem[] => {
    const command = commands.get(id);
    return command ? [{ kind: "entry", command, label }] : [];
  };
  return [
    { kind: "label", text: "View orientation" },
    ...views.flatMap(([v, label]) => entry(`view.${v}`, label)),
    { kind: "separator" },
    ...entry("view.normalTo", "Normal to"),
    ...entry("view.previous", "Previous view"),
    ...entry("view.fit", "Zoom to fit"),
  ];
}

/**
 * A button's label on at most two lines, broken at the space that keeps the
 * longer line shortest ("Edit as Part" reads "Edit" over "as Part"), so a
 * three-word label never stands three lines tall in a row of two-line ones.
 */
export function labelLines(label: string): [string] | [string, string] {
  const words = label.trim().split(/\s+/);
  if (words.length < 2) return [label.trim()];
  let best: [string, string] | null = null;
  let bestLong = Infinity;
  for (let i = 1; i < words.length; i++) {
    const a = words.slice(0, i).join(" ");
    const b = words.slice(i).join(" ");
    const long = Math.max(a.length, b.length);
    if (long < bestLong) [best, bestLong] = [[a, b], long];
  }
  return best!;
}

export interface GroupWidth {
  /** Width with every button shown. */
  full: number;
  /** Width as one drop-down button. */
  compact: number;
}

/**
 * Groups that fold before the others, first to last: commands a user has at
 * hand elsewhere (undo and redo by key, looks and inserts) or reaches for
 * less often than making and modifying features.
 */
const kFoldFirst = ["Edit", "Look", "Insert", "Drive", "Direct Edit", "Pattern", "Primitives", "Panels", "Input", "Camera", "Sheets", "Tolerancing"];

/** The order in which a tab's groups fold: those above first, then the rest from the end of the row. */
export function foldOrder(captions: readonly string[]): number[] {
  const rank = (i: number) => {
    const r = kFoldFirst.indexOf(captions[i]!);
    return r >= 0 ? r : kFoldFirst.length + (captions.length - 1 - i);
  };
  return captions.map((_c, i) => i).sort((a, b) => rank(a) - rank(b));
}

/**
 * Which groups fold into their drop-down button so that the row fits in
 * `available` pixels, folding in `order` (by default from the end of the
 * row, the way a ribbon gives up its least used end; the first group folds
 * last). When even every group folded does not fit, all fold (the row is
 * then as narrow as it gets).
 */
export function foldedGroups(widths: readonly GroupWidth[], available: number, order: readonly number[] = widths.map((_w, i) => widths.length - 1 - i)): boolean[] {
  const folded = widths.map(() => false);
  let total = widths.reduce((s, w) => s + w.full, 0);
  for (const i of order) {
    if (total <= available) break;
    const w = widths[i]!;
    if (w.compact >= w.full) continue;
    folded[i] = true;
    total -= w.full - w.compact;
  }
  return folded;
}

/** The entries of a folded group's drop-down: its buttons, and each menu's entries under the menu's label. */
export function foldedGroupMenu(group: RibbonGroup, commands: CommandMap, displayLabel: string, preset: { label: string; summary: string } | null): PointerMenuItem[] {
  const out: PointerMenuItem[] = [];
  for (const item of group.items) {
    if (item.kind === "button") {
      out.push({ kind: "entry", command: item.command, label: `${item.command.checked ? "✓ " : ""}${item.label}`, ...(item.command.hint ? { detail: item.command.hint } : {}) });
      continue;
    }
    const entries = menuEntries(item.menu, commands);
    if (!entries.length) continue;
    if (out.length) out.push({ kind: "separator" });
    out.push({ kind: "label", text: menuButton(item.menu, commands, displayLabel, preset).label });
    for (const e of entries) out.push({ kind: "entry", command: e.command, label: `${e.command.checked ? "✓ " : ""}${e.label}`, ...(e.command.hint ? { detail: e.command.hint } : {}) });
  }
  return out;
}
