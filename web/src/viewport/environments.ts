// The small procedural scenes that render mode's environment light is made
// from: a neutral studio room, an outdoor sky dome with a sun, and a
// warehouse hall. Each is converted once to a prefiltered radiance map and
// then thrown away.
import * as THREE from "three";
import { RoomEnvironment } from "three/examples/jsm/environments/RoomEnvironment.js";
import type { EnvironmentPreset } from "./render_settings";

/** An unlit colour × k, so that values above 1 act as light sources. */
function emissive(colour: string, k: number): THREE.MeshBasicMaterial {
  const m = new THREE.MeshBasicMaterial({ color: new THREE.Color(colour).multiplyScalar(k), toneMapped: false });
  return m;
}

const kSkyStops: Array<[number, string, number]> = [
  [-1, "#77736a", 0.7],
  [-0.02, "#b3afa3", 1],
  [0, "#e8eef4", 1.4],
  [0.25, "#a9c9ef", 1.1],
  [1, "#5f95dc", 0.9],
];

/** The sky's colour at height h = z / radius, interpolated linearly between the stops (each × its intensity). */
export function skyColour(h: number): [number, number, number] {
  const stops = kSkyStops.map(([at, c, k]) => {
    const col = new THREE.Color(c).multiplyScalar(k);
    return [at, col.r, col.g, col.b] as const;
  });
  if (h <= stops[0]![0]) return [stops[0]![1], stops[0]![2], stops[0]![3]];
  for (let i = 1; i < stops.length; i++) {
    const a = stops[i - 1]!;
    const b = stops[i]!;
    if (h <= b[0]) {
      const t = (h - a[0]) / (b[0] - a[0]);
      return [a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]), a[3] + t * (b[3] - a[3])];
    }
  }
  const last = stops.at(-1)!;
  return [last[1], last[2], last[3]];
}

function studio(): THREE.Scene {
  const scene = new THREE.Scene();
  const room = new RoomEnvironment();
  room.rotation.x = Math.PI / 2; // the room's up turned to +Z
  scene.add(room);
  const panel = (w: number, h: number, at: [number, number, number], k: number) => {
    const m = new THREE.Mesh(new THREE.PlaneGeometry(w, h), emissive("#ffffff", k));
    m.position.set(...at);
    m.lookAt(0, 0, 0);
    m.material.side = THREE.DoubleSide;
    scene.add(m);
  };
  panel(8, 5, [-7, -8, 6], 9);
  panel(10, 2, [4, 10, 7], 6);
  return scene;
}

function outdoor(): THREE.Scene {
  const scene = new THREE.Scene();
  const dome = new THREE.SphereGeometry(40, 48, 24);
  dome.rotateX(Math.PI / 2); // poles on ±Z
  const pos = dome.getAttribute("position");
  const colours = new Float32Array(pos.count * 3);
  for (let i = 0; i < pos.count; i++) colours.set(skyColour(pos.getZ(i) / 40), 3 * i);
  dome.setAttribute("color", new THREE.BufferAttribute(colours, 3));
  scene.add(new THREE.Mesh(dome, new THREE.MeshBasicMaterial({ vertexColors: true, side: THREE.BackSide, toneMapped: false })));
  const sun = new THREE.Mesh(new THREE.SphereGeometry(1.6, 16, 12), emissive("#fff1d6", 60));
  sun.position.set(30 * -0.5, 30 * -0.35, 30 * 0.79);
  scene.add(sun);
  return scene;
}

function warehouse(): THREE.Scene {
  const scene = new THREE.Scene();
  const room = new THREE.Mesh(new THREE.BoxGeometry(40, 30, 14), emissive("#8a867e", 0.9));
  room.material.side = THREE.BackSide;
  room.position.set(0, 0, 5);
  scene.add(room);
  const floor = new THREE.Mesh(new THREE.PlaneGeometry(40, 30), emissive("#5a5852", 0.8));
  floor.position.set(0, 0, -1.9);
  scene.add(floor);
  const barGeometry = new THREE.BoxGeometry(4.5, 0.35, 0.1);
  const barMaterial = emissive("#f2f5ff", 22);
  for (const x of [-15, -9, -3, 3, 9, 15])
    for (const y of [-8, 0, 8]) {
      const bar = new THREE.Mesh(barGeometry, barMaterial);
      bar.position.set(x, y, 11.8);
      scene.add(bar);
    }
  const paneGeometry = new THREE.PlaneGeometry(4, 6);
  paneGeometry.rotateX(Math.PI / 2); // standing upright, facing along ∓Y
  const paneMaterial = emissive("#cfe3ff", 4);
  paneMaterial.side = THREE.DoubleSide;
  for (const x of [-14, -7, 0, 7, 14]) {
    const pane = new THREE.Mesh(paneGeometry, paneMaterial);
    pane.position.set(x, 14.9, 5);
    scene.add(pane);
  }
  return scene;
}

export function environmentScene(preset: EnvironmentPreset): THREE.Scene {
  return preset === "outdoor" ? outdoor() : preset === "warehouse" ? warehouse() : studio();
}

/** Frees a procedural scene once its radiance map exists. */
export function disposeScene(scene: THREE.Object3D): void {
  scene.traverse((o) => {
    const mesh = o as THREE.Mesh;
    mesh.geometry?.dispose();
    const m = mesh.material as THREE.Material | THREE.Material[] | undefined;
    for (const x of Array.isArray(m) ? m : m ? [m] : []) x.dispose();
  });
}
