// Letter pools are made once at build time and shipped as they are: every
// pool must spell its answer within the tokens the game shows, and the same
// logo must always get the same pool.
//
//   node --test build.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { makePool, poolSize } from './build.mjs';
import { poolProblems, shownTokens } from './check.mjs';

// Lengths around each pool-size step, blanks, digits, repeated letters, and
// the longest names allowed.
const NAMES = [
  'O', 'WHO', 'PUMA', 'ETSY', 'APPLE', 'O2 O2', 'HTML5', 'DOTA 2', 'MASTERCARD', 'AIR CANADA',
  'DEUTSCHEBANK', 'STACK OVERFLOW', 'DRIBBBLE', 'SINGAPORE AIRLINES', 'ABCDEFGHIJ KLMNOPQRSTU',
  'A B C D E F',
];

test('every pool spells its name within the shown tokens', () => {
  for (const name of NAMES) {
    const pool = makePool(name, `seed-${name}`);
    assert.deepEqual(poolProblems(name, pool), [], `${name}: ${pool}`);
    assert.ok(pool.split(' ').every((t) => /^[A-Z0-9]$/.test(t)), `${name}: ${pool}`);
  }
});

test('the build and the checker agree on the pool sizes', () => {
  for (let len = 0; len <= 30; len++) assert.equal(poolSize(len), shownTokens(len), `length ${len}`);
});

test('pools are fixed per logo and differ between logos', () => {
  assert.equal(makePool('NETFLIX', 'netflix'), makePool('NETFLIX', 'netflix'));
  assert.notEqual(makePool('NETFLIX', 'netflix'), makePool('NETFLIX', 'spotify'));
  // Pinned values: a change here changes every shipped pool.
  assert.equal(makePool('APPLE', 'apple'), 'F P I O E V E A R L P G E A I M Y O G T T');
});

test('a name never sits spelt out in its pool', () => {
  for (let i = 0; i < 2000; i++) {
    const pool = makePool('NIKE', `shoe-${i}`).replaceAll(' ', '');
    assert.ok(!pool.slice(0, 7).includes('NIKE'), pool);
  }
});

test('a name longer than its pool is refused', () => {
  assert.throws(() => makePool('ABCDEFGHIJKLMNOPQRSTUV', 'x'), /does not fit/);
});
