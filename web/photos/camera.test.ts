import { requestCameraPermission } from "./camera";

describe("requestCameraPermission", () => {
  const failing = (name: string) => ({ getUserMedia: () => Promise.reject(Object.assign(new Error(name), { name })) }) as MediaDevices;

  it.each([
    ["NotAllowedError", "denied"],
    ["PermissionDeniedError", "denied"],
    ["NotFoundError", "unavailable"],
  ])("an error named %s answers %s", async (name, answer) => {
    expect(await requestCameraPermission(failing(name))).toBe(answer);
  });

  it("stops the stream it opened and answers granted; no media devices answer unavailable", async () => {
    const stop = vi.fn();
    // A stand-in camera with only the call the code makes.
    const media = { getUserMedia: () => Promise.resolve({ getTracks: () => [{ stop }] }) } as unknown as MediaDevices;
    expect(await requestCameraPermission(media)).toBe("granted");
    expect(stop).toHaveBeenCalledTimes(1);
    expect(await requestCameraPermission({} as MediaDevices)).toBe("unavailable");
  });
});
