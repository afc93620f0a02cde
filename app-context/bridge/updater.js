// Page API of the updater plugin. Progress of a download reaches the page as events on a
// per-call channel: { event: "Started", data: { contentLength } } | "Progress" { chunkLength } | "Finished".
(function () {
  "use strict";
  var bridge = window.__HALVORINE__;
  if (!bridge) return;
  var channelSeq = 0;
  function withProgress(command, onEvent, extra) {
    var channel = "updater-progress-" + Date.now() + "-" + (++channelSeq);
    var unlisten = null;
    var listening = typeof onEvent === "function"
      ? bridge.event.listen(channel, function (e) { onEvent(e.payload); }).then(function (u) { unlisten = u; })
      : Promise.resolve();
    return listening.then(function () {
      return bridge.invoke("plugin:updater|" + command, Object.assign({ onEvent: channel }, extra || {}));
    }).finally(function () { if (unlisten) unlisten(); });
  }
  bridge.updater = {
    check: function (options) { return bridge.invoke("plugin:updater|check", options || {}); },
    download: function (onEvent, options) { return withProgress("download", onEvent, options); },
    install: function (options) { return bridge.invoke("plugin:updater|install", options || {}); },
    downloadAndInstall: function (onEvent, options) { return withProgress("download_and_install", onEvent, options); },
  };
})();
