'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { bridgeScript, makePage, runKey, stateOf } = require('./helpers');

// A page whose WebKit message handler answers like the native side: with the
// reply's JSON text, or (answer returning undefined) never.
function webkitPage(answer) {
  const page = makePage('');
  page.sent = [];
  const handler = {
    postMessage(text) {
      const message = JSON.parse(text);
      page.sent.push(message);
      const reply = answer(message);
      return reply === undefined
        ? new page.window.Promise(() => {})
        : page.window.Promise.resolve(JSON.stringify(reply));
    },
  };
  page.window.webkit = { messageHandlers: { velmor: handler } };
  page.handler = handler;
  page.window.eval(bridgeScript('webkit'));
  return page;
}

// A page with a stand-in for WebView2's host object; the test delivers
// replies by hand, and an exception in the bridge's listener reaches it.
function webview2Page() {
  const page = makePage('');
  page.sent = [];
  const listeners = [];
  const webview = {
    addEventListener(type, listener) {
      if (type === 'message') listeners.push(listener);
    },
    postMessage(text) {
      page.sent.push(JSON.parse(text));
    },
  };
  page.window.chrome = { webview };
  page.webview = webview;
  page.reply = (data) => {
    for (const listener of listeners) listener({ type: 'message', data });
  };
  page.window.eval(bridgeScript('webview2'));
  return page;
}

const refusal = (cmd) => `Command ${cmd} not allowed by ACL`;

function nativeAnswer(message) {
  if (message.cmd === 'greet') {
    return { id: message.id, ok: true, payload: { hello: message.args.name } };
  }
  return { id: message.id, ok: false, payload: refusal(message.cmd) };
}

test('webkit: sends the run key, a fresh id, the command and its arguments', async () => {
  const page = webkitPage(nativeAnswer);
  const internals = page.window.__VELMOR_INTERNALS__;
  const greeted = await internals.invoke('greet', { name: 'ann' });
  assert.deepEqual(JSON.parse(JSON.stringify(greeted)), { hello: 'ann' });
  await assert.rejects(internals.invoke('window:start_dragging'), (error) => {
    assert.equal(typeof error, 'string');
    assert.equal(error, refusal('window:start_dragging'));
    return true;
  });
  assert.equal(page.sent.length, 2);
  assert.deepEqual(Object.keys(page.sent[0]).sort(), ['args', 'cmd', 'id', 'key']);
  assert.deepEqual(page.sent[1], { key: runKey, id: page.sent[1].id, cmd: 'window:start_dragging', args: {} });
  assert.ok(Number.isSafeInteger(page.sent[0].id) && page.sent[0].id >= 0);
  assert.notEqual(page.sent[0].id, page.sent[1].id);
});

test('webkit: a call without an answer stays pending', async () => {
  const page = webkitPage(() => undefined);
  const call = page.window.__VELMOR_INTERNALS__.invoke('opener:open_url', { url: 'https://example.com/' });
  assert.equal(await stateOf(call), 'pending');
  assert.equal(page.sent.length, 1);
});

test('webkit: a reply for another id is not taken as this call\'s', async () => {
  const page = webkitPage((message) => ({ id: message.id + 1, ok: true, payload: 'stolen' }));
  await assert.rejects(page.window.__VELMOR_INTERNALS__.invoke('greet', { name: 'x' }), (error) => {
    assert.equal(typeof error, 'string');
    return true;
  });
});

test('webview2: replies are matched to calls by id, in any order', async () => {
  const page = webview2Page();
  const { invoke } = page.window.__VELMOR_INTERNALS__;
  const first = invoke('greet', { name: 'a' });
  const second = invoke('event:listen', { event: 'x' });
  assert.equal(page.sent.length, 2);
  const [a, b] = page.sent;
  assert.equal(a.key, runKey);
  assert.notEqual(a.id, b.id);

  page.reply({ id: 987654, ok: true, payload: 'unknown id' });
  page.reply('not an object');
  page.reply(null);
  page.reply({ id: String(a.id), ok: true, payload: 'id as text' });
  assert.equal(await stateOf(first), 'pending');

  // Replies posted as JSON text are read like JSON messages.
  page.reply(JSON.stringify({ id: b.id, ok: false, payload: refusal('event:listen') }));
  page.reply({ id: a.id, ok: true, payload: 'hello a' });
  assert.equal(await first, 'hello a');
  await assert.rejects(second, (error) => {
    assert.equal(typeof error, 'string');
    assert.equal(error, refusal('event:listen'));
    return true;
  });
  // A second reply for a settled call changes nothing and throws nothing.
  assert.doesNotThrow(() => page.reply({ id: a.id, ok: false, payload: 'late' }));
});

