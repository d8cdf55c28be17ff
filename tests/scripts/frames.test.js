'use strict';
// WebView2 injects the shell's scripts into every frame, WebKitGTK into the
// top-level document only. In a frame, each script must do nothing at all.
const test = require('node:test');
const assert = require('node:assert/strict');
const { bridgeScript, makePage, readScript } = require('./helpers');

const content = `
  <header id="bar" data-velmor-drag-region><span id="title">title</span></header>
  <a id="link" href="https://example.com/x" target="_blank">link</a>`;

// The window of the top-level document, of a frame in it, or of a frame in
// that frame, with `content` as its markup.
function windowAt(depth) {
  const page = makePage(depth === 0 ? content : '<iframe id="frame"></iframe>');
  let window = page.window;
  for (let level = 1; level <= depth; level += 1) {
    window = window.document.getElementById('frame').contentWindow;
    window.document.body.innerHTML = level === depth ? content : '<iframe id="frame"></iframe>';
  }
  return window;
}

// Stand-ins for both transports and a record of everything done with them
// and of every listener added in the window (until `done.watching` is
// cleared: jsdom adds its own when links are clicked).
function instrument(window) {
  const done = [];
  const record = (what) => (...values) => {
    done.push(what);
    return new window.Promise(() => {});
  };
  window.webkit = { messageHandlers: { velmor: { postMessage: record('webkit post') } } };
  window.chrome = { webview: { postMessage: record('webview post'), addEventListener: record('webview listener') } };
  const add = window.EventTarget.prototype.addEventListener;
  Object.defineProperty(done, 'watching', { value: true, writable: true });
  window.EventTarget.prototype.addEventListener = function (type, ...rest) {
    if (done.watching) done.push(`listener ${type}`);
    return Reflect.apply(add, this, [type, ...rest]);
  };
  return done;
}

// Presses the drag region and clicks the new-window link; what was cancelled.
function interact(window) {
  const init = { bubbles: true, cancelable: true, composed: true, button: 0, detail: 1 };
  const press = new window.MouseEvent('mousedown', init);
  window.document.getElementById('title').dispatchEvent(press);
  const click = new window.MouseEvent('click', init);
  window.document.getElementById('link').dispatchEvent(click);
  return { press: press.defaultPrevented, click: click.defaultPrevented };
}

for (const transport of ['webkit', 'webview2']) {
  test(`${transport}: the bridge defines nothing and touches no transport in a frame`, () => {
    for (const depth of [0, 1, 2]) {
      const window = windowAt(depth);
      const done = instrument(window);
      window.eval(bridgeScript(transport));
      const defined = Object.getOwnPropertyNames(window).includes('__VELMOR_INTERNALS__');
      if (depth === 0) {
        assert.equal(defined, true);
        window.__VELMOR_INTERNALS__.invoke('greet', {});
        assert.deepEqual(done, transport === 'webkit' ? ['webkit post'] : ['webview listener', 'webview post']);
      } else {
        assert.equal(defined, false, `depth ${depth}`);
        assert.equal(window.eval('typeof __VELMOR_INTERNALS__'), 'undefined', `depth ${depth}`);
        assert.deepEqual(done, [], `depth ${depth}`);
      }
    }
  });
}

test('drag regions and the link interceptor listen in the top-level document only', () => {
  for (const depth of [0, 1, 2]) {
    const window = windowAt(depth);
    const done = instrument(window);
    // What a frame's own page might define under the bridge's name.
    window.__VELMOR_INTERNALS__ = { invoke: (cmd) => done.push(cmd) };
    window.eval(readScript('drag_region.js'));
    window.eval(readScript('link_interceptor.js'));
    done.watching = false;
    const cancelled = interact(window);
    if (depth === 0) {
      assert.deepEqual(cancelled, { press: true, click: true });
      assert.deepEqual(done, ['listener mousedown', 'listener click', 'window:start_dragging', 'opener:open_url']);
    } else {
      assert.deepEqual(cancelled, { press: false, click: false }, `depth ${depth}`);
      assert.deepEqual(done, [], `depth ${depth}`);
    }
  }
});

test('the scripts a frame shares with its page leave the page\'s bridge alone', async () => {
  // WebView2 runs the same scripts in the page and in its frame.
  const page = makePage(`<iframe id="frame"></iframe>${content}`);
  const frame = page.document.getElementById('frame').contentWindow;
  frame.document.body.innerHTML = content;
  const sent = [];
  page.window.webkit = { messageHandlers: { velmor: { postMessage: (text) => {
    sent.push(JSON.parse(text).cmd);
    return new page.window.Promise(() => {});
  } } } };
  for (const window of [page.window, frame]) {
    window.eval(bridgeScript('webkit'));
    window.eval(readScript('drag_region.js'));
    window.eval(readScript('link_interceptor.js'));
  }
  assert.deepEqual(interact(frame), { press: false, click: false });
  assert.deepEqual(sent, []);
  assert.deepEqual(interact(page.window), { press: true, click: true });
  assert.deepEqual(sent, ['window:start_dragging', 'opener:open_url']);
});
