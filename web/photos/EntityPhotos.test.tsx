import "fake-indexeddb/auto";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import type { ReactElement } from "react";
import { db } from "../data/testing/storage";
import { listsSettled } from "../shared/testing/settled";
import { LinkedPhotos, ShopLogoUploader, TilePhotos, shopAssetPath } from "./EntityPhotos";

const SHOP = "5e3d0000-0000-4000-8000-00000000ee01";
const OWNER = "5e3d0000-0000-4000-8000-00000000ee02";

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await db.open();
  await db.pendingPhotos.clear();
});
afterEach(() => vi.restoreAllMocks());

const file = () => new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], "pic.png", { type: "image/png" });
const noop = () => undefined;

describe("the uploader for each kind of record", () => {
  it.each<[string, ReactElement, string, [string, string, string]]>([
    ["a repair", <LinkedPhotos kind="repair" shopId={SHOP} ownerId={OWNER} />, "Choose Files", [OWNER, "repair", "repair-photos"]],
    [
      "a stock item",
      <LinkedPhotos kind="inventory" shopId={SHOP} ownerId={OWNER} chooseLabel="Attach" />,
      "Attach",
      [OWNER, "inventory", "inventory-photos"],
    ],
    ["a till tile", <TilePhotos shopId={SHOP} tileId={OWNER} urls={[]} onChange={noop} />, "Choose Files", [OWNER, "tile", "shop-assets"]],
    ["the shop logo", <ShopLogoUploader shopId={SHOP} urls={[]} onChange={noop} />, "Choose Logo", ["logo", "logo", "shop-assets"]],
  ])("queues %s's photo offline under its own kind and bucket", async (_name, element, label, [entity, kind, bucket]) => {
    render(element);
    fireEvent.change(screen.getByLabelText(label), { target: { files: [file()] } });
    fireEvent.click(screen.getByRole("button", { name: "Upload 1" }));
    expect(await screen.findByText("1 queued")).toBeInTheDocument();
    await listsSettled();
    const [row] = await db.pendingPhotos.toArray();
    expect([row.shop_id, row.repair_id, row.entity_kind, row.bucket]).toEqual([SHOP, entity, kind, bucket]);
  });

  it("reads the stored path back from a shop asset's address", () => {
    expect(shopAssetPath(`http://x/storage/v1/object/public/shop-assets/${SHOP}/logo/1-a%20b.png?t=1`)).toBe(`${SHOP}/logo/1-a b.png`);
    expect(shopAssetPath("https://elsewhere.test/logo.png")).toBeNull();
  });

  it("a logo is one picture: a stored one leaves no room for another", () => {
    render(<ShopLogoUploader shopId={SHOP} urls={[`http://x/object/public/shop-assets/${SHOP}/logo/1.png`]} onChange={noop} />);
    expect(screen.getByText("1/1")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Choose Logo" })).toBeDisabled();
  });

  it("shows a repair's photos waiting on this device after the stored ones, and removing one drops it from the queue", async () => {
    render(<LinkedPhotos kind="repair" shopId={SHOP} ownerId={OWNER} />);
    fireEvent.change(screen.getByLabelText("Choose Files"), { target: { files: [file(), file()] } });
    fireEvent.click(screen.getByRole("button", { name: "Upload 2" }));
    expect(await screen.findByText("2 queued")).toBeInTheDocument();
    expect(await screen.findAllByRole("button", { name: "Remove pic.png" })).toHaveLength(2);
    expect(screen.getByText("2/10")).toBeInTheDocument();
    fireEvent.click(screen.getAllByRole("button", { name: "Remove pic.png" })[0]);
    expect(await screen.findByText("1 queued")).toBeInTheDocument();
    await waitFor(async () => expect(await db.pendingPhotos.count()).toBe(1));
    await waitFor(() => expect(screen.getAllByRole("button", { name: "Remove pic.png" })).toHaveLength(1));
  });

  it("only lists a record's photos to someone who may not change them", async () => {
    await db.pendingPhotos.add({
      id: "p1",
      shop_id: SHOP,
      repair_id: OWNER,
      entity_kind: "inventory",
      bucket: "inventory-photos",
      filename: "pic.png",
      blob: file(),
      storage_path: null,
      url: null,
      createdAt: new Date().toISOString(),
      attempts: 0,
      error: null,
    });
    render(
      <LinkedPhotos
        kind="inventory"
        shopId={SHOP}
        ownerId={OWNER}
        chooseLabel="Attach"
        readOnly
        urlSlot={
          <label>
            Image URL <input />
          </label>
        }
      />,
    );
    expect(await screen.findByLabelText("pic.png")).toBeInTheDocument();
    expect(screen.getByLabelText("Image URL")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Attach" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Take Photo" })).toBeNull();
    expect(screen.queryByRole("button", { name: "Remove pic.png" })).toBeNull();
  });
});
