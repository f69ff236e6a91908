// The page around the web game: starts the program on the canvas, hides the cover on the first
// frame, tells the game when the page is hidden or shown, keeps a screen reader informed,
// shares screenshots, and installs the service worker that keeps the game playable offline.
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

  // A screen reader follows the game through a live region: the screen, the level and the
  // puzzle's state in the player's language; the page's language follows the game's.
  const live = document.createElement('div');
  live.id = 'live';
  live.setAttribute('role', 'status');
  live.setAttribute('aria-live', 'polite');
  live.style.cssText = 'position:fixed;width:1px;height:1px;overflow:hidden;clip-path:inset(50%);white-space:nowrap';
  document.body.appendChild(live);
  canvas.setAttribute('aria-describedby', 'live');
  const words = { share: '' };
  function listen() {
    if (!Module.ccall || !Module._emblem_page_words) return;
    const lines = String(Module.ccall('emblem_page_words', 'string', [], [])).split('\n');
    if (lines.length < 3) return;
    if (lines[0] && document.documentElement.lang !== lines[0]) document.documentElement.lang = lines[0];
    words.share = lines[1];
    if (live.textContent !== lines[2]) live.textContent = lines[2];
  }
  setInterval(listen, 400);

  // The screenshot control opens the phone's share sheet with the picture where the browser
  // can share files; elsewhere (or when sharing fails) the picture is downloaded.
  function download(file) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(file);
    link.download = file.name;
    document.body.appendChild(link);
    link.click();
    setTimeout(function () { URL.revokeObjectURL(link.href); link.remove(); }, 1000);
  }
  Module.offerPicture = function (bytes, name) {
    if (!navigator.share || !navigator.canShare || typeof File !== 'function') return false;
    const file = new File([bytes], name, { type: 'image/png' });
    if (!navigator.canShare({ files: [file] })) return false;
    navigator.share({ files: [file], title: 'Emblem', text: words.share }).catch(function (error) {
      if (error && error.name === 'AbortError') return;   // the player closed the sheet
      download(file);
    });
    return true;
  };

  const script = document.createElement('script');
  script.src = 'emblem.js';
  script.onerror = function () { Module.showError('the game could not be loaded (' + (performance.now() - started | 0) + ' ms)'); };
  document.body.appendChild(script);
})();
