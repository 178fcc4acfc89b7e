import { afterEach, expect, it, vi } from "vitest";
import { cleanup, render, screen } from "@testing-library/react";
import { App } from "./App";
import { setPlatform, type Platform } from "./platform";

afterEach(() => {
  cleanup();
  setPlatform(null);
  vi.restoreAllMocks();
});

it("shows the product name and the version read through the platform", async () => {
  setPlatform({ app: { getVersion: async () => "0.13.0" } } as unknown as Platform);
  render(<App />);
  expect(screen.getByRole("heading", { name: "Tessavolta" })).toBeInTheDocument();
  expect(await screen.findByText("Version 0.13.0")).toBeInTheDocument();
});

it("still renders when no native host is there", async () => {
  const error = vi.spyOn(console, "error").mockImplementation(() => {});
  render(<App />);
  await vi.waitFor(() => expect(error).toHaveBeenCalled());
  expect(screen.getByRole("heading", { name: "Tessavolta" })).toBeInTheDocument();
});
