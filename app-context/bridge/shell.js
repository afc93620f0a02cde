// Page API of the shell plugin, and the hand-over of new-window links to the system's handler.
(function () {
  "use strict";
  var bridge = window.__HALVORINE__;
  if (!bridge) return;
  bridge.shell = {
    open: function (path, openWith) {
      var args = { path: String(path) };
      if (openWith !== undefined) args["with"] = openWith;
      return bridge.invoke("plugin:shell|open", args);
    },
  };
  var forwarded = /^(https?:\/\/|mailto:|tel:)/i;
  document.addEventListener("click", function (e) {
    if (e.defaultPrevented || e.button !== 0) return;
    var target = e.target;
    var link = target && target.closest ? target.closest("a") : null;
    if (!link || link.target !== "_blank") return;
    var href = link.href;
    if (!forwarded.test(href)) return;
    e.preventDefault();
    bridge.shell.open(href).catch(function (err) { console.warn("[Shell] open refused:", err); });
  }, true);
})();
