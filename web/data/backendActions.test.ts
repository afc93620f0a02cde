import { parseJsonResponse } from "./backendActions";
import { WEB_SERVICE_URL } from "./config";

describe("parseJsonResponse", () => {
  it.each([
    [
      "an HTML error page",
      new Response("<html>502</html>", { status: 502 }),
      `This feature requires the web dashboard. Please visit ${WEB_SERVICE_URL} for full admin access.`,
    ],
    [
      "HTML with a success status",
      new Response("<!doctype html>", { status: 200 }),
      `This feature requires the web dashboard. Please visit ${WEB_SERVICE_URL} for full admin access.`,
    ],
    ["other text", new Response("nope", { status: 200 }), "Invalid response from server."],
  ])("refuses %s", async (_label, response, message) => {
    await expect(parseJsonResponse(response)).rejects.toThrow(message);
  });

  it("parses JSON", async () => {
    expect(await parseJsonResponse(new Response('{"a":1}'))).toEqual({ a: 1 });
  });
});
