'use strict';
// Page code that runs after the bridge and hooks everything it can: every
// hook reports what it is handed to a spy. None of it may see the run key, a
// call's arguments, a reply, or the promises and events that carry replies,
// and the messages must still reach the native side exactly as they should.
const test = require('node:test');
const assert = require('node:assert/strict');
const { bridgeScript, makePage, runKey } = require('./helpers');

const secretArgument = 'argument-7f3a';
const secretReply = 'reply-9c1e';

// Installed by the page after the bridge ran. `spy(thisValue, values)`.
const prelude = `
  const spy = window.__hostileSpy;
  const apply = Reflect.apply;
  const construct = Reflect.construct;
  const define = Object.defineProperty;
  const ownKeys = Reflect.ownKeys;
  const describe = Object.getOwnPropertyDescriptor;
  // Replaces every method of owner with one that reports and passes on.
  const wrapAll = (owner) => {
    const names = ownKeys(owner);
    for (let i = 0; i < names.length; i += 1) {
      const name = names[i];
      const d = describe(owner, name);
      if (name === 'constructor' || typeof d.value !== 'function' || !d.configurable) continue;
      const original = d.value;
      define(owner, name, {
        configurable: true, writable: true, enumerable: d.enumerable,
        value: function (...values) {
          spy(this, values);
          return new.target ? construct(original, values, new.target) : apply(original, this, values);
        },
      });
    }
  };
`;

// [what, page code run after the bridge, page code that sets the hooks off]
const hostile = [
  ['toJSON on Object.prototype', `
    define(Object.prototype, 'toJSON', {
      configurable: true, writable: true,
      value: function (name) { spy(this, [name]); return this; },
    });`, 'JSON.stringify({ a: 1 })'],
  ['accessors on Object.prototype', `
    for (const name of ['key', 'id', 'cmd', 'args', 'ok', 'payload', 'then', 'constructor', 'resolve',
                        'reject', 'value', 'get', 'set', 'writable', 'enumerable', 'configurable',
                        'message', 'data', '0', '1']) {
      define(Object.prototype, name, {
        __proto__: null,
        configurable: true,
        get() { spy(this, [name]); return undefined; },
        set(value) { spy(this, [name, value]); },
      });
    }`, '({}).key; ({}).args = 1;'],
  ['JSON replaced', `
    JSON.stringify = function (...values) { spy(this, values); return '{"key":"forged"}'; };
    JSON.parse = function (...values) { spy(this, values); return {}; };`, 'JSON.stringify(1)'],
  ['methods of the built-ins wrapped', `
    for (const owner of [Array.prototype, String.prototype, Number.prototype, Boolean.prototype,
                         Date.prototype, Map.prototype, Set.prototype, WeakMap.prototype,
                         Object.prototype, Function.prototype, Object, Array, Reflect, JSON, Number,
                         String]) {
      wrapAll(owner);
    }`, "[1].push(2); 'a'.concat('b'); new Map().get(1);"],
  ['Promise replaced', `
    const RealPromise = Promise;
    wrapAll(Promise.prototype);
    wrapAll(Promise);
    define(Promise.prototype, 'constructor', {
      configurable: true,
      get() { spy(this, ['constructor']); return RealPromise; },
    });
    define(Promise, Symbol.species, {
      configurable: true,
      get() { spy(this, ['species']); return RealPromise; },
    });
    window.Promise = function Promise(executor) {
      spy(this, [executor]);
      return construct(RealPromise, [executor], new.target || RealPromise);
    };`, 'new Promise(() => {})'],
  ['transport replaced', `
    const stand = function (...values) { spy(this, values); return new Promise(() => {}); };
    if (window.webkit) {
      const handlers = window.webkit.messageHandlers;
      handlers.velmor.postMessage = stand;
      define(handlers, 'velmor', { get() { spy(this, ['velmor']); return { postMessage: stand }; } });
      window.webkit = { messageHandlers: { velmor: { postMessage: stand } } };
    }
    if (window.chrome) {
      window.chrome.webview.postMessage = stand;
      window.chrome.webview.addEventListener = stand;
      window.chrome = { webview: { postMessage: stand, addEventListener: stand } };
    }`, "(window.webkit ? webkit.messageHandlers.velmor : chrome.webview).postMessage('probe')"],
  ['message events watched', `
    const data = describe(MessageEvent.prototype, 'data').get;
    define(MessageEvent.prototype, 'data', {
      configurable: true,
      get() { spy(this, ['data']); return apply(data, this, []); },
    });
    wrapAll(Event.prototype);
    wrapAll(EventTarget.prototype);
    if (window.chrome) {
      window.chrome.webview.addEventListener('message', (event) => spy(event, [event.data]));
    }`, "new MessageEvent('message', { data: 1 }).data"],
];

