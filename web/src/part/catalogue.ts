// The feature kinds a part can hold: their labels, one-line hints and search
// words, and the display names features show in the history and messages.

export interface KindEntry {
  label: string;
  hint: string;
  keywords: string[];
}

export const kFeatureCatalogue: Record<string, KindEntry> = {
  sketch: { label: "Sketch", hint: "Draw and constrain 2D geometry on a plane or a planar face", keywords: ["profile", "2d", "drawing", "plane", "constraint", "dimension"] },
  extrude: { label: "Extrude", hint: "Pull a sketch into a solid, or cut with it", keywords: ["boss", "pad", "pocket", "extrusion", "cut"] },
  revolve: { label: "Revolve", hint: "Spin a sketch around an axis", keywords: ["lathe", "turn", "revolution"] },
  box: { label: "Box", hint: "Rectangular block primitive", keywords: ["cube", "block", "primitive"] },
  cylinder: { label: "Cylinder", hint: "Cylinder primitive along X, Y or Z", keywords: ["rod", "shaft", "primitive"] },
  sphere: { label: "Sphere", hint: "Sphere primitive", keywords: ["ball", "primitive"] },
  hole: {
    label: "Hole",
    hint: "Standard holes: tapped, clearance, counterbore, countersink or plain drilled holes at one or more points",
    keywords: ["drill", "counterbore", "countersink", "counterdrill", "bore", "hole wizard", "tapped", "tap", "clearance", "screw", "bolt", "metric", "unc", "unf", "iso"],
  },
  thread: {
    label: "Thread",
    hint: "Cosmetic or modeled thread on a cylindrical face (hole wall or shaft)",
    keywords: ["thread", "tap", "screw thread", "cosmetic thread", "helix", "metric", "unc", "unf", "bolt", "external thread", "internal thread"],
  },
  fillet: { label: "Fillet", hint: "Round edges", keywords: ["round", "radius", "blend"] },
  chamfer: { label: "Chamfer", hint: "Bevel edges", keywords: ["bevel", "edge break"] },
  loft: { label: "Loft", hint: "Blend between two or more section sketches, in order", keywords: ["blend", "skin", "transition", "lofted boss", "sections"] },
  boundary: {
    label: "Boundary",
    hint: "Solid through ordered section sketches, optionally shaped by guide curves and end conditions",
    keywords: ["boundary surface", "guide curves", "sections", "blend", "skin", "g2", "curvature", "tangent"],
  },
  sweep: { label: "Sweep", hint: "Carry a profile sketch along a path or a helix", keywords: ["pipe", "spring", "thread", "helix", "path", "coil", "tube"] },
  shell: { label: "Shell", hint: "Hollow the body to a wall thickness, optionally removing faces", keywords: ["hollow", "thin wall", "enclosure", "case", "wall thickness"] },
  draft: { label: "Draft", hint: "Tilt faces by an angle for mold release", keywords: ["taper", "mold", "draft angle", "release", "casting"] },
  linear_pattern: { label: "Linear Pattern", hint: "Repeat features along a direction", keywords: ["array", "repeat", "rectangular pattern"] },
  circular_pattern: { label: "Circular Pattern", hint: "Repeat features around an axis", keywords: ["polar array", "radial", "repeat", "bolt circle"] },
  mirror: { label: "Mirror", hint: "Mirror features across a plane", keywords: ["symmetry", "reflect"] },
  plane: { label: "Plane", hint: "Reference plane (offset from a standard plane or a face)", keywords: ["datum", "work plane", "reference geometry", "construction plane"] },
  import: { label: "Imported", hint: "Solids read from a STEP file (stored in the part)", keywords: ["step", "stp", "import", "dumb solid", "base body"] },
  delete_face: {
    label: "Delete Face",
    hint: "Remove faces and heal the body: fillets, chamfers, holes or bosses disappear",
    keywords: ["remove", "defeature", "heal", "patch", "remove fillet", "remove hole", "simplify", "direct edit"],
  },
  offset_face: {
    label: "Offset Face",
    hint: "Push or pull faces along their normals (positive adds material, holes shrink)",
    keywords: ["press pull", "push pull", "thicken", "grow", "direct edit", "move face offset"],
  },
  move_face: { label: "Move Face", hint: "Translate faces, or every face of a feature (a boss, a hole)", keywords: ["translate", "shift", "reposition", "move feature", "direct edit"] },
  resize_hole: { label: "Resize Hole", hint: "Set the diameter of hole walls or bosses (cylindrical faces)", keywords: ["diameter", "enlarge hole", "clearance", "tap drill", "radius", "direct edit"] },
};

/** The kinds offered for adding, in menu order; an import can only be edited. */
export const kAddableKinds = [
  "sketch", "extrude", "revolve", "loft", "boundary", "sweep", "box", "cylinder", "sphere", "hole", "thread", "fillet", "chamfer",
  "shell", "draft", "linear_pattern", "circular_pattern", "mirror", "plane", "delete_face", "offset_face", "move_face", "resize_hole",
] as const;

export function kindLabel(kind: string): string {
  const entry = kFeatureCatalogue[kind];
  if (entry) return entry.label;
  return kind
    .split("_")
    .map((w) => (w ? w[0]!.toUpperCase() + w.slice(1) : w))
    .join(" ");
}

export const editorTitle = (kind: string, editing: boolean) => `${editing ? "Edit" : "New"} ${kindLabel(kind)}`;

