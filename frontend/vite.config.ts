import { defineConfig } from "vitest/config";
import tailwindcss from "@tailwindcss/vite";

export default defineConfig({
  plugins: [tailwindcss()],
  // The built page is served by the native host from its own scheme; the
  // development server is only ever bound to loopback.
  server: { host: "127.0.0.1", port: 1420, strictPort: true },
  build: { outDir: "dist", emptyOutDir: true, target: "es2022", sourcemap: false },
  oxc: { jsx: { runtime: "automatic" } },
  test: {
    environment: "jsdom",
    // Seeded property runs and import simulations are heavy on a busy 2-core machine.
    testTimeout: 30_000,
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    benchmark: { include: ["src/**/*.bench.ts"] },
  },
});
