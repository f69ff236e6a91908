// Drives the web game in Debian's Chromium (puppeteer-core; no browser is downloaded): a
// phone-sized page with touch, the game's console for reading its state, and real touches on
// the objects it names.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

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
    await this.page.waitForFunction(() => window.emblemFirstFrame !== undefined, { timeout: 30000 });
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

  /// Waits until `check()` (async) is true, asking again every 50 ms.
  async until(what, check, timeout = 10000) {
    const end = Date.now() + timeout;
    for (;;) {
      if (await check()) return;
      if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
  }

  /// Where the object at PATH rests on the page (CSS pixels): screens slide in, and a sliding
  /// object is not yet where it will be.
  async place(objectPath) {
    let place = await this.one(`where ${objectPath}`);
    for (let tries = 0; tries < 40; tries++) {
      await new Promise((resolve) => setTimeout(resolve, 80));
      const again = await this.one(`where ${objectPath}`);
      if (again === place) break;
      place = again;
    }
    return place.split(' ').map(Number);
  }

  /// A finger's tap on the object at PATH, where it is drawn on the page.
  async touch(objectPath) {
    const [x, y] = await this.place(objectPath);
    await this.page.touchscreen.tap(x, y);
    // The tap reaches the game in its next frame.
    await this.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }

  /// Answers the ads consent form when it shows (the first launch, with a consent service
  /// that asks for it).
  async acceptConsent() {
    const state = async () => (await this.ask('ads')).find((line) => line.startsWith('consent')) || '';
    if (!(await state()).includes('form=shown')) return false;
    await this.touch('AdsLayer.consent/accept');
    await this.until('the consent form to close', async () => !(await state()).includes('form=shown'));
    return true;
  }

  async screen(where) {
    await this.until(`screen ${where}`, async () => (await this.one('get MenuManager.where')) === String(where));
  }
}