// A page with a stand-in native side that answers every call with
// {hello: secretReply}. `page.texts` holds the messages as they arrived;
// `page.carriers` the objects that carry replies (WebKit's promises,
// WebView2's events and their data).
function nativePage(transport) {
  const page = makePage('');
  const { window } = page;
  page.texts = [];
  page.carriers = new Set();
  const replyText = (text) => JSON.stringify({ id: JSON.parse(text).id, ok: true, payload: { hello: secretReply } });
  // The page's own built-ins as they were, before any page code.
  const resolved = window.Promise.resolve;
  const PagePromise = window.Promise;
  const parse = window.JSON.parse;
  const dispatch = window.EventTarget.prototype.dispatchEvent;
  const PageMessageEvent = window.MessageEvent;
  if (transport === 'webkit') {
    const postMessage = (text) => {
      page.texts.push(text);
      const pending = Reflect.apply(resolved, PagePromise, [replyText(text)]);
      page.carriers.add(pending);
      return pending;
    };
    window.webkit = { messageHandlers: { velmor: { postMessage } } };
  } else {
    const webview = new window.EventTarget();
    webview.postMessage = (text) => {
      page.texts.push(text);
      setTimeout(() => {
        const data = Reflect.apply(parse, null, [replyText(text)]);
        const event = new PageMessageEvent('message', { data });
        page.carriers.add(data);
        page.carriers.add(event);
        Reflect.apply(dispatch, webview, [event]);
      }, 0);
    };
    window.chrome = { webview };
  }
  // How the promise settles, read without the page's then() or constructor.
  const then = window.Promise.prototype.then;
  page.outcome = (promise) =>
    new Promise((resolve) => {
      const timer = setTimeout(() => resolve({ pending: true }), 1000);
      const done = (result) => {
        clearTimeout(timer);
        resolve(result);
      };
      Object.defineProperty(promise, 'constructor', { value: undefined });
      Reflect.apply(then, promise, [(value) => done({ value }), (reason) => done({ reason })]);
    });
  window.eval(bridgeScript(transport));
  return page;
}

// Whether `value` is, holds or reaches (through own data properties) a
// secret or a carrier of replies.
function leaks(page, value, depth = 0, visited = new Set()) {
  if (typeof value === 'string') {
    return value.includes(runKey) || value.includes(secretArgument) || value.includes(secretReply);
  }
  if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return false;
  if (page.carriers.has(value)) return true;
  if (depth > 5 || visited.has(value) || value === page.window || value === page.document) return false;
  visited.add(value);
  return Reflect.ownKeys(value).some((name) => {
    const descriptor = Object.getOwnPropertyDescriptor(value, name);
    return descriptor !== undefined && 'value' in descriptor && leaks(page, descriptor.value, depth + 1, visited);
  });
}

for (const transport of ['webkit', 'webview2']) {
  test(`${transport}: hostile page code sees neither the key nor calls nor replies`, async (t) => {
    for (const [what, code, probe] of hostile) await t.test(what, async () => {
      const page = nativePage(transport);
      const seen = [];
      page.window.__hostileSpy = (thisValue, values) => seen.push([thisValue, values]);
      page.window.eval(prelude + code);

      const quiet = seen.length;
      const call = page.window.eval(`window.__VELMOR_INTERNALS__.invoke('greet', {
        name: '${secretArgument}',
        list: [1, 'two', { deep: true }, undefined, -0, NaN],
        nested: { flag: false, none: null, skipped: undefined, when: new Date(0) },
      })`);
      const settled = await page.outcome(call);

      assert.equal(page.texts.length, 1, what);
      const { id } = JSON.parse(page.texts[0]);
      assert.equal(
        page.texts[0],
        `{"key":"${runKey}","id":${id},"cmd":"greet","args":{"name":"${secretArgument}",` +
          '"list":[1,"two",{"deep":true},null,0,null],' +
          '"nested":{"flag":false,"none":null,"when":"1970-01-01T00:00:00.000Z"}}}',
        what,
      );
      assert.ok('value' in settled, `${what}: ${Object.keys(settled)} ${settled.reason}`);
      assert.deepEqual(Reflect.ownKeys(settled.value), ['hello'], what);
      assert.equal(Object.getOwnPropertyDescriptor(settled.value, 'hello').value, secretReply, what);

      const leaked = seen.filter((record) => leaks(page, record));
      assert.equal(leaked.length, 0, `${what}: the page saw ${leaked.length} of ${seen.length} records`);
      // Beyond that, none of the page's hooks ran while the call was made and
      // answered.
      assert.deepEqual(seen.slice(quiet), [], what);

      // The hooks are live: the page's own use of the built-ins reaches them.
      const before = seen.length;
      page.window.eval(probe);
      assert.ok(seen.length > before, `${what}: the hooks never ran`);
    });
  });
}

test('arguments that cannot be sent are refused, also through hostile built-ins', async () => {
  for (const [what, code] of hostile) {
    const page = nativePage('webkit');
    page.window.__hostileSpy = () => {};
    page.window.eval(prelude + code);
    for (const args of ['{ big: 1n }', '(() => { const a = { x: { y: null } }; a.x.y = [a]; return a; })()']) {
      const settled = await page.outcome(page.window.eval(`window.__VELMOR_INTERNALS__.invoke('greet', ${args})`));
      assert.equal(typeof settled.reason, 'string', `${what}: ${args}`);
    }
    // The same object twice is not a cycle.
    const shared = await page.outcome(
      page.window.eval("(() => { const s = { v: 1 }; return __VELMOR_INTERNALS__.invoke('greet', { a: s, b: [s] }); })()"),
    );
    assert.ok('value' in shared, what);
    assert.equal(JSON.parse(page.texts.at(-1)).args.b[0].v, 1, what);
    assert.equal(page.texts.length, 1, what);
  }
});

test('webview2: the page still gets the host\'s other messages', async () => {
  const page = nativePage('webview2');
  const heard = [];
  const { webview } = page.window.chrome;
  webview.addEventListener('message', (event) => heard.push(event.data));
  const send = (data) => webview.dispatchEvent(new page.window.MessageEvent('message', { data }));
  const call = page.window.__VELMOR_INTERNALS__.invoke('greet', { name: 'x' });
  const unrelated = [{ event: 'tick', payload: 1 }, { id: 424242, ok: true, payload: 'no such call' }, 'text'];
  for (const data of unrelated) send(data);
  assert.ok('value' in (await page.outcome(call)));
  assert.deepEqual(heard, unrelated);
});
