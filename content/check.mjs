#!/usr/bin/env node
// Checks Emblem's default catalogue the way the game will read it:
//
//   node check.mjs path/to/catalogue.json
//
// Prints one line per problem (category, level, logo and field) and exits 1,
// or prints a one-line summary and exits 0. Standalone on purpose: it shares
// no code with the build, so a slip in the build cannot hide from it.

import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath } from 'node:url';

export const CATEGORIES = [
  { key: 'classic', label: 'classic', levels: 10 },
  { key: 'modes', label: 'special mode', levels: 5 },
];
export const LOGOS_PER_LEVEL = 20;
export const PICTURE_SIZE = 512;
const POOL_TOKENS = 21; // every default pool is this long
const MAX_WORDS = 6;
const MAX_LETTERS = 21;

// How many pool tokens the game shows for a name of len characters.
export function shownTokens(len) {
  return len <= 4 ? 7 : len <= 10 ? 14 : 21;
}

// ---------------------------------------------------------------------------
// PNG

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

export function crc32(buf) {
  let c = 0xffffffff;
  for (const byte of buf) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

// Walks the chunks of a PNG, checks every CRC, inflates the image data and
// checks each row's filter byte. Returns { width, height } or throws.
export function readPng(buf) {
  if (buf.length < 8 || !buf.subarray(0, 8).equals(PNG_SIGNATURE)) throw new Error('not a PNG (bad signature)');
  let pos = 8;
  let header = null;
  let sawEnd = false;
  const data = [];
  while (pos < buf.length) {
    if (pos + 12 > buf.length) throw new Error('truncated chunk');
    const length = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    if (pos + 12 + length > buf.length) throw new Error(`truncated ${type} chunk`);
    const body = buf.subarray(pos + 8, pos + 8 + length);
    if (crc32(buf.subarray(pos + 4, pos + 8 + length)) !== buf.readUInt32BE(pos + 8 + length)) {
      throw new Error(`bad CRC in ${type} chunk`);
    }
    if (header === null && type !== 'IHDR') throw new Error('first chunk is not IHDR');
    if (type === 'IHDR') {
      header = {
        width: body.readUInt32BE(0),
        height: body.readUInt32BE(4),
        depth: body[8],
        colourType: body[9],
        interlace: body[12],
      };
    } else if (type === 'IDAT') {
      data.push(body);
    } else if (type === 'IEND') {
      sawEnd = true;
      pos += 12 + length;
      break;
    }
    pos += 12 + length;
  }
  if (!header) throw new Error('no IHDR chunk');
  if (!sawEnd) throw new Error('no IEND chunk');
  if (data.length === 0) throw new Error('no image data');
  const channels = CHANNELS[header.colourType];
  if (!channels) throw new Error(`unknown colour type ${header.colourType}`);
  if (header.interlace !== 0) throw new Error('interlaced');
  let pixels;
  try {
    pixels = zlib.inflateSync(Buffer.concat(data));
  } catch (err) {
    throw new Error(`image data does not inflate (${err.message})`);
  }
  const rowBytes = 1 + Math.ceil((header.width * channels * header.depth) / 8);
  if (pixels.length !== rowBytes * header.height) {
    throw new Error(`image data holds ${pixels.length} bytes, expected ${rowBytes * header.height}`);
  }
  for (let row = 0; row < header.height; row++) {
    if (pixels[row * rowBytes] > 4) throw new Error(`row ${row} has unknown filter ${pixels[row * rowBytes]}`);
  }
  return { width: header.width, height: header.height };
}

// ---------------------------------------------------------------------------
// Names and pools

export function nameProblems(name) {
  if (typeof name !== 'string' || name === '') return ['missing'];
  const problems = [];
  if (!/^[A-Z0-9&!.\- ]+$/.test(name)) problems.push(`"${name}" holds characters other than capitals, digits and & ! . -`);
  if (/^ | $|  /.test(name)) problems.push(`"${name}" has a leading, trailing or double blank`);
  if (name.split(' ').length > MAX_WORDS) problems.push(`"${name}" has more than ${MAX_WORDS} words`);
  const letters = name.replaceAll(' ', '').length;
  if (letters > MAX_LETTERS) problems.push(`"${name}" has ${letters} characters to type, more than ${MAX_LETTERS}`);
  return problems;
}

// Can the first tokens the game shows spell the name? Each non-blank
// character needs a one-character token of its own.
export function poolProblems(name, letters) {
  if (typeof letters !== 'string' || letters === '') return ['missing'];
  const tokens = letters.split(' ');
  const problems = [];
  if (tokens.some((t) => t === '')) problems.push('tokens must be separated by single blanks');
  const shown = shownTokens(name.length);
  if (tokens.length < shown) {
    problems.push(`${tokens.length} tokens, the game shows ${shown} for a name of ${name.length} characters`);
    return problems;
  }
  if (tokens.length !== POOL_TOKENS) problems.push(`${tokens.length} tokens, default pools hold ${POOL_TOKENS}`);
  const available = new Map();
  for (const t of tokens.slice(0, shown)) available.set(t, (available.get(t) ?? 0) + 1);
  const missing = [];
  for (const c of name.replaceAll(' ', '')) {
    const n = available.get(c) ?? 0;
    if (n === 0) missing.push(c);
    else available.set(c, n - 1);
  }
  if (missing.length) problems.push(`first ${shown} tokens cannot spell "${name}": missing ${missing.join(' ')}`);
  return problems;
}

// ---------------------------------------------------------------------------

// Checks a parsed catalogue whose pictures live under baseDir; returns the
// problems found and the logo count.
export function checkCatalogue(catalogue, baseDir) {
  const problems = [];
  const seenName = new Map();
  const seenSource = new Map();
  const seenPicture = new Map();
  const pngCache = new Map();
  let logoCount = 0;
  let levelCount = 0;

  const picture = (where, field, rel) => {
    if (typeof rel !== 'string' || rel === '') {
      problems.push(`${where} ${field}: missing`);
      return;
    }
    if (path.isAbsolute(rel) || rel.split(/[\\/]/).includes('..') || !rel.endsWith('.png')) {
      problems.push(`${where} ${field}: "${rel}" must be a .png path inside the catalogue's folder`);
      return;
    }
    if (seenPicture.has(rel)) problems.push(`${where} ${field}: "${rel}" already used by ${seenPicture.get(rel)}`);
    else seenPicture.set(rel, `${where} ${field}`);
    if (!pngCache.has(rel)) {
      let result;
      try {
        const { width, height } = readPng(fs.readFileSync(path.join(baseDir, rel)));
        result = width === PICTURE_SIZE && height === PICTURE_SIZE
          ? null
          : `is ${width}×${height}, expected ${PICTURE_SIZE}×${PICTURE_SIZE}`;
      } catch (err) {
        result = err.code === 'ENOENT' ? 'file not found' : err.message;
      }
      pngCache.set(rel, result);
    }
    const bad = pngCache.get(rel);
    if (bad) problems.push(`${where} ${field}: "${rel}" ${bad}`);
  };

  for (const { key, label, levels: wantLevels } of CATEGORIES) {
    const levels = catalogue?.[key]?.levels;
    if (!Array.isArray(levels)) {
      problems.push(`${label}: no "${key}.levels" list`);
      continue;
    }
    if (levels.length !== wantLevels) problems.push(`${label}: ${levels.length} levels, expected ${wantLevels}`);
    let below = 0;
    let lastThreshold = 0;
    const colours = new Map();
    levels.forEach((level, li) => {
      levelCount++;
      const lw = `${label} level ${li + 1}`;
      const { threshold, colour, logos } = level ?? {};
      if (!Number.isInteger(threshold) || threshold < 0) {
        problems.push(`${lw} threshold: ${JSON.stringify(threshold)} is not a whole number ≥ 0`);
      } else if (li === 0 && threshold !== 0) {
        problems.push(`${lw} threshold: ${threshold}, the first level opens at 0`);
      } else if (threshold > below) {
        problems.push(`${lw} threshold: ${threshold}, but the levels below hold only ${below} logos`);
      } else if (threshold < lastThreshold) {
        problems.push(`${lw} threshold: ${threshold}, lower than the level before (${lastThreshold})`);
      } else {
        lastThreshold = threshold;
      }
      if (typeof colour !== 'string' || !/^#[0-9A-Fa-f]{6}$/.test(colour)) {
        problems.push(`${lw} colour: ${JSON.stringify(colour)} is not #RRGGBB`);
      } else if (colours.has(colour.toUpperCase())) {
        problems.push(`${lw} colour: ${colour} already used by level ${colours.get(colour.toUpperCase())}`);
      } else {
        colours.set(colour.toUpperCase(), li + 1);
      }
      if (!Array.isArray(logos)) {
        problems.push(`${lw} logos: missing`);
        return;
      }
      if (logos.length !== LOGOS_PER_LEVEL) problems.push(`${lw} logos: ${logos.length}, expected ${LOGOS_PER_LEVEL}`);
      below += logos.length;
      logos.forEach((logo, gi) => {
        logoCount++;
        const where = `${lw} logo ${gi + 1}${typeof logo?.name === 'string' ? ` (${logo.name})` : ''}`;
        const name = logo?.name;
        for (const p of nameProblems(name)) problems.push(`${where} name: ${p}`);
        if (typeof name === 'string' && name !== '') {
          if (seenName.has(name)) problems.push(`${where} name: "${name}" already used by ${seenName.get(name)}`);
          else seenName.set(name, where);
          for (const p of poolProblems(name, logo.letters)) problems.push(`${where} letters: ${p}`);
        }
        if (logo?.source !== undefined) {
          if (seenSource.has(logo.source)) problems.push(`${where} source: "${logo.source}" already used by ${seenSource.get(logo.source)}`);
          else seenSource.set(logo.source, where);
        }
        picture(where, 'unlock', logo?.unlock);
        picture(where, 'lock', logo?.lock);
      });
    });
  }
  const wantLogos = CATEGORIES.reduce((n, c) => n + c.levels * LOGOS_PER_LEVEL, 0);
  if (logoCount !== wantLogos) problems.push(`catalogue: ${logoCount} logos, expected ${wantLogos}`);
  return { problems, logoCount, levelCount };
}

export function checkFile(file) {
  let catalogue;
  try {
    catalogue = JSON.parse(fs.readFileSync(file, 'utf8'));
  } catch (err) {
    return { problems: [`${file}: ${err.message}`], logoCount: 0, levelCount: 0 };
  }
  return checkCatalogue(catalogue, path.dirname(file));
}

function main() {
  const file = process.argv[2];
  if (!file || process.argv.length > 3) {
    console.error('usage: node check.mjs path/to/catalogue.json');
    process.exit(2);
  }
  const { problems, logoCount, levelCount } = checkFile(file);
  if (problems.length) {
    for (const p of problems) console.error(`content check: ${p}`);
    console.error(`content check: ${problems.length} problem${problems.length === 1 ? '' : 's'} in ${file}`);
    process.exit(1);
  }
  console.log(`content check: ${logoCount} logos, ${levelCount} levels: ok`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) main();
