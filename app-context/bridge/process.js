// Page API of the process plugin.
(function () {
  "use strict";
  var bridge = window.__HALVORINE__;
  if (!bridge) return;
  bridge.process = {
    relaunch: function () { return bridge.invoke("plugin:process|restart"); },
    exit: function (code) { return bridge.invoke("plugin:process|exit", { code: code === undefined ? 0 : code }); },
  };
})();
