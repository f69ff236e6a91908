// How the web game reaches a new player's phone, in Debian's Chromium (web/tests' puppeteer-core)
// at 390×844, pixel ratio 3, touch, served by emblem-server --web through a loopback proxy that
// counts every byte on the wire (headers and bodies as sent):
//  - bytes before the first frame, and the first frame, on loopback and with puppeteer's
//    "Fast 4G" and "Slow 4G" conditions; when the loading card is painted (first contentful
//    paint, from navigation and from the page's arrival);
//  - a first visit with the service worker: all bytes, against the bytes of the files used;
//  - a repeat visit: bytes and first frame.
// Each figure is the median of RUNS runs (default 3), each in a new browser (nothing cached).
//   node bench/web_delivery.mjs [SITE_FOLDER] [--runs N] [--shots FOLDER]
// --shots writes screenshots of the loading card, the main menu and a puzzle on a 19.5:9 phone
// (390×844 @3) and a 4:3 tablet (768×1024 @2), portrait, and a wide desktop's main menu.
import { existsSync, mkdirSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Browser, PHONE, PredefinedNetworkConditions } from '../web/tests/game-page.mjs';
import { countingProxy, serveWithEmblemServer } from '../web/tests/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 ? args.splice(at, 2)[1] : fallback;
};
const runs = Number(option('--runs', '3'));
const shots = option('--shots', null);
const site = path.resolve(args[0] || path.join(here, '../build-web/site'));
const serverBinary = process.env.EMBLEM_SERVER || path.join(here, '../build/emblem-server');
const catalogue = path.join(here, '../build/content/catalogue.json');

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const mb = (bytes) => `${(bytes / 1e6).toFixed(3)} MB`;
const kb = (bytes) => `${(bytes / 1e3).toFixed(1)} KB`;
const ms = (value) => `${value.toFixed(0)} ms`;

const server = await serveWithEmblemServer(site, serverBinary, existsSync(catalogue) ? catalogue : null);
const proxy = await countingProxy(server.url);

// The page's own measures: the loading card's paint and the first frame, from navigation.
const timings = (page) => page.evaluate(() => {
  const navigation = performance.getEntriesByType('navigation')[0];
  const paint = performance.getEntriesByName('first-contentful-paint')[0];
  return { firstFrame: window.emblemFirstFrame, paint: paint ? paint.startTime : NaN, arrived: navigation.responseStart,
    ended: navigation.responseEnd };
});

// A first visit in a new browser; `conditions` throttles the page's network. Returns the bytes
// before the first frame and the timings; with `settle`, also waits for the offline copy and
// the music, and counts the bytes of the whole visit and of the files it used.
async function firstVisit(conditions, settle = false) {
  const browser = await new Browser().start();
  try {
    const game = await browser.open(proxy.url());
    // A phone's browser is already running: its first page's one-off costs (the GPU process,
    // the fonts) are paid on a page of text and a canvas, nothing of the game's.
    await game.page.goto('data:text/html,<p style="font:20px system-ui">warm</p><canvas id=c></canvas>' +
      '<script>document.getElementById("c").getContext("webgl2")</script>');
    await game.frames(5);
    if (conditions) await game.page.emulateNetworkConditions(conditions);
    proxy.reset();
    await game.load();
    const before = proxy.bytes();
    const times = await timings(game.page);
    const result = { before, ...times };
    if (settle) {
      await game.until('the music', async () => (await game.one('music')).startsWith('arrived'), 120000);
      await game.page.evaluate(() => navigator.serviceWorker.ready);
      await game.until('the service worker to take the page', () => game.page.evaluate(() => !!navigator.serviceWorker.controller), 120000);
      result.all = proxy.bytes();
      // The files used: each file's first full answer, as it travelled.
      const used = new Map();
      for (const answer of proxy.answers) if (answer.status === 200 && !used.has(answer.path)) used.set(answer.path, answer.bytes);
      result.used = [...used.values()].reduce((a, b) => a + b, 0);
      // A repeat visit: the same browser, a new navigation.
      proxy.reset();
      await game.load({ reload: true });
      result.repeatBytes = proxy.bytes();
      result.repeat = (await timings(game.page)).firstFrame;
    }
    return result;
  } finally {
    await browser.dispose();
  }
}

