// Serves web/dist from 127.0.0.1 with the desktop's policy header, for a
// browser that a test cannot route requests in. The page gets the fake host
// as its first script, from the page's own origin (the policy refuses
// inline scripts), with the scenario set before the host reads it and a
// recorder of script errors, refused loads and console errors and warnings.
import { existsSync, readFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import { fileURLToPath } from "node:url";
import { pageHostScript } from "./harness";
import type { Scenario } from "./page_host";
import { contentSecurityPolicy } from "./policy";

const distDir = fileURLToPath(new URL("../dist/", import.meta.url));
export const kHostPath = "/__e2e__/host.js";

const kTypes: Record<string, string> = {
  html: "text/html; charset=utf-8",
  js: "text/javascript; charset=utf-8",
  css: "text/css; charset=utf-8",
  svg: "image/svg+xml",
  png: "image/png",
  json: "application/json",
};

const kRecorder = `(() => {
  const seen = (globalThis.__E2E_PROBLEMS__ = []);
  addEventListener("error", (e) => seen.push("error: " + e.message));
  addEventListener("unhandledrejection", (e) => seen.push("rejection: " + String(e.reason && e.reason.message ? e.reason.message : e.reason)));
  document.addEventListener("securitypolicyviolation", (e) => seen.push("refused: " + e.effectiveDirective + " " + e.blockedURI));
  for (const level of ["error", "warn"]) {
    const original = console[level].bind(console);
    console[level] = (...args) => {
      seen.push(level + ": " + args.map((a) => (a instanceof Error ? a.message : String(a))).join(" "));
      original(...args);
    };
  }
})();`;

export interface StaticServer {
  origin: string;
  /** Paths asked for that are not in web/dist. */
  missing: string[];
  close(): Promise<void>;
}

export async function serveDist(scenario: Scenario): Promise<StaticServer> {
  if (!existsSync(`${distDir}index.html`)) throw new Error("web/dist is missing: run `npm run build` in web/ first");
  const host = `${kRecorder}\nglobalThis.__E2E_SCENARIO__ = ${JSON.stringify(scenario)};\n${await pageHostScript()}`;
  const missing: string[] = [];
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    const send = (status: number, type: string, body: string | Buffer) => {
      response.writeHead(status, { "content-type": type, "content-security-policy": contentSecurityPolicy(), "cache-control": "no-store" });
      response.end(body);
    };
    if (path === kHostPath) return send(200, kTypes.js!, host);
    // The browser's own request, not the page's.
    if (path === "/favicon.ico") return send(204, "image/x-icon", "");
    const file = `${distDir}${path === "/" ? "index.html" : path.slice(1)}`;
    if (path.includes("..") || !existsSync(file) || file.endsWith("/")) {
      missing.push(path);
      return send(404, "text/plain", "");
    }
    const ext = file.slice(file.lastIndexOf(".") + 1);
    let body: string | Buffer = readFileSync(file);
    if (path === "/" || path === "/index.html") body = body.toString("utf8").replace("<head>", `<head>\n    <script src="${kHostPath}"></script>`);
    return send(200, kTypes[ext] ?? "application/octet-stream", body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as { port: number };
  return {
    origin: `http://127.0.0.1:${port}`,
    missing,
    close: () => new Promise((resolve) => server.close(() => resolve())),
  };
}
