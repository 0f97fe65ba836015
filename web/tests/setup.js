import "@testing-library/jest-dom/vitest";
import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, expect, vi } from "vitest";

// React reports real faults (missing keys, inputs switching between controlled and uncontrolled,
// updates outside act) only on the console, so any such report fails the test.
let consoleError;

beforeEach(() => {
  consoleError = vi.spyOn(console, "error");
});

afterEach(() => {
  cleanup();
  const reports = consoleError.mock.calls.map((call) => call.join(" "));
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  expect(reports).toEqual([]);
});
