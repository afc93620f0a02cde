// Isolated-world half of the script bridge. Pages cannot see this world: it alone holds the
// per-run invoke key and posts calls to the native side, adding the page's own origin.
(function () {
  "use strict";
  var KEY = "@INVOKE_KEY@";
  // The most one call may carry; a larger one is refused here, before it is read or posted.
  var MAX_MESSAGE = Number("@MAX_MESSAGE_BYTES@") || 16777216;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvorine;
  if (!handler) return;
  function reply(id, envelope) {
    envelope.id = id;
    document.dispatchEvent(new CustomEvent("halvorine:reply", { detail: JSON.stringify(envelope) }));
  }
  document.addEventListener("halvorine:invoke", function (e) {
    var detail = String(e.detail);
    if (detail.length > MAX_MESSAGE) {
      // Left unread: only the call's id is looked for at its start, to answer it.
      var id = /^\{"id":(\d+)/.exec(detail.slice(0, 32));
      if (id) reply(Number(id[1]), { ok: false, error: "Command call is too large: " + detail.length + " bytes (at most 16 MB)" });
      return;
    }
    var req;
    try { req = JSON.parse(detail); } catch (_) { return; }
    if (!req || typeof req.id !== "number") return;
    var message = JSON.stringify({
      key: KEY,
      origin: location.origin,
      href: location.href,
      cmd: req.cmd,
      args: req.args,
      bytes: req.bytes,
    });
    handler.postMessage(message).then(function (answer) {
      var envelope;
      try { envelope = JSON.parse(answer); } catch (_) { envelope = { ok: false, error: "Malformed reply from the shell" }; }
      reply(req.id, envelope);
    }, function (err) {
      reply(req.id, { ok: false, error: String(err && err.message ? err.message : err) });
    });
  });
  window.__halvorineDeliver = function (event, payload) {
    document.dispatchEvent(new CustomEvent("halvorine:event", { detail: JSON.stringify({ event: event, payload: payload }) }));
  };
})();
