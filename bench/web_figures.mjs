// Figures of the web game in headless Chromium (Debian's, through web/tests' puppeteer-core):
// the program's and the first screen's download sizes (raw and gzipped), navigation to the
// first drawn frame (cold, no service worker yet), and frame times on the heaviest screen.
//   node bench/web_figures.mjs [SITE_FOLDER] [--shots FOLDER]
import { readFileSync, mkdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { fileURLToPath } from 'node:url';
import { Browser, PHONE } from '../web/tests/game-page.mjs';
import { existsSync } from 'node:fs';
import { serve, serveWithEmblemServer } from '../web/tests/serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const shotsAt = args.indexOf('--shots');
const shots = shotsAt >= 0 ? args.splice(shotsAt, 2)[1] : null;
const site = path.resolve(args[0] || path.join(here, '../build-web/site'));

const kib = (bytes) => `${(bytes / 1024).toFixed(0)} KiB`;
const mb = (bytes) => `${(bytes / 1e6).toFixed(2)} MB`;
function sizes(file) {
  const bytes = readFileSync(path.join(site, file));
  return { raw: bytes.length, gzip: gzipSync(bytes, { level: 6 }).length };
}
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const wasm = sizes('emblem.wasm');
console.log(`emblem.wasm: ${mb(wasm.raw)} raw, ${mb(wasm.gzip)} gzipped`);

// emblem-server's --web when it is built (the game's services answer beside the page), else a
// plain static server.
const serverBinary = process.env.EMBLEM_SERVER || path.join(here, '../build/emblem-server');
const catalogue = path.join(here, '../build/content/catalogue.json');
const server = existsSync(serverBinary)
  ? await serveWithEmblemServer(site, serverBinary, existsSync(catalogue) ? catalogue : null)
  : await serve(site);
console.log(`served by ${existsSync(serverBinary) ? 'emblem-server --web' : 'a static file server'}`);
const browser = await new Browser().start();
try {
  // Cold loads: a new browser context each time (nothing cached, no service worker).
  const firstFrames = [];
  let firstScreen = null;
  for (let run = 0; run < 5; run++) {
    const context = await browser.browser.createBrowserContext();
    const page = await context.newPage();
    await page.setViewport(PHONE);
    const asked = [];
    page.on('request', (request) => asked.push(new URL(request.url()).pathname));
    await page.goto(server.url);
    await page.waitForFunction(() => window.emblemFirstFrame !== undefined, { timeout: 30000 });
    firstFrames.push(await page.evaluate(() => window.emblemFirstFrame));
    if (!firstScreen) {
      // What the first screen needed: every file asked for up to its first frame, once.
      const files = [...new Set(asked.map((p) => (p === '/' ? 'index.html' : p.slice(1))))];
      const needed = files.filter((f) => f !== 'sw.js' && statSync(path.join(site, f), { throwIfNoEntry: false }));
      firstScreen = needed.map(sizes).reduce((a, b) => ({ raw: a.raw + b.raw, gzip: a.gzip + b.gzip }), { raw: 0, gzip: 0 });
      console.log(`first screen: ${needed.length} files, ${mb(firstScreen.raw)} raw, ${mb(firstScreen.gzip)} gzipped (${needed.join(' ')})`);
    }
    await context.close();
  }
  console.log(`navigation to first drawn frame: median ${median(firstFrames).toFixed(0)} ms (runs: ${firstFrames.map((t) => t.toFixed(0)).join(', ')})`);

  const game = await browser.open(server.url);
  await game.load();
  const shoot = async (name) => {
    if (!shots) return;
    mkdirSync(shots, { recursive: true });
    // Screens come in sliding: the shot waits for them to rest.
    await new Promise((resolve) => setTimeout(resolve, 900));
    await game.page.screenshot({ path: path.join(shots, name) });
    console.log(`screenshot: ${path.join(shots, name)}`);
  };
  await new Promise((resolve) => setTimeout(resolve, 500));
  await shoot('01-first-launch.png');
  await game.acceptConsent();
  await game.touch('/MainMenu/PanelWelcome/Card/ButtonContinue');
  await game.touch('/MainMenu/ButtonClassic');
  await game.screen(3);
  await game.touch('GameManager.ButtonPlay[0]');
  await game.screen(4);
  await game.until('the grid pictures', async () => (await game.one('pictures')).endsWith('fetching 0'), 20000);
  await shoot('02-grid.png');
  const perGrid = Number(await game.one('bench 120'));
  await game.touch('GameManager.ContentChoixLogoClass/1');
  await game.screen(5);
  await game.touch('GameManager.choixLettres/0');
  await shoot('03-puzzle.png');
  const perPuzzle = Number(await game.one('bench 120'));
  const rate = () => game.page.evaluate(() => new Promise((resolve) => {
    let frames = 0;
    const start = performance.now();
    const step = (now) => (now - start < 2000 ? (frames++, requestAnimationFrame(step)) : resolve(frames / ((now - start) / 1000)));
    requestAnimationFrame(step);
  }));
  // The page's frame rate in play (a frame that looks like the last is not drawn again), then
  // with every frame of the puzzle drawn in full.
  const playing = await rate();
  await game.one('redraw on');
  const fps = await rate();
  console.log(`frame (game and full draw, 1080x1920 canvas at ${PHONE.width * PHONE.deviceScaleFactor}x${PHONE.height * PHONE.deviceScaleFactor} pixels): logo grid ${perGrid.toFixed(2)} ms, puzzle ${perPuzzle.toFixed(2)} ms`);
  await game.one('redraw off');
  console.log(`page frame rate on the puzzle: ${playing.toFixed(1)} fps in play, ${fps.toFixed(1)} fps with every frame drawn in full`);
  if (shots) {
    // The find: the answer spelled by touch.
    await game.touch('/PuzzleClassic/ButtonBack').catch(() => {});
    await game.screen(4);
    await game.touch('GameManager.ContentChoixLogoClass/0');
    await game.screen(5);
    const answer = await game.one('get GameManager.responseToFind');
    const count = Number(await game.one('children GameManager.choixLettres'));
    const used = new Set();
    for (const letter of answer.replace(/ /g, '')) {
      for (let i = 0; i < count; i++) {
        if (used.has(i) || (await game.one(`text GameManager.choixLettres/${i}`)) !== letter) continue;
        if ((await game.one(`interactable GameManager.choixLettres/${i}`)) !== 'true') continue;
        used.add(i);
        await game.touch(`GameManager.choixLettres/${i}`);
        break;
      }
    }
    await new Promise((resolve) => setTimeout(resolve, 1200));
    await shoot('04-found.png');
  }
  if (game.errors.length) console.log(`console errors: ${game.errors.join(' | ')}`);
} finally {
  await browser.dispose();
  await server.close();
}
