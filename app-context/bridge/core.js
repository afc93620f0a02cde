// Page-world half of the script bridge: the global objects the pages use. It holds no secret;
// every call is relayed by the isolated half, which adds the per-run key and the page's origin.
(function () {
  "use strict";
  if (window.__HALVORINE__) return;
  var REQUEST = "halvorine:invoke";
  var REPLY = "halvorine:reply";
  var EVENT = "halvorine:event";
  // The most one call may carry (the shell refuses more); receipts are 50–500 kB.
  var MAX_MESSAGE = Number("@MAX_MESSAGE_BYTES@") || 16777216;
  var seq = 0;
  var pending = new Map();
  var listeners = new Map(); // event name -> Map(id -> handler)
  var listenerSeq = 0;

  document.addEventListener(REPLY, function (e) {
    var m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    var p = pending.get(m.id);
    if (!p) return;
    pending.delete(m.id);
    if (m.ok) p.resolve(m.value === undefined ? null : m.value);
    else p.reject(m.error);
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

  // Raw bytes travel as base64 text: a third larger, where a JSON array of numbers is four times larger.
  function base64(view) {
    var parts = [];
    for (var i = 0; i < view.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, view.subarray(i, i + 0x8000)));
    }
    return btoa(parts.join(""));
  }

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      var id = ++seq;
      var request = { id: id, cmd: String(cmd) };
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        var view = args instanceof ArrayBuffer ? new Uint8Array(args) : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        var encoded = Math.ceil(view.length / 3) * 4;
        if (encoded > MAX_MESSAGE) { reject(tooLarge(request.cmd, encoded)); return; }
        request.bytes = base64(view);
      } else {
        request.args = args === undefined ? {} : args;
      }
      var detail;
      try { detail = JSON.stringify(request); } catch (err) { reject(String(err)); return; }
      if (detail.length > MAX_MESSAGE) { reject(tooLarge(request.cmd, detail.length)); return; }
      pending.set(id, { resolve: resolve, reject: reject });
      document.dispatchEvent(new CustomEvent(REQUEST, { detail: detail }));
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
