// Waits until no list on the page is still reading what it shows (such a list says so with aria-busy).
import { waitFor } from "@testing-library/dom";
import { expect } from "vitest";

export async function listsSettled(): Promise<void> {
  if (typeof document === "undefined") return;
  const busy = () => document.querySelector('[aria-busy="true"]');
  if (busy()) await waitFor(() => expect(busy()).toBeNull());
}
