// The lights, environment and background of the viewport, in both of its
// looks: the modelling look (a hemisphere, a key and a fill light over a
// soft room reflection and the theme's gradient) and render mode (a sun
// with an optional ground shadow under a chosen environment, tone-mapped).
// The engine switches between them; what each body's faces show stays with
// the engine's display modes.
import * as THREE from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import type { BodyView, RendererLike } from "./engine_types";
import { disposeScene, environmentScene } from "./environments";
import { groundPlacement, kEnvironmentLooks, kModellingLights, sunPlacement, type EnvironmentPreset, type RenderSettings } from "./render_settings";
import { isValidBox, type Box, type ColourSet, type Sphere, type Vec3 } from "./scene_math";

/** A vertical gradient texture, `rows` high, from bottom to top. */
export function gradientTexture(top: string, bottom: string, rows: number): THREE.DataTexture {
  const data = new Uint8Array(2 * rows * 4);
  const t = new THREE.Color(top);
  const b = new THREE.Color(bottom);
  for (let y = 0; y < rows; y++) {
    // Row 0 is the bottom of the texture.
    const c = b.clone().lerp(t, y / (rows - 1));
    for (let x = 0; x < 2; x++) data.set([Math.round(c.r * 255), Math.round(c.g * 255), Math.round(c.b * 255), 255], 4 * (y * 2 + x));
  }
  const tex = new THREE.DataTexture(data, 2, rows);
  tex.colorSpace = THREE.SRGBColorSpace;
  tex.needsUpdate = true;
  return tex;
}

export class SceneLighting {
  readonly keyLight = new THREE.DirectionalLight("#ffffff", 0.95);
  readonly fillLight = new THREE.DirectionalLight("#dfe7f2", 0.35);
  readonly hemiLight = new THREE.HemisphereLight("#ffffff", "#6f7a88", kModellingLights.hemisphere);
  /** Render mode's settings, or null in the modelling look. */
  settings: RenderSettings | null = null;
  private modellingEnvironment: THREE.Texture | null = null;
  private readonly environmentMaps = new Map<EnvironmentPreset, THREE.Texture>();
  private ground: THREE.Mesh | null = null;
  private backdrop: THREE.DataTexture | null = null;
  /** The theme's gradient behind the modelling look. */
  private background: THREE.DataTexture | null = null;

  constructor(
    private readonly scene: THREE.Scene,
    private readonly renderer: RendererLike,
  ) {
    const hemi = this.hemiLight;
    hemi.up.set(0, 0, 1);
    hemi.position.set(0, 0, 1);
    this.scene.add(hemi, this.keyLight, this.fillLight, this.keyLight.target, this.fillLight.target);
    const r = this.renderer as unknown as THREE.WebGLRenderer;
    if (r instanceof THREE.WebGLRenderer) {
      const pmrem = new THREE.PMREMGenerator(r);
      const room = new RoomEnvironment();
      room.rotation.x = Math.PI / 2; // the room's up turned to +Z
      this.scene.environment = pmrem.fromScene(room, 0.04).texture;
      this.scene.environmentIntensity = 0.45;
      pmrem.dispose();
    }
    this.modellingEnvironment = this.scene.environment;
  }

  /** The theme's gradient, shown at once unless render mode has its own background. */
  setThemeBackground(colours: ColourSet): void {
    this.background?.dispose();
    const tex = gradientTexture(colours.backgroundTop, colours.backgroundBottom, 512);
    this.background = tex;
    if (!this.settings) this.scene.background = tex;
  }

  /** Render mode without edges hides model edges and silhouettes in every display mode. */
  showsEdges(): boolean {
    return !this.settings || this.settings.edges;
  }

  /** Switches lights, environment, shadows and background to the settings (null: the modelling look). */
  apply(settings: RenderSettings | null, bodies: Iterable<BodyView>): void {
    this.settings = settings;
    const r = this.renderer as RendererLike & Partial<THREE.WebGLRenderer>;
    const s = this.settings;
    if (s) {
      const look = kEnvironmentLooks[s.environment];
      if ("toneMapping" in r) {
        r.toneMapping = THREE.NeutralToneMapping;
        r.toneMappingExposure = s.exposure;
      }
      this.scene.environment = this.environmentMap(s.environment) ?? this.modellingEnvironment;
      this.scene.environmentIntensity = look.intensity;
      this.hemiLight.intensity = 0;
      this.fillLight.intensity = 0;
      this.keyLight.intensity = look.sunIntensity;
      this.keyLight.color.set(look.sunColour);
      if (r.shadowMap) {
        r.shadowMap.enabled = s.groundShadow;
        r.shadowMap.type = THREE.PCFShadowMap;
      }
      this.keyLight.castShadow = s.groundShadow;
      this.keyLight.shadow.mapSize.set(2048, 2048);
      this.keyLight.shadow.radius = 6;
      this.keyLight.shadow.bias = -0.0004;
      this.keyLight.shadow.normalBias = 0.02;
      const ground = this.groundMesh();
      (ground.material as THREE.ShadowMaterial).opacity = look.shadowOpacity;
      ground.visible = s.groundShadow;
      for (const v of bodies) v.faces.castShadow = s.groundShadow;
      this.applyRenderBackground(s.background, s.environment);
    } else {
      if ("toneMapping" in r) {
        r.toneMapping = THREE.NoToneMapping;
        r.toneMappingExposure = 1;
      }
      this.scene.environment = this.modellingEnvironment;
      this.scene.environmentIntensity = 0.45;
      this.hemiLight.intensity = kModellingLights.hemisphere;
      this.fillLight.intensity = kModellingLights.fill;
      this.keyLight.intensity = kModellingLights.key;
      this.keyLight.color.set("#ffffff");
      if (r.shadowMap) r.shadowMap.enabled = false;
      this.keyLight.castShadow = false;
      if (this.ground) this.ground.visible = false;
      for (const v of bodies) v.faces.castShadow = false;
      this.scene.background = this.background;
      this.setClear("#000000", 1);
    }
  }

