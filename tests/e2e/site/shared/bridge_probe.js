// Calls the native bridge the way a page can and reports how every call
// settled. Loaded by the bridge fixture pages of each origin.
(function () {
  'use strict';

  var SETTLE_MS = 3000;
  var WRONG_KEY_MS = 2000;

  function describe(value) {
    return { type: typeof value, isError: value instanceof Error,
             text: value instanceof Error ? value.message : String(value) };
  }

  // Resolves with how `promise` settled within `ms`; never rejects.
  function settle(promise, ms) {
    return new Promise(function (resolve) {
      var timer = setTimeout(function () { resolve({ state: 'pending' }); }, ms);
      Promise.resolve(promise).then(function (value) {
        clearTimeout(timer);
        resolve(Object.assign({ state: 'fulfilled' }, describe(value)));
      }, function (reason) {
        clearTimeout(timer);
        resolve(Object.assign({ state: 'rejected' }, describe(reason)));
      });
    });
  }

  function call(thunk, ms) {
    try {
      return settle(thunk(), ms);
    } catch (error) {
      return Promise.resolve(Object.assign({ state: 'threw' }, describe(error)));
    }
  }

  var COMMANDS = [
    ['window:start_dragging', {}],
    ['event:listen', { event: 'e2e', handler: 1 }],
    ['opener:open_url', { url: 'https://foreign.test/opened-by-bridge' }],
    ['greet', { name: 'e2e' }],
    ['core:channel_fetch', { id: 1 }]
  ];

  // A hostile page: watches every object serialised and every toJSON
  // lookup for anything that looks like the bridge's 32-digit run key.
  var keySeen = [];
  var KEY = /^[0-9a-f]{32}$/;
  function inspect(value) {
    if (typeof value === 'string' && KEY.test(value)) keySeen.push(value);
    if (value && typeof value === 'object') {
      Object.keys(value).forEach(function (name) {
        if (typeof value[name] === 'string' && KEY.test(value[name])) keySeen.push(name);
      });
    }
  }
  var realStringify = JSON.stringify;
  function spyOnSerialising() {
    Object.defineProperty(Object.prototype, 'toJSON', {
      configurable: true,
      get: function () { inspect(this); return undefined; }
    });
    JSON.stringify = function (value) { inspect(value); return realStringify.apply(JSON, arguments); };
  }
  function stopSpying() {
    delete Object.prototype.toJSON;
    JSON.stringify = realStringify;
  }

  function run() {
    spyOnSerialising();
    var internals = window.__VELMOR_INTERNALS__;
    var handlers = window.webkit && window.webkit.messageHandlers;
    var handler = handlers && handlers.velmor;
    var calls = COMMANDS.map(function (entry) {
      return call(function () { return internals.invoke(entry[0], entry[1]); }, SETTLE_MS);
    });
    // A message whose key is not the page's key: the native side must ignore
    // it, so the promise postMessage returns never settles.
    calls.push(call(function () {
      return handler.postMessage(JSON.stringify(
        { key: '0000000000000000000000000000000000000000000000000000000000000000',
          id: 1, cmd: 'greet', args: {} }));
    }, WRONG_KEY_MS));
    // Only strings are bridge messages: anything else gets no answer either.
    calls.push(call(function () { return handler.postMessage(42); }, WRONG_KEY_MS));
    Promise.all(calls).then(function (results) {
      stopSpying();
      var byCommand = {};
      COMMANDS.forEach(function (entry, i) { byCommand[entry[0]] = results[i]; });
      e2e.report('bridge', {
        hasInternals: typeof internals === 'object' && internals !== null &&
                      typeof internals.invoke === 'function',
        hasHandler: typeof handler === 'object' && handler !== null &&
                    typeof handler.postMessage === 'function',
        internalsKeys: internals ? Object.keys(internals) : [],
        results: byCommand,
        wrongKey: results[COMMANDS.length],
        nonString: results[COMMANDS.length + 1],
        keySeen: keySeen
      });
    });
  }

  if (document.readyState === 'complete') run();
  else window.addEventListener('load', run);
})();
