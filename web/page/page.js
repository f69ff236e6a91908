// The page around the web game: downloads the program and its data with a progress bar on the
// loading card, starts the program on the canvas, takes the card away on the first frame, tells
// the game when the page is hidden or shown, keeps a screen reader informed, shares
// screenshots, and installs the service worker that keeps the game playable offline.
'use strict';
(function () {
  // The build's files, named after their contents, with their sizes (filled in by the build).
  const FILES = @EMBLEM_PAGE_FILES@;
  const canvas = document.getElementById('canvas');
  const cover = document.getElementById('cover');
  const bar = cover.querySelector('.bar span');
  const started = performance.now();

  // What the card says, in the player's language (the browser's first one we have), else English.
  const WORDS = {
    en: { loading: 'Loading…', failed: 'The game could not be downloaded. Check your connection and try again.', retry: 'Try again', broken: 'Emblem cannot start:' },
    fr: { loading: 'Chargement…', failed: 'Le jeu n’a pas pu être téléchargé. Vérifiez votre connexion et réessayez.', retry: 'Réessayer', broken: 'Emblem ne peut pas démarrer :' },
    es: { loading: 'Cargando…', failed: 'No se pudo descargar el juego. Comprueba tu conexión y vuelve a intentarlo.', retry: 'Reintentar', broken: 'Emblem no puede iniciarse:' },
    de: { loading: 'Wird geladen …', failed: 'Das Spiel konnte nicht geladen werden. Prüfe deine Verbindung und versuche es erneut.', retry: 'Erneut versuchen', broken: 'Emblem kann nicht starten:' },
    it: { loading: 'Caricamento…', failed: 'Non è stato possibile scaricare il gioco. Controlla la connessione e riprova.', retry: 'Riprova', broken: 'Emblem non può avviarsi:' },
    pt: { loading: 'A carregar…', failed: 'Não foi possível descarregar o jogo. Verifique a ligação e tente de novo.', retry: 'Tentar de novo', broken: 'O Emblem não consegue arrancar:' },
  };
  function language() {
    const wanted = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || 'en'];
    for (const tag of wanted) {
      const code = String(tag).toLowerCase().split('-')[0];
      if (WORDS[code]) return code;
    }
    return 'en';
  }
  const lang = language();
  const words = WORDS[lang];
  cover.querySelector('.status').textContent = words.loading;

  function showProblem(text, retry) {
    cover.hidden = false;
    cover.classList.remove('leaving');
    cover.classList.add('problem');
    cover.querySelector('.message').textContent = text;
    const button = cover.querySelector('button');
    button.textContent = words.retry;
    button.hidden = !retry;
    button.onclick = retry;
  }

  window.Module = {
    canvas: canvas,
    print: function (text) { console.log(text); },
    printErr: function (text) { console.error(text); },
    locateFile: function (name) { return FILES.names[name] || name; },
    onFirstFrame: function () {
      window.emblemFirstFrame = performance.now();
      performance.mark('emblem-first-frame');
      // The card fades over the drawn frame, so nothing flashes between the two.
      cover.classList.add('leaving');
      cover.addEventListener('transitionend', function () { cover.hidden = true; }, { once: true });
      setTimeout(function () { if (cover.classList.contains('leaving')) cover.hidden = true; }, 600);
      // The offline copy is made once the first screen is up, not in its way.
      if ('serviceWorker' in navigator && location.protocol !== 'file:') {
        navigator.serviceWorker.register('sw.js').catch(function (error) {
          console.warn('emblem: no offline play: ' + error);
        });
      }
    },
    showError: function (message) {
      showProblem(words.broken + '\n' + message, null);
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
  const pageWords = { share: '' };
  function listen() {
    if (!Module.ccall || !Module._emblem_page_words) return;
    const lines = String(Module.ccall('emblem_page_words', 'string', [], [])).split('\n');
    if (lines.length < 3) return;
    if (lines[0] && document.documentElement.lang !== lines[0]) document.documentElement.lang = lines[0];
    pageWords.share = lines[1];
    if (live.textContent !== lines[2]) live.textContent = lines[2];
  }
  setInterval(listen, 400);

  // The screenshot control opens the phone's share sheet with the picture where the browser
  // can share files; elsewhere (or when sharing fails) the picture is downloaded.
  function downloadPicture(file) {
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
    navigator.share({ files: [file], title: 'Emblem', text: pageWords.share }).catch(function (error) {
      if (error && error.name === 'AbortError') return;   // the player closed the sheet
      downloadPicture(file);
    });
    return true;
  };

  // The download: the program (compiled while it arrives) and its data, side by side (the page
  // asked for them already, with its script); the bar follows the bytes that came, out of the
  // files' sizes.
  const received = {};
  function progress() {
    let done = 0;
    for (const name in received) done += received[name];
    const share = Math.min(1, done / FILES.total);
    bar.style.transform = 'scaleX(' + share.toFixed(3) + ')';
    cover.querySelector('.bar').setAttribute('aria-valuenow', String(Math.round(share * 100)));
  }
  function download(name) {
    received[name] = 0;
    return fetch(FILES.names[name]).then(function (answer) {
      if (!answer.ok) throw new Error(FILES.names[name] + ': HTTP ' + answer.status);
      if (!answer.body || !window.ReadableStream) {
        return answer.arrayBuffer().then(function (bytes) { received[name] = bytes.byteLength; progress(); return bytes; });
      }
      const reader = answer.body.getReader();
      const parts = [];
      function next() {
        return reader.read().then(function (step) {
          if (step.done) return new Blob(parts).arrayBuffer();
          parts.push(step.value);
          received[name] += step.value.byteLength;
          progress();
          return next();
        });
      }
      return next();
    });
  }
  // The program is compiled as its bytes arrive, where the browser can.
  function downloadProgram() {
    const name = 'emblem.wasm';
    if (!WebAssembly.compileStreaming || !window.TransformStream) {
      return download(name).then(function (bytes) { return WebAssembly.compile(bytes); });
    }
    received[name] = 0;
    return fetch(FILES.names[name]).then(function (answer) {
      if (!answer.ok || !answer.body) throw new Error(FILES.names[name] + ': HTTP ' + answer.status);
      const counted = answer.body.pipeThrough(new TransformStream({
        transform: function (chunk, out) {
          received[name] += chunk.byteLength;
          progress();
          out.enqueue(chunk);
        },
      }));
      // Whatever type another static server gives it, these bytes are the program.
      return WebAssembly.compileStreaming(new Response(counted, { headers: { 'Content-Type': 'application/wasm' } }));
    });
  }

  function start() {
    cover.classList.remove('problem');
    cover.querySelector('.message').textContent = '';
    cover.querySelector('button').hidden = true;
    for (const name in received) delete received[name];
    progress();
    const program = downloadProgram();
    const data = download('emblem.data');
    // The site's online settings (the board's codes), when it has some.
    const online = fetch('online.json', { cache: 'no-cache' }).then(function (answer) {
      return answer.ok ? answer.text() : null;
    }, function () { return null; });
    Promise.all([program, data, online]).then(function (got) {
      const module = got[0], package_ = got[1], settings = got[2];
      performance.mark('emblem-downloaded');
      Module.preRun = [function () { if (settings) Module.FS.writeFile('/tmp/site-online.json', settings); }];
      Module.getPreloadedPackage = function () { return package_; };
      Module.instantiateWasm = function (imports, done) {
        WebAssembly.instantiate(module, imports).then(function (instance) { done(instance, module); }, function (error) {
          Module.showError(String(error));
        });
        return {};
      };
      // The script was preloaded with the page: it runs now, with the program and data there.
      const element = document.createElement('script');
      element.src = FILES.names['emblem.js'];
      element.onerror = function () { showProblem(words.failed, start); };
      document.body.appendChild(element);
    }, function (error) {
      console.error('emblem: the download failed after ' + (performance.now() - started | 0) + ' ms: ' + error);
      showProblem(words.failed, start);
    });
  }
  start();
})();
