// The command catalogue: every action outside a form is a command with a
// stable id, built afresh from a snapshot of the window's situation. The
// ribbon, palette, keys and menus all run commands by id; what a command
// does is handed to the shell through one effect callback, so the catalogue
// decides only titles, states and reasons.
import { errorText } from "../bridge/errors";
import type { DisplayMode, EntityRef } from "../store/ui_store";
import type { NavPreset } from "../store/defaults";
import type { StandardView } from "../viewport/view_math";

export interface Command {
  id: string;
  title: string;
  group: string;
  icon?: string;
  shortcut?: string;
  keywords?: string[];
  hint?: string;
  checked?: boolean;
  disabled?: boolean;
  disabledReason?: string;
  hidden?: boolean;
  run: () => void;
}

export type CommandMap = Map<string, Command>;

/** The catalogue as a map; an id given twice keeps the later command. */
export function commandMap(commands: Command[]): CommandMap {
  const map: CommandMap = new Map();
  for (const c of commands) {
    map.delete(c.id);
    map.set(c.id, c);
  }
  return map;
}

export type SelectionFilter = "any" | "face" | "edge" | "vertex" | "body";
export type NavTool = "pan" | "rotate" | "zoom" | "zoomArea" | "roll";
export type ExportFormat = "step" | "stl" | "3mf" | "obj";

export interface FeatureKindInfo {
  kind: string;
  label: string;
  hint?: string;
  keywords?: string[];
  shortcut?: string;
}

export interface CatalogueModel {
  modelId: string;
  name: string;
  kind: "part" | "assembly" | "drawing" | "imported";
}

/**
 * What the shell does for a command. `effect` names the action and carries
 * its argument; it may answer (a promise or a value) where the command reacts
 * to the outcome.
 */
export type Effect =
  | ["open", string | null]
  | ["close", string]
  | ["closeAll"]
  | ["view", StandardView]
  | ["fit"]
  | ["display", DisplayMode]
  | ["projection", "ortho" | "persp"]
  | ["section"]
  | ["tool", string]
  | ["render"]
  | ["capture"]
  | ["silhouettes"]
  | ["panel", "left" | "right"]
  | ["touchMode"]
  | ["navPreset", NavPreset]
  | ["filter", SelectionFilter]
  | ["clearSelection"]
  | ["selectAll"]
  | ["aiDialog"]
  | ["shortcuts"]
  | ["palette"]
  | ["preferences"]
  | ["quit"]
  | ["licenses"]
  | ["signIn"]
  | ["signOut"]
  | ["about"]
  | ["turn", number, number, number]
  | ["pan", number, number]
  | ["zoom", number]
  | ["normalTo"]
  | ["previousView"]
  | ["zoomToSelection"]
  | ["navTool", NavTool]
  | ["orientationMenu"]
  | ["toolbox"]
  | ["selectOther"]
  | ["hideUnderPointer"]
  | ["showUnderPointer"]
  | ["toggleVisibility"]
  | ["confirm"]
  | ["repeat"]
  | ["rename", string]
  | ["delete"]
  | ["confirmToPointer"]
  | ["closePointerMenu"]
  | ["closeMagnifier"]
  | ["cancelCommand"]
  | ["endMoving"]
  | ["magnifier"]
  | ["home"]
  | ["setHome"]
  | ["fullScreen"]
  | ["activate", string]
  | ["status", string]
  | ["rebuild", CatalogueModel, boolean]
  | ["filterBar"]
  | ["newPart"]
  | ["save", CatalogueModel, boolean]
  | ["exportDialog", CatalogueModel]
  | ["export", CatalogueModel, ExportFormat]
  | ["importDxf"]
  | ["exportSketchDxf", string, string]
  | ["undo", CatalogueModel]
  | ["redo", CatalogueModel]
  | ["reference"]
  | ["convert", CatalogueModel]
  | ["feature", string]
  | ["toast", { kind: "info" | "error"; title: string; message?: string; timeoutMs?: number }];

