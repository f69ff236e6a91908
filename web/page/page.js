// The page around the web game: starts the program on the canvas, hides the cover on the first
// frame, tells the game when the page is hidden or shown, and installs the service worker
// that keeps the game playable offline.
'use strict';
(function () {
  const canvas = document.getElementById('canvas');
  const cover = document.getElementById('cover');
  const started = performance.now();

  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    onFirstFrame: function () {
      cover.hidden = true;
      // The offline copy is made once the first screen is up, not in its way.
      if ('serviceWorker' in navigator && location.protocol !== 'file:') {
        navigator.serviceWorker.register('sw.js').catch(function (error) {
          console.warn('emblem: no offline play: ' + error);
        });
      }
      window.emblemFirstFrame = performance.now();
      performance.mark('emblem-first-frame');
    },
    showError: function (message) {
      cover.hidden = false;
      cover.classList.add('problem');
      cover.querySelector('.message').textContent = 'Emblem cannot start:\n' + message;
    },
  };

  canvas.addEventListener('contextmenu', function (event) { event.preventDefault(); });
  // No page zoom or scroll from pinches, double taps or drags: every touch is the game's.
  document.addEventListener('touchmove', function (event) { event.preventDefault(); }, { passive: false });
  document.addEventListener('gesturestart', function (event) { event.preventDefault(); });

  function tell(hidden) {
    if (Module._emblem_page_visibility) Module._emblem_page_visibility(hidden ? 1 : 0);
  }
  document.addEventListener('visibilitychange', function () { tell(document.hidden); });
  window.addEventListener('pagehide', function () { tell(true); });
  window.addEventListener('pageshow', function (event) { if (event.persisted) tell(false); });

  const script = document.createElement('script');
  script.src = 'emblem.js';
  script.onerror = function () { Module.showError('the game could not be loaded (' + (performance.now() - started | 0) + ' ms)'); };
  document.body.appendChild(script);
})();
