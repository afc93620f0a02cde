import "fake-indexeddb/auto";
import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import { db } from "../data/testing/storage";
import { PhotoUploader } from "./PhotoUploader";

const SHOP = "5e3d0000-0000-4000-8000-00000000bb01";
const REPAIR = "5e3d0000-0000-4000-8000-00000000bb02";

beforeEach(async () => {
  vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
  await db.open();
  await db.pendingPhotos.clear();
});

const files = (...names: string[]) => names.map((n) => new File([new Uint8Array([0xff, 0xd8, 0xff])], n, { type: "image/jpeg" }));
const stored = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ path: `${SHOP}/${REPAIR}/${i}.jpg`, url: null, filename: `${i}.jpg` }));

function mount(props: Partial<Parameters<typeof PhotoUploader>[0]> = {}) {
  const uploaded = vi.fn();
  const queued = vi.fn();
  render(
    <PhotoUploader
      bucket="repair-photos"
      kind="repair"
      entityId={REPAIR}
      shopId={SHOP}
      onUploadComplete={uploaded}
      onOfflineQueued={queued}
      {...props}
    />,
  );
  return { uploaded, queued };
}

describe("PhotoUploader", () => {
  it("takes only what the limit leaves and counts stored plus picked photos", () => {
    mount({ existingPhotos: stored(3), maxFiles: 5 });
    fireEvent.change(screen.getByLabelText("Choose Files"), { target: { files: files("a.jpg", "b.jpg", "c.jpg", "d.jpg") } });
    expect(screen.getByText("5/5")).toBeInTheDocument();
    expect(screen.getByText("a.jpg")).toBeInTheDocument();
    expect(screen.getByText("b.jpg")).toBeInTheDocument();
    expect(screen.queryByText("c.jpg")).toBeNull();
    expect(screen.getByRole("button", { name: "Choose Files" })).toBeDisabled();
  });

  it("offline, keeps the picked photos on this device as the repair's and does not report them stored", async () => {
    const { uploaded, queued } = mount();
    fireEvent.change(screen.getByLabelText("Choose Files"), { target: { files: files("a.jpg", "b.jpg") } });
    fireEvent.click(screen.getByRole("button", { name: "Upload 2" }));
    expect(await screen.findByText("2 queued")).toBeInTheDocument();
    expect(queued).toHaveBeenCalledWith(2);
    expect(uploaded).not.toHaveBeenCalled();
    const rows = await db.pendingPhotos.toArray();
    expect(rows.map((r) => [r.shop_id, r.repair_id, r.entity_kind, r.bucket])).toEqual([
      [SHOP, REPAIR, "repair", "repair-photos"],
      [SHOP, REPAIR, "repair", "repair-photos"],
    ]);
  });

  it("asks for the shop before storing anything", async () => {
    mount({ shopId: "" });
    fireEvent.change(screen.getByLabelText("Choose Files"), { target: { files: files("a.jpg") } });
    fireEvent.click(screen.getByRole("button", { name: "Upload 1" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Shop is still loading. Try Upload again in a moment.");
    await waitFor(async () => expect(await db.pendingPhotos.count()).toBe(0));
  });

  it("explains the camera before asking for it, and shows the denial", async () => {
    const getUserMedia = vi.fn(() => Promise.reject(Object.assign(new Error("no"), { name: "NotAllowedError" })));
    Object.defineProperty(navigator, "mediaDevices", { value: { getUserMedia }, configurable: true });
    mount();
    fireEvent.click(screen.getByRole("button", { name: "Take Photo" }));
    fireEvent.click(await screen.findByRole("button", { name: "Not Now" }));
    await waitFor(() => expect(screen.queryByRole("dialog", { name: "Camera Access" })).toBeNull());
    expect(getUserMedia).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Take Photo" }));
    fireEvent.click(await screen.findByRole("button", { name: "Allow" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Camera permission denied.");
    expect(getUserMedia).toHaveBeenCalledTimes(1);
  });
});
