// Hides the parts of the Gemini page that make no sense inside the studio (the app's own upgrade
// offers, the Google bar and the app switcher) with one style sheet; the page itself is untouched.
(function () {
  'use strict';
  if (window.__vexalHideGemini) return;
  Object.defineProperty(window, '__vexalHideGemini', { value: true });

  var HIDDEN = [
    '.vexal-hidden',
    'upsell-button', 'gem-upsell', '[data-test-id="upgrade-button"]', '[data-test-id="bard-upsell"]',
    '.gb_Ld', '.gb_Td', 'header .gb_Ua', '[aria-label="Google apps"]',
    'bard-mode-switcher', 'mat-toolbar .buttons-container.share'
  ];
  var css = HIDDEN.join(',\n') + ' { display: none !important; }\n' +
    'html, body { overscroll-behavior: none; }\n';

  function install() {
    if (document.getElementById('vexal-hide-gemini')) return;
    var style = document.createElement('style');
    style.id = 'vexal-hide-gemini';
    style.textContent = css;
    (document.head || document.documentElement).appendChild(style);
  }
  if (document.documentElement) install();
  else document.addEventListener('readystatechange', install, { once: true });
})();