export interface Situation {
  viewportReady: boolean;
  opening: boolean;
  models: CatalogueModel[];
  activeModelId: string | null;
  /** `blocked`: why the entry does not open from the list (said beside it), null when it does. */
  recent: Array<{ path: string; name: string; blocked?: string | null }>;
  displayMode: DisplayMode;
  projection: "ortho" | "persp";
  navPreset: NavPreset;
  navPresets: Array<{ id: NavPreset; label: string; summary?: string }>;
  silhouettes: boolean;
  arrowStepDeg: number;
  selection: EntityRef[];
  selectedFeature: { id: string; kind: string } | null;
  selectionFilter: SelectionFilter;
  /** The last filter other than "any", for switching the filter back on. */
  lastFilter: SelectionFilter;
  tool: string | null;
  leftPanel: boolean;
  rightPanel: boolean;
  renderMode: boolean;
  fullScreen: boolean;
  homeView: boolean;
  navTool: NavTool | null;
  magnifier: boolean;
  pointerMenu: boolean;
  touchMode: boolean;
  /** The sketch being edited: the feature id it will be (null for a new one). */
  sketching: { featureId: string | null } | null;
  /** A form or sketch is open. */
  commandOpen: boolean;
  /** The open form or sketch commits on Enter. */
  confirmOnEnter: boolean;
  confirmTarget: boolean;
  movingComponents: boolean;
  lastRepeatable: { id: string; title: string } | null;
  signedIn: boolean;
  /** An account service exists in this build; without one the account commands are left out. */
  accountConfigured?: boolean;
  supports: { assemblies: boolean; drawings: boolean; modeling: boolean; importDxf: boolean; exportSketch: boolean; convert: boolean };
  featureKinds: FeatureKindInfo[];
  /** Commands built elsewhere (assembly, drawing, sketch), already in their catalogue order. */
  assemblyCommands?: Command[];
  drawingCommands?: Command[];
  sketchCommands?: Command[];
  effect: (e: Effect) => unknown;
}

export const kNoModel = "Open a model first";
export const kViewOnlyReason = "Needs an editable part: click Edit as Part";

const kViews: Array<[StandardView, string]> = [
  ["front", "Front view"], ["back", "Back view"], ["left", "Left view"], ["right", "Right view"],
  ["top", "Top view"], ["bottom", "Bottom view"], ["iso", "Isometric view"],
];

export const kDisplayModes: Array<[DisplayMode, string, string]> = [
  ["shaded-edges", "Shaded with edges", "Shaded + Edges"],
  ["shaded", "Shaded", "Shaded"],
  ["hidden-lines", "Hidden lines removed", "Hidden Lines"],
  ["wireframe", "Wireframe", "Wireframe"],
  ["zebra", "Zebra stripes", "Zebra"],
  ["curvature", "Curvature map", "Curvature"],
];

export const kFilters: Array<[SelectionFilter, string, string]> = [
  ["any", "All", "Select faces, edges and vertices"],
  ["face", "Faces", "Select faces only"],
  ["edge", "Edges", "Select edges only"],
  ["vertex", "Vertices", "Select vertices only"],
  ["body", "Bodies", "Clicks select whole bodies"],
];

export const kFeatureOrder = [
  "sketch", "extrude", "revolve", "loft", "boundary", "sweep", "box", "cylinder", "sphere", "hole", "thread", "fillet", "chamfer",
  "shell", "draft", "linear_pattern", "circular_pattern", "mirror", "plane", "delete_face", "offset_face", "move_face", "resize_hole",
];

export function activeModel(s: Situation): CatalogueModel | null {
  return s.models.find((m) => m.modelId === s.activeModelId) ?? null;
}

/** A disabled state with its reason, or an enabled one. */
const gate = (reason: string | null) => (reason ? { disabled: true, disabledReason: reason } : { disabled: false });

function partReasons(s: Situation) {
  const a = activeModel(s);
  const viewOnly = a?.kind === "imported";
  // With a part open behind the active document the way to the command is to switch to it, not to make one.
  const behind = (kinds: string[]) => (a && s.models.some((m) => kinds.includes(m.kind)) ? `Switch to ${kinds.length > 1 ? "a part or assembly" : "a part"} first: the active document is ${a.kind === "assembly" ? "an assembly" : "a drawing"}` : null);
  return {
    part: a?.kind === "part" ? null : viewOnly ? kViewOnlyReason : (behind(["part"]) ?? "Create or open a part first"),
    partOrAssembly: a?.kind === "part" || a?.kind === "assembly" ? null : viewOnly ? kViewOnlyReason : (behind(["part", "assembly"]) ?? "Create or open a part or assembly first"),
  };
}

function folderHint(path: string): string {
  const at = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return at > 0 ? path.slice(0, at) : path;
}

