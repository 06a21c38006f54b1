// Silhouette edges drawn from a normal-and-depth image of the faces: a
// pixel is an edge where depth bends sharply (the second difference of its
// neighbours' depth) or where the normal turns by a large angle.
import * as THREE from "three";

export const kSilhouetteTurn = 0.45;

/** The depth threshold: three steps of one target pixel's world size over the depth range. */
export const silhouetteDepthThreshold = (step: number, pixelWorld: number, near: number, far: number) => (3 * step * pixelWorld) / Math.max(far - near, 1e-6);

export class SilhouettePass {
  private target: THREE.WebGLRenderTarget | null = null;
  readonly normalMaterial = new THREE.ShaderMaterial({
    uniforms: { near: { value: 0.1 }, far: { value: 1000 } },
    vertexShader: `
      #include <clipping_planes_pars_vertex>
      varying vec3 vNormalView;
      varying float vDepth;
      void main() {
        vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
        vNormalView = normalize(normalMatrix * normal);
        vDepth = -mvPosition.z;
        gl_Position = projectionMatrix * mvPosition;
        #include <clipping_planes_vertex>
      }`,
    fragmentShader: `
      #include <clipping_planes_pars_fragment>
      uniform float near;
      uniform float far;
      varying vec3 vNormalView;
      varying float vDepth;
      void main() {
        #include <clipping_planes_fragment>
        vec3 n = normalize(vNormalView);
        if (!gl_FrontFacing) n = -n;
        gl_FragColor = vec4(n, clamp((vDepth - near) / max(far - near, 1e-6), 0.0, 0.999));
      }`,
    side: THREE.DoubleSide,
    clipping: true,
  });
  /**
   * The same, its uniforms shared, for bodies whose faces draw one-sided: a body's normal image skips what its colour
   * pass skips.
   */
  readonly frontNormalMaterial = Object.assign(this.normalMaterial.clone(), {
    side: THREE.FrontSide,
    uniforms: this.normalMaterial.uniforms,
  });
  /** The section cap in the normal image: one fixed normal, the cap's stencil test kept. */
  readonly capMaterial = new THREE.ShaderMaterial({
    uniforms: { near: { value: 0.1 }, far: { value: 1000 }, fixedNormal: { value: new THREE.Vector3(0, 0, 1) } },
    vertexShader: `
      varying float vDepth;
      void main() {
        vec4 mvPosition = modelViewMatrix * vec4(position, 1.0);
        vDepth = -mvPosition.z;
        gl_Position = projectionMatrix * mvPosition;
      }`,
    fragmentShader: `
      uniform float near;
      uniform float far;
      uniform vec3 fixedNormal;
      varying float vDepth;
      void main() {
        gl_FragColor = vec4(fixedNormal, clamp((vDepth - near) / max(far - near, 1e-6), 0.0, 0.999));
      }`,
    side: THREE.DoubleSide,
    stencilWrite: true,
    stencilRef: 0,
    stencilFunc: THREE.NotEqualStencilFunc,
    stencilFail: THREE.ReplaceStencilOp,
    stencilZFail: THREE.ReplaceStencilOp,
    stencilZPass: THREE.ReplaceStencilOp,
  });
  private readonly edgeMaterial = new THREE.ShaderMaterial({
    uniforms: { image: { value: null }, texel: { value: new THREE.Vector2() }, step: { value: 1 }, threshold: { value: 0.01 }, colour: { value: new THREE.Color() } },
    vertexShader: `
      varying vec2 vUv;
      void main() { vUv = uv; gl_Position = vec4(position.xy, 0.0, 1.0); }`,
    fragmentShader: `
      uniform sampler2D image;
      uniform vec2 texel;
      uniform float step;
      uniform float threshold;
      uniform vec3 colour;
      varying vec2 vUv;
      void main() {
        vec2 d = texel * step;
        vec4 c = texture2D(image, vUv);
        vec4 l = texture2D(image, vUv - vec2(d.x, 0.0));
        vec4 r = texture2D(image, vUv + vec2(d.x, 0.0));
        vec4 u = texture2D(image, vUv + vec2(0.0, d.y));
        vec4 b = texture2D(image, vUv - vec2(0.0, d.y));
        float lap = max(abs(l.a + r.a - 2.0 * c.a), abs(u.a + b.a - 2.0 * c.a));
        float turn = 0.0;
        if (c.a < 0.999) {
          if (l.a < 0.999) turn = max(turn, 1.0 - dot(c.rgb, l.rgb));
          if (r.a < 0.999) turn = max(turn, 1.0 - dot(c.rgb, r.rgb));
          if (u.a < 0.999) turn = max(turn, 1.0 - dot(c.rgb, u.rgb));
          if (b.a < 0.999) turn = max(turn, 1.0 - dot(c.rgb, b.rgb));
        }
        if (lap < threshold && turn < ${kSilhouetteTurn.toFixed(2)}) discard;
        gl_FragColor = vec4(colour, 1.0);
      }`,
    transparent: true,
    depthTest: false,
    depthWrite: false,
  });
  private readonly quadScene = new THREE.Scene();
  private readonly quadCamera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0, 1);

  constructor() {
    const quad = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), this.edgeMaterial);
    quad.frustumCulled = false;
    this.quadScene.add(quad);
  }

  /**
   * Renders the faces into the normal image and draws the edges over what
   * is on screen. `only` lists the face meshes to draw; everything else in
   * the scene is hidden for the first pass and restored afterwards.
   */
  draw(
    renderer: THREE.WebGLRenderer,
    scene: THREE.Scene,
    camera: THREE.Camera & { near: number; far: number },
    faces: THREE.Mesh[],
    o: { pixelRatio: number; pixelWorld: number; colour: string; clipping: THREE.Plane[]; output: THREE.WebGLRenderTarget | null; stencilPasses?: THREE.Mesh[]; caps?: THREE.Mesh[]; removedSide?: THREE.Vector3 },
  ): void {
    const size = o.output ? new THREE.Vector2(o.output.width, o.output.height) : renderer.getDrawingBufferSize(new THREE.Vector2());
    const floatOk = renderer.extensions.has("EXT_color_buffer_float");
    if (!this.target || this.target.width !== size.x || this.target.height !== size.y) {
      this.target?.dispose();
      this.target = new THREE.WebGLRenderTarget(size.x, size.y, { type: floatOk ? THREE.FloatType : THREE.HalfFloatType, minFilter: THREE.NearestFilter, magFilter: THREE.NearestFilter, depthBuffer: true, stencilBuffer: true });
    }
    this.normalMaterial.uniforms.near!.value = camera.near;
    this.normalMaterial.uniforms.far!.value = camera.far;
    this.normalMaterial.clippingPlanes = o.clipping;
    this.frontNormalMaterial.clippingPlanes = o.clipping;
    this.capMaterial.uniforms.near!.value = camera.near;
    this.capMaterial.uniforms.far!.value = camera.far;
    if (o.removedSide) (this.capMaterial.uniforms.fixedNormal!.value as THREE.Vector3).copy(o.removedSide).transformDirection(camera.matrixWorldInverse);
    const caps = o.caps ?? [];
    const shown = new Set<THREE.Object3D>([...faces, ...(o.stencilPasses ?? []), ...caps]);
    const swapped: Array<[THREE.Mesh, THREE.Material | THREE.Material[]]> = [];
    for (const m of faces) {
      swapped.push([m, m.material]);
      const own = Array.isArray(m.material) ? m.material : [m.material];
      m.material = own.every((x) => x.side === THREE.FrontSide) ? this.frontNormalMaterial : this.normalMaterial;
    }
    for (const m of caps) {
      swapped.push([m, m.material]);
      m.material = this.capMaterial;
    }
    const hidden: THREE.Object3D[] = [];
    scene.traverseVisible((obj) => {
      if ((obj as THREE.Mesh).isMesh || (obj as THREE.Line).isLine || (obj as THREE.Points).isPoints) {
        if (!shown.has(obj)) {
          obj.visible = false;
          hidden.push(obj);
        }
      }
    });
    const background = scene.background;
    const clearColour = renderer.getClearColor(new THREE.Color());
    const clearAlpha = renderer.getClearAlpha();
    try {
      scene.background = null;
      renderer.setRenderTarget(this.target);
      renderer.setClearColor(0x000000, 1);
      renderer.clear();
      renderer.render(scene, camera);
    } finally {
      renderer.setRenderTarget(o.output);
      scene.background = background;
      for (const [m, material] of swapped) m.material = material;
      renderer.setClearColor(clearColour, clearAlpha);
      for (const obj of hidden) obj.visible = true;
    }
    const step = Math.max(1, o.pixelRatio);
    const u = this.edgeMaterial.uniforms;
    u.image!.value = this.target.texture;
    (u.texel!.value as THREE.Vector2).set(1 / size.x, 1 / size.y);
    u.step!.value = step;
    u.threshold!.value = silhouetteDepthThreshold(step, o.pixelWorld / Math.max(o.pixelRatio, 1), camera.near, camera.far);
    (u.colour!.value as THREE.Color).set(o.colour);
    renderer.render(this.quadScene, this.quadCamera);
  }

  dispose(): void {
    this.target?.dispose();
    this.normalMaterial.dispose();
    this.frontNormalMaterial.dispose();
    this.capMaterial.dispose();
    this.edgeMaterial.dispose();
    (this.quadScene.children[0] as THREE.Mesh).geometry.dispose();
  }
}
