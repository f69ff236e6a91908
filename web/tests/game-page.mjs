// Drives the web game in Debian's Chromium (puppeteer-core; no browser is downloaded): a
// phone-sized page with touch, the game's console for reading its state, and real touches on
// the objects it names.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

export { PredefinedNetworkConditions } from 'puppeteer-core';

export const PHONE = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch { /* next */ }
  }
  throw new Error('no chromium on PATH (apt-get install chromium)');
}

/// A browser with its own profile folder, kept across restarts until `dispose()`.
export class Browser {
  constructor() {
    this.profile = mkdtempSync(path.join(os.tmpdir(), 'emblem-chromium-'));
  }

  async start() {
    const args = ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', '--autoplay-policy=user-gesture-required'];
    // Chromium's sandbox refuses to run as root; a normal user keeps it.
    if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
    this.browser = await puppeteer.launch({ executablePath: chromiumPath(), headless: true, userDataDir: this.profile, args });
    return this;
  }

  async stop() {
    if (this.browser) await this.browser.close();
    this.browser = null;
  }

  async dispose() {
    await this.stop();
    rmSync(this.profile, { recursive: true, force: true });
  }

  async open(url, viewport = PHONE) {
    const page = await this.browser.newPage();
    await page.setViewport(viewport);
    return new GamePage(page, url);
  }
}

export class GamePage {
  constructor(page, url) {
    this.page = page;
    this.url = url;
    this.errors = [];
    this.requests = [];
    page.on('request', (request) => this.requests.push(new URL(request.url()).pathname));
    page.on('console', (message) => { if (message.type() === 'error') this.errors.push(message.text()); });
    page.on('pageerror', (error) => this.errors.push(String(error)));
  }

  /// Loads (or reloads) the page and waits for the game's first frame; the milliseconds from
  /// navigation to that frame.
  async load({ reload = false } = {}) {
    if (reload) await this.page.reload();
    else await this.page.goto(this.url);
    await this.page.waitForFunction(() => window.emblemFirstFrame !== undefined, { timeout: 60000 });
    return this.page.evaluate(() => window.emblemFirstFrame);
  }

  /// One console line (docs/console.md, plus `where`, `pictures` and `store`): its answer lines.
  async ask(line) {
    const text = await this.page.evaluate((command) => Module.ccall('emblem_console', 'string', ['string'], [command]), line);
    return text.replace(/\n$/, '').split('\n');
  }

  async one(line) {
    const [answer] = await this.ask(line);
    if (answer.startsWith('error:')) throw new Error(`${line}: ${answer}`);
    return answer;
  }

  /// Waits until `check()` (async) is true, asking again every 50 ms. The limit is generous: a
  /// busy machine draws few frames a second.
  async until(what, check, timeout = 30000) {
    const end = Date.now() + timeout;
    for (;;) {
      if (await check()) return;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  /// Where the object at PATH rests on the page (CSS pixels): screens slide in, and a sliding
  /// object is not yet where it will be.
  /// The page's next `count` frames (the game moves only in frames, however slow they come).
  async frames(count = 2) {
    await this.page.evaluate((left) => new Promise((resolve) => {
      const step = () => (--left <= 0 ? resolve() : requestAnimationFrame(step));
      requestAnimationFrame(step);
    }), count);
  }

  /// Where the object at PATH rests on the page (CSS pixels): screens slide in, and a sliding
  /// object is not yet where it will be. Resting means: the same place over several frames of
  /// the game, however long those frames take on a busy machine.
  async place(objectPath) {
    let place = await this.one(`where ${objectPath}`);
    let same = 0;
    for (let tries = 0; tries < 200 && same < 2; tries++) {
      await this.frames(3);
      const again = await this.one(`where ${objectPath}`);
      same = again === place ? same + 1 : 0;
      place = again;
    }
    return place.split(' ').map(Number);
  }

  /// A finger's tap on the object at PATH, where it is drawn on the page.
  async touch(objectPath) {
    const [x, y] = await this.place(objectPath);
    await this.page.touchscreen.tap(x, y);
    // The tap reaches the game in its next frame.
    await this.frames(2);
  }

  /// Taps a button that leads somewhere until the game is there: a tap that lands while the
  /// screen is still changing is tapped again (only for taps that are harmless twice).
  async touchUntil(objectPath, what, check) {
    for (let tries = 0; ; tries++) {
      await this.touch(objectPath);
      try {
        await this.until(what, check, 8000);
        return;
      } catch (error) {
        if (await check()) return;
        if (tries >= 3) throw error;
      }
    }
  }

  /// Taps the button at PATH until the menu shows screen `where`.
  async go(objectPath, where) {
    await this.touchUntil(objectPath, `screen ${where}`, async () => (await this.one('get MenuManager.where')) === String(where));
  }

  /// Answers the ads consent form when it shows (the first launch, with a consent service
  /// that asks for it).
  async acceptConsent() {
    const state = async () => (await this.ask('ads')).find((line) => line.startsWith('consent')) || '';
    // The consent service's answer decides whether the form shows: wait for it (a while at most,
    // for a game with no service to ask).
    await this.until('the consent service to answer', async () => !(await state()).startsWith('consent unknown form=hidden'), 10000)
      .catch(() => {});
    if (!(await state()).includes('form=shown')) return false;
    await this.touch('AdsLayer.consent/accept');
    await this.until('the consent form to close', async () => !(await state()).includes('form=shown'));
    return true;
  }

  /// A first launch's panels answered: the consent form accepted, the welcome panel closed.
  async begin() {
    await this.acceptConsent();
    if ((await this.one('active MenuManager.panelWelcome')) === 'true') {
      await this.touchUntil('/MainMenu/PanelWelcome/Card/ButtonContinue', 'the welcome panel to close',
        async () => (await this.one('active MenuManager.panelWelcome')) === 'false');
    }
  }

  async screen(where) {
    await this.until(`screen ${where}`, async () => (await this.one('get MenuManager.where')) === String(where));
  }
}