/** Part commands: creating, saving, exporting, undo and the feature forms. */
export function partCommands(s: Situation): Command[] {
  const a = activeModel(s);
  const r = partReasons(s);
  const asm = a?.kind === "assembly";
  const viewOnly = a?.kind === "imported";
  const notReady = !s.viewportReady || s.opening;
  const saveReason = viewOnly ? "Imported STEP files are view-only. Use Edit as Part to save as a .vtpt part" : r.partOrAssembly;
  const exportReason = a && a.kind !== "drawing" ? null : r.partOrAssembly;
  const out: Command[] = [
    {
      id: "part.new", title: "New Part", group: "File", icon: "file-plus", hint: "Start an empty parametric part",
      keywords: ["create", "part", "parametric", "document", "new model"], ...gate(notReady ? "Not ready yet" : null),
      run: () => s.effect(["newPart"]),
    },
    {
      id: "part.save", title: asm ? "Save assembly" : "Save part", group: "File", icon: "save", shortcut: "Mod+S",
      hint: asm ? "Save the active assembly (.vtasm)" : "Save the active part (.vtpt)", keywords: ["save", "vantorel", "write"],
      ...gate(saveReason), run: () => a && s.effect(["save", a, false]),
    },
    {
      id: "part.saveAs", title: asm ? "Save assembly as…" : "Save part as…", group: "File", icon: "save-all", shortcut: "Shift+Mod+S",
      hint: "Save the active part under a new name", keywords: ["save as", "save copy", "rename", "vantorel"],
      ...gate(saveReason), run: () => a && s.effect(["save", a, true]),
    },
    {
      id: "part.export", title: "Export…", group: "File", icon: "download", shortcut: "Mod+E",
      hint: "Export the active model as STEP, STL, 3MF or OBJ", keywords: ["export", "step", "stl", "3mf", "obj", "save as", "3d print"],
      ...gate(exportReason), run: () => a && s.effect(["exportDialog", a]),
    },
  ];
  if (s.supports.importDxf) {
    out.push({
      id: "file.importDxf", title: "Import DXF…", group: "File", icon: "file-input",
      hint: "Import a DXF drawing as a sketch (new part, or into the active part)",
      keywords: ["dxf", "2d", "drawing", "outline", "laser", "sketch from dxf"], ...gate(notReady ? "Not ready yet" : null),
      run: () => s.effect(["importDxf"]),
    });
  }
  const formats: Array<[ExportFormat, string, string, string[]]> = [
    ["step", "Export STEP", "Exact B-rep (.step)", ["stp", "cad exchange"]],
    ["stl", "Export STL", "Mesh for 3D printing (.stl)", ["mesh", "3d print", "slicer"]],
    ["3mf", "Export 3MF", "3D printing package for slicers (.3mf)", ["3d print", "slicer"]],
    ["obj", "Export OBJ", "Mesh for rendering (.obj)", ["mesh", "wavefront", "render"]],
  ];
  for (const [format, title, hint, keywords] of formats) {
    out.push({
      id: `part.export.${format}`, title, group: "File", icon: "download", hint, keywords,
      ...gate(exportReason), run: () => a && s.effect(["export", a, format]),
    });
  }
  if (s.supports.exportSketch) {
    const sketchId = s.sketching?.featureId ?? (s.selectedFeature?.kind === "sketch" ? s.selectedFeature.id : null);
    out.push({
      id: "part.export.sketchDxf", title: "Export Sketch as DXF…", group: "File", icon: "file-output",
      hint: "Write the selected sketch (or the sketch being edited) as a 2D DXF file",
      keywords: ["dxf", "sketch", "2d", "laser", "waterjet", "cnc", "cutting", "outline"],
      ...gate(a?.kind !== "part" ? "Create or open a part first" : sketchId ? null : "Select a sketch in the history first"),
      run: () => a && sketchId && s.effect(["exportSketchDxf", a.modelId, sketchId]),
    });
  }
  // Inside a sketch the ribbon's and the palette's Undo and Redo step through the sketch's own edits.
  const stepOr = (id: string, outside: () => void) => () => {
    const step = s.sketching ? (s.sketchCommands ?? []).find((c) => c.id === id) : undefined;
    if (step) step.run();
    else outside();
  };
  out.push(
    {
      id: "edit.undo", title: "Undo", group: "Edit", icon: "undo", shortcut: "Mod+Z", keywords: ["back", "revert"],
      ...gate(r.partOrAssembly), run: stepOr("sketch.undo", () => a && s.effect(["undo", a])),
    },
    {
      id: "edit.redo", title: "Redo", group: "Edit", icon: "redo", shortcut: "Shift+Mod+Z", keywords: ["again", "forward"],
      ...gate(r.partOrAssembly), run: stepOr("sketch.redo", () => a && s.effect(["redo", a])),
    },
    {
      id: "part.parameters", title: "Parameters", group: "Model", icon: "sliders", hint: "Named values and sliders that drive the part",
      keywords: ["variables", "dimensions", "equations", "global variables", "user parameters", "sliders"],
      checked: s.tool === "parameters", ...gate(r.part), run: () => s.effect(["tool", "parameters"]),
    },
    {
      id: "part.reference", title: "Reference image…", group: "Model", icon: "image",
      hint: "Place a photo or drawing on a plane to trace over (drag an image onto the viewport too)",
      keywords: ["image", "photo", "picture", "underlay", "trace", "tracing", "background", "canvas", "blueprint", "drawing", "image to cad", "calibrate"],
      ...gate(r.part), run: () => s.effect(["reference"]),
    },
  );
  if (s.supports.convert) {
    out.push({
      id: "part.convert", title: "Edit as Part", group: "Model", icon: "wand",
      hint: "Make the imported STEP model editable: a new part whose first feature holds its solids",
      keywords: ["convert to part", "edit step", "make editable", "imported", "dumb solid", "direct edit", "defeature", "modify step"],
      ...gate(notReady ? "Not ready yet" : viewOnly ? null : "Open a STEP file first (an imported model)"),
      run: () => a && viewOnly && s.effect(["convert", a]),
    });
  }
  const byKind = new Map(s.featureKinds.map((f) => [f.kind, f]));
  for (const kind of kFeatureOrder) {
    const f = byKind.get(kind);
    if (!f) continue;
    out.push({
      id: `part.feature.${kind}`, title: f.label, group: "Model", icon: `feature-${kind}`,
      ...(f.hint ? { hint: f.hint } : {}), ...(f.keywords ? { keywords: f.keywords } : {}), ...(f.shortcut ? { shortcut: f.shortcut } : {}),
      ...gate(r.part), run: () => s.effect(["feature", kind]),
    });
  }
  return out;
}

