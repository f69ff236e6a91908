#!/usr/bin/env node
// Builds Emblem's default catalogue from the curated lists and the pinned
// icon packages:
//
//   node build.mjs OUTDIR [--rsvg-convert=PATH] [--jobs=N]
//   node build.mjs --lint            (checks the lists only, renders nothing)
//
// Writes OUTDIR/catalogue.json, OUTDIR/pictures/*.png (an unlocked and a
// locked picture per logo), OUTDIR/credits.txt and OUTDIR/attributions.txt.
// The output depends only on the lists, this script and the pinned packages:
// two runs give byte-identical files.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const HERE = path.dirname(fileURLToPath(import.meta.url));
// The pinned packages: installed by the build into its own folder (EMBLEM_CONTENT_MODULES),
// never into the source tree; a developer's own `npm ci` here works too.
const MODULES = process.env.EMBLEM_CONTENT_MODULES || path.join(HERE, 'node_modules');

// ---------------------------------------------------------------------------
// Level look

// Block colours of the levels on the level screen, level 1 first. Saturated
// but soft, readable with near-black or white text on the warm background.
const CLASSIC_COLOURS = [
  '#4CAF50', // green
  '#26A69A', // teal
  '#29A3DB', // sky blue
  '#4F7CE8', // blue
  '#7B61D9', // violet
  '#B45AC9', // purple
  '#E4579B', // pink
  '#EF5F57', // coral
  '#F28A30', // orange
  '#E3A812', // amber
];
const MODE_COLOURS = [
  '#D9486F', // raspberry  (streaming)
  '#86B83A', // lime       (flags)
  '#6C86F0', // periwinkle (apps)
  '#E8743B', // tangerine  (cars)
  '#9466E0', // lavender   (video games)
];

const LEVEL_SIZE = 20;
const POOL_TOKENS = 21;
// A level opens once the player has found about two thirds of the logos of
// the levels below it.
const UNLOCK_SHARE = 2 / 3;

// ---------------------------------------------------------------------------
// Pictures

const SIZE = 512;
const TILE_LIGHT = { fill: '#FFFFFF', stroke: '#E6E0D5' };
const TILE_DARK = { fill: '#262A33', stroke: '#262A33' };
const SILHOUETTE = '#4A4E57';
const ICON_BOX = 300; // the 24-unit icon grid is drawn this many pixels wide
// A brand colour whose contrast with the light tile is below this gets the
// dark tile, so a yellow or white icon stays visible.
const MIN_TILE_CONTRAST = 1.8;
const FLAG_W = 400;
const FLAG_H = 300;

// Icon licences the game may ship, with where their texts live; anything
// else (share-alike, non-commercial, no-derivatives, copyleft, custom terms)
// is turned down. Icons without licence data fall under the package's CC0
// dedication. attributions.txt credits every picture with its source and
// states the changes made, as the CC BY icons require.
const LICENCE_TEXTS = {
  'CC0-1.0': 'https://creativecommons.org/publicdomain/zero/1.0/',
  MIT: 'https://opensource.org/license/mit',
  'Apache-2.0': 'https://www.apache.org/licenses/LICENSE-2.0',
  'BSD-3-Clause': 'https://opensource.org/license/bsd-3-clause',
  Unlicense: 'https://unlicense.org/',
  'CC-BY-2.5': 'https://creativecommons.org/licenses/by/2.5/',
  'CC-BY-3.0': 'https://creativecommons.org/licenses/by/3.0/',
  'CC-BY-4.0': 'https://creativecommons.org/licenses/by/4.0/',
};

// ---------------------------------------------------------------------------
// Answers and pools

// Pool size the game uses for a name of length len (blanks included).
export function poolSize(len) {
  if (len <= 4) return 7;
  if (len <= 10) return 14;
  return 21;
}

const NAME_RE = /^[A-Z0-9]+( [A-Z0-9]+)*$/;
const MAX_WORDS = 6;
const MAX_LETTERS = 21;

export function nameProblem(name) {
  if (!NAME_RE.test(name)) return 'only capital letters and digits, single blanks between words';
  if (name.split(' ').length > MAX_WORDS) return `more than ${MAX_WORDS} words`;
  if (name.replaceAll(' ', '').length > MAX_LETTERS) return `more than ${MAX_LETTERS} letters`;
  return null;
}

