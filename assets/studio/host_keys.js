// Turns the studio's shortcut keys pressed inside a page into "vexal-key:" messages. The top frame
// sends them to the host; a frame forwards them to the top frame together with this start's nonce,
// so the top frame relays only what its own frames sent (a page's own postMessage cannot guess it).
(function () {
  'use strict';
  var NONCE = '__VEXAL_KEY_NONCE__';
  var FLAG = '__vexalHostKeys';
  if (window[FLAG]) return;
  Object.defineProperty(window, FLAG, { value: true });

  var isTop = window.top === window;
  var topWindow = window.top;

  function keyName(e) {
    if (e.key === 'Escape') return 'esc';
    if (e.key === 'F5') return 'f5';
    if (e.key === 'F11') return 'f11';
    if (e.key === 'Home' && (e.ctrlKey || e.metaKey)) return 'home';
    return null;
  }

  function toHost(name) {
    var host = window.vexalHost;
    if (host && typeof host.callHandler === 'function') host.callHandler('vexal', 'vexal-key:' + name);
  }

  window.addEventListener('keydown', function (e) {
    // Only the user's own key presses: a script in any frame can dispatch a KeyboardEvent, and
    // must not reload the studio or switch full screen at will.
    if (!e.isTrusted) return;
    var name = keyName(e);
    if (!name) return;
    // Escape stays with the page too (menus close on it); the others belong to the host.
    if (name !== 'esc') e.preventDefault();
    if (isTop) toHost(name);
    else topWindow.postMessage({ vexalKey: name, nonce: NONCE }, '*');
  }, true);

  if (isTop) {
    window.addEventListener('message', function (e) {
      var d = e.data;
      if (!d || typeof d !== 'object' || d.nonce !== NONCE) return;
      if (d.vexalKey === 'esc' || d.vexalKey === 'f5' || d.vexalKey === 'f11' || d.vexalKey === 'home')
        toHost(d.vexalKey);
    }, true);
  }
})();
