// The web game in a real browser: it loads cleanly, plays by touch, keeps its progress in the
// browser, draws what the reference shows, and plays offline once visited.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, beforeEach, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { Browser, PHONE } from './game-page.mjs';
import { countingProxy, serveWithEmblemServer } from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = process.env.EMBLEM_WEB_SITE || path.join(here, '../../build-web/site');
const reference = path.join(here, 'reference/first-launch-360x640.png');
// The page is served as in production: by emblem-server's --web, beside the online services.
const serverBinary = process.env.EMBLEM_SERVER || path.join(here, '../../build/emblem-server');
// Its counters are seeded from the catalogue the web game was built with.
const catalogue = path.join(path.resolve(here, '../..', process.env.EMBLEM_HOST_BUILD || 'build'), 'content/catalogue.json');

let server;
let browser;
before(async () => {
  assert.ok(existsSync(path.join(site, 'emblem.wasm')), `no web game in ${site}: run tools/build-web.sh`);
  assert.ok(existsSync(serverBinary), `no ${serverBinary}: build the game natively, or set EMBLEM_SERVER`);
  server = await serveWithEmblemServer(site, serverBinary, existsSync(catalogue) ? catalogue : null);
});
after(async () => {
  await server?.close();
});
// Each test has a browser of its own (a new profile): no test sees what another one did.
beforeEach(async () => {
  browser = await new Browser().start();
});
afterEach(async () => {
  await browser?.dispose();
  browser = null;
});

// Spells the open puzzle's answer by touching, letter by letter, a free pool button showing it.
async function spellAnswer(game) {
  const answer = await game.one('get GameManager.responseToFind');
  const count = Number(await game.one('children GameManager.choixLettres'));
  const used = new Set();
  for (const letter of answer.replace(/ /g, '')) {
    let chosen = -1;
    for (let i = 0; i < count && chosen < 0; i++) {
      if (used.has(i)) continue;
      if ((await game.one(`text GameManager.choixLettres/${i}`)) === letter &&
          (await game.one(`interactable GameManager.choixLettres/${i}`)) === 'true') chosen = i;
    }
    assert.ok(chosen >= 0, `no free pool letter ${letter} for ${answer}`);
    used.add(chosen);
    await game.touch(`GameManager.choixLettres/${chosen}`);
  }
  return answer;
}

test('first launch: clean load, consent and welcome panels, sharp at the pixel ratio, sound on the first touch', async () => {
  const game = await browser.open(server.url);
  await game.load();
  assert.equal(await game.one('active MenuManager.panelWelcome'), 'true');
  await game.until('the consent service to answer', async () => (await game.ask('ads'))[0] !== 'consent unknown form=hidden');
  assert.ok(await game.acceptConsent(), 'emblem-server asks for consent at the first launch');
  const canvas = await game.page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { width: c.width, height: c.height, css: c.getBoundingClientRect().width };
  });
  assert.equal(canvas.css, PHONE.width);
  assert.equal(canvas.width, PHONE.width * PHONE.deviceScaleFactor);
  assert.equal(canvas.height, PHONE.height * PHONE.deviceScaleFactor);

  await game.touchUntil('/MainMenu/PanelWelcome/Card/ButtonContinue', 'the welcome panel to close',
    async () => (await game.one('active MenuManager.panelWelcome')) === 'false');
  // The music came after the first frame and started.
  await game.until('the music', async () => (await game.one('music')) === 'arrived waiting 0');
  const audio = await game.page.evaluate(() => Module.SDL2?.audioContext?.state);
  assert.equal(audio, 'running');
  // A page that scrolls or zooms would have moved.
  assert.deepEqual(await game.page.evaluate(() => [scrollX, scrollY, visualViewport.scale]), [0, 0, 1]);
  assert.deepEqual(game.errors, []);
  await game.page.close();
});

