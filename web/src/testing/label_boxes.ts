// The page's own account of where its text stands, for window tests that
// check from outside that no two labels run into each other. Each line of
// each visible text is one box, cut to what its scrolling or clipping
// containers let show; text inside a fixed layer (menus, toasts, tooltips)
// floats over the rest on purpose and is kept apart as its own layer. Text
// drawn in a picture (a drawing sheet's SVG) is the picture's, and text that
// an opaque surface without text covers (the viewport's bar under a sheet)
// is not seen, so neither counts.

export type Box = [left: number, top: number, right: number, bottom: number];

export interface LabelBox {
  text: string;
  box: Box;
  /** "page" for the laid-out window, "float" for text in a fixed layer. */
  layer: "page" | "float";
  /** Which text node the box belongs to: lines of one text never count as overlapping. */
  node: number;
}

/** Pairs of boxes of different texts in one layer that share more than `tolerance` pixels across and down. */
export function overlappingLabels(boxes: readonly LabelBox[], tolerance = 1): Array<[string, string]> {
  const out: Array<[string, string]> = [];
  for (let i = 0; i < boxes.length; i++) {
    const a = boxes[i]!;
    for (let j = i + 1; j < boxes.length; j++) {
      const b = boxes[j]!;
      if (a.node === b.node || a.layer !== b.layer) continue;
      const across = Math.min(a.box[2], b.box[2]) - Math.max(a.box[0], b.box[0]);
      const down = Math.min(a.box[3], b.box[3]) - Math.max(a.box[1], b.box[1]);
      if (across > tolerance && down > tolerance) out.push([a.text, b.text]);
    }
  }
  return out;
}

/** Whether a computed background colour hides what lies under it. */
export function solid(colour: string): boolean {
  const m = /^rgba?\(([^)]*)\)$/.exec(colour.trim());
  if (!m) return false;
  const parts = m[1]!.split(/[\s,/]+/).filter(Boolean);
  return parts.length < 4 || Number(parts[3]) >= 0.9;
}

/** The part of `box` inside `clip`, or null when nothing of it is. */
export function clipBox(box: Box, clip: Box): Box | null {
  const out: Box = [Math.max(box[0], clip[0]), Math.max(box[1], clip[1]), Math.min(box[2], clip[2]), Math.min(box[3], clip[3])];
  return out[2] - out[0] > 0.5 && out[3] - out[1] > 0.5 ? out : null;
}

/** Every visible line of text in the document, as boxes in CSS pixels of the window. */
export function collectLabelBoxes(doc: Document): LabelBox[] {
  const view = doc.defaultView;
  if (!view) return [];
  const found: Array<{ label: LabelBox; parent: Element }> = [];
  const walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT);
  let node = 0;
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    const text = (t.textContent ?? "").replace(/\s+/g, " ").trim();
    const parent = t.parentElement;
    if (!text || !parent || (view.SVGElement && parent instanceof view.SVGElement)) continue;
    let clip: Box | null = [0, 0, view.innerWidth, view.innerHeight];
    let layer: LabelBox["layer"] = "page";
    let shown = true;
    for (let e: Element | null = parent; e && shown && clip; e = e.parentElement) {
      const style = view.getComputedStyle(e);
      // Faces of a drawn 3-D object (the view cube) are pictures, not laid-out labels.
      if (style.display === "none" || style.visibility === "hidden" || style.opacity === "0" || style.backfaceVisibility === "hidden") shown = false;
      if (style.position === "fixed") layer = "float";
      if (style.overflowX !== "visible" || style.overflowY !== "visible") {
        const r = e.getBoundingClientRect();
        clip = clipBox(clip, [r.left, r.top, r.right, r.bottom]);
      }
    }
    if (!shown || !clip) continue;
    const range = doc.createRange();
    range.selectNodeContents(t);
    for (const r of range.getClientRects()) {
      const box = clipBox([r.left, r.top, r.right, r.bottom], clip);
      if (box) found.push({ label: { text, box, layer, node }, parent });
    }
    node++;
  }
  return found.filter(({ label, parent }) => {
    const hit = doc.elementFromPoint((label.box[0] + label.box[2]) / 2, (label.box[1] + label.box[3]) / 2);
    if (!hit || parent.contains(hit) || hit.contains(parent)) return true;
    // Something lies over the text: it is hidden when that has a solid
    // background, and in sight (and so able to collide) when it is see-through.
    for (let e: Element | null = hit; e && !e.contains(parent); e = e.parentElement) if (solid(view.getComputedStyle(e).backgroundColor)) return false;
    return true;
  }).map((f) => f.label);
}

/** Installs the hook the window tests read: `vantorelLayout.labelBoxes()` and `.overlaps()`. */
export function installLayoutHook(target: Record<string, unknown>, doc: Document): void {
  target.vantorelLayout = {
    labelBoxes: () => collectLabelBoxes(doc),
    overlaps: (tolerance?: number) => overlappingLabels(collectLabelBoxes(doc), tolerance),
  };
}
