import {
  canonicalColour,
  canonicalMake,
  canonicalModel,
  capitalizePersonName,
  colourSortKey,
  colourSwatch,
  colourValueSwatch,
} from "./deviceNames";

describe("device names, colours and customer names in their one spelling", () => {
  it.each([
    // makes
    [canonicalMake, ["galaxy"], "Samsung"],
    [canonicalMake, ["  ONE   plus "], "OnePlus"],
    [canonicalMake, ["oneplus"], "OnePlus"],
    [canonicalMake, ["Acme Phones"], "Acme Phones"],
    [canonicalMake, ["   "], ""],
    // models
    [canonicalModel, ["Samsung", "s22 ultra"], "Galaxy S22 Ultra"],
    [canonicalModel, ["galaxy", "flip 5"], "Galaxy Z Flip 5"],
    [canonicalModel, ["Apple", "13 PRO"], "iPhone 13 Pro"],
    [canonicalModel, ["Apple", "se2"], "iPhone SE (2020)"],
    [canonicalModel, ["Apple", "ipad air"], "iPad Air"],
    [canonicalModel, ["Apple", "iphone 17 pro"], "iPhone 17 pro"],
    [canonicalModel, ["", "IPHONE13"], "iPhone13"],
    [canonicalModel, ["Huawei", " p30 "], "p30"],
    // colours: names win over aliases, then the first colour with the alias, else Title Case
    [canonicalColour, ["navy"], "Navy"],
    [canonicalColour, ["navy blue"], "Dark Blue"],
    [canonicalColour, ["product red"], "Product Red"],
    [canonicalColour, ["Product Red"], "Product Red"],
    [canonicalColour, ["(product)red"], "Red"],
    [canonicalColour, ["black / white"], "Black/White"],
    [canonicalColour, ["black/black"], "Black"],
    [canonicalColour, ["red/blue/green"], "Red/Blue"],
    [canonicalColour, ["/ gry /"], "Grey"],
    [canonicalColour, ["teal  GREEN"], "Teal Green"],
    [colourSortKey, ["white/black"], "Black/White"],
    // swatches
    [colourSwatch, ["Product Red"], "#e11d2e"],
    [colourSwatch, ["Teal Green"], "#16a34a"],
    [colourSwatch, ["dark red"], "#631111"],
    [colourSwatch, ["pale blue"], "#87a9f4"],
    [colourSwatch, ["Sunset Haze"], "#94a3b8"],
    [colourValueSwatch, ["navy blue"], "#1e3a8a"],
    [colourValueSwatch, [""], "#94a3b8"],
    // people
    [capitalizePersonName, ["  JOHN   o'neil-SMITH "], "John O'Neil-Smith"],
    [capitalizePersonName, ["McDonald"], "McDonald"],
    [capitalizePersonName, ["d'ARCY"], "D'Arcy"],
    [capitalizePersonName, ["mary-jane 3rd"], "Mary-Jane 3rd"],
  ] as [(...args: string[]) => string, string[], string][])("%o(%j) → %s", (fn, args, expected) => {
    expect(fn(...args)).toBe(expected);
  });
});
