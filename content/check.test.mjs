// The catalogue checker must turn down every kind of broken catalogue the
// game would choke on. Each case starts from a small valid catalogue, breaks
// one thing, and expects a message naming the place and the field.
//
//   node --test check.test.mjs

import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { checkCatalogue, crc32, poolProblems, nameProblems, readPng } from './check.mjs';

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

// A grey PNG of the given size; rows < height leaves the image data short.
function png(width, height, rows = height) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 0; // greyscale
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.alloc(rows * (width + 1)))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// 10 + 5 levels of 20 logos with short names ("A0", "A1" …), 21-token pools
// and a picture file for every unlock and lock path.
const fixtureDirs = [];
after(() => fixtureDirs.forEach((dir) => fs.rmSync(dir, { recursive: true, force: true })));

function validFixture() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'emblem-check-'));
  fixtureDirs.push(dir);
  fs.mkdirSync(path.join(dir, 'pictures'));
  const picture = png(512, 512);
  let n = 0;
  const category = (levels, colours) => ({
    levels: Array.from({ length: levels }, (_, li) => ({
      threshold: Math.round((2 / 3) * 20 * li),
      colour: colours[li],
      logos: Array.from({ length: 20 }, () => {
        const id = n++;
        const name = `${String.fromCharCode(65 + (id % 26))}${Math.floor(id / 26)}`;
        const letters = [...name, ...'ETAOINSRHLDCUMFPGWYBV'].slice(0, 21).join(' ');
        for (const f of [`l${id}.png`, `l${id}-lock.png`]) fs.writeFileSync(path.join(dir, 'pictures', f), picture);
        return { name, letters, unlock: `pictures/l${id}.png`, lock: `pictures/l${id}-lock.png`, source: `s${id}` };
      }),
    })),
  });
  const catalogue = {
    classic: category(10, ['#000001', '#000002', '#000003', '#000004', '#000005', '#000006', '#000007', '#000008', '#000009', '#00000A']),
    modes: category(5, ['#100001', '#100002', '#100003', '#100004', '#100005']),
  };
  return { dir, catalogue };
}

test('a valid catalogue passes', () => {
  const { dir, catalogue } = validFixture();
  const { problems, logoCount, levelCount } = checkCatalogue(catalogue, dir);
  assert.deepEqual(problems, []);
  assert.equal(logoCount, 300);
  assert.equal(levelCount, 15);
});