/** Palette entries of the addable kinds. */
export function featureCommands() {
  return kAddableKinds.map((kind) => ({
    id: `part.feature.${kind}`,
    title: kindLabel(kind),
    group: "Model",
    keywords: kFeatureCatalogue[kind]!.keywords,
    hint: kFeatureCatalogue[kind]!.hint,
  }));
}

export interface FeatureLike {
  id: string;
  type?: string;
  name?: string;
  [key: string]: unknown;
}

/** The name a feature shows: its own, else "<label> <n>" by position among its kind. */
export function displayName(features: readonly FeatureLike[], feature: FeatureLike): string {
  if (typeof feature.name === "string" && feature.name !== "") return feature.name;
  return unnamedName(features, feature);
}

/** The name the feature would show without a name of its own. */
export function unnamedName(features: readonly FeatureLike[], feature: FeatureLike): string {
  const listed = countedNames(features).get(feature.id);
  if (listed && listed.type === feature.type) return listed.unnamed;
  let n = 0;
  for (const f of features) {
    if (f.type === feature.type) n++;
    if (f.id === feature.id) break;
  }
  return `${kindLabel(feature.type ?? "")} ${Math.max(1, n)}`;
}

export function displayNameOf(features: readonly FeatureLike[], id: string): string {
  return countedNames(features).get(id)?.shown ?? id;
}

interface CountedName {
  type: string | undefined;
  /** "<label> <n>" by position among its kind. */
  unnamed: string;
  /** Its own name, else the unnamed one. */
  shown: string;
}

// Every feature's names by id, counted in one pass and kept for the list they
// were counted from: the history's rows each ask for names, and rows that
// counted them again each made a part of a few thousand features take a minute
// to show. The store replaces a document's feature list on every change and
// never edits one in place, so a list's names never go stale.
const namesOfList = new WeakMap<readonly FeatureLike[], ReadonlyMap<string, CountedName>>();

function countedNames(features: readonly FeatureLike[]): ReadonlyMap<string, CountedName> {
  const kept = namesOfList.get(features);
  if (kept) return kept;
  const names = new Map<string, CountedName>();
  const ofKind = new Map<string | undefined, number>();
  for (const f of features) {
    const n = (ofKind.get(f.type) ?? 0) + 1;
    ofKind.set(f.type, n);
    // The first feature of an id names it, as a search from the front finds it.
    if (names.has(f.id)) continue;
    const unnamed = `${kindLabel(f.type ?? "")} ${n}`;
    names.set(f.id, { type: f.type, unnamed, shown: typeof f.name === "string" && f.name !== "" ? f.name : unnamed });
  }
  namesOfList.set(features, names);
  return names;
}

// The batch option the shell's hint offers to programs; the window has no such choice to make.
const kProgramOption = /, or use strict: false to keep (the error|it)/g;
// The core's id lists after the words that say what they hold: "edge(s): [4, 6, 9]", "tangent chain [4, 6]".
const kEdgeList = /(\bedges?|\bedge\(s\):?|\btangent chain|\(selection) \[(\d+(?:, \d+)*)\]/g;
const kFaceList = /(\bfaces?|\bface\(s\)) \[(\d+(?:, \d+)*)\]/g;
// A shell's opened faces are numbered as the body before it had them: that body is no longer shown, and in the
// shelled body the viewport shows the same numbers name other faces. The window counts them instead.
const kOpenedFaces = /\bopen face\(s\) \[(\d+(?:, \d+)*)\]/g;
const openedFaces = (_all: string, ids: string) => {
  const n = ids.split(", ").length;
  return `open ${n} face${n === 1 ? "" : "s"}`;
};

/** "4, 6" of `kind` "Edge": "Edge 4, Edge 6", as the viewport and the status line name them. */
const entityList = (kind: string, ids: string) => ids.split(", ").map((id) => `${kind} ${id}`).join(", ");

/**
 * A refusal in the user's words: features named as the window names them
 * instead of by their internal ids, edge and face id lists as the viewport names
 * them, volumes in mm³, and no call options that only programs can set.
 */
export function windowWords(message: string, features: readonly FeatureLike[]): string {
  const known = countedNames(features);
  // Most messages list no ids: the list patterns run only on one that has a bracket.
  const listed = message.includes("[")
    ? message
        .replace(kOpenedFaces, openedFaces)
        .replace(kEdgeList, (_all, words: string, ids: string) => `${words} ${entityList("Edge", ids)}`)
        .replace(kFaceList, (_all, words: string, ids: string) => `${words} ${entityList("Face", ids)}`)
    : message;
  return listed
    .replace(kProgramOption, "")
    .replace(/(\d) mm3\b/g, "$1 mm³")
    .replace(/\bfeature '([^']*)' \(([^)]*)\)/g, (all, id: string, name: string) => (known.has(id) ? name : all))
    .replace(/\bunknown (\w+) id '([^']*)'/g, (all, kind: string, id: string) => (known.has(id) ? all : `the ${kind} it uses no longer exists`))
    .replace(/(?:\bfeature |\b(\w+) id )?'([^']*)'/g, (all, kind: string | undefined, id: string) => {
      const name = known.get(id)?.shown;
      if (name === undefined) return all;
      return kind ? `${kind} ${name}` : name;
    });
}

/** The placeholder name of a new feature: the next number of its kind not already shown. */
export function placeholderName(features: readonly FeatureLike[], kind: string): string {
  const shown = new Set(features.map((f) => displayName(features, f)));
  let n = features.filter((f) => f.type === kind).length + 1;
  while (shown.has(`${kindLabel(kind)} ${n}`)) n++;
  return `${kindLabel(kind)} ${n}`;
}
