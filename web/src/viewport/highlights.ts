// The highlight layers of the viewport: the selection and the hovered
// reference drawn over the bodies in their looks' colours (faces again,
// edges as wide lines on top, vertices as point markers), cut to the kept
// half of a section. The engine decides what is selected and hovered.
import * as THREE from "three";
import { LineSegments2 } from "three/examples/jsm/lines/LineSegments2.js";
import { LineSegmentsGeometry } from "three/examples/jsm/lines/LineSegmentsGeometry.js";
import { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import type { EntityRef } from "../store/ui_store";
import type { BodyView } from "./engine_types";
import { clipSegments, type Section } from "./overlay_math";
import type { ColourSet, Vec3 } from "./scene_math";

/** What the highlights need of the engine: the bodies where they are placed, the colours and the section. */
export interface HighlightHost {
  readonly bodies: ReadonlyMap<string, BodyView>;
  readonly clipping: THREE.Plane[];
  colours(): ColourSet;
  section(): Section | null;
  size(): { width: number; height: number };
  toWorld(v: BodyView, p: Vec3): Vec3;
  /** Takes a material the layers no longer use, to be disposed once a frame without it is drawn. */
  release(m: THREE.Material): void;
}

export class HighlightLayers {
  readonly selection = new THREE.Group();
  readonly hover = new THREE.Group();

  constructor(private readonly host: HighlightHost) {
    this.selection.name = "selection";
    this.hover.name = "hover";
  }

  /** Faces drawn again in the look's colour, edges as wide lines and vertices as point markers, per body. */
  show(look: "hover" | "selection", refs: readonly EntityRef[]): void {
    const layer = look === "hover" ? this.hover : this.selection;
    for (const child of [...layer.children]) {
      layer.remove(child);
      child.traverse((o) => {
        const g = (o as THREE.Mesh).geometry as THREE.BufferGeometry | undefined;
        g?.dispose();
        const m = (o as THREE.Mesh).material as THREE.Material | undefined;
        if (m) this.host.release(m);
      });
    }
    const colours = this.host.colours();
    const colour = look === "hover" ? colours.hover : colours.selection;
    const byBody = new Map<string, EntityRef[]>();
    for (const r of refs) byBody.set(r.bodyId, [...(byBody.get(r.bodyId) ?? []), r]);
    for (const [key, list] of byBody) {
      const v = this.host.bodies.get(key);
      if (!v) continue;
      const m = v.mesh;
      const whole = list.some((r) => r.kind === "body");
      const faceIndices: number[] = [];
      const segments: number[] = [];
      const points: number[] = [];
      for (let f = 0; f < m.faceCount; f++) {
        const chosen = whole || list.some((r) => r.kind === "face" && r.id === m.faceIds[f]);
        if (!chosen) continue;
        const start = m.faceRanges[2 * f]!;
        for (let k = start; k < start + m.faceRanges[2 * f + 1]!; k++) faceIndices.push(m.indices[k]!);
      }
      for (const r of list) {
        if (r.kind === "edge" && typeof r.id === "number") {
          const line = v.topology.edgePolyline(r.id) ?? [];
          for (let k = 0; k + 1 < line.length; k++) segments.push(...line[k]!, ...line[k + 1]!);
        } else if (r.kind === "vertex" && typeof r.id === "number") {
          const p = v.topology.vertexPoint(r.id);
          if (p) points.push(...p);
        }
      }
      const holder = new THREE.Group();
      holder.matrixAutoUpdate = false;
      holder.matrix.copy(v.group.matrix);
      holder.visible = v.group.visible;
      if (faceIndices.length > 0) {
        const g = new THREE.BufferGeometry();
        g.setAttribute("position", v.geometry.getAttribute("position"));
        g.setIndex(faceIndices);
        const mat = new THREE.MeshBasicMaterial({ color: colour, transparent: true, opacity: look === "hover" ? 0.45 : 0.55, side: THREE.DoubleSide, depthWrite: false, polygonOffset: true, polygonOffsetFactor: -1, polygonOffsetUnits: -1, clippingPlanes: this.host.clipping });
        const mesh = new THREE.Mesh(g, mat);
        mesh.renderOrder = look === "hover" ? 2 : 1;
        mesh.name = `${look}-faces`;
        holder.add(mesh);
      }
      const cut = clipSegments(segments, this.host.section(), (p) => this.host.toWorld(v, p));
      if (cut.length > 0) {
        const g = new LineSegmentsGeometry();
        g.setPositions(cut);
        const mat = new LineMaterial({ color: colour, linewidth: 3, depthTest: false });
        const { width, height } = this.host.size();
        mat.resolution.set(width, height);
        const lines = new LineSegments2(g, mat);
        lines.renderOrder = 5;
        lines.name = `${look}-edges`;
        holder.add(lines);
      }
      if (points.length > 0) {
        const g = new THREE.BufferGeometry();
        g.setAttribute("position", new THREE.Float32BufferAttribute(points, 3));
        const marker = new THREE.Points(g, new THREE.PointsMaterial({ color: colour, size: 9, sizeAttenuation: false, depthTest: false }));
        marker.renderOrder = 6;
        marker.name = `${look}-vertices`;
        holder.add(marker);
      }
      if (holder.children.length > 0) layer.add(holder);
    }
  }

  /** What the highlight layers draw, for inspection: per layer, the counts of face indices, edge segments and vertex markers. */
  counts(): Record<"hover" | "selection", { faceIndices: number; edgeSegments: number; vertices: number }> {
    const count = (layer: THREE.Group) => {
      const out = { faceIndices: 0, edgeSegments: 0, vertices: 0 };
      layer.traverse((o) => {
        if (o.name.endsWith("-faces")) out.faceIndices += ((o as THREE.Mesh).geometry.getIndex()?.count ?? 0);
        if (o.name.endsWith("-edges")) out.edgeSegments += ((o as LineSegments2).geometry as LineSegmentsGeometry).getAttribute("instanceStart").count;
        if (o.name.endsWith("-vertices")) out.vertices += (o as THREE.Points).geometry.getAttribute("position").count;
      });
      return out;
    };
    return { hover: count(this.hover), selection: count(this.selection) };
  }
}