/** Commands of the window itself: files, views, display, panels, inspection, selection, help, account. */
export function windowCommands(s: Situation): Command[] {
  const a = activeModel(s);
  const noModel = s.models.length === 0 ? kNoModel : null;
  const notReady = !s.viewportReady || s.opening ? "Not ready yet" : null;
  const model = <T extends Omit<Command, "disabled" | "disabledReason">>(c: T): Command => ({ ...c, ...gate(noModel) });
  const out: Command[] = [
    {
      id: "file.open", title: "Open…", group: "File", icon: "folder-open", shortcut: "Mod+O", hint: "Open a STEP file",
      ...gate(notReady), run: () => s.effect(["open", null]),
    },
  ];
  for (const entry of s.recent.slice(0, 8)) {
    out.push({
      id: `file.recent:${entry.path}`, title: `Open recent: ${entry.name}`, group: "File", icon: "history",
      hint: entry.blocked ? `${folderHint(entry.path)} · ${entry.blocked}` : folderHint(entry.path),
      ...gate(entry.blocked ?? notReady), run: () => s.effect(["open", entry.path]),
    });
  }
  out.push(model({
    id: "file.close", title: a ? `Close ${a.name}` : "Close model", group: "File", icon: "x", hint: "Close the active model",
    run: () => a && s.effect(["close", a.modelId]),
  }));
  if (s.models.length > 1) out.push({ id: "file.closeAll", title: "Close all models", group: "File", icon: "x", run: () => s.effect(["closeAll"]) });
  kViews.forEach(([view, title], i) =>
    out.push(model({ id: `view.${view}`, title, group: "View", icon: `view-${view}`, shortcut: `Mod+${i + 1}`, run: () => s.effect(["view", view]) })),
  );
  out.push(model({ id: "view.fit", title: "Zoom to fit", group: "View", icon: "maximize", shortcut: "F", run: () => s.effect(["fit"]) }));
  for (const [mode, title] of kDisplayModes) {
    out.push({
      id: `display.${mode}`, title, group: "Display style", icon: `display-${mode}`, checked: s.displayMode === mode, disabled: false,
      run: () => {
        s.effect(["display", mode]);
        if ((mode === "zebra" || mode === "curvature") && s.tool !== "surface") s.effect(["tool", "surface"]);
      },
    });
  }
  out.push(
    { id: "view.ortho", title: "Orthographic projection", group: "View", icon: "box", checked: s.projection === "ortho", disabled: false, run: () => s.effect(["projection", "ortho"]) },
    { id: "view.persp", title: "Perspective projection", group: "View", icon: "cone", checked: s.projection === "persp", disabled: false, run: () => s.effect(["projection", "persp"]) },
    {
      id: "view.toggleProjection", title: s.projection === "ortho" ? "Switch to perspective" : "Switch to orthographic", group: "View", icon: "repeat",
      disabled: false, run: () => s.effect(["projection", s.projection === "ortho" ? "persp" : "ortho"]),
    },
    model({
      id: "view.section", title: "Section view", group: "View", icon: "scissors", hint: "Cut the model with a plane (X, Y, Z or a planar face); cut faces are capped",
      checked: s.tool === "section", run: () => s.effect(["section"]),
    }),
    model({
      id: "view.appearance", title: "Appearance & materials", group: "View", icon: "palette", hint: "Material (density for mass) and colour / finish of the part, bodies or faces",
      checked: s.tool === "appearance", run: () => s.effect(["tool", "appearance"]),
    }),
    model({
      id: "view.render", title: s.renderMode ? "Exit Render mode" : "Render mode", group: "View", icon: "sun",
      hint: "Clean physically lit view with studio, outdoor or warehouse lighting", checked: s.renderMode, run: () => s.effect(["render"]),
    }),
    model({
      id: "view.capture", title: "Capture image…", group: "View", icon: "camera",
      hint: "Save the current view as a PNG at a chosen resolution (transparent background optional)", run: () => s.effect(["capture"]),
    }),
    {
      id: "view.silhouettes", title: "Silhouette edges", group: "View", icon: "circle-dashed", hint: "Outlines of curved faces in shaded-with-edges and hidden-lines views",
      checked: s.silhouettes, disabled: false, run: () => s.effect(["silhouettes"]),
    },
    {
      id: "panel.left", title: s.leftPanel ? "Hide model browser" : "Show model browser", group: "Window", icon: "panel-left", shortcut: "Mod+Alt+1",
      checked: s.leftPanel, disabled: false, run: () => s.effect(["panel", "left"]),
    },
    {
      id: "panel.right", title: s.rightPanel ? "Hide inspector" : "Show inspector", group: "Window", icon: "panel-right", shortcut: "Mod+Alt+2",
      checked: s.rightPanel, disabled: false, run: () => s.effect(["panel", "right"]),
    },
    {
      id: "view.touchMode", title: "Toggle touch mode", group: "View", icon: "hand",
      hint: "Larger buttons and rows for touchscreens; switches on automatically at the first touch", checked: s.touchMode, disabled: false,
      run: () => s.effect(["touchMode"]),
    },
  );
  for (const p of s.navPresets) {
    out.push({
      id: `nav.${p.id}`, title: `Mouse navigation: ${p.label}`, group: "Settings", icon: "mouse", checked: s.navPreset === p.id, disabled: false,
      ...(p.summary ? { hint: p.summary } : {}),
      run: () => s.effect(["navPreset", p.id]),
    });
  }
  const tools: Array<[string, string, string, string, string?]> = [
    ["inspect.measure", "Measure", "measure", "Edge length and face area of the selection", "M"],
    ["inspect.check", "Design check", "check", "Can it be made? Walls, holes, corners, overhangs for CNC, 3D printing, molding and sheet metal"],
    ["inspect.surface", "Surface analysis", "surface", "Zebra stripes, curvature map and combs, and an edge-continuity (G0 / G1 / G2) report"],
    ["inspect.mass", "Mass properties", "mass", "Volume, mass and bounding box"],
  ];
  for (const [id, title, tool, hint, shortcut] of tools) {
    out.push(model({ id, title, group: "Inspect", icon: `tool-${tool}`, hint, ...(shortcut ? { shortcut } : {}), checked: s.tool === tool, run: () => s.effect(["tool", tool]) }));
  }
  for (const [filter, label, hint] of kFilters) {
    out.push({
      id: `select.${filter}`, title: `Selection filter: ${label}`, group: "Selection", icon: `filter-${filter}`, hint, checked: s.selectionFilter === filter,
      disabled: false, run: () => s.effect(["filter", filter]),
    });
  }
  out.push(
    {
      id: "select.clear", title: "Clear selection", group: "Selection", icon: "eraser", shortcut: "Escape",
      ...gate(s.selection.length === 0 ? "Nothing is selected" : null), run: () => s.effect(["clearSelection"]),
    },
    // Mod+A over the window means the model, as in any editor of things: the page's own text is not what a user selects there.
    model({ id: "select.all", title: "Select all", group: "Selection", icon: "filter-any", hint: "Select every body of the active model", shortcut: "Mod+A", run: () => s.effect(["selectAll"]) }),
    {
      id: "ai.connect", title: "Connect AI assistant…", group: "AI", icon: "bot", hint: "Connect an AI client (Claude, Cursor, VS Code, Gemini CLI, …) to Vantorel",
      disabled: false, run: () => s.effect(["aiDialog"]),
    },
    { id: "help.shortcuts", title: "Keyboard shortcuts", group: "Help", icon: "keyboard", shortcut: "Mod+/", disabled: false, run: () => s.effect(["shortcuts"]) },
    { id: "help.palette", title: "Command palette", group: "Help", icon: "search", shortcut: "Mod+K", disabled: false, run: () => s.effect(["palette"]) },
    {
      id: "app.preferences", title: "Settings…", group: "Settings", icon: "settings", shortcut: "Mod+,",
      hint: "Units, decimals, theme, mouse preset, default material, touch mode, autosave", disabled: false, run: () => s.effect(["preferences"]),
    },
    { id: "app.quit", title: "Quit", group: "File", icon: "log-out", disabled: false, run: () => s.effect(["quit"]) },
    { id: "help.licenses", title: "Third-party licenses", group: "Help", icon: "scroll", disabled: false, run: () => s.effect(["licenses"]) },
    { id: "help.about", title: "About", group: "Help", icon: "info", disabled: false, run: () => s.effect(["about"]) },
  );
  if (s.accountConfigured !== false) out.splice(out.findIndex((c) => c.id === "help.about"), 0, ...accountCommands(s));
  return out;
}

