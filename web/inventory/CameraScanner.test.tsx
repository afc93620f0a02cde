import { fireEvent, render, screen, waitFor } from "@testing-library/react";
import * as camera from "../stock/editor/cameraScan";
import { CAMERA_FAILED, CAMERA_REFUSED, CameraScanner } from "./CameraScanner";

vi.mock("../stock/editor/cameraScan", async (original) => ({
  ...(await original<typeof import("../stock/editor/cameraScan")>()),
  knownCameraPermission: vi.fn(() => null),
  askCameraPermission: vi.fn(),
  startCameraScan: vi.fn(),
}));

function open() {
  const props = { scanFormat: "barcode" as const, onCode: vi.fn(), onMessage: vi.fn(), onClose: vi.fn() };
  render(<CameraScanner {...props} />);
  return props;
}

describe("scanning with the camera", () => {
  afterEach(() => vi.clearAllMocks());

  it.each([
    ["Not Now", null],
    ["a refusal", "denied"],
    ["no camera", "unavailable"],
  ] as const)("after %s says the camera is not allowed and closes", async (_label, answer) => {
    vi.mocked(camera.askCameraPermission).mockResolvedValue(answer ?? "denied");
    const props = open();
    fireEvent.click(screen.getByRole("button", { name: answer ? "Allow camera" : "Not Now" }));
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(props.onMessage).toHaveBeenCalledWith(CAMERA_REFUSED, 3000);
    expect(camera.startCameraScan).not.toHaveBeenCalled();
  });

  it("once allowed, hands on the first code read, stops the camera and reads no further code", async () => {
    vi.mocked(camera.askCameraPermission).mockResolvedValue("granted");
    const stop = vi.fn();
    let deliver: (code: string) => void = () => undefined;
    vi.mocked(camera.startCameraScan).mockImplementation(async (_video, _format, onCode) => {
      deliver = onCode;
      return { stop };
    });
    const props = open();
    fireEvent.click(screen.getByRole("button", { name: "Allow camera" }));
    expect(await screen.findByText("Point camera at the product barcode — pack QR codes are ignored.")).toBeInTheDocument();
    await waitFor(() => expect(camera.startCameraScan).toHaveBeenCalled());
    deliver(" 5012345678900 ");
    deliver("4006381333931");
    expect(props.onCode.mock.calls).toEqual([["5012345678900"]]);
    expect(stop).toHaveBeenCalled();
    expect(props.onClose).toHaveBeenCalledTimes(1);
  });

  it("says so when the camera cannot start", async () => {
    vi.mocked(camera.knownCameraPermission).mockReturnValue("granted");
    vi.mocked(camera.startCameraScan).mockRejectedValue(new Error("NotReadableError"));
    const props = open();
    await waitFor(() => expect(props.onMessage).toHaveBeenCalledWith(CAMERA_FAILED, 3000));
    expect(props.onClose).toHaveBeenCalled();
  });
});