// 32-bit FNV-1a: turns a logo's source id into its shuffle seed.
export function fnv1a(text) {
  let h = 0x811c9dc5;
  for (const byte of Buffer.from(text, 'utf8')) {
    h ^= byte;
    h = Math.imul(h, 0x01000193) >>> 0;
  }
  return h;
}

// mulberry32: small, fast, and the same on every machine.
export function mulberry32(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Decoy letters weighted by how often they show up in English words, so the
// pool reads like the makings of a word rather than a giveaway.
const FILLER_WEIGHTS = {
  E: 12, T: 9, A: 8, O: 8, I: 7, N: 7, S: 6, R: 6, H: 5, L: 4, D: 4,
  C: 3, U: 3, M: 3, F: 2, P: 2, G: 2, W: 2, Y: 2, B: 1, V: 1, K: 1,
};
const FILLER_BAG = Object.entries(FILLER_WEIGHTS).flatMap(([c, w]) => Array(w).fill(c));
const MAX_SAME_FILLER = 2;

function shuffle(tokens, rand) {
  for (let i = tokens.length - 1; i > 0; i--) {
    const j = Math.floor(rand() * (i + 1));
    [tokens[i], tokens[j]] = [tokens[j], tokens[i]];
  }
}

// The letter pool of a logo: the answer's characters plus decoys, 21 tokens.
// The answer's characters all sit among the first poolSize(name) tokens, the
// tokens the game puts on screen for a name of that length.
export function makePool(name, seedText) {
  const rand = mulberry32(fnv1a(seedText));
  const chars = [...name.replaceAll(' ', '')];
  const shown = poolSize(name.length);
  if (chars.length > shown) throw new Error(`"${name}" does not fit its pool of ${shown}`);

  const fillerCount = new Map();
  const filler = () => {
    for (;;) {
      const c = FILLER_BAG[Math.floor(rand() * FILLER_BAG.length)];
      const n = fillerCount.get(c) ?? 0;
      if (n < MAX_SAME_FILLER) {
        fillerCount.set(c, n + 1);
        return c;
      }
    }
  };

  const head = [...chars];
  // A name with digits gets a decoy digit too, when there is room.
  if (chars.some((c) => /[0-9]/.test(c)) && head.length < shown) {
    head.push(String(Math.floor(rand() * 10)));
  }
  while (head.length < shown) head.push(filler());
  // Never hand the player the answer spelt out in a row.
  const word = chars.join('');
  for (let tries = 0; tries < 16; tries++) {
    shuffle(head, rand);
    if (chars.length < 2 || !head.join('').includes(word)) break;
  }
  const tail = [];
  while (head.length + tail.length < POOL_TOKENS) tail.push(filler());
  return [...head, ...tail].join(' ');
}

// ---------------------------------------------------------------------------
// Lists

const LISTS = [
  { category: 'classic', file: 'classic.txt', levels: CLASSIC_COLOURS.length },
  { category: 'modes', file: 'modes.txt', levels: MODE_COLOURS.length },
];

function readList({ category, file }, errors) {
  const entries = [];
  const text = fs.readFileSync(path.join(HERE, file), 'utf8');
  text.split('\n').forEach((raw, i) => {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) return;
    const where = `${file}:${i + 1}`;
    const fields = line.split('|').map((f) => f.trim());
    if (fields.length !== 3) {
      errors.push(`${where}: expected "level | source | ANSWER"`);
      return;
    }
    const [level, source, name] = fields;
    if (!/^[1-9][0-9]*$/.test(level)) {
      errors.push(`${where}: level "${level}" is not a number`);
      return;
    }
    const problem = nameProblem(name);
    if (problem) errors.push(`${where}: answer "${name}": ${problem}`);
    entries.push({ category, level: Number(level), source, name, where });
  });
  return entries;
}

function loadIcons() {
  const pkg = JSON.parse(fs.readFileSync(path.join(MODULES, 'simple-icons/package.json'), 'utf8'));
  const data = JSON.parse(fs.readFileSync(path.join(MODULES, 'simple-icons/data/simple-icons.json'), 'utf8'));
  const list = Array.isArray(data) ? data : data.icons;
  return { version: pkg.version, bySlug: new Map(list.map((icon) => [icon.slug, icon])) };
}