test('a logo found by touch survives a reload and a browser restart; pictures come as the grid needs them', async () => {
  let game = await browser.open(server.url);
  await game.load();
  await game.begin();
  const firstRequests = game.requests.filter((p) => p.startsWith('/content/pictures/')).length;
  assert.equal(firstRequests, 0, 'the first screen fetches no catalogue picture');
  await game.go('/MainMenu/ButtonClassic', 3);
  await game.go('GameManager.ButtonPlay[0]', 4);
  await game.until('the grid pictures', async () => {
    const [, arrived, , fetching] = (await game.one('pictures')).split(' ');
    return Number(arrived) >= 8 && Number(fetching) === 0;
  });
  // The first tile shows its real picture, not the stand-in (whose middle is a pale dot).
  const [x, y] = await game.place('GameManager.ContentChoixLogoClass/0');
  await game.until('the pictures on the resting grid', async () => (await game.one('pictures')).endsWith('fetching 0'));
  const middle = await game.page.screenshot({ clip: { x, y, width: 1, height: 1 }, encoding: 'base64' });
  const colour = await game.page.evaluate(async (data) => {
    const image = new Image();
    image.src = 'data:image/png;base64,' + data;
    await image.decode();
    const canvas = new OffscreenCanvas(1, 1);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0, 1, 1);
    return [...context.getImageData(0, 0, 1, 1).data.slice(0, 3)];
  }, middle);
  const standIn = [0xe3, 0xcf, 0xb8];
  assert.ok(colour.some((c, i) => Math.abs(c - standIn[i]) > 40), `the first tile still shows its stand-in (${colour})`);
  await game.go('GameManager.ContentChoixLogoClass/0', 5);
  const answer = await spellAnswer(game);
  await game.until('the find to be saved', async () => (await game.one('pref LogosFindCountTotal')) === '1');
  // The find screen says how many players found it (the server's counters are seeded).
  await game.until('the find count', async () => /^\d+$/.test(await game.one('text InGameManager.textInfo')));
  await game.until('the store to reach the browser', async () => {
    const [, changes, , stored, copying] = (await game.one('store')).split(' ');
    return changes === stored && copying === undefined;
  });
  assert.deepEqual(game.errors, [], `errors while finding ${answer}`);

  await game.load({ reload: true });
  assert.equal(await game.one('pref LogosFindCountTotal'), '1', 'the find after a reload');
  assert.equal(await game.one('active MenuManager.panelWelcome'), 'false');
  await game.page.close();

  await browser.stop();
  await browser.start();
  game = await browser.open(server.url);
  await game.load();
  assert.equal(await game.one('pref LogosFindCountTotal'), '1', 'the find after a browser restart');
  assert.deepEqual(game.errors, []);
  await game.page.close();
});