  /** Light intensities now in force, for inspection. */
  intensities(): { hemisphere: number; fill: number; key: number } {
    return { hemisphere: this.hemiLight.intensity, fill: this.fillLight.intensity, key: this.keyLight.intensity };
  }

  /** Key and fill lights at the given places, both aimed at the target. */
  aim(lights: { key: Vec3; fill: Vec3 }, target: Vec3): void {
    this.keyLight.position.set(...lights.key);
    this.fillLight.position.set(...lights.fill);
    this.keyLight.target.position.set(...target);
    this.fillLight.target.position.set(...target);
  }

  private environmentMap(preset: EnvironmentPreset): THREE.Texture | null {
    const known = this.environmentMaps.get(preset);
    if (known) return known;
    const r = this.renderer as unknown as THREE.WebGLRenderer;
    if (!(r instanceof THREE.WebGLRenderer)) return null;
    const pmrem = new THREE.PMREMGenerator(r);
    const scene = environmentScene(preset);
    const map = pmrem.fromScene(scene, 0.02).texture;
    pmrem.dispose();
    disposeScene(scene);
    this.environmentMaps.set(preset, map);
    return map;
  }

  private groundMesh(): THREE.Mesh {
    if (!this.ground) {
      const g = new THREE.Mesh(new THREE.PlaneGeometry(1, 1), new THREE.ShadowMaterial({ transparent: true, depthWrite: false, opacity: 0.32 }));
      g.receiveShadow = true;
      g.raycast = () => undefined;
      g.name = "ground";
      g.visible = false;
      this.ground = g;
      this.scene.add(g);
    }
    return this.ground;
  }

  setClear(colour: string, alpha: number): void {
    (this.renderer as RendererLike & { setClearColor?: (c: THREE.ColorRepresentation, a?: number) => void }).setClearColor?.(colour, alpha);
  }

  private applyRenderBackground(background: string, environment: EnvironmentPreset): void {
    this.backdrop?.dispose();
    this.backdrop = null;
    if (background === "environment") {
      const [top, bottom] = kEnvironmentLooks[environment].backdrop;
      this.backdrop = gradientTexture(top, bottom, 256);
      this.scene.background = this.backdrop;
    } else if (background === "gradient") {
      this.scene.background = this.background;
    } else {
      this.scene.background = null;
      this.setClear(background === "white" ? "#ffffff" : "#eef0f3", 1);
    }
  }

  /** The sun over the scene sphere and the ground just under the scene box, before each draw in render mode. */
  placeSun(sceneBox: Box, sceneSphere: Sphere): void {
    const s = this.settings;
    if (!s) return;
    const look = kEnvironmentLooks[s.environment];
    const valid = isValidBox(sceneBox);
    const p = sunPlacement(sceneSphere.center, valid ? sceneSphere.radius : 0, look.sunDirection);
    this.keyLight.position.set(...p.position);
    this.keyLight.target.position.set(...p.target);
    const cam = this.keyLight.shadow.camera as THREE.OrthographicCamera;
    Object.assign(cam, { left: -p.shadow.half, right: p.shadow.half, top: p.shadow.half, bottom: -p.shadow.half, near: p.shadow.near, far: p.shadow.far });
    cam.updateProjectionMatrix();
    if (this.ground) {
      const g = groundPlacement(valid ? sceneSphere.center : [0, 0, 0], valid ? sceneSphere.radius : 50, valid ? sceneBox.min[2] : 0);
      this.ground.position.set(...g.position);
      this.ground.scale.setScalar(g.scale);
    }
  }

  /** Every material of the scene and of the bodies compiled again (tone mapping and shadows are compiled in). */
  recompileAll(bodies: Iterable<BodyView>): void {
    this.scene.traverse((o) => {
      const m = (o as THREE.Mesh).material as THREE.Material | THREE.Material[] | undefined;
      for (const x of Array.isArray(m) ? m : m ? [m] : []) x.needsUpdate = true;
    });
    for (const v of bodies) for (const m of [v.baseMaterial, ...v.lookMaterials]) m.needsUpdate = true;
  }

  dispose(): void {
    for (const m of this.environmentMaps.values()) m.dispose();
    this.backdrop?.dispose();
    this.ground?.geometry.dispose();
    this.background?.dispose();
  }
}
