// Page-world half of the script bridge: the global objects the pages use. It holds no secret;
// every call is relayed by the isolated half, which adds the per-run key and the page's origin.
(function () {
  "use strict";
  if (window.__HALVORINE__) return;
  var REQUEST = "halvorine:invoke";
  var REPLY = "halvorine:reply";
  var EVENT = "halvorine:event";
  // The most one call's message to the shell may carry, in UTF-8 bytes, with the key and addresses that
  // the relay adds (the shell refuses more); receipts are 50–500 kB.
  var MAX_MESSAGE = Number("@MAX_MESSAGE_BYTES@") || 16777216;
  var KEY_BYTES = Number("@INVOKE_KEY_BYTES@") || 44;
  // How deep the arguments may nest, the arguments themselves being the first level.
  var MAX_DEPTH = Number("@MAX_ARGUMENT_DEPTH@") || 128;
  var seq = 0;
  var pending = new Map();
  var listeners = new Map(); // event name -> Map(id -> handler)
  var listenerSeq = 0;

  // A refused or failed call rejects with an error whose text is the shell's message alone (as String()
  // shows it) and whose `code`, when the shell gave one, says which failure it was.
  function failure(message, code) {
    var error = new Error(String(message));
    error.name = "";
    if (code) error.code = String(code);
    return error;
  }

  document.addEventListener(REPLY, function (e) {
    var m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    var p = pending.get(m.id);
    if (!p) return;
    pending.delete(m.id);
    if (m.ok) p.resolve(m.value === undefined ? null : m.value);
    else p.reject(failure(m.error, m.code));
  });

  document.addEventListener(EVENT, function (e) {
    var m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    var handlers = listeners.get(m.event);
    if (!handlers) return;
    Array.from(handlers.entries()).forEach(function (entry) {
      try { entry[1]({ event: m.event, id: entry[0], payload: m.payload }); } catch (err) { console.error(err); }
    });
  });

  function shownName(cmd) {
    return cmd.length <= 80 ? cmd : cmd.slice(0, 80) + "\u2026";
  }

  function tooLarge(cmd, size) {
    return "Command " + shownName(cmd) + " is too large: " + size + " bytes (at most 16 MB)";
  }

  // The UTF-8 size of a string, counted as the shell counts it (app-context/bridge/utf8.js).
  var utf8Bytes = @UTF8_BYTES@;

  // The size of the message the relay posts for a call: {"key":…,"origin":…,"href":…,"cmd":…,kind:body}.
  function messageBytes(cmd, kind, bodyBytes) {
    var envelope = '{"key":"","origin":' + JSON.stringify(location.origin) + ',"href":' +
      JSON.stringify(location.href) + ',"cmd":' + JSON.stringify(cmd) + ',"' + kind + '":}';
    return KEY_BYTES + utf8Bytes(envelope) + bodyBytes;
  }

  // Whether a value at nesting level `depth` holds objects or arrays beyond level MAX_DEPTH. Walked before
  // the value is turned into text, so that a call the shell would refuse is refused here at once.
  function nestsTooDeep(value, depth, ancestors) {
    if (value === null || typeof value !== "object" || ArrayBuffer.isView(value)) return false;
    if (typeof value.toJSON === "function") return false;
    if (depth > MAX_DEPTH) return true;
    if (ancestors.indexOf(value) >= 0) return false; // a cycle: JSON.stringify says so itself
    ancestors.push(value);
    var i;
    if (Array.isArray(value)) {
      for (i = 0; i < value.length; i += 1) if (nestsTooDeep(value[i], depth + 1, ancestors)) return true;
    } else {
      var keys = Object.keys(value);
      for (i = 0; i < keys.length; i += 1) if (nestsTooDeep(value[keys[i]], depth + 1, ancestors)) return true;
    }
    ancestors.pop();
    return false;
  }

  // Raw bytes travel as base64 text: a third larger, where a JSON array of numbers is four times larger.
  function base64(view) {
    var parts = [];
    for (var i = 0; i < view.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, view.subarray(i, i + 0x8000)));
    }
    return btoa(parts.join(""));
  }

  // The relay gets a header line and the arguments' JSON text, which it passes on unread.
  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = ++seq;
      var name = String(cmd);
      var kind = "args";
      var body, size;
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        var view = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        kind = "bytes";
        // Measured before the bytes are encoded: base64 text in quotes.
        size = messageBytes(name, kind, Math.ceil(view.length / 3) * 4 + 2);
        if (size > MAX_MESSAGE) { reject(failure(tooLarge(name, size), "too_large")); return; }
        body = '"' + base64(view) + '"';
      } else {
        var value = args === undefined ? {} : args;
        if (nestsTooDeep(value, 1, [])) {
          reject(failure("Command " + shownName(name) + " refused: its arguments nest more than " + MAX_DEPTH + " levels deep", "too_deep"));
          return;
        }
        try { body = JSON.stringify(value); } catch (err) { reject(failure(String(err), "not_json")); return; }
        if (body === undefined) body = "{}";
        size = messageBytes(name, kind, utf8Bytes(body));
        if (size > MAX_MESSAGE) { reject(failure(tooLarge(name, size), "too_large")); return; }
      }
      pending.set(id, { resolve: resolve, reject: reject });
      document.dispatchEvent(new CustomEvent(REQUEST, { detail: JSON.stringify({ id: id, cmd: name, kind: kind }) + "\n" + body }));
    });
  }

  function listen(event, handler) {
    var id = ++listenerSeq;
    return invoke("plugin:event|listen", { event: event, handler: id }).then(function () {
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      return function unlisten() {
        var handlers = listeners.get(event);
        if (handlers) handlers.delete(id);
        return invoke("plugin:event|unlisten", { event: event, eventId: id }).catch(function () {});
      };
    });
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: event, payload: payload === undefined ? null : payload });
  }

  function windowCall(command) {
    return function (args) { return invoke("plugin:window|" + command, Object.assign({ label: "main" }, args || {})); };
  }

  var bridge = {
    invoke: invoke,
    event: { listen: listen, emit: emit },
    app: {
      getVersion: function () { return invoke("plugin:app|version"); },
      getName: function () { return invoke("plugin:app|name"); },
      getIdentifier: function () { return invoke("plugin:app|identifier"); },
    },
    window: {
      show: windowCall("show"),
      unminimize: windowCall("unminimize"),
      maximize: windowCall("maximize"),
      setFocus: windowCall("set_focus"),
      isMaximized: windowCall("is_maximized"),
      title: windowCall("title"),
      innerSize: windowCall("inner_size"),
      toggleMaximize: windowCall("internal_toggle_maximize"),
    },
  };
  Object.defineProperty(window, "__HALVORINE__", { value: bridge, writable: false, configurable: false });
  Object.defineProperty(window, "__HALVORINE_INTERNALS__", {
    value: Object.freeze({ version: 1, listeners: listeners }),
    writable: false,
    configurable: false,
  });
})();
