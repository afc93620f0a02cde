import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { MemoryRouter } from "react-router-dom";
import { GlobalSearch } from "./GlobalSearch";
import { globalSearch, type SearchResults } from "./globalSearch";

vi.mock("../auth/AuthContext", () => ({ useOptionalAuth: () => ({ activeShop: { id: "shop-a" } }) }));
vi.mock("./globalSearch", () => ({ globalSearch: vi.fn() }));
const search = vi.mocked(globalSearch);

const repairs = (n: number, tag: string) =>
  Array.from({ length: n }, (_, i) => ({
    id: `${tag}-${i}`,
    ticket_number: `TKT-${tag}${i}`,
    status: "intake",
  })) as unknown as SearchResults["repairs"];
const answer = (n: number, tag = "R"): SearchResults => ({ repairs: repairs(n, tag), stock: [], customers: [], transactions: [] });

function mount() {
  render(
    <MemoryRouter>
      <GlobalSearch />
    </MemoryRouter>,
  );
  return screen.getByLabelText("Search everything");
}
const repairRows = (): HTMLTableRowElement[] =>
  within(screen.getByRole("region", { name: "Repairs" }))
    .getAllByRole<HTMLTableRowElement>("row")
    .slice(1);

beforeEach(() => search.mockReset());

describe("global search results", () => {
  it("shows every row of a long answer, in order, with the full count from the first frame", async () => {
    search.mockResolvedValue(answer(50));
    fireEvent.change(mount(), { target: { value: "iphone" } });
    await screen.findByText("50 results found");
    expect(screen.getByRole("heading", { name: "Repairs (50)" })).toBeTruthy();
    await waitFor(() => expect(repairRows()).toHaveLength(50));
    expect(repairRows().map((r) => r.cells[0].textContent)).toEqual(Array.from({ length: 50 }, (_, i) => `R${i}`));
    expect(screen.getByTestId("global-search").dataset.drawn).toBe("all");
  });

  it("withdraws a search whose text changed and shows only the latest text's answer", async () => {
    let answerFirst!: (r: SearchResults) => void;
    search.mockImplementationOnce(() => new Promise((done) => (answerFirst = done))).mockResolvedValueOnce(answer(2, "B"));
    const box = mount();
    fireEvent.change(box, { target: { value: "ab" } });
    await waitFor(() => expect(search).toHaveBeenCalledTimes(1));
    const firstSignal = search.mock.calls[0][2]!;
    fireEvent.change(box, { target: { value: "abc" } });
    expect(firstSignal.aborted).toBe(true);
    await screen.findByText("2 results found");
    await act(async () => {
      answerFirst(answer(5, "A"));
      await new Promise((r) => setTimeout(r, 20));
    });
    expect(repairRows().map((r) => r.cells[0].textContent)).toEqual(["B0", "B1"]);
    expect(search.mock.calls[1][2]!.aborted).toBe(false);
  });
});
