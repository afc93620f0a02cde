import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/dom";

// waitFor and findBy* give up after this long: a safety net for a loaded machine, not a measure of speed.
configure({ asyncUtilTimeout: 20_000 });
