import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// Screens and the app frame see the store only through its public index
// ("../store"): the managers, the state cell and the view behind it may
// change shape without a screen noticing. Tests may also use its test kit.
const STORE_INTERNALS = "Import the store through its public index (the store folder itself), not its internals.";
const storeBoundary = (regex) => ({
  "no-restricted-imports": ["error", { patterns: [{ regex, message: STORE_INTERNALS }] }],
});

export default tseslint.config(
  { ignores: ["dist", "node_modules"] },
  {
    files: ["**/*.{ts,tsx}"],
    extends: [js.configs.recommended, ...tseslint.configs.recommended],
    languageOptions: { ecmaVersion: 2022, globals: { ...globals.browser, ...globals.node } },
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/screens/**/*.{ts,tsx}", "src/app/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    rules: storeBoundary("^(\\.\\./)+store/"),
  },
  {
    files: ["src/screens/**/*.test.{ts,tsx}", "src/app/**/*.test.{ts,tsx}"],
    rules: storeBoundary("^(\\.\\./)+store/(?!testing/)"),
  },
);
