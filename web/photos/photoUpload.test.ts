import { vi } from "vitest";
import {
  BUCKET_MISSING_TEXT,
  NOT_A_PICTURE_TEXT,
  SHOP_LOADING_TEXT,
  filesToTake,
  pathExtension,
  runUpload,
  shrinkPlan,
  uploadErrorText,
  type UploadDeps,
} from "./photoUpload";

describe("picking and shrinking", () => {
  it("takes only what the limit leaves, in the chooser's order", () => {
    expect(filesToTake(["a", "b", "c", "d"], 3, 0, 5)).toEqual(["a", "b"]);
    expect(filesToTake(["a"], 4, 2, 5)).toEqual([]);
  });

  it.each([
    ["repair-photos", "front.jpg", 1200, 900, 800_000, null],
    ["repair-photos", "front.jpg", 4000, 3000, 800_000, { width: 2400, height: 1800, type: "image/jpeg", name: "front.jpg" }],
    ["repair-photos", "small.png", 1000, 800, 2_000_000, { width: 1000, height: 800, type: "image/jpeg", name: "small.jpg" }],
    ["inventory-photos", "noext", 3000, 3000, 10, { width: 2400, height: 2400, type: "image/jpeg", name: "noext.jpg" }],
    ["shop-assets", "logo.jpeg", 3000, 1000, 10, { width: 1600, height: 533, type: "image/png", name: "logo.png" }],
    ["shop-assets", ".png", 800, 600, 10, { width: 800, height: 600, type: "image/png", name: "logo.png" }],
  ] as const)("%s %s %i×%i of %i bytes", (bucket, name, w, h, bytes, plan) => {
    const got = shrinkPlan(bucket, name, w, h, bytes);
    if (plan === null) expect(got).toBeNull();
    else expect(got).toMatchObject(plan);
  });

  it.each([
    ["a.b.png", "png"],
    ["camera", "jpg"],
    ["trailing.", "jpg"],
  ])("path extension of %s is %s", (name, ext) => expect(pathExtension(name)).toBe(ext));

  it.each([
    ["Bucket not found", BUCKET_MISSING_TEXT],
    ["StorageApiError: BUCKET NOT FOUND", BUCKET_MISSING_TEXT],
    ["mime type image/png is not supported", NOT_A_PICTURE_TEXT],
    ["This file is not a picture: only JPEG, PNG, GIF and WebP images can be stored.", NOT_A_PICTURE_TEXT],
    ["The object exceeded the maximum allowed size", "The object exceeded the maximum allowed size"],
    ["", "Upload failed"],
  ])("an error %j shows %j", (message, text) => expect(uploadErrorText(message)).toBe(text));
});

describe("the upload run", () => {
  const file = (name: string) => new File([new Uint8Array([1])], name, { type: "image/jpeg" });
  function deps(online: boolean, failing: string[] = []) {
    const uploaded: string[] = [];
    const queued: { entityId: string; kind: string; filename: string }[] = [];
    const progress: number[] = [];
    const d: UploadDeps = {
      online: () => online,
      shrink: async (f) => f,
      path: (shop, entity, ext) => `${shop}/${entity}/${uploaded.length}.${ext}`,
      upload: async (_b, path, f) => (failing.includes(f.name) ? "Bucket not found" : (uploaded.push(path), null)),
      addresses: async (_b, paths) => paths.map((p) => `signed:${p}`),
      queue: async (photos) => (queued.push(...photos), photos.length),
      progress: (p) => progress.push(p),
    };
    return { d, uploaded, queued, progress };
  }
  const request = { bucket: "repair-photos", kind: "repair", shopId: "shop", entityId: "draft" } as const;

  it("does nothing without files and stores nothing before the shop is known", async () => {
    const { d, uploaded } = deps(true);
    expect(await runUpload({ ...request, files: [] }, d)).toEqual({ kind: "nothing" });
    expect(await runUpload({ ...request, shopId: "", files: [file("a.jpg")] }, d)).toEqual({ kind: "no-shop", error: SHOP_LOADING_TEXT });
    expect(uploaded).toEqual([]);
  });

  it("offline, queues every picked photo with its record and kind and stores none", async () => {
    const { d, uploaded, queued } = deps(false);
    expect(await runUpload({ ...request, files: [file("a.jpg"), file("b.jpg")] }, d)).toEqual({ kind: "queued", count: 2 });
    expect(queued.map((q) => [q.entityId, q.kind, q.filename])).toEqual([
      ["draft", "repair", "a.jpg"],
      ["draft", "repair", "b.jpg"],
    ]);
    expect(uploaded).toEqual([]);
  });

  it("online, stores each file under the shop, skips a failing one and shows its error", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { d, progress } = deps(true, ["bad.jpg"]);
    const out = await runUpload({ ...request, files: [file("a.jpg"), file("bad.jpg"), file("c.png")] }, d);
    expect(out).toEqual({
      kind: "stored",
      photos: [
        { path: "shop/draft/0.jpg", url: "signed:shop/draft/0.jpg", filename: "a.jpg" },
        { path: "shop/draft/1.png", url: "signed:shop/draft/1.png", filename: "c.png" },
      ],
      error: BUCKET_MISSING_TEXT,
    });
    expect(progress).toEqual([33, 67, 100]);
  });
});
