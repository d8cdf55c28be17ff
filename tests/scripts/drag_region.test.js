'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makePage, readScript } = require('./helpers');

const dragRegion = readScript('drag_region.js');

function pageWith(body) {
  const page = makePage(body);
  page.calls = [];
  page.window.__VELMOR_INTERNALS__ = {
    invoke: (cmd, args) => {
      page.calls.push(args === undefined ? [cmd] : [cmd, args]);
      return new page.window.Promise(() => {});
    },
  };
  page.window.eval(dragRegion);
  // What the page's own handlers see.
  page.seenByPage = 0;
  page.document.addEventListener('mousedown', () => {
    page.seenByPage += 1;
  });
  return page;
}

function press(page, target, init = {}) {
  const event = new page.window.MouseEvent('mousedown', {
    bubbles: true,
    cancelable: true,
    composed: true,
    button: 0,
    detail: 1,
    ...init,
  });
  const element = typeof target === 'string' ? page.document.getElementById(target) : target;
  element.dispatchEvent(event);
  return event;
}

const titleBar = `
  <header id="bar" data-velmor-drag-region>
    <span id="title">Velmor <b id="bold">app</b></span>
    <button id="close"><span id="close-icon">x</span></button>
    <a id="link" href="/help">help</a>
    <input id="search">
    <div id="nested-region" data-velmor-drag-region><button id="nested-button">b</button></div>
  </header>
  <main id="content">text</main>`;

test('a single press in a drag region starts dragging; a double press toggles maximized', () => {
  const cases = [
    // [what, element, press init, command or null]
    ['single press on the marked element', 'bar', { detail: 1 }, 'window:start_dragging'],
    ['single press on text inside it', 'bold', { detail: 1 }, 'window:start_dragging'],
    ['synthetic press without a count', 'title', { detail: 0 }, 'window:start_dragging'],
    ['double press', 'title', { detail: 2 }, 'window:toggle_maximize'],
    ['triple press', 'title', { detail: 3 }, null],
    ['secondary button', 'title', { button: 2 }, null],
    ['middle button', 'title', { button: 1 }, null],
  ];
  for (const [what, id, init, command] of cases) {
    const page = pageWith(titleBar);
    const event = press(page, id, init);
    assert.deepEqual(page.calls, command === null ? [] : [[command]], what);
    const taken = init.button === undefined || init.button === 0;
    assert.equal(event.defaultPrevented, taken, what);
    assert.equal(page.seenByPage, taken ? 0 : 1, `${what}: page handlers`);
  }
});

test('presses on controls and outside regions stay with the page', () => {
  for (const id of ['close', 'close-icon', 'link', 'search', 'nested-button', 'content']) {
    const page = pageWith(titleBar);
    const event = press(page, id);
    assert.deepEqual(page.calls, [], id);
    assert.equal(event.defaultPrevented, false, id);
    assert.equal(page.seenByPage, 1, id);
  }
});

test('a drag region may hold shadow content', () => {
  const page = pageWith('<div id="host" data-velmor-drag-region></div>');
  const shadow = page.document.getElementById('host').attachShadow({ mode: 'open' });
  shadow.innerHTML = '<span>title</span><button>x</button><div data-velmor-drag-region><i>in</i></div>';
  press(page, shadow.querySelector('span'), { detail: 2 });
  press(page, shadow.querySelector('button'));
  press(page, shadow.querySelector('i'));
  assert.deepEqual(page.calls, [['window:toggle_maximize'], ['window:start_dragging']]);

  // A closed tree is opaque from the window: its host decides.
  const closedPage = pageWith('<div id="host" data-velmor-drag-region></div>');
  const closed = closedPage.document.getElementById('host').attachShadow({ mode: 'closed' });
  closed.innerHTML = '<button>x</button>';
  press(closedPage, closed.querySelector('button'));
  assert.deepEqual(closedPage.calls, [['window:start_dragging']]);
});
