// A recording stand-in for the viewport side of assistant requests.
import type { EntityRef } from "../store/ui_store";
import type { CaptureOptions, RequestViewport } from "./ui_requests";

type Triple = [number, number, number];

export class FakeRequestViewport implements RequestViewport {
  calls: string[] = [];
  selection: EntityRef[] = [];
  known = new Set<string>();
  curvatureDisplay = false;
  curvatureReady = true;
  captures: Array<{ views: Array<{ name: string; direction?: Triple }>; options: CaptureOptions }> = [];
  getProjection() {
    return "ortho" as const;
  }
  fitAll() {
    this.calls.push("fitAll");
  }
  fitBox(box: { min: Triple; max: Triple }) {
    this.calls.push(`fitBox ${JSON.stringify(box)}`);
  }
  setView(name: string, o: { fit: boolean; fitBox?: unknown }) {
    this.calls.push(`setView ${name} fit=${o.fit}${o.fitBox ? " box" : ""}`);
  }
  setViewDirection(d: Triple, o: { fit: boolean }) {
    this.calls.push(`setViewDirection ${d.join(",")} fit=${o.fit}`);
  }
  sectionPlane(axis: "x" | "y" | "z", offset: number | undefined, flip: boolean) {
    const normal: Triple = axis === "x" ? [1, 0, 0] : axis === "y" ? [0, 1, 0] : [0, 0, 1];
    return { normal, offset: offset ?? 5, flip };
  }
  removeBody(key: string) {
    this.calls.push(`removeBody ${key}`);
  }
  bodiesBox() {
    return { min: [0, 0, 0] as Triple, max: [1, 1, 1] as Triple };
  }
  setSelection(refs: EntityRef[]) {
    this.selection = refs.filter((r) => this.known.has(r.bodyId));
    return this.selection.length;
  }
  getSelection() {
    return this.selection.map((r) => (r.kind === "face" ? { ...r, area: 12.5 } : r));
  }
  setDisplayMode(mode: string) {
    this.calls.push(`displayMode ${mode}`);
    this.curvatureDisplay = mode === "curvature";
  }
  isCurvatureDisplay() {
    return this.curvatureDisplay;
  }
  hasCurvatureColours() {
    return this.curvatureReady;
  }
  getEnvironment() {
    return "studio";
  }
  async capture(views: Array<{ name: string; direction?: Triple }>, options: CaptureOptions) {
    this.captures.push({ views, options });
    return views.map((v) => `data:image/png;base64,${v.name}`);
  }
}
