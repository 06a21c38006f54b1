// Drives the built page (web/dist) in Debian's chromium with software WebGL.
// Every request is answered by the router: the page and its assets with the
// desktop's policy header, KDM meshes from web/testdata/kdm, and anything
// else refused and recorded, so the tests need no server and no network.
import { existsSync, readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll } from "vitest";
import { build, type Rollup } from "vite";
import { chromium, type Browser, type Page } from "playwright-core";
import type { Invocation } from "../src/bridge/fake_host";
import type { Scenario } from "./page_host";
import { contentSecurityPolicy } from "./policy";

const webDir = fileURLToPath(new URL("../", import.meta.url));
export const kChromium = process.env.VANTOREL_CHROMIUM || "/usr/bin/chromium";
export const kOrigin = "http://vantorel.localhost";

const kTypes: Record<string, string> = {
  html: "text/html; charset=utf-8",
  js: "text/javascript; charset=utf-8",
  css: "text/css; charset=utf-8",
  svg: "image/svg+xml",
  png: "image/png",
  json: "application/json",
};

let hostScript: Promise<string> | null = null;
/** The fake host bundled into one classic script, as the desktop's injected host is. */
export function pageHostScript(): Promise<string> {
  hostScript ??= build({
    configFile: false,
    logLevel: "silent",
    build: {
      write: false,
      minify: false,
      lib: { entry: fileURLToPath(new URL("./page_host.ts", import.meta.url)), formats: ["iife"], name: "vantorelE2eHost" },
    },
  }).then((out) => ((Array.isArray(out) ? out[0] : out) as Rollup.RollupOutput).output[0].code);
  return hostScript;
}

export async function launch(): Promise<Browser> {
  if (!existsSync(`${webDir}dist/index.html`)) throw new Error("web/dist is missing: run `npm run build` in web/ first");
  return chromium.launch({
    executablePath: kChromium,
    headless: true,
    args: ["--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--no-sandbox", "--disable-gpu-sandbox"],
  });
}

export interface OpenedPage {
  page: Page;
  /** Requests the router refused (outside the page and the mesh scheme). */
  refused: string[];
  /** Mesh paths the page fetched, in order. */
  meshes: string[];
  invocations(command?: string): Promise<Invocation[]>;
  emit(event: string, payload: unknown): Promise<void>;
}

export async function openPage(browser: Browser, scenario: Scenario = {}, options: { colorScheme?: "light" | "dark" } = {}): Promise<OpenedPage> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: options.colorScheme ?? "light" });
  const page = await context.newPage();
  const refused: string[] = [];
  const meshes: string[] = [];
  await page.route("**/*", async (route) => {
    const url = new URL(route.request().url());
    if (url.origin === kOrigin) {
      const path = url.pathname === "/" ? "/index.html" : url.pathname;
      const file = `${webDir}dist${decodeURIComponent(path)}`;
      if (path.includes("..") || !existsSync(file)) return route.fulfill({ status: 404, body: "" });
      const ext = path.slice(path.lastIndexOf(".") + 1);
      return route.fulfill({
        status: 200,
        headers: { "content-type": kTypes[ext] ?? "application/octet-stream", "content-security-policy": contentSecurityPolicy() },
        body: readFileSync(file),
      });
    }
    if (url.origin === "http://kmesh.localhost") {
      const name = decodeURIComponent(url.pathname.slice(1));
      meshes.push(name);
      const file = `${webDir}testdata/kdm/${name}.kdm`;
      if (!/^[a-z_]+$/.test(name) || !existsSync(file)) return route.fulfill({ status: 404, body: "" });
      return route.fulfill({ status: 200, headers: { "content-type": "application/octet-stream", "access-control-allow-origin": "*" }, body: readFileSync(file) });
    }
    refused.push(url.href);
    return route.abort("blockedbyclient");
  });
  await page.addInitScript(`globalThis.__E2E_SCENARIO__ = ${JSON.stringify(scenario)};`);
  await page.addInitScript(await pageHostScript());
  await page.goto(`${kOrigin}/`);
  return {
    page,
    refused,
    meshes,
    invocations: (command) =>
      page.evaluate((c) => {
        const host = (globalThis as unknown as { __E2E_HOST__: { invocations: Array<{ command: string; args: Record<string, unknown> }> } }).__E2E_HOST__;
        return host.invocations.filter((i) => c === undefined || i.command === c);
      }, command),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => (globalThis as unknown as { __E2E_HOST__: { emit(e: string, p: unknown): void } }).__E2E_HOST__.emit(e as string, p), [event, payload] as const),
  };
}

/**
 * Pixels of a region that differ from their row's first pixel by more than
 * `tolerance` in some channel: the viewport's background is a vertical
 * gradient, so each row of bare background is one colour.
 */
export async function foreignPixels(page: Page, selector: string, tolerance = 24): Promise<number> {
  const png = (await page.locator(selector).screenshot()).toString("base64");
  return page.evaluate(
    async ([data, tol]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const canvas = document.createElement("canvas");
      canvas.width = img.width;
      canvas.height = img.height;
      const g = canvas.getContext("2d")!;
      g.drawImage(img, 0, 0);
      const { data: px, width, height } = g.getImageData(0, 0, img.width, img.height);
      let count = 0;
      for (let y = 0; y < height; y++) {
        const row = 4 * y * width;
        for (let x = 1; x < width; x++) {
          const i = row + 4 * x;
          if (Math.abs(px[i]! - px[row]!) > tol || Math.abs(px[i + 1]! - px[row + 1]!) > tol || Math.abs(px[i + 2]! - px[row + 2]!) > tol) count++;
        }
      }
      return count;
    },
    [png, tolerance] as const,
  );
}

/** The colour of one pixel of a region's screenshot, as [r, g, b]. */
export async function pixelAt(page: Page, selector: string, x: number, y: number): Promise<[number, number, number]> {
  const png = (await page.locator(selector).screenshot()).toString("base64");
  return page.evaluate(
    async ([data, px, py]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const canvas = document.createElement("canvas");
      canvas.width = img.width;
      canvas.height = img.height;
      const g = canvas.getContext("2d")!;
      g.drawImage(img, 0, 0);
      const d = g.getImageData(px as number, py as number, 1, 1).data;
      return [d[0]!, d[1]!, d[2]!] as [number, number, number];
    },
    [png, x, y] as const,
  );
}

/** One browser for the tests of a file: launched before them, closed after them. */
export function sharedBrowser(): () => Browser {
  let browser: Browser | undefined;
  beforeAll(async () => {
    browser = await launch();
  });
  afterAll(async () => {
    await browser?.close();
  });
  return () => {
    if (!browser) throw new Error("the browser is not running yet");
    return browser;
  };
}

/** The summary of the one-body part (the tetrahedron fixture) most scenarios open. */
export function tetraPart(extra: Record<string, unknown> = {}) {
  return {
    modelId: "p1",
    name: "Tetra",
    kind: "part",
    bodies: [{ bodyId: "b0", name: "Body", meshPath: "tetrahedron" }],
    bbox: { min: [0, 0, 0], max: [1, 1, 1] },
    revision: 1,
    ...extra,
  };
}
