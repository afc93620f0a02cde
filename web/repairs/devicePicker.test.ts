import {
  colourEnterChoice,
  colourOptions,
  enterChoice,
  filterColours,
  filterOptions,
  groupOptions,
  makeAliases,
  makeUsage,
  modelAliases,
  modelUsage,
} from "./devicePicker";
import { APPLE_MODELS, COLOURS, DEVICE_MAKES } from "./deviceNames";
import type { Repair } from "./repairRecord";

const repair = (device_make: string, device_model = "", colour: string | null = null) =>
  ({ id: `${device_make}-${device_model}-${colour}`, shop_id: "s", device_make, device_model, colour }) as Repair;

const MAKES = DEVICE_MAKES.map((m) => m.name);
const APPLE = APPLE_MODELS.map((m) => m.name);

describe("the device pickers", () => {
  it.each([
    // picker, typed, what stays offered (first few)
    ["make", "galaxy", ["Samsung"]],
    ["make", "1+", ["OnePlus"]],
    ["make", "one plus", ["OnePlus"]],
    ["make", "ONEPLUS", ["OnePlus"]],
    ["make", "xperia", ["Sony"]],
    ["make", "zzz", []],
    ["Apple model", "13 pro", ["iPhone 13 Pro", "iPhone 13 Pro Max"]],
    ["Apple model", "13pro", ["iPhone 13 Pro", "iPhone 13 Pro Max"]],
    ["Apple model", "se2", ["iPhone SE (2020)", "iPhone SE (2022)"]],
    ["Apple model", "  watch ", ["Apple Watch"]],
    ["colour", "navy", ["Blue", "Dark Blue", "Navy"]],
    ["colour", "gray", ["Space Grey", "Grey", "Light Grey", "Dark Grey", "Cosmic Grey"]],
    ["colour", "シルバー", ["Silver"]],
  ])("%s picker, %j keeps %j", (picker, typed, kept) => {
    const shown =
      picker === "make"
        ? filterOptions(MAKES, typed, makeAliases)
        : picker === "colour"
          ? filterColours(
              COLOURS.map((c) => c.name),
              typed,
            )
          : filterOptions(APPLE, typed, (o) => modelAliases("Apple", o));
    expect(shown).toEqual(kept);
  });

  it("puts the shop's five most used first, by count and then name, and the rest alphabetically", () => {
    const repairs = [
      ...["Samsung", "samsung", "galaxy"].map((m) => repair(m)),
      ...["Apple", "iphone"].map((m) => repair(m)),
      ...["Google", "Nokia", "Sony", "Doro", "Vivo"].map((m) => repair(m)),
    ];
    const { frequent, rest } = groupOptions(MAKES, makeUsage(repairs));
    expect(frequent).toEqual(["Samsung", "Apple", "Doro", "Google", "Nokia"]);
    expect(rest.slice(0, 4)).toEqual(["CAT", "Fairphone", "Honor", "Huawei"]);
    expect(rest).toContain("Sony");
    const models = groupOptions(
      ["iPhone 11", "iPhone 12", "iPhone 13"],
      modelUsage([repair("Apple", "12"), repair("iphone", "iphone 12")], "Apple"),
    );
    expect(models).toEqual({ frequent: ["iPhone 12"], rest: ["iPhone 11", "iPhone 13"] });
  });

  it.each([
    // typed, shown, highlighted, may create, picked
    ["apple", ["Apple"], "Apple", true, "Apple"],
    ["Appl", ["Apple"], "Apple", true, "Appl"],
    ["Appl", ["Apple"], "Apple", false, "Apple"],
    ["  Ace   Phones ", [], null, true, "Ace Phones"],
    ["", [], null, false, null],
  ])("Enter on %j picks %j", (typed, shown, highlighted, create, picked) => {
    expect(enterChoice(typed, shown, highlighted, create)).toBe(picked);
  });

  it("offers the shop's colours first, then the table, then its own colours, never a pair", () => {
    const { frequent, rest } = colourOptions([
      repair("Apple", "", "Black/White"),
      repair("Apple", "", "black"),
      repair("Apple", "", "Teal Green"),
    ]);
    expect(frequent).toEqual(["Black", "Teal Green", "White"]);
    expect(rest[0]).toBe("Aura Glow");
    expect(rest).not.toContain("Black");
    expect(rest.some((c) => c.includes("/"))).toBe(false);
    expect(colourEnterChoice("blk", [], null)).toBe("Black");
    expect(colourEnterChoice("midnight", ["Midnight", "Midnight Blue"], "Midnight Blue")).toBe("Midnight");
    expect(colourEnterChoice("sea foam", [], null)).toBe("Sea Foam");
  });
});
