import "@testing-library/jest-dom/vitest";
import { configure } from "@testing-library/dom";
import { afterEach } from "vitest";
import { listsSettled } from "./shared/testing/settled";

// waitFor and findBy* give up after this long: a safety net for a loaded machine, not a measure of speed.
configure({ asyncUtilTimeout: 20_000 });

// A test ends only once the lists it opened have read what they show, so that no reading finishes after it.
afterEach(listsSettled);
