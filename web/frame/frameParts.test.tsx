import { fireEvent, render, screen } from "@testing-library/react";
import { MemoryRouter, Route, Routes, useLocation } from "react-router-dom";
import { AccessDenied } from "./LayoutWrapper";
import { wasChosenInNavigation } from "./navigation";
import { NavLinks, NOT_BUILT_TITLE } from "./Sidebar";

function ChosenProbe() {
  const location = useLocation();
  return <output data-testid="chosen">{`${location.pathname} ${wasChosenInNavigation(location.state)}`}</output>;
}

describe("side navigation", () => {
  const items = [
    { href: "/pricing", label: "Pricing" },
    { href: "/pos", label: "POS" },
  ];
  const isBuilt = (path: string) => path === "/pos";

  it("marks the pages that are not built and marks a choice as made in the navigation", () => {
    render(
      <MemoryRouter initialEntries={["/pos"]}>
        <NavLinks items={items} mode="full" unread={0} isBuilt={isBuilt} />
        <Routes>
          <Route path="*" element={<ChosenProbe />} />
        </Routes>
      </MemoryRouter>,
    );
    const unbuilt = screen.getByRole("link", { name: /Pricing/ });
    expect(unbuilt).toHaveClass("nav-unbuilt");
    expect(unbuilt).toHaveAttribute("title", NOT_BUILT_TITLE);
    expect(unbuilt).toHaveTextContent("not built");
    const pos = screen.getByRole("link", { name: /POS/ });
    expect(pos).not.toHaveClass("nav-unbuilt");
    expect(pos).not.toHaveTextContent("not built");

    expect(screen.getByTestId("chosen")).toHaveTextContent("/pos false");
    fireEvent.click(unbuilt);
    expect(screen.getByTestId("chosen")).toHaveTextContent("/pricing true");
  });

  it("names an unbuilt page in the tooltip of icon mode", () => {
    render(
      <MemoryRouter>
        <NavLinks items={items} mode="icons" unread={0} isBuilt={isBuilt} />
      </MemoryRouter>,
    );
    expect(screen.getByTitle("Pricing (not built yet)")).toBeInTheDocument();
    expect(screen.getByTitle("POS")).toBeInTheDocument();
  });
});

describe("a page without a staff member", () => {
  it("asks for a staff sign-in and denies nothing", () => {
    render(
      <MemoryRouter>
        <AccessDenied />
      </MemoryRouter>,
    );
    expect(screen.getByTestId("staff-needed")).toHaveTextContent("Staff sign in");
    expect(screen.getByRole("button", { name: "Unlock with Staff PIN" })).toBeInTheDocument();
    expect(screen.queryByText("Access Denied")).toBeNull();
  });
});
