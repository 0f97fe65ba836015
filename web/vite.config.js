import { defineConfig } from "vite";

export default defineConfig({
  // Nothing is copied beside the three built files: the icon link's SVG is deliberately not shipped.
  publicDir: false,
  oxc: { jsx: { runtime: "automatic" } },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The page has one chunk and no preload links, so the preload polyfill would be dead weight.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      onwarn(warning, warn) {
        // React Router marks its module "use client" for server bundlers; it means nothing in a browser bundle.
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.jsx"],
    setupFiles: ["tests/setup.js"],
  },
});
