// What each body's faces show: the materials of its looks (one, or one per
// group of faces), the vertex colours of an analysis (heat map, curvature),
// or zebra stripes; and which of faces, edges and section caps the display
// mode draws. Bodies keep their materials; this room chooses among them.
import * as THREE from "three";
import { appearanceKey, bumpNoisePixels, materialGroups, needsUVs, planarUVs, resolveLooks, type Appearance, type FaceAppearance } from "./appearance";
import type { DisplayMode } from "../store/ui_store";
import type { BodyView } from "./engine_types";
import { faceMaterials } from "./face_culling";
import { normalizeZebra, VertexColourSources, type Section, type ZebraSettings } from "./overlay_math";
import type { ColourSet } from "./scene_math";

/** What the shading needs of the engine: the display mode, colours, projection, section and render mode. */
export interface ShadingHost {
  readonly clipping: THREE.Plane[];
  colours(): ColourSet;
  displayMode(): DisplayMode;
  projection(): "ortho" | "persp";
  section(): Section | null;
  /** Render mode without edges hides model edges in every display mode. */
  showsEdges(): boolean;
}

export class FaceShading {
  readonly vertexColours = new VertexColourSources();
  private zebraSettings: ZebraSettings = normalizeZebra(null);
  private zebraMaterial: THREE.ShaderMaterial | null = null;
  private bumpTexture: THREE.DataTexture | null = null;

  constructor(private readonly host: ShadingHost) {}

  /** The zebra material once made (for recompiling after a clipping change), or null. */
  get zebraMade(): THREE.ShaderMaterial | null {
    return this.zebraMaterial;
  }

  /** What a body's faces show: "colours" (vertex colours), "zebra" or "look". */
  faceShading(v: BodyView): "colours" | "zebra" | "look" {
    if (v.faces.material === this.zebraMaterial) return "zebra";
    return v.geometry.getAttribute("color") ? "colours" : "look";
  }

  setZebra(settings: unknown): void {
    this.zebraSettings = normalizeZebra(settings);
    if (this.zebraMaterial) this.updateZebraUniforms(this.zebraMaterial);
  }

  getZebra(): ZebraSettings {
    return { ...this.zebraSettings };
  }

  /** The stripes follow the projection: parallel view rays in orthographic view. */
  projectionChanged(): void {
    if (this.zebraMaterial) this.updateZebraUniforms(this.zebraMaterial);
  }

  /** A body's materials for its looks, one per look with faces grouped by look; an unchanged look keeps them. */
  applyLook(v: BodyView, appearance: Appearance | null, faces: FaceAppearance[], fallback: string | null): void {
    const signature = JSON.stringify([appearance, faces, fallback]);
    if (signature === v.appearanceSignature) return;
    v.appearanceSignature = signature;
    for (const m of v.lookMaterials) m.dispose();
    v.lookMaterials = [];
    v.geometry.clearGroups();
    if (!appearance && faces.length === 0) {
      v.faces.material = v.baseMaterial;
      return;
    }
    const base: Appearance = appearance ?? {
      color: fallback ?? `#${v.baseMaterial.color.getHexString()}`,
      metalness: v.baseMaterial.metalness,
      roughness: v.baseMaterial.roughness,
      clearcoat: 0,
      clearcoatRoughness: 0.1,
      opacity: 1,
      anisotropy: 0,
    };
    const { looks, lookOfFaceId } = resolveLooks(base, faces);
    if (looks.some(needsUVs) && !v.geometry.getAttribute("uv")) {
      v.geometry.setAttribute("uv", new THREE.BufferAttribute(planarUVs(v.mesh.positions, v.mesh.normals, v.mesh.vertexCount), 2));
    }
    v.lookMaterials = looks.map((l) => this.lookMaterial(l));
    if (looks.length > 1) {
      const groups = materialGroups(v.mesh.faceRanges, v.mesh.faceCount, (f) => lookOfFaceId.get(v.mesh.faceIds[f]!) ?? 0);
      for (const g of groups) v.geometry.addGroup(g.start, g.count, g.look);
      v.faces.material = v.lookMaterials;
    } else {
      v.faces.material = v.lookMaterials[0]!;
    }
  }

  private lookMaterial(a: Appearance): THREE.MeshPhysicalMaterial {
    const opacity = a.opacity ?? 1;
    const m = new THREE.MeshPhysicalMaterial({
      color: a.color ?? this.host.colours().face,
      metalness: a.metalness ?? 0.15,
      roughness: a.roughness ?? 0.55,
      clearcoat: a.clearcoat ?? 0,
      clearcoatRoughness: a.clearcoatRoughness ?? 0.1,
      side: THREE.DoubleSide,
      polygonOffset: true,
      polygonOffsetFactor: 2,
      polygonOffsetUnits: 2,
      envMapIntensity: 2.2,
      transparent: opacity < 1,
      opacity,
      depthWrite: opacity >= 0.85,
      clippingPlanes: this.host.clipping,
    });
    if ((a.anisotropy ?? 0) > 0) {
      m.anisotropy = a.anisotropy!;
      m.anisotropyRotation = 0;
    }
    if (a.finish === "textured") {
      m.bumpMap = this.bump();
      m.bumpScale = 0.6;
    }
    m.name = appearanceKey(a);
    return m;
  }

