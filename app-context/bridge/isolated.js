// Isolated-world half of the script bridge. Pages cannot see this world: it alone holds the
// per-run invoke key and posts calls to the native side, adding the page's own origin.
(function () {
  "use strict";
  var KEY = "@INVOKE_KEY@";
  // The most one message to the shell may carry, in UTF-8 bytes, key and addresses included.
  var MAX_MESSAGE = Number("@MAX_MESSAGE_BYTES@") || 16777216;
  // A call's header line (its id, name and kind) ends within this.
  var MAX_HEADER = 65536;
  // How deep a call may nest (the shell's own bound on arguments).
  var MAX_DEPTH = Number("@MAX_ARGUMENT_DEPTH@") || 128;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvorine;
  if (!handler) return;

  function reply(id, envelope) {
    envelope.id = id;
    document.dispatchEvent(new CustomEvent("halvorine:reply", { detail: JSON.stringify(envelope) }));
  }
  function refuse(id, error) {
    reply(id, { ok: false, error: error });
  }

  // The UTF-8 size of a string, counted as the shell counts it (app-context/bridge/utf8.js).
  var utf8Bytes = @UTF8_BYTES@;

  // Whether JSON text nests deeper than MAX_DEPTH within its first `length` characters, strings aside.
  function nestsTooDeep(text, length) {
    var depth = 0, inString = false;
    for (var i = 0; i < length; i += 1) {
      var c = text.charCodeAt(i);
      if (inString) {
        if (c === 92) i += 1; // a backslash: the next character is escaped
        else if (c === 34) inString = false;
      } else if (c === 34) inString = true;
      else if (c === 91 || c === 123) {
        depth += 1;
        if (depth > MAX_DEPTH + 1) return true; // the call itself is the first level
      } else if (c === 93 || c === 125) depth -= 1;
    }
    return false;
  }

  function shownName(cmd) {
    return cmd.length <= 80 ? cmd : cmd.slice(0, 80) + "\u2026";
  }

  // A page's call is a header line, {"id":…,"cmd":…,"kind":"args"|"bytes"}, followed by the JSON text of
  // its arguments. The arguments are passed on unread, after the header this world writes itself; the
  // shell reads them only once it has let the call through, and refuses them if they are not JSON.
  document.addEventListener("halvorine:invoke", function (e) {
    var detail = String(e.detail);
    var end = detail.slice(0, MAX_HEADER).indexOf("\n");
    var header = null;
    try {
      header = end < 0 ? null : JSON.parse(detail.slice(0, end));
    } catch (_) {}
    var id = header && typeof header.id === "number" ? header.id : null;
    if (id === null) {
      var lead = /^\{"id":(\d+)/.exec(detail.slice(0, 32));
      if (!lead) return; // nothing says whom to answer
      id = Number(lead[1]);
    }
    // Said as it is: a call nested too deep is not one with a long name, nor one badly written.
    if (!header && nestsTooDeep(detail, end < 0 ? Math.min(detail.length, MAX_HEADER) : end))
      return refuse(id, "Command call refused: it nests more than " + MAX_DEPTH + " levels deep");
    if (end < 0 && detail.length > MAX_HEADER)
      return refuse(id, "Command call refused: its name and addresses take more than 64 KB");
    if (!header || typeof header.cmd !== "string" || (header.kind !== "args" && header.kind !== "bytes"))
      return refuse(id, "Malformed command call");
    var head =
      '{"key":' + JSON.stringify(KEY) + ',"origin":' + JSON.stringify(location.origin) +
      ',"href":' + JSON.stringify(location.href) + ',"cmd":' + JSON.stringify(header.cmd) +
      ',"' + header.kind + '":';
    var body = detail.slice(end + 1);
    // Measured in its parts, so that a message too large is never put together.
    var size = utf8Bytes(head) + utf8Bytes(body) + 1;
    if (size > MAX_MESSAGE)
      return refuse(id, "Command " + shownName(header.cmd) + " is too large: " + size + " bytes (at most 16 MB)");
    var text = head + body + "}";
    handler.postMessage(text).then(function (answer) {
      var envelope;
      try { envelope = JSON.parse(answer); } catch (_) { envelope = { ok: false, error: "Malformed reply from the shell" }; }
      reply(id, envelope);
    }, function (err) {
      refuse(id, String(err && err.message ? err.message : err));
    });
  });
  window.__halvorineDeliver = function (event, payload) {
    document.dispatchEvent(new CustomEvent("halvorine:event", { detail: JSON.stringify({ event: event, payload: payload }) }));
  };
})();
