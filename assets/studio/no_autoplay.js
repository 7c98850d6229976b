// Keeps media in side-panel pages from starting by themselves: playback needs a user gesture on the
// page, and media that start without one are paused at once.
(function () {
  'use strict';
  if (window.__vexalNoAutoplay) return;
  Object.defineProperty(window, '__vexalNoAutoplay', { value: true });

  function userActed() {
    var ua = navigator.userActivation;
    return !!(ua && (ua.isActive || ua.hasBeenActive));
  }

  var originalPlay = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    if (!userActed()) {
      this.autoplay = false;
      return Promise.reject(new DOMException('autoplay is off in this panel', 'NotAllowedError'));
    }
    return originalPlay.apply(this, arguments);
  };

  document.addEventListener('play', function (e) {
    var media = e.target;
    if (media instanceof HTMLMediaElement && !userActed()) media.pause();
  }, true);

  function disarm(root) {
    if (!root || !root.querySelectorAll) return;
    if (root instanceof HTMLMediaElement) root.autoplay = false;
    var list = root.querySelectorAll('video[autoplay], audio[autoplay]');
    for (var i = 0; i < list.length; i++) list[i].autoplay = false;
  }
  new MutationObserver(function (records) {
    for (var i = 0; i < records.length; i++) {
      var added = records[i].addedNodes;
      for (var j = 0; j < added.length; j++) disarm(added[j]);
    }
  }).observe(document, { childList: true, subtree: true });
})();