  private bump(): THREE.DataTexture {
    if (!this.bumpTexture) {
      const t = new THREE.DataTexture(bumpNoisePixels(), 128, 128);
      t.wrapS = THREE.RepeatWrapping;
      t.wrapT = THREE.RepeatWrapping;
      t.needsUpdate = true;
      this.bumpTexture = t;
    }
    return this.bumpTexture;
  }

  /** What the display mode draws of a body: its faces' material, faces, edges and section caps. */
  applyDisplayMode(v: BodyView): void {
    const mode = this.host.displayMode();
    const colours = mode === "zebra" ? null : this.vertexColours.coloursFor(v.key, v.mesh.vertexCount, mode);
    this.applyVertexColours(v, colours);
    if (mode === "zebra") v.faces.material = this.zebra();
    else if (colours) v.faces.material = v.baseMaterial;
    else if (v.lookMaterials.length > 1) v.faces.material = v.lookMaterials;
    else v.faces.material = v.lookMaterials[0] ?? v.baseMaterial;
    v.faces.visible = mode !== "wireframe";
    for (const m of faceMaterials(v)) m.colorWrite = mode !== "hidden-lines";
    if (v.edges) v.edges.visible = mode !== "shaded" && this.host.showsEdges();
    const capped = this.host.section() !== null && (mode === "shaded" || mode === "shaded-edges");
    for (const o of v.sectionObjects) o.visible = capped && v.group.visible;
  }

  /** Vertex colours on the base material, or the material's own look back. */
  private applyVertexColours(v: BodyView, colours: ArrayLike<number> | null): void {
    const m = v.baseMaterial;
    if (colours) {
      if (!v.savedBase) v.savedBase = { colour: `#${m.color.getHexString()}`, metalness: m.metalness, roughness: m.roughness };
      v.geometry.setAttribute("color", new THREE.BufferAttribute(Float32Array.from(colours), 3));
      if (!m.vertexColors) m.needsUpdate = true;
      m.vertexColors = true;
      m.color.set("#ffffff");
      m.metalness = 0;
      m.roughness = 0.85;
      return;
    }
    if (!v.savedBase) return;
    v.geometry.deleteAttribute("color");
    m.vertexColors = false;
    m.needsUpdate = true;
    m.color.set(v.savedBase.colour);
    m.metalness = v.savedBase.metalness;
    m.roughness = v.savedBase.roughness;
    v.savedBase = null;
  }

  private updateZebraUniforms(m: THREE.ShaderMaterial): void {
    const z = this.zebraSettings;
    m.uniforms.count!.value = z.count;
    m.uniforms.width!.value = z.width;
    m.uniforms.horizontal!.value = z.direction === "horizontal" ? 1 : 0;
    m.uniforms.invert!.value = z.invert ? 1 : 0;
    m.uniforms.ortho!.value = this.host.projection() === "ortho" ? 1 : 0;
  }

  /** The stripe material of zebra mode: reflections of the view ray banded by angle. */
  private zebra(): THREE.ShaderMaterial {
    if (this.zebraMaterial) return this.zebraMaterial;
    const m = new THREE.ShaderMaterial({
      uniforms: { count: { value: 20 }, width: { value: 0.5 }, horizontal: { value: 0 }, invert: { value: 0 }, ortho: { value: 1 } },
      vertexShader: `
        #include <clipping_planes_pars_vertex>
        varying vec3 vNormalView;
        varying vec3 vPositionView;
        void main() {
          vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
          vNormalView = normalize(normalMatrix * normal);
          vPositionView = mvPosition.xyz;
          gl_Position = projectionMatrix * mvPosition;
          #include <clipping_planes_vertex>
        }`,
      fragmentShader: `
        #include <clipping_planes_pars_fragment>
        uniform float count;
        uniform float width;
        uniform float horizontal;
        uniform float invert;
        uniform float ortho;
        varying vec3 vNormalView;
        varying vec3 vPositionView;
        void main() {
          #include <clipping_planes_fragment>
          vec3 n = normalize(vNormalView);
          if (!gl_FrontFacing) n = -n;
          vec3 v = ortho > 0.5 ? vec3(0.0, 0.0, -1.0) : normalize(vPositionView);
          vec3 r = reflect(v, n);
          float angle = horizontal > 0.5 ? 2.0 * asin(clamp(r.y, -1.0, 1.0)) : atan(r.x, r.z);
          float c = angle / 6.28318530718 * count;
          float t = fract(c);
          float aa = clamp(fwidth(c) * 0.75, 0.002, 0.25);
          float light = smoothstep(width - aa, width + aa, t) * (1.0 - smoothstep(1.0 - aa, 1.0, t));
          if (invert > 0.5) light = 1.0 - light;
          gl_FragColor = vec4(vec3(mix(0.04, 0.97, light)), 1.0);
        }`,
      side: THREE.DoubleSide,
      clipping: true,
      polygonOffset: true,
      polygonOffsetFactor: 2,
      polygonOffsetUnits: 2,
    });
    m.clippingPlanes = this.host.clipping;
    this.updateZebraUniforms(m);
    this.zebraMaterial = m;
    return m;
  }

  dispose(): void {
    this.zebraMaterial?.dispose();
    this.bumpTexture?.dispose();
  }
}