test('a hidden page keeps its time still and copies the store at once', async () => {
  const game = await browser.open(server.url);
  await game.load();
  const setVisibility = (hidden) => game.page.evaluate((state) => {
    Object.defineProperty(document, 'hidden', { value: state, configurable: true });
    Object.defineProperty(document, 'visibilityState', { value: state ? 'hidden' : 'visible', configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await game.one('setpref webHiddenCheck 7');
  // The write is committed at the end of the next frame; the page is hidden right after it.
  await game.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  await setVisibility(true);
  const hiddenAt = Number(await game.one('time'));
  await game.until('the copy made on hiding', async () => {
    const [, changes, , stored, copying] = (await game.one('store')).split(' ');
    return changes === stored && copying === undefined;
  });
  await game.frames(20);
  assert.equal(Number(await game.one('time')), hiddenAt, 'no time passes while hidden');
  await setVisibility(false);
  await game.until('time to move again', async () => Number(await game.one('time')) > hiddenAt);
  const back = Number(await game.one('time')) - hiddenAt;
  assert.ok(back < 0.2, `the first frame back moves time by one frame, not by the time away (${back} s)`);
  await game.load({ reload: true });
  assert.equal(await game.one('pref webHiddenCheck'), '7');
  assert.deepEqual(game.errors, []);
  await game.page.close();
});

test('once visited, the game plays offline', async () => {
  // A find of its own, to see offline.
  {
    const game = await browser.open(server.url);
    await game.load();
    await game.begin();
    await game.go('/MainMenu/ButtonClassic', 3);
    await game.go('GameManager.ButtonPlay[0]', 4);
    await game.until('the grid pictures', async () => (await game.one('pictures')).endsWith('fetching 0') &&
      Number((await game.one('pictures')).split(' ')[1]) >= 8);
    await game.go('GameManager.ContentChoixLogoClass/0', 5);
    await spellAnswer(game);
    await game.until('the find to be saved', async () => (await game.one('pref LogosFindCountTotal')) === '1');
    await game.until('the store to reach the browser', async () => {
      const [, changes, , stored, copying] = (await game.one('store')).split(' ');
      return changes === stored && copying === undefined;
    });
    await game.until('the music', async () => (await game.one('music')).startsWith('arrived'));
    await game.page.evaluate(() => navigator.serviceWorker.ready);
    await game.until('the service worker to take the page', () => game.page.evaluate(() => !!navigator.serviceWorker.controller));
    await server.offline(true);
    try {
      await game.load({ reload: true });
      assert.equal(await game.one('pref LogosFindCountTotal'), '1');
      await game.until('the music, kept offline', async () => (await game.one('music')).startsWith('arrived'));
      // The grid seen before shows its pictures offline too.
      await game.go('/MainMenu/ButtonClassic', 3);
      await game.go('GameManager.ButtonPlay[0]', 4);
      await game.until('the kept pictures', async () => Number((await game.one('pictures')).split(' ')[1]) >= 8);
    } finally {
      await server.offline(false);
    }
  }
});

test('the engine\'s HTTP service goes through the browser', async () => {
  const game = await browser.open(server.url);
  await game.load();
  const request = async (url) => {
    await game.one(`http ${url}`);
    let answer = 'waiting';
    await game.until(`an answer from ${url}`, async () => (answer = await game.one('http')) !== 'waiting');
    return answer;
  };
  const manifest = readFileSync(path.join(site, 'manifest.webmanifest'));
  assert.equal(await request('manifest.webmanifest'), `success 200 ${manifest.length}`);
  assert.match(await request('no-such-file.json'), /^protocol-error 404 \d+$/);
  assert.match(await request('emblem.wasm'), /^data-error 200 0$/, 'a text answer over 1 MiB is refused');
  // The refused answer is cut off in the browser too: nothing of it lands in the game's memory
  // later (a fault there shows as a crash of the next frames).
  await game.frames(30);
  await game.ask('frames 30');
  assert.equal(await request('manifest.webmanifest'), `success 200 ${manifest.length}`);
  await server.offline(true);
  try {
    assert.equal(await request('no-such-file.json?offline'), 'connection-error 0 0');
  } finally {
    await server.offline(false);
  }
  // The browser's own complaints about the refused and missing requests are all there is.
  assert.ok(game.errors.every((e) => /Failed to load resource|ERR_/.test(e)), game.errors.join(' | '));
  await game.page.close();
});

test('a screen reader finds the controls of the screen named in the player\'s language, and they play', async () => {
  const fresh = new Browser();
  await fresh.start();
  try {
    const game = await fresh.open(server.url);
    await game.load();
    await game.until('the consent service to answer', async () => (await game.ask('ads'))[0] !== 'consent unknown form=hidden', 5000);
    await game.acceptConsent();
    const names = () => game.page.evaluate(() =>
      [...document.querySelectorAll('#controls button')].map((button) => button.getAttribute('aria-label')));
    await game.until('the welcome panel\'s buttons', async () => (await names()).includes('Jouer'));
    assert.ok((await names()).includes('English'));
    // Activated as a screen reader does, the button taps its control.
    await game.page.evaluate(() => [...document.querySelectorAll('#controls button')].find((b) => b.textContent === 'English').click());
    await game.until('the English welcome', async () => (await names()).includes('Play'));
    await game.page.evaluate(() => [...document.querySelectorAll('#controls button')].find((b) => b.textContent === 'Play').click());
    await game.until('the main menu', async () => (await game.one('active MenuManager.panelWelcome')) === 'false');
    await game.until('the settings control, named by its caption', async () => (await names()).includes('Settings'));
    assert.deepEqual(game.errors, []);
  } finally {
    await fresh.dispose();
  }
});

test('the first launch looks like its reference', async () => {
  const fresh = new Browser();
  await fresh.start();
  try {
    const game = await fresh.open(server.url, { width: 360, height: 640, deviceScaleFactor: 1, isMobile: true, hasTouch: true });
    await game.load();
    // The first launch as a player sees it: the consent form over the welcome panel.
    await game.until('the consent form', async () => (await game.ask('ads'))[0].includes('form=shown'));
    await game.ask('frames 30');
    const shot = await game.page.screenshot({ type: 'png' });
    if (!existsSync(reference) || process.env.EMBLEM_UPDATE_REFERENCE) {
      mkdirSync(path.dirname(reference), { recursive: true });
      writeFileSync(reference, shot);
    }
    // Compared in the page: a pixel differs when a channel is off by more than 24 of 255.
    const difference = await game.page.evaluate(async (a, b) => {
      const load = (data) => new Promise((resolve, reject) => {
        const image = new Image();
        image.onload = () => resolve(image);
        image.onerror = reject;
        image.src = 'data:image/png;base64,' + data;
      });
      const [one, two] = await Promise.all([load(a), load(b)]);
      if (one.width !== two.width || one.height !== two.height) return { size: true };
      const pixels = (image) => {
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, image.width, image.height).data;
      };
      const p = pixels(one), q = pixels(two);
      let differing = 0;
      for (let i = 0; i < p.length; i += 4) {
        if (Math.abs(p[i] - q[i]) > 24 || Math.abs(p[i + 1] - q[i + 1]) > 24 || Math.abs(p[i + 2] - q[i + 2]) > 24) differing++;
      }
      return { size: false, share: differing / (p.length / 4) };
    }, shot.toString('base64'), readFileSync(reference).toString('base64'));
    assert.equal(difference.size, false, 'the screenshot and the reference differ in size');
    assert.ok(difference.share < 0.01, `${(difference.share * 100).toFixed(2)}% of the pixels differ from the reference`);
    assert.deepEqual(game.errors, []);
  } finally {
    await fresh.dispose();
  }
});

test('the loading card: at once, in the game\'s colours, following the download; a failed download says so and tries again', async () => {
  const page = (await browser.open(server.url)).page;
  // A French player whose download of the game's data fails once.
  await page.evaluateOnNewDocument(() => {
    Object.defineProperty(navigator, 'languages', { get: () => ['fr-CA', 'en'] });
  });
  let failing = true;
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    if (failing && /\/emblem\.[0-9a-f]{16}\.data$/.test(new URL(request.url()).pathname)) request.abort('internetdisconnected');
    else request.continue();
  });
  await page.goto(server.url);
  await page.waitForFunction(() => document.querySelector('#cover.problem button:not([hidden])'), { timeout: 60000 });
  const card = await page.evaluate(() => {
    const cover = document.getElementById('cover');
    return {
      background: getComputedStyle(cover).backgroundColor,
      page: getComputedStyle(document.body).backgroundColor,
      message: cover.querySelector('.message').textContent,
      button: cover.querySelector('button').textContent,
      started: window.emblemFirstFrame !== undefined,
    };
  });
  assert.deepEqual(card, {
    background: 'rgb(255, 243, 228)',
    page: 'rgb(255, 243, 228)',
    message: 'Le jeu n’a pas pu être téléchargé. Vérifiez votre connexion et réessayez.',
    button: 'Réessayer',
    started: false,
  });
  // Trying again, with the network back: the bar fills, the game starts, the card goes.
  failing = false;
  await page.click('#cover button');
  await page.waitForFunction(() => window.emblemFirstFrame !== undefined, { timeout: 60000 });
  assert.equal(await page.evaluate(() => document.querySelector('#cover .bar').getAttribute('aria-valuenow')), '100');
  await page.waitForFunction(() => document.getElementById('cover').hidden, { timeout: 30000 });
  // The card was the first thing painted, long before the program was there.
  const paint = await page.evaluate(() => performance.getEntriesByName('first-contentful-paint')[0]?.startTime);
  assert.ok(paint !== undefined && paint < (await page.evaluate(() => window.emblemFirstFrame)), `first paint ${paint}`);
});

test('delivery: compressed files, kept by the browser, each downloaded once with the offline copy', async () => {
  const proxy = await countingProxy(server.url);
  try {
    const game = await browser.open(proxy.url());
    await game.load();
    await game.until('the music', async () => (await game.one('music')).startsWith('arrived'));
    await game.page.evaluate(() => navigator.serviceWorker.ready);
    await game.until('the service worker to take the page', () => game.page.evaluate(() => !!navigator.serviceWorker.controller));
    const first = [...proxy.answers];
    const program = first.filter((a) => /^\/emblem\.[0-9a-f]{16}\.(wasm|js|data)$/.test(a.path));
    assert.equal(program.length, 3, JSON.stringify(first));
    for (const answer of program) assert.equal(answer.encoding, 'br', `${answer.path} is sent as Brotli`);
    // Every file came in full once: the offline copy took what the page had (at most a 304).
    const full = new Map();
    const siteFile = (a) => !a.path.startsWith('/v1/') && !a.path.startsWith('/lb/');
    for (const answer of first.filter((a) => a.status === 200 && siteFile(a))) full.set(answer.path, (full.get(answer.path) || 0) + 1);
    assert.ok(full.has('/sounds/music.ogg') && full.has('/sw.js'), JSON.stringify(first));
    for (const [where, count] of full) assert.equal(count, 1, `${where} downloaded ${count} times`);
    // A repeat visit comes from the offline copy: nothing but a check of the worker travels.
    proxy.reset();
    await game.load({ reload: true });
    const again = proxy.answers.filter((a) => a.status === 200 && siteFile(a));
    assert.deepEqual(again, [], JSON.stringify(proxy.answers));
  } finally {
    await proxy.close();
  }
});
