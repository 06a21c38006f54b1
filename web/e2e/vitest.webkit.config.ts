import { defineConfig } from "vitest/config";

// The WebKitGTK smoke test: one browser session through WebKitWebDriver.
export default defineConfig({
  test: {
    root: new URL("..", import.meta.url).pathname,
    include: ["e2e/**/*.webkit.ts"],
    environment: "node",
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