function loadFlags() {
  const dir = path.join(MODULES, 'flag-icons');
  const pkg = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
  const countries = JSON.parse(fs.readFileSync(path.join(dir, 'country.json'), 'utf8'));
  return { version: pkg.version, dir, byCode: new Map(countries.map((c) => [c.code, c])) };
}

// Resolves a list entry to its picture source; pushes an error if the source
// is missing from the pinned packages or its licence is not open.
function resolve(entry, icons, flags, errors) {
  const { source, where } = entry;
  if (source.startsWith('flag:')) {
    const code = source.slice(5);
    const country = flags.byCode.get(code);
    const file = path.join(flags.dir, 'flags', '4x3', `${code}.svg`);
    if (!country || !fs.existsSync(file)) {
      errors.push(`${where}: no flag "${code}" in flag-icons ${flags.version}`);
      return null;
    }
    return {
      kind: 'flag',
      id: `flag-${code}`,
      title: country.name,
      svg: fs.readFileSync(file, 'utf8'),
      source: `flag-icons ${flags.version}: flags/4x3/${code}.svg`,
      licence: 'MIT',
    };
  }
  if (!/^[a-z0-9_]+$/.test(source)) {
    errors.push(`${where}: "${source}" is not an icon slug`);
    return null;
  }
  const icon = icons.bySlug.get(source);
  const file = path.join(MODULES, 'simple-icons', 'icons', `${source}.svg`);
  if (!icon || !fs.existsSync(file)) {
    errors.push(`${where}: no icon "${source}" in simple-icons ${icons.version}`);
    return null;
  }
  const licence = icon.license?.type ?? 'CC0-1.0';
  if (!(licence in LICENCE_TEXTS)) {
    errors.push(`${where}: icon "${source}" is licensed ${licence}, not one the game ships`);
    return null;
  }
  const svg = fs.readFileSync(file, 'utf8');
  const paths = [...svg.matchAll(/<path\b[^>]*\sd="([^"]+)"/g)];
  if (paths.length !== 1 || !/viewBox="0 0 24 24"/.test(svg)) {
    errors.push(`${where}: icon "${source}" is not a single 24×24 path`);
    return null;
  }
  return {
    kind: 'icon',
    id: source,
    title: icon.title,
    path: paths[0][1],
    hex: icon.hex.toUpperCase(),
    source: `simple-icons ${icons.version}: icons/${source}.svg`,
    upstream: icon.source,
    licence,
  };
}

// ---------------------------------------------------------------------------
// SVG composition