const broken = [
  ['a missing level', (c) => c.classic.levels.pop(), /classic: 9 levels, expected 10/],
  ['a missing category', (c) => delete c.modes, /special mode: no "modes.levels" list/],
  ['a short level', (c) => c.modes.levels[2].logos.pop(), /special mode level 3 logos: 19, expected 20/],
  ['a first level that is not open', (c) => { c.classic.levels[0].threshold = 1; }, /classic level 1 threshold: 1, the first level opens at 0/],
  ['an unreachable threshold', (c) => { c.classic.levels[1].threshold = 21; }, /classic level 2 threshold: 21, but the levels below hold only 20 logos/],
  ['a threshold below the one before', (c) => { c.modes.levels[3].threshold = 5; }, /special mode level 4 threshold: 5, lower than the level before \(27\)/],
  ['a colour that is not #RRGGBB', (c) => { c.classic.levels[4].colour = 'red'; }, /classic level 5 colour: "red" is not #RRGGBB/],
  ['two levels of one colour', (c) => { c.modes.levels[1].colour = '#100001'; }, /special mode level 2 colour: #100001 already used by level 1/],
  ['a lower-case name', (c) => { c.classic.levels[0].logos[3].name = 'd0'; }, /classic level 1 logo 4 \(d0\) name: "d0" holds characters/],
  ['a name of seven words', (c) => { c.classic.levels[0].logos[0].name = 'A B C D E F G'; }, /classic level 1 logo 1 \(A B C D E F G\) name: .*more than 6 words/],
  ['a brand twice', (c) => { c.modes.levels[4].logos[19].name = 'A0'; }, /special mode level 5 logo 20 \(A0\) name: "A0" already used by classic level 1 logo 1/],
  ['a source twice', (c) => { c.modes.levels[0].logos[0].source = 's7'; }, /special mode level 1 logo 1 .* source: "s7" already used/],
  ['a pool that cannot spell its name', (c) => { c.classic.levels[6].logos[2].letters = 'Q '.repeat(20) + 'Q'; }, /classic level 7 logo 3 .* letters: first 7 tokens cannot spell/],
  ['a pool too short to show', (c) => { c.classic.levels[0].logos[0].letters = 'A 0 E T'; }, /classic level 1 logo 1 \(A0\) letters: 4 tokens, the game shows 7/],
  ['a missing picture', (c, dir) => fs.rmSync(path.join(dir, 'pictures', 'l5-lock.png')), /classic level 1 logo 6 \(F0\) lock: "pictures\/l5-lock.png" file not found/],
  ['a picture outside the folder', (c) => { c.classic.levels[0].logos[0].unlock = '../l0.png'; }, /classic level 1 logo 1 \(A0\) unlock: "..\/l0.png" must be a .png path inside/],
  ['one picture for two logos', (c) => { c.classic.levels[0].logos[1].unlock = 'pictures/l0.png'; }, /classic level 1 logo 2 \(B0\) unlock: "pictures\/l0.png" already used by classic level 1 logo 1/],
  ['a picture of the wrong size', (c, dir) => fs.writeFileSync(path.join(dir, 'pictures', 'l9.png'), png(256, 256)), /logo 10 \(J0\) unlock: "pictures\/l9.png" is 256×256, expected 512×512/],
  ['a corrupted picture', (c, dir) => {
    const file = path.join(dir, 'pictures', 'l9.png');
    const bytes = fs.readFileSync(file);
    bytes[bytes.length - 20] ^= 0xff; // inside the IDAT chunk
    fs.writeFileSync(file, bytes);
  }, /logo 10 \(J0\) unlock: "pictures\/l9.png" bad CRC in IDAT chunk/],
  ['a picture with missing rows', (c, dir) => fs.writeFileSync(path.join(dir, 'pictures', 'l9.png'), png(512, 512, 500)), /logo 10 \(J0\) unlock: .*image data holds 256500 bytes, expected 262656/],
  ['a picture that is not a PNG', (c, dir) => fs.writeFileSync(path.join(dir, 'pictures', 'l9.png'), 'GIF89a'), /"pictures\/l9.png" not a PNG/],
];

test('broken catalogues are turned down with the place named', async (t) => {
  for (const [what, breakIt, message] of broken) {
    await t.test(what, () => {
      const { dir, catalogue } = validFixture();
      breakIt(catalogue, dir);
      const { problems } = checkCatalogue(catalogue, dir);
      assert.ok(problems.some((p) => message.test(p)), `expected ${message}, got:\n${problems.join('\n')}`);
    });
  }
});

test('the shown part of the pool follows the name length', () => {
  const pad = (tokens) => [...tokens, ...Array(21 - tokens.length).fill('Z')].join(' ');
  const at = (i, letters) => pad([...Array(i).fill('Z'), ...letters]); // letters from token i on
  const cases = [
    // name, letters, spellable within the shown tokens
    ['ABCD', at(3, ['A', 'B', 'C', 'D']), true], // last letter is token 7 of 7
    ['ABCD', at(4, ['A', 'B', 'C', 'D']), false], // last letter is token 8
    ['AB CD', at(9, ['A', 'B', 'C', 'D']), true], // the blank counts: 5 long, 14 shown
    ['ABCDE', at(10, ['A', 'B', 'C', 'D', 'E']), false],
    ['ABCDEFGHIJ', at(4, [...'ABCDEFGHIJ']), true], // 10 long, token 14 of 14
    ['ABCDEFGHIJ', at(5, [...'ABCDEFGHIJ']), false],
    ['ABCDEFGHIJK', at(10, [...'ABCDEFGHIJK']), true], // 11 long, all 21 shown
    ['APPLE', pad(['A', 'P', 'L', 'E']), false], // one P token cannot stand for two
    ['APPLE', pad(['A', 'P', 'L', 'E', 'P']), true],
  ];
  for (const [name, letters, ok] of cases) {
    const problems = poolProblems(name, letters).filter((p) => !p.includes('default pools'));
    assert.equal(problems.length === 0, ok, `${name} / ${letters}: ${problems.join('; ')}`);
  }
});

test('names: six words at most, 21 letters at most, no stray blanks', () => {
  const cases = [
    ['RED BULL', true],
    ['A B C D E F', true],
    ['A B C D E F G', false],
    ['ABCDEFGHIJ KLMNOPQRSTU', true], // 21 letters to type: the limit
    ['ABCDEFGHIJ KLMNOPQRSTUV', false],
    ['RED  BULL', false],
    [' RED', false],
    ['Red Bull', false],
    ['AT&T', true],
  ];
  for (const [name, ok] of cases) {
    assert.equal(nameProblems(name).length === 0, ok, `${name}: ${nameProblems(name).join('; ')}`);
  }
});

test('a PNG of the expected layout reads back its size', () => {
  assert.deepEqual(readPng(png(512, 512)), { width: 512, height: 512 });
  assert.throws(() => readPng(png(512, 512).subarray(0, 40)), /truncated/);
});