try {
  console.log(`site ${site}, served by emblem-server --web, ${runs} runs each (medians)`);
  for (const [name, conditions] of [['loopback', null], ['Fast 4G', PredefinedNetworkConditions['Fast 4G']],
    ['Slow 4G', PredefinedNetworkConditions['Slow 4G']]]) {
    if (runs <= 0) break;
    const results = [];
    for (let run = 0; run < runs; run++) results.push(await firstVisit(conditions, name === 'loopback'));
    const pick = (key) => median(results.map((r) => r[key]));
    console.log(`${name}: first frame ${ms(pick('firstFrame'))}, loading card painted at ${ms(pick('paint'))} ` +
      `(${ms(median(results.map((r) => r.paint - r.arrived)))} after the page's first byte, ` +
      `${ms(median(results.map((r) => r.paint - r.ended)))} after its last), ${mb(pick('before'))} before the first frame ` +
      `(runs: ${results.map((r) => ms(r.firstFrame)).join(', ')})`);
    if (name === 'loopback') {
      console.log(`first visit with the offline copy: ${mb(pick('all'))} on the wire for ${mb(pick('used'))} of files used ` +
        `(${median(results.map((r) => r.all / r.used)).toFixed(3)} times)`);
      console.log(`repeat visit: ${kb(pick('repeatBytes'))} on the wire, first frame ${ms(pick('repeat'))}`);
    }
  }

  if (shots) {
    mkdirSync(shots, { recursive: true });
    const devices = [
      ['phone-390x844', PHONE],
      ['tablet-768x1024', { width: 768, height: 1024, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
    ];
    const rest = (game) => game.frames(40);
    for (const [name, viewport] of devices) {
      const browser = await new Browser().start();
      try {
        // The loading card, caught on a slow network once the bar is under way.
        const loading = await browser.open(proxy.url(), viewport);
        await loading.page.emulateNetworkConditions(PredefinedNetworkConditions['Slow 4G']);
        await loading.page.goto(proxy.url());
        await loading.page.waitForFunction(() => Number(document.querySelector('#cover .bar').getAttribute('aria-valuenow')) >= 40, { timeout: 120000 });
        await loading.page.screenshot({ path: path.join(shots, `${name}-loading.png`) });
        await loading.page.close();
        const game = await browser.open(proxy.url(), viewport);
        await game.load();
        await game.begin();
        await rest(game);
        await game.page.screenshot({ path: path.join(shots, `${name}-main-menu.png`) });
        await game.go('/MainMenu/ButtonClassic', 3);
        await game.go('GameManager.ButtonPlay[0]', 4);
        await game.until('the grid pictures', async () => (await game.one('pictures')).endsWith('fetching 0'));
        await game.go('GameManager.ContentChoixLogoClass/0', 5);
        await game.until('the puzzle picture', async () => (await game.one('pictures')).endsWith('fetching 0'));
        await rest(game);
        await game.page.screenshot({ path: path.join(shots, `${name}-puzzle.png`) });
      } finally {
        await browser.dispose();
      }
    }
    const browser = await new Browser().start();
    try {
      const game = await browser.open(proxy.url(), { width: 1600, height: 900, deviceScaleFactor: 1 });
      await game.load();
      await game.begin();
      await rest(game);
      await game.page.screenshot({ path: path.join(shots, 'desktop-1600x900-main-menu.png') });
    } finally {
      await browser.dispose();
    }
    console.log(`screenshots in ${shots}`);
  }
} finally {
  await proxy.close();
  await server.close();
}