// Relative luminance of a #RRGGBB colour, as in the WCAG contrast formula.
function luminance(colour) {
  const channel = (i) => {
    const c = parseInt(colour.slice(1 + i, 3 + i), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
}

function contrast(hexA, hexB) {
  const [a, b] = [luminance(hexA), luminance(hexB)].sort((x, y) => y - x);
  return (a + 0.05) / (b + 0.05);
}

function svgDocument(body) {
  return `<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" `
    + `width="${SIZE}" height="${SIZE}" viewBox="0 0 ${SIZE} ${SIZE}">${body}</svg>\n`;
}

function tileRect({ fill, stroke }) {
  return `<rect x="4" y="4" width="${SIZE - 8}" height="${SIZE - 8}" rx="96" ry="96" `
    + `fill="${fill}" stroke="${stroke}" stroke-width="8"/>`;
}

function iconPath(d, fill) {
  const offset = (SIZE - ICON_BOX) / 2;
  return `<path transform="translate(${offset} ${offset}) scale(${ICON_BOX / 24})" fill="${fill}" d="${d}"/>`;
}

function iconPictures(pic) {
  const colour = `#${pic.hex}`;
  const tile = contrast(colour, TILE_LIGHT.fill) < MIN_TILE_CONTRAST ? TILE_DARK : TILE_LIGHT;
  return {
    unlock: svgDocument(tileRect(tile) + iconPath(pic.path, colour)),
    lock: svgDocument(tileRect(TILE_LIGHT) + iconPath(pic.path, SILHOUETTE)),
  };
}

// The flag goes into a nested <svg> of its own, clipped to soft corners and
// framed by a thin line so white fields keep their edge on the white tile.
function flagPictures(pic) {
  const root = pic.svg.match(/<svg\b[^>]*>/);
  const viewBox = root?.[0].match(/viewBox="([^"]+)"/)?.[1];
  const end = pic.svg.lastIndexOf('</svg>');
  if (!root || !viewBox || end < 0) throw new Error(`${pic.source}: unexpected SVG layout`);
  const inner = pic.svg.slice(root.index + root[0].length, end);
  const x = (SIZE - FLAG_W) / 2;
  const y = (SIZE - FLAG_H) / 2;
  const frame = `x="${x}" y="${y}" width="${FLAG_W}" height="${FLAG_H}" rx="18" ry="18"`;
  const defs = '<defs>'
    + `<clipPath id="emblem-flag-clip"><rect ${frame}/></clipPath>`
    + '<filter id="emblem-grey" color-interpolation-filters="sRGB">'
    + '<feColorMatrix type="saturate" values="0"/></filter>'
    + '</defs>';
  const flag = `<svg x="${x}" y="${y}" width="${FLAG_W}" height="${FLAG_H}" viewBox="${viewBox}" `
    + `preserveAspectRatio="none">${inner}</svg>`;
  const outline = `<rect ${frame} fill="none" stroke="#000000" stroke-opacity="0.18" stroke-width="4"/>`;
  const body = (filter) => defs + tileRect(TILE_LIGHT)
    + `<g clip-path="url(#emblem-flag-clip)"${filter}>${flag}</g>` + outline;
  return {
    unlock: svgDocument(body('')),
    lock: svgDocument(body(' filter="url(#emblem-grey)"')),
  };
}

// ---------------------------------------------------------------------------
// Rasterising

function rasterise(rsvg, svg, outFile) {
  return new Promise((resolvePromise, reject) => {
    const child = spawn(rsvg, ['--format=png', `--output=${outFile}`], { stdio: ['pipe', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('error', (err) => reject(new Error(`cannot run ${rsvg}: ${err.message}`)));
    child.on('close', (code) => {
      if (code === 0) resolvePromise();
      else reject(new Error(`${rsvg} failed on ${path.basename(outFile)}: ${stderr.trim()}`));
    });
    child.stdin.end(svg);
  });
}

async function runAll(tasks, jobs) {
  let next = 0;
  const worker = async () => {
    while (next < tasks.length) {
      const task = tasks[next++];
      await task();
    }
  };
  await Promise.all(Array.from({ length: Math.min(jobs, tasks.length) }, worker));
}

// ---------------------------------------------------------------------------

function parseArgs(argv) {
  const opts = { outDir: null, rsvg: 'rsvg-convert', jobs: os.availableParallelism?.() ?? os.cpus().length, lint: false };
  for (const arg of argv) {
    if (arg === '--lint') opts.lint = true;
    else if (arg.startsWith('--rsvg-convert=')) opts.rsvg = arg.slice('--rsvg-convert='.length);
    else if (arg.startsWith('--jobs=')) opts.jobs = Math.max(1, Number(arg.slice('--jobs='.length)) || 1);
    else if (arg.startsWith('-')) throw new Error(`unknown option ${arg}`);
    else if (opts.outDir === null) opts.outDir = path.resolve(arg);
    else throw new Error(`unexpected argument ${arg}`);
  }
  if (!opts.lint && opts.outDir === null) {
    throw new Error('usage: node build.mjs OUTDIR [--rsvg-convert=PATH] [--jobs=N] | --lint');
  }
  return opts;
}

// Reads, resolves and checks both lists; returns the logos grouped by
// category and level, or throws with every problem found.
function loadContent() {
  const errors = [];
  const icons = loadIcons();
  const flags = loadFlags();
  const categories = [];
  const seenSource = new Map();
  const seenName = new Map();
  for (const list of LISTS) {
    const entries = readList(list, errors);
    const levels = Array.from({ length: list.levels }, () => []);
    for (const entry of entries) {
      if (entry.level > list.levels) {
        errors.push(`${entry.where}: level ${entry.level} past the last level ${list.levels}`);
        continue;
      }
      for (const [key, seen, what] of [[entry.source, seenSource, 'source'], [entry.name, seenName, 'answer']]) {
        if (seen.has(key)) errors.push(`${entry.where}: ${what} "${key}" already used at ${seen.get(key)}`);
        else seen.set(key, entry.where);
      }
      const pic = resolve(entry, icons, flags, errors);
      if (pic) levels[entry.level - 1].push({ ...entry, pic });
    }
    levels.forEach((logos, i) => {
      if (logos.length !== LEVEL_SIZE) {
        errors.push(`${list.file}: level ${i + 1} has ${logos.length} logos, needs ${LEVEL_SIZE}`);
      }
    });
    categories.push({ ...list, levels });
  }
  if (errors.length) throw new Error(errors.join('\n'));
  return categories;
}

function buildCatalogue(categories) {
  const catalogue = {};
  const renders = [];
  for (const { category, levels } of categories) {
    const colours = category === 'classic' ? CLASSIC_COLOURS : MODE_COLOURS;
    let below = 0;
    catalogue[category] = {
      levels: levels.map((logos, i) => {
        const level = {
          threshold: i === 0 ? 0 : Math.round(UNLOCK_SHARE * below),
          colour: colours[i],
          logos: logos.map(({ name, pic }) => {
            const unlock = `pictures/${pic.id}.png`;
            const lock = `pictures/${pic.id}-lock.png`;
            const svgs = pic.kind === 'flag' ? flagPictures(pic) : iconPictures(pic);
            renders.push({ file: unlock, svg: svgs.unlock }, { file: lock, svg: svgs.lock });
            return {
              name,
              letters: makePool(name, pic.id),
              unlock,
              lock,
              brand: pic.title,
              source: pic.source,
              licence: pic.licence,
            };
          }),
        };
        below += logos.length;
        return level;
      }),
    };
  }
  return { catalogue, renders };
}

function attributions(categories) {
  const lines = [
    'Emblem default catalogue: where each picture comes from',
    '',
    'Brand icons: simple-icons (https://simpleicons.org), CC0-1.0 unless noted.',
    'Country flags: flag-icons, MIT licence, (c) 2013 Panayiotis Lipiridis.',
    'Changes: each icon is drawn in its brand colour (the locked picture in grey,',
    'flags desaturated) on a rounded tile and rasterised to 512x512 PNG.',
    'All trademarks, logos and brand names belong to their owners.',
    '',
  ];
  const used = new Set(categories.flatMap((c) => c.levels.flat().map((logo) => logo.pic.licence)));
  lines.push('Licences:');
  for (const licence of [...used].sort()) lines.push(`  ${licence}: ${LICENCE_TEXTS[licence]}`);
  lines.push('');
  for (const { category, levels } of categories) {
    levels.forEach((logos, i) => {
      lines.push(`[${category} level ${i + 1}]`);
      for (const { pic } of logos) {
        const upstream = pic.upstream ? `; drawn from ${pic.upstream}` : '';
        lines.push(`pictures/${pic.id}.png: ${pic.title} (${pic.source}; ${pic.licence}${upstream})`);
      }
      lines.push('');
    });
  }
  return lines.join('\n');
}

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  const categories = loadContent();
  const { catalogue, renders } = buildCatalogue(categories);
  if (opts.lint) {
    console.log(`content lists: ${renders.length / 2} logos: ok`);
    return;
  }

  const pictures = path.join(opts.outDir, 'pictures');
  const catalogueFile = path.join(opts.outDir, 'catalogue.json');
  fs.mkdirSync(pictures, { recursive: true });
  fs.rmSync(catalogueFile, { force: true });
  // Pictures left over from an older list would ship by mistake: clear them.
  const wanted = new Set(renders.map((r) => path.basename(r.file)));
  for (const old of fs.readdirSync(pictures)) {
    if (old.endsWith('.png') && !wanted.has(old)) fs.rmSync(path.join(pictures, old));
  }
  await runAll(renders.map((r) => () => rasterise(opts.rsvg, r.svg, path.join(opts.outDir, r.file))), opts.jobs);

  fs.copyFileSync(path.join(HERE, 'credits.txt'), path.join(opts.outDir, 'credits.txt'));
  fs.writeFileSync(path.join(opts.outDir, 'attributions.txt'), attributions(categories));
  // The catalogue comes last: its presence marks a finished build.
  fs.writeFileSync(catalogueFile, `${JSON.stringify(catalogue, null, 2)}\n`);
  console.log(`content: ${renders.length / 2} logos, ${renders.length} pictures in ${opts.outDir}`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((err) => {
    console.error(`content build failed:\n${err.message}`);
    process.exit(1);
  });
}
