import { readFileSync } from "node:fs";
import { defineConfig } from "vitest/config";
import tailwindcss from "@tailwindcss/vite";

// The development server is where the app started with --dev takes its page
// from: the configuration names it once, and it is only ever bound to
// loopback.
const devUrl = new URL(
  (JSON.parse(readFileSync(new URL("../config/app.json", import.meta.url), "utf8")) as { build: { devUrl: string } })
    .build.devUrl,
);
const devHost = devUrl.hostname;
const devPort = Number(devUrl.port);
// The app serves the page under its own scheme and puts a fresh nonce where
// this placeholder stands; the development server marks every script and
// style it injects with it.
const nonceByTheApp = "__TESSAVOLTA_STYLE_NONCE__";

export default defineConfig(({ command }) => ({
  plugins: [tailwindcss()],
  server: {
    host: devHost,
    port: devPort,
    strictPort: true,
    // The page's own origin is the app's scheme: the reload channel must be
    // named in full.
    hmr: { protocol: "ws", host: devHost, clientPort: devPort },
  },
  html: command === "serve" ? { cspNonce: nonceByTheApp } : {},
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
}));
