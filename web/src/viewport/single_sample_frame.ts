// A frame drawn with one sample a pixel and shown on the multisampled
// canvas. A software rasterizer spends about half of a large part's frame
// on the canvas's four samples a pixel; the first frame of a new revision
// is drawn into a single-sample image instead and copied onto the canvas,
// and the next frame is the ordinary one.
//
// The image must hold what the canvas would: the materials' output colour
// space and tone mapping are those of the screen (three gives them to a
// target it takes for a screen, the "XR" kind), so every material keeps the
// program it draws the canvas with; its texels are stored as written
// (RGBA8, no sRGB conversion on write), blended as on the canvas, and the
// copy moves them unchanged.
import * as THREE from "three";

export class SingleSampleFrame {
  private target: THREE.WebGLRenderTarget | null = null;
  private readonly copyMaterial = new THREE.ShaderMaterial({
    uniforms: { image: { value: null } },
    vertexShader: `
      varying vec2 vUv;
      void main() { vUv = uv; gl_Position = vec4(position.xy, 0.0, 1.0); }`,
    fragmentShader: `
      uniform sampler2D image;
      varying vec2 vUv;
      void main() { gl_FragColor = texture2D(image, vUv); }`,
    depthTest: false,
    depthWrite: false,
  });
  private readonly copyScene = new THREE.Scene();
  private readonly copyCamera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0, 1);

  constructor() {
    const quad = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), this.copyMaterial);
    quad.frustumCulled = false;
    this.copyScene.add(quad);
  }

  /** The image of the canvas's drawing-buffer size, made again when that changes. */
  image(renderer: THREE.WebGLRenderer): THREE.WebGLRenderTarget {
    const size = renderer.getDrawingBufferSize(new THREE.Vector2());
    if (!this.target || this.target.width !== size.x || this.target.height !== size.y) {
      this.target?.dispose();
      const target = new THREE.WebGLRenderTarget(size.x, size.y, {
        type: THREE.UnsignedByteType,
        colorSpace: renderer.outputColorSpace as THREE.ColorSpace,
        minFilter: THREE.NearestFilter,
        magFilter: THREE.NearestFilter,
        generateMipmaps: false,
        depthBuffer: true,
        stencilBuffer: true,
      });
      target.texture.internalFormat = "RGBA8";
      (target as THREE.WebGLRenderTarget & { isXRRenderTarget: boolean }).isXRRenderTarget = true;
      this.target = target;
    }
    return this.target;
  }

  /** Copies the image onto the canvas, each texel as it is. */
  show(renderer: THREE.WebGLRenderer): void {
    if (!this.target) return;
    this.copyMaterial.uniforms.image!.value = this.target.texture;
    renderer.setRenderTarget(null);
    renderer.render(this.copyScene, this.copyCamera);
  }

  dispose(): void {
    this.target?.dispose();
    this.target = null;
    this.copyMaterial.dispose();
    (this.copyScene.children[0] as THREE.Mesh).geometry.dispose();
  }
}