function accountCommands(s: Situation): Command[] {
  return [
    {
      id: "account.signIn", title: "Sign in…", group: "Account", icon: "user", hint: "Sign in to your Vantorel account (optional)",
      ...gate(s.signedIn ? "Already signed in" : null), run: () => s.effect(["signIn"]),
    },
    {
      id: "account.signOut", title: "Sign out", group: "Account", icon: "user-x", ...gate(s.signedIn ? null : "Not signed in"),
      run: () => {
        void Promise.resolve()
          .then(() => s.effect(["signOut"]))
          .then(
            () => s.effect(["toast", { kind: "info", title: "Signed out" }]),
            (error: unknown) => s.effect(["toast", { kind: "error", title: "Could not sign out", message: errorText(error) }]),
          );
      },
    },
  ];
}

/** Rotations, pans, zooms, navigation tools and the edit commands around the open command. */
export function viewEditCommands(s: Situation): Command[] {
  const noModel = s.models.length === 0 ? kNoModel : null;
  const a = activeModel(s);
  const model = <T extends Omit<Command, "disabled" | "disabledReason">>(c: T): Command => ({ ...c, ...gate(noModel) });
  const step = s.arrowStepDeg;
  const out: Command[] = [];
  const turns: Array<[string, string, number, number]> = [["Left", "left", 1, 0], ["Right", "right", -1, 0], ["Up", "up", 0, 1], ["Down", "down", 0, -1]];
  for (const [name, word, yaw, pitch] of turns) {
    out.push(model({ id: `view.rotate${name}`, title: `Rotate ${word} ${step}°`, group: "View", icon: "rotate", hidden: true, run: () => s.effect(["turn", yaw * step, pitch * step, 0]) }));
  }
  for (const [name, word, yaw, pitch] of turns) {
    out.push(model({ id: `view.rotate${name}90`, title: `Rotate ${word} 90°`, group: "View", icon: "rotate", hidden: true, run: () => s.effect(["turn", yaw * 90, pitch * 90, 0]) }));
  }
  out.push(
    model({ id: "view.rollLeft", title: `Roll counter-clockwise ${step}°`, group: "View", icon: "rotate-ccw", hidden: true, run: () => s.effect(["turn", 0, 0, step]) }),
    model({ id: "view.rollRight", title: `Roll clockwise ${step}°`, group: "View", icon: "rotate-cw", hidden: true, run: () => s.effect(["turn", 0, 0, -step]) }),
  );
  const pans: Array<[string, number, number]> = [["Left", -0.1, 0], ["Right", 0.1, 0], ["Up", 0, -0.1], ["Down", 0, 0.1]];
  for (const [name, fx, fy] of pans) {
    out.push(model({ id: `view.pan${name}`, title: `Pan ${name.toLowerCase()}`, group: "View", icon: "move", hidden: true, run: () => s.effect(["pan", fx, fy]) }));
  }
  out.push(
    model({ id: "view.zoomIn", title: "Zoom in", group: "View", icon: "zoom-in", run: () => s.effect(["zoom", 1.25]) }),
    model({ id: "view.zoomOut", title: "Zoom out", group: "View", icon: "zoom-out", run: () => s.effect(["zoom", 0.8]) }),
    model({
      id: "view.normalTo", title: "Normal to", group: "View", icon: "square-arrow-down",
      hint: "Look straight at the selected planar face (or the sketch plane); again to flip. Nothing selected: nearest standard view.",
      run: () => s.effect(["normalTo"]),
    }),
    model({
      id: "view.previous", title: "Previous view", group: "View", icon: "undo-2", hint: "Go back to the view before the last view change (up to 10)",
      run: () => {
        if (s.effect(["previousView"]) === false) s.effect(["toast", { kind: "info", title: "No previous view", timeoutMs: 2500 }]);
      },
    }),
    {
      id: "view.zoomToSelection", title: "Zoom to selection", group: "View", icon: "scan",
      ...gate(noModel ?? (s.selection.length === 0 ? "Select something first" : null)), run: () => s.effect(["zoomToSelection"]),
    },
  );
  const navTools: Array<[NavTool, string, string]> = [["pan", "pan", "Pan"], ["rotate", "rotate", "Rotate"], ["zoom", "zoom", "Zoom"], ["zoomArea", "zoomArea", "Zoom to Area"], ["roll", "roll", "Roll"]];
  for (const [tool, name, title] of navTools) {
    out.push(model({ id: `view.tool.${name}`, title, group: "View", icon: `nav-${tool}`, checked: s.navTool === tool, run: () => s.effect(["navTool", tool]) }));
  }
  out.push(
    model({ id: "view.orientation", title: "View orientation…", group: "View", icon: "compass", hint: "Standard views, Normal To and Previous View at the pointer", run: () => s.effect(["orientationMenu"]) }),
    { id: "view.toolbox", title: "Shortcut toolbox…", group: "Help", icon: "grid", hint: "Context commands and search at the pointer (S key)", disabled: false, run: () => s.effect(["toolbox"]) },
    model({
      id: "select.other", title: "Select other…", group: "Selection", icon: "layers", hint: "Pick a face or edge hidden behind the one under the pointer",
      run: () => {
        if (s.effect(["selectOther"]) === false) {
          s.effect(["toast", { kind: "info", title: "Nothing under the pointer", message: "Point at the model and try again (or right-click ▸ Select Other).", timeoutMs: 3000 }]);
        }
      },
    }),
    model({ id: "view.hideUnderPointer", title: "Hide body under pointer", group: "View", icon: "eye-off", hidden: true, run: () => s.effect(["hideUnderPointer"]) }),
    model({
      id: "view.showUnderPointer", title: "Show hidden body under pointer", group: "View", icon: "eye", hidden: true,
      run: () => {
        if (s.effect(["showUnderPointer"]) === false) s.effect(["toast", { kind: "info", title: "No hidden body under the pointer", timeoutMs: 2500 }]);
      },
    }),
    model({ id: "view.toggleVisibility", title: "Toggle visibility", group: "View", icon: "eye", hint: "Hide or show the selected bodies (or the body under the pointer)", run: () => s.effect(["toggleVisibility"]) }),
  );
  const confirming = s.commandOpen && s.confirmOnEnter;
  out.push({
    id: "edit.repeat",
    title: confirming ? "OK (confirm the open command)" : s.lastRepeatable ? `Repeat ${s.lastRepeatable.title}` : "Repeat last command",
    group: "Edit", icon: "repeat", hidden: true, ...gate(confirming || s.lastRepeatable ? null : "Nothing to repeat yet"),
    run: () => {
      if (confirming) s.effect(["confirm"]);
      else if (s.lastRepeatable) s.effect(["repeat"]);
    },
  });
  const feature = a?.kind === "part" ? s.selectedFeature : null;
  out.push(
    {
      id: "feature.rename", title: "Rename feature", group: "Model", icon: "pencil", ...gate(feature ? null : "Select a feature in the History first"),
      run: () => feature && s.effect(["rename", feature.id]),
    },
    {
      id: "edit.delete", title: "Delete", group: "Edit", icon: "trash", hint: "Delete the selected feature (asks first)",
      ...gate(a?.kind === "part" && (s.selectedFeature || s.selection.some((e) => e.kind === "body")) ? null : "Select a feature or a body of a part first"),
      run: () => s.effect(["delete"]),
    },
    {
      id: "confirm.toPointer", title: "Move OK / Cancel to the pointer", group: "Edit", icon: "mouse-pointer", hidden: true,
      ...gate(s.confirmTarget ? null : "No command is open"), run: () => s.effect(["confirmToPointer"]),
    },
    {
      id: "app.escape", title: "Cancel / clear selection", group: "Edit", icon: "x", hidden: true, disabled: false,
      run: () => {
        if (s.pointerMenu) s.effect(["closePointerMenu"]);
        else if (s.magnifier) s.effect(["closeMagnifier"]);
        else if (s.navTool) s.effect(["navTool", s.navTool]);
        else if (s.commandOpen) s.effect(["cancelCommand"]);
        else {
          s.effect(["clearSelection"]);
          if (s.movingComponents) s.effect(["endMoving"]);
        }
      },
    },
    model({
      id: "view.magnifier", title: "Magnifying glass", group: "View", icon: "search",
      hint: "Magnified view at the pointer; the wheel changes the magnification, clicks select precisely. Esc or the key again to close.",
      checked: s.magnifier, run: () => s.effect(["magnifier"]),
    }),
    model({ id: "view.home", title: "Home view", group: "View", icon: "home", hint: s.homeView ? "The view saved as Home" : "Isometric, zoomed to fit", run: () => s.effect(["home"]) }),
    model({ id: "view.setHome", title: "Set current view as Home", group: "View", icon: "home", run: () => s.effect(["setHome"]) }),
    {
      id: "view.fullScreen", title: s.fullScreen ? "Exit full screen" : "Full screen", group: "Window", icon: "fullscreen", checked: s.fullScreen,
      disabled: false, run: () => s.effect(["fullScreen"]),
    },
  );
  const cycle = (by: number) => () => {
    const at = s.models.findIndex((m) => m.modelId === s.activeModelId);
    const next = s.models[(at + by + s.models.length) % s.models.length]!;
    s.effect(["activate", next.modelId]);
    s.effect(["status", `Active: ${next.name}`]);
  };
  const several = gate(s.models.length > 1 ? null : "Open another model first");
  out.push(
    { id: "window.nextModel", title: "Next model", group: "Window", icon: "chevron-right", ...several, run: cycle(1) },
    { id: "window.previousModel", title: "Previous model", group: "Window", icon: "chevron-left", ...several, run: cycle(-1) },
  );
  const rebuildable = a?.kind === "part" || a?.kind === "assembly" ? null : "Open a part first";
  out.push(
    { id: "part.rebuild", title: "Rebuild", group: "Model", icon: "refresh", hint: "Regenerate the active part", ...gate(rebuildable), run: () => a && s.effect(["rebuild", a, false]) },
    {
      id: "part.forceRebuild", title: "Force rebuild", group: "Model", icon: "refresh",
      hint: "Regenerate every feature of the active part from scratch (no cached steps; linked files are re-read)", ...gate(rebuildable),
      run: () => a && s.effect(["rebuild", a, true]),
    },
    model({ id: "select.filterBar", title: "Selection filter bar", group: "Selection", icon: "filter", hint: "Show and focus the selection filter (arrow keys choose a filter)", run: () => s.effect(["filterBar"]) }),
    model({
      id: "select.toggleFilter", title: s.selectionFilter === "any" ? "Turn selection filter back on" : "Clear selection filter", group: "Selection", icon: "filter",
      hint: "Switch the selection filter off (select everything) and back to the last filter",
      run: () => s.effect(["filter", s.selectionFilter === "any" ? (s.lastFilter === "any" ? "face" : s.lastFilter) : "any"]),
    }),
  );
  const toggles: Array<[string, string, SelectionFilter]> = [["Faces", "Filter faces", "face"], ["Edges", "Filter edges", "edge"], ["Vertices", "Filter vertices", "vertex"]];
  for (const [name, title, filter] of toggles) {
    out.push(model({
      id: `select.toggle${name}`, title, group: "Selection", icon: `filter-${filter}`, checked: s.selectionFilter === filter,
      run: () => s.effect(["filter", s.selectionFilter === filter ? "any" : filter]),
    }));
  }
  return out;
}

/** Sketch commands outside a sketch: still listed for keys, but hidden and disabled. */
function sketchOutside(commands: Command[], sketching: boolean): Command[] {
  if (sketching) return commands;
  return commands.map((c) => ({ ...c, hidden: true, disabled: true, disabledReason: "Only while sketching" }));
}

/** The whole catalogue in its order. */
export function buildCommands(s: Situation): Command[] {
  return [
    ...partCommands(s),
    ...(s.supports.assemblies ? (s.assemblyCommands ?? []) : []),
    ...(s.supports.drawings ? (s.drawingCommands ?? []) : []),
    ...windowCommands(s),
    ...viewEditCommands(s),
    ...sketchOutside(s.sketchCommands ?? [], s.sketching !== null),
  ];
}
