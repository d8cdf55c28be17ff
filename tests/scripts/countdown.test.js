'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makePage, readScript } = require('./helpers');

const countdown = readScript('countdown.js');

// The shell's page as shell/pages writes it, with the clock and the
// interval timer in the test's hands.
function pageCounting(seconds, { done = 'Trying\u2026', action = true } = {}) {
  const page = makePage(
    `<p id="status" data-seconds="${seconds}" data-before="Trying again in " data-after=" s\u2026"` +
      ` data-done="" data-event="velmor-countdown-done">Trying again in ${seconds} s\u2026</p>` +
      (action ? '<a id="action" href="#again">Try again</a>' : ''),
    'shell://localhost/unreachable',
  );
  page.document.getElementById('status').dataset.done = done;
  page.now = 1_000_000;
  page.ticks = [];
  page.cleared = [];
  page.window.Date.now = () => page.now;
  page.window.setInterval = (tick, every) => {
    page.ticks.push({ tick, every });
    return page.ticks.length;
  };
  page.window.clearInterval = (id) => page.cleared.push(id);
  page.window.eval(countdown);
  page.text = () => page.document.getElementById('status').textContent;
  // One interval tick at `ms` after the load.
  page.at = (ms) => {
    page.now = 1_000_000 + ms;
    page.ticks[0].tick();
    return page.text();
  };
  return page;
}

test('counts down each second from the load, then says it is trying', () => {
  const page = pageCounting(3);
  assert.equal(page.ticks.length, 1);
  assert.equal(page.ticks[0].every, 1000);
  assert.equal(page.text(), 'Trying again in 3 s\u2026');
  assert.deepEqual(
    [1000, 2000, 2500, 3000].map((ms) => page.at(ms)),
    ['Trying again in 2 s\u2026', 'Trying again in 1 s\u2026', 'Trying again in 1 s\u2026', 'Trying\u2026'],
  );
  assert.deepEqual(page.cleared, [1]);
});

test('a late timer still shows the seconds really left', () => {
  const page = pageCounting(30);
  assert.equal(page.at(7400), 'Trying again in 23 s\u2026');
});

test('the button and the shell\'s event end the count at once', () => {
  for (const start of [
    (page) => page.document.getElementById('action').click(),
    (page) => page.window.dispatchEvent(new page.window.Event('velmor-countdown-done')),
  ]) {
    const page = pageCounting(27);
    start(page);
    assert.equal(page.text(), 'Trying\u2026');
    assert.deepEqual(page.cleared, [1]);
  }
});

test('the texts are text, never markup', () => {
  const page = pageCounting(0, { done: '<img src=x onerror="window.hit=1">', action: false });
  page.at(0);
  assert.equal(page.text(), '<img src=x onerror="window.hit=1">');
  assert.equal(page.document.querySelector('img'), null);
});

test('a page without the line is left alone', () => {
  const page = makePage('<p>nothing to count</p>');
  page.window.eval(countdown);
  assert.equal(page.document.body.innerHTML, '<p>nothing to count</p>');
});
