// Reports the studio page's state to the host: "vexal-ready" once the app can take a prompt,
// "vexal-signin:<url>" when it asks the user to sign in to Google, "vexal-sidebar-click" for clicks
// in its side bar and "vexal-dpr:<ratio>" for its device pixel ratio. Answers the host's
// "vexal-collect-images" (one "vexal-images" message per picture, a long address sent ahead in
// "vexal-image-part" messages) and "vexal-dump-source" events and hands files the app saves (blob or
// data links with a download name) to the host as "vexal-download" messages, and tells it of every
// picture the app makes ("vexal-made"). Only the top frame talks to the host: messages from frames
// are not taken.
(function () {
  'use strict';
  if (window.top !== window) return;
  if (window.__vexalAppFrame) return;
  Object.defineProperty(window, '__vexalAppFrame', { value: true });

  function send(text) {
    var host = window.vexalHost;
    if (host && typeof host.callHandler === 'function') host.callHandler('vexal', text);
  }
  function sendJson(object) { send(JSON.stringify(object)); }

  function visible(el) {
    if (!el || !el.getClientRects || el.getClientRects().length === 0) return false;
    var style = window.getComputedStyle(el);
    return style.visibility !== 'hidden' && style.display !== 'none';
  }

  // ---- ready and sign-in ----

  var EDITORS = [
    'rich-textarea .ql-editor[contenteditable="true"]',
    '.ql-editor[contenteditable="true"]',
    '[contenteditable="true"][role="textbox"]',
    'chat-app textarea', 'main textarea', 'textarea[aria-label]'
  ];
  var SIGN_IN_LINKS = [
    'a[href*="ServiceLogin"]', 'a[href*="/signin"]', 'a[href*="accounts."][href*="continue="]'
  ];

  function findEditor() {
    for (var i = 0; i < EDITORS.length; i++) {
      var list = document.querySelectorAll(EDITORS[i]);
      for (var j = 0; j < list.length; j++) if (visible(list[j])) return list[j];
    }
    return null;
  }

  function findSignIn() {
    for (var i = 0; i < SIGN_IN_LINKS.length; i++) {
      var list = document.querySelectorAll(SIGN_IN_LINKS[i]);
      for (var j = 0; j < list.length; j++) if (visible(list[j]) && list[j].href) return list[j].href;
    }
    var anchors = document.querySelectorAll('a[href]');
    for (var k = 0; k < anchors.length; k++) {
      var text = (anchors[k].textContent || '').trim().toLowerCase();
      if (text === 'sign in' && visible(anchors[k])) return anchors[k].href;
    }
    return null;
  }

  var reported = false;
  function check() {
    if (reported || !document.body) return;
    var state = document.documentElement.getAttribute('data-studio-state');
    // A visible sign-in prompt wins: a signed-out app may still show its prompt box.
    var signIn = state === 'ready' ? null : findSignIn();
    if (signIn) {
      reported = true;
      send('vexal-signin:' + signIn);
      return;
    }
    if (state === 'ready' || findEditor()) {
      reported = true;
      sendDpr(true);
      send('vexal-ready');
    }
  }

  var pending = false;
  function scheduleCheck() {
    if (reported || pending) return;
    pending = true;
    setTimeout(function () { pending = false; check(); }, 150);
  }
  new MutationObserver(scheduleCheck).observe(document, {
    childList: true, subtree: true, attributes: true,
    attributeFilter: ['hidden', 'class', 'style', 'data-studio-state']
  });
  document.addEventListener('DOMContentLoaded', scheduleCheck);
  window.addEventListener('load', scheduleCheck);
  // Run late, after the page has loaded, there is no event left to wait for.
  if (document.readyState !== 'loading') scheduleCheck();

  // ---- pixel ratio ----

  var lastDpr = null;
  function sendDpr(force) {
    var dpr = window.devicePixelRatio;
    if (!(dpr > 0)) return;
    if (!force && dpr === lastDpr) return;
    lastDpr = dpr;
    send('vexal-dpr:' + String(dpr));
  }
  function watchDpr() {
    if (!window.matchMedia) return;
    var query = window.matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)');
    var onChange = function () {
      query.removeEventListener('change', onChange);
      sendDpr(false);
      watchDpr();
    };
    query.addEventListener('change', onChange);
  }
  window.addEventListener('resize', function () { sendDpr(false); });
  function startDpr() { sendDpr(false); watchDpr(); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', startDpr);
  else startDpr();

  // ---- side bar ----

  var SIDEBAR = 'bard-sidenav, side-navigation-v2, mat-sidenav, .side-nav, nav, [role="navigation"]';
  document.addEventListener('click', function (e) {
    var target = e.target;
    if (target && target.closest && target.closest(SIDEBAR)) send('vexal-sidebar-click');
  }, true);

  // ---- images on screen ----

  function onScreen(img) {
    var r = img.getBoundingClientRect();
    return r.width >= 48 && r.height >= 48 && r.bottom > 0 && r.right > 0 &&
      r.top < window.innerHeight && r.left < window.innerWidth && visible(img);
  }

  function asDataUrl(img) {
    try {
      var canvas = document.createElement('canvas');
      canvas.width = img.naturalWidth;
      canvas.height = img.naturalHeight;
      canvas.getContext('2d').drawImage(img, 0, 0);
      return canvas.toDataURL('image/png');
    } catch (e) {
      return null;
    }
  }

  function collectImages() {
    var seen = {};
    var items = [];
    var images = document.images;
    for (var i = 0; i < images.length; i++) {
      var img = images[i];
      if (!img.complete || !img.naturalWidth || !onScreen(img)) continue;
      var src = img.currentSrc || img.src || '';
      if (src.indexOf('blob:') === 0) src = asDataUrl(img) || '';
      if (!(src.indexOf('data:image/') === 0 || src.indexOf('http://') === 0 ||
            src.indexOf('https://') === 0)) continue;
      if (seen[src]) continue;
      seen[src] = true;
      items.push({
        src: src,
        name: img.getAttribute('data-file-name') || img.alt || '',
        width: img.naturalWidth,
        height: img.naturalHeight
      });
    }
    // One picture per message, and a long address in parts before it: each picture may be
    // megabytes of data URL, and the host reads every message whole between two of its frames
    // (a part of 64 Ki in about 4 ms; one of 256 Ki took up to 15).
    if (items.length === 0) sendJson({ type: 'vexal-images', items: [] });
    for (var k = 0; k < items.length; k++) sendJson({ type: 'vexal-images', items: [inParts(items[k], k)] });
  }

  var PART = 65536;
  function inParts(item, image) {
    var src = item.src;
    if (src.length <= PART) return item;
    for (var at = 0; at < src.length; at += PART)
      sendJson({ type: 'vexal-image-part', image: image, at: at, total: src.length, data: src.slice(at, at + PART) });
    return { src: 'vexal-parts:' + image, name: item.name, width: item.width, height: item.height };
  }

  // ---- pictures the app makes ----

  // Every picture of a generated size that appears is told to the host once ("vexal-made"), so
  // that a copy is kept even when the page is lost before the user saved it. A long data address
  // goes ahead in "vexal-made-part" messages, as with the collection.
  var MADE_MIN_SIDE = 256;
  var madeTold = new Set();
  var madeParts = 0;
  var madeQueue = [];  // pictures whose parts are still to go, the first one going
  var MADE_PART = 32768;
  var MADE_PART_GAP_MS = 8;

  function madeKey(src) {
    // Data addresses of megabytes: their length and ends tell them apart well enough here; the
    // host knows a picture by its content anyway.
    return src.length <= 1024 ? src : src.length + ':' + src.slice(0, 256) + src.slice(-512);
  }

  function tellMade(img) {
    if (!img || img.tagName !== 'IMG' || !img.complete) return;
    if (img.naturalWidth < MADE_MIN_SIDE || img.naturalHeight < MADE_MIN_SIDE) return;
    var src = img.currentSrc || img.src || '';
    var key = madeKey(src);
    if (!src || madeTold.has(key)) return;
    if (src.indexOf('blob:') === 0) src = asDataUrl(img) || '';
    if (!(src.indexOf('data:image/') === 0 || src.indexOf('http://') === 0 ||
          src.indexOf('https://') === 0)) return;
    madeTold.add(key);
    var name = img.getAttribute('data-file-name') || '';
    if (src.length <= MADE_PART) {
      sendJson({ type: 'vexal-made', src: src, name: name });
      return;
    }
    madeQueue.push({ image: madeParts++, src: src, name: name, at: 0 });
    if (madeQueue.length === 1) setTimeout(sendMadePart, 0);
  }

  // Nobody waits for a copy: parts go one at a time, each in a task of its own, one picture after
  // the other, so the host reads one part between its frames however many pictures appear at once.
  function sendMadePart() {
    var made = madeQueue[0];
    if (!made) return;
    if (made.at >= made.src.length) {
      sendJson({ type: 'vexal-made', src: 'vexal-parts:' + made.image, name: made.name });
      madeQueue.shift();
    } else {
      sendJson({ type: 'vexal-made-part', image: made.image, at: made.at, total: made.src.length, data: made.src.slice(made.at, made.at + MADE_PART) });
      made.at += MADE_PART;
    }
    if (madeQueue.length > 0) setTimeout(sendMadePart, MADE_PART_GAP_MS);
  }

  // A picture's load does not bubble; it is heard on its way down. Pictures already there when
  // the script starts are looked at once the page has loaded.
  document.addEventListener('load', function (e) { tellMade(e.target); }, true);
  function tellLoaded() {
    for (var i = 0; i < document.images.length; i++) tellMade(document.images[i]);
  }
  if (document.readyState === 'complete') tellLoaded();
  else window.addEventListener('load', tellLoaded);

  window.addEventListener('vexal-host', function (e) {
    if (e.data === 'vexal-collect-images') collectImages();
    else if (e.data === 'vexal-dump-source') sendJson({ type: 'vexal-source', html: pageSource() });
  });

  // The page's HTML for the diagnostics folder, kept to what the host writes down (8 MiB): the
  // pictures' data addresses, megabytes each, are cut to their start.
  var SOURCE_LIMIT = 8 * 1024 * 1024;
  function pageSource() {
    var copy = document.documentElement.cloneNode(true);
    var long = copy.querySelectorAll('[src^="data:"], [href^="data:"], [srcset^="data:"]');
    for (var i = 0; i < long.length; i++) {
      ['src', 'href', 'srcset'].forEach(function (name) {
        var value = long[i].getAttribute(name);
        if (value && value.length > 256)
          long[i].setAttribute(name, value.slice(0, 64) + '...(' + value.length + ' characters)');
      });
    }
    var html = copy.outerHTML;
    return html.length > SOURCE_LIMIT ? html.slice(0, SOURCE_LIMIT) : html;
  }

  // ---- files the app saves ----

  function readAsDataUrl(href) {
    return fetch(href).then(function (r) { return r.blob(); }).then(function (blob) {
      return new Promise(function (resolve, reject) {
        var reader = new FileReader();
        reader.onload = function () { resolve(reader.result); };
        reader.onerror = function () { reject(reader.error); };
        reader.readAsDataURL(blob);
      });
    });
  }

  function takeSave(anchor) {
    if (!anchor || !anchor.hasAttribute || !anchor.hasAttribute('download')) return false;
    var href = anchor.href || '';
    if (href.indexOf('blob:') !== 0 && href.indexOf('data:') !== 0) return false;
    var name = anchor.getAttribute('download') || 'download';
    readAsDataUrl(href).then(function (data) {
      sendJson({ type: 'vexal-download', data: data, name: name });
    }, function () {});
    return true;
  }

  // Apps save by clicking a detached link as often as an attached one: catch both.
  var originalClick = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (takeSave(this)) return;
    return originalClick.apply(this, arguments);
  };
  document.addEventListener('click', function (e) {
    var anchor = e.target && e.target.closest ? e.target.closest('a[download]') : null;
    if (anchor && takeSave(anchor)) e.preventDefault();
  }, true);
})();
