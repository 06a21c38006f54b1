import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";

// One page, one module script, one stylesheet: the desktop program embeds
// web/dist as a table of exact paths, so no chunk splitting and no hashed
// names that the table would have to chase.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  base: "./",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    modulePreload: false,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index.js",
        assetFileNames: "assets/[name][extname]",
      },
    },
  },
  test: {
    include: ["src/**/*.test.ts", "src/**/*.test.tsx"],
    environment: "node",
    // The limit only catches a hung test: the seeded loops run a fixed number of
    // cases, and on a loaded machine (CI runs the C++ suites beside this one)
    // the longest of them have passed the default 5 s.
    testTimeout: 60000,
  },
});