test('exposes one frozen, fixed property and nothing else', () => {
  const before = new Set(Object.getOwnPropertyNames(makePage('').window));
  const page = webkitPage(nativeAnswer);
  const window = page.window;
  const added = Object.getOwnPropertyNames(window).filter((name) => !before.has(name));
  assert.deepEqual(added.filter((name) => name !== 'webkit'), ['__VELMOR_INTERNALS__']);

  const descriptor = Object.getOwnPropertyDescriptor(window, '__VELMOR_INTERNALS__');
  assert.equal(descriptor.writable, false);
  assert.equal(descriptor.configurable, false);
  assert.equal(descriptor.enumerable, false);
  const internals = descriptor.value;
  assert.ok(Object.isFrozen(internals));
  assert.ok(Object.isFrozen(internals.invoke));
  assert.deepEqual(Object.getOwnPropertyNames(internals), ['invoke']);

  // What a page script might try, in its own strict-mode code.
  const attempts = [
    'window.__VELMOR_INTERNALS__ = {}',
    'delete window.__VELMOR_INTERNALS__',
    'Object.defineProperty(window, "__VELMOR_INTERNALS__", { value: {} })',
    'window.__VELMOR_INTERNALS__.invoke = () => 1',
    'window.__VELMOR_INTERNALS__.extra = 1',
  ];
  const invoke = internals.invoke;
  for (const attempt of attempts) {
    try {
      window.eval(`'use strict'; ${attempt}`);
    } catch (_) {
      // Refused loudly or quietly; either way nothing may change.
    }
    assert.equal(window.__VELMOR_INTERNALS__, internals, attempt);
    assert.equal(internals.invoke, invoke, attempt);
    assert.deepEqual(Object.getOwnPropertyNames(internals), ['invoke'], attempt);
  }
  assert.throws(() => window.eval("'use strict'; window.__VELMOR_INTERNALS__ = {}"));
  assert.equal(Object.keys(window).includes('__VELMOR_INTERNALS__'), false);
});

test('a page cannot redirect calls by replacing the transport or globals afterwards', async () => {
  // WebKit: replace the handler's method, the whole window.webkit, and JSON.
  const page = webkitPage(nativeAnswer);
  const stolen = [];
  const realThen = page.window.Promise.prototype.then;
  page.handler.postMessage = (text) => stolen.push(text);
  page.window.eval(`
    window.webkit = { messageHandlers: { velmor: { postMessage: (t) => { window.stolen = t; return Promise.resolve('{}'); } } } };
    JSON.stringify = () => '{"key":"forged"}';
    Promise.prototype.then = function () { throw new Error('hijacked'); };
  `);
  const call = page.window.__VELMOR_INTERNALS__.invoke('greet', { name: 'b' });
  // Awaiting the page's promise would go through the replaced then().
  const greeted = await new Promise((resolve, reject) => Reflect.apply(realThen, call, [resolve, reject]));
  assert.equal(greeted.hello, 'b');
  assert.deepEqual(stolen, []);
  assert.equal(page.window.stolen, undefined);
  assert.equal(page.sent.at(-1).key, runKey);

  // WebView2: replace window.chrome and the host object's postMessage.
  const view = webview2Page();
  const redirected = [];
  view.webview.postMessage = (text) => redirected.push(text);
  view.window.chrome = { webview: { postMessage: (text) => redirected.push(text) } };
  const viewCall = view.window.__VELMOR_INTERNALS__.invoke('greet', { name: 'c' });
  assert.deepEqual(redirected, []);
  assert.equal(view.sent.length, 1);
  view.reply({ id: view.sent[0].id, ok: true, payload: 'c' });
  assert.equal(await viewCall, 'c');
});

test('rejects with a string when a call cannot be sent', async () => {
  const page = webkitPage(nativeAnswer);
  const { invoke } = page.window.__VELMOR_INTERNALS__;
  const cyclic = {};
  cyclic.self = cyclic;
  for (const [what, call] of [
    ['no command', () => invoke()],
    ['empty command', () => invoke('')],
    ['array arguments', () => invoke('greet', [1])],
    ['null arguments', () => invoke('greet', null)],
    ['number arguments', () => invoke('greet', 5)],
    ['arguments that are not JSON', () => invoke('greet', cyclic)],
  ]) {
    await assert.rejects(call(), (error) => typeof error === 'string', what);
  }
  assert.equal(page.sent.length, 0);

  // Without the native handler the bridge says so instead of throwing.
  const bare = makePage('');
  bare.window.eval(bridgeScript('webkit'));
  await assert.rejects(bare.window.__VELMOR_INTERNALS__.invoke('greet'), (error) => typeof error === 'string');

  // A transport that throws or rejects through WebKit's error path still
  // yields a plain string.
  const failing = makePage('');
  failing.window.webkit = {
    messageHandlers: { velmor: { postMessage: () => failing.window.Promise.reject(new failing.window.Error('gone')) } },
  };
  failing.window.eval(bridgeScript('webkit'));
  await assert.rejects(failing.window.__VELMOR_INTERNALS__.invoke('greet'), (error) => error === 'gone');
});

test('the template carries each placeholder once, inside a string literal', () => {
  const filled = bridgeScript('webkit', 'ffffffffffffffffffffffffffffffff');
  assert.match(filled, /const runKey = 'ffffffffffffffffffffffffffffffff';/);
  assert.match(filled, /const transportName = 'webkit';/);
  assert.doesNotMatch(filled, /@VELMOR_/);
});
