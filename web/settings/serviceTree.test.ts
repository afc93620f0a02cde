import {
  linkPicker,
  pickerEntryLabel,
  reorderServices,
  serviceRowOf,
  emptyServiceDraft,
  visibleServiceRows,
  type ServiceNode,
} from "./serviceTree";

const node = (id: string, parent: string | null, sort: number, extra: Partial<ServiceNode> = {}): ServiceNode =>
  ({ id, shop_id: "s", parent_id: parent, type: "folder", name: id, price: null, sort_order: sort, ...extra }) as ServiceNode;

// Phones > (Glass, Cases); Tablets > Glass2
const tree = [
  node("phones", null, 0),
  node("tablets", null, 1),
  node("glass", "phones", 0, { type: "item", price: 10 }),
  node("cases", "phones", 1, { is_hidden: true }),
  node("tglass", "tablets", 0, { type: "item" }),
];

describe("the service tree", () => {
  it.each<[string, string, string, { id: string; sort_order: number }[]]>([
    [
      "moves a row before its sibling and renumbers only what changed",
      "tablets",
      "phones",
      [
        { id: "tablets", sort_order: 0 },
        { id: "phones", sort_order: 1 },
      ],
    ],
    [
      "moves a child within its folder",
      "cases",
      "glass",
      [
        { id: "cases", sort_order: 0 },
        { id: "glass", sort_order: 1 },
      ],
    ],
    ["leaves the order alone when dropped onto a row of another folder", "cases", "tglass", []],
    ["leaves the order alone when dropped onto itself", "glass", "glass", []],
  ])("%s", (_name, moved, target, changes) => {
    expect(reorderServices(tree, moved, target)).toEqual(changes);
  });

  it("shows top-level rows, and a folder's children only while it is open, indented a level", () => {
    expect(visibleServiceRows(tree, new Set()).map((r) => r.node.id)).toEqual(["phones", "tablets"]);
    expect(visibleServiceRows(tree, new Set(["phones"])).map((r) => [r.node.id, r.depth])).toEqual([
      ["phones", 0],
      ["glass", 1],
      ["cases", 1],
      ["tablets", 0],
    ]);
  });

  it("stores an item with a blank price at 0 and a folder without prices", () => {
    expect(serviceRowOf({ ...emptyServiceDraft(null, "item"), name: " Screen fit ", price: "", cost_price: "x" })).toMatchObject({
      name: "Screen fit",
      price: 0,
      cost_price: 0,
      sku: null,
      commission_type: "percent",
    });
    expect(serviceRowOf({ ...emptyServiceDraft(), type: "folder", name: "Cases", price: "5" })).toMatchObject({
      price: null,
      cost_price: null,
    });
  });

  it("names picker entries by their path and marks, and old category names for re-linking", () => {
    expect(pickerEntryLabel(tree, "glass").text).toBe("phones > glass (item)");
    expect(pickerEntryLabel(tree, "cases").text).toBe("phones > cases (hidden)");
    expect(pickerEntryLabel(tree, "Screen Protector")).toEqual({ text: "Screen Protector (name match — re-link)", known: false });
  });

  it("links a picker entry once, and a change of link replaces the entry in place", () => {
    const pickers = { repair: ["phones"], accessory: ["Cases"] };
    expect(linkPicker(pickers, "repair", "phones")).toBe(pickers);
    expect(linkPicker(pickers, "accessory", "cases", 0)).toEqual({ repair: ["phones"], accessory: ["cases"] });
    expect(linkPicker(pickers, "repair", "tablets").repair).toEqual(["phones", "tablets"]);
  });
});
