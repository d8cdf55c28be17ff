// Velmor's page side of the bridge. Injected at document start into every
// main frame, before the page's own scripts, with the run key and the
// transport filled in by shell::scripts::bridge_script().
//
// Defines one thing: window.__VELMOR_INTERNALS__, a frozen object with
// invoke(cmd, args = {}) -> Promise. The promise resolves with the reply's
// payload, or rejects with the error text as a plain string.
(function () {
  'use strict';

  const runKey = '@VELMOR_RUN_KEY@';
  const transportName = '@VELMOR_TRANSPORT@';

  // Everything used per call is captured now, so that page scripts running
  // later cannot reroute or read other scripts' calls by replacing globals.
  const stringify = JSON.stringify;
  const parseJson = JSON.parse;
  const PromiseConstructor = Promise;
  const promiseThen = Promise.prototype.then;
  const apply = Reflect.apply;
  const defineProperty = Object.defineProperty;
  const freeze = Object.freeze;
  const isArray = Array.isArray;
  const toText = String;

  const errorText = (error) =>
    toText(error !== null && typeof error === 'object' && 'message' in error ? error.message : error);

  let nextId = 0;
  const freshId = () => {
    nextId = nextId >= Number.MAX_SAFE_INTEGER ? 1 : nextId + 1;
    return nextId;
  };

  const settle = (reply, id, resolve, reject) => {
    if (reply === null || typeof reply !== 'object' || reply.id !== id) {
      reject('malformed reply from the bridge');
    } else if (reply.ok === true) {
      resolve(reply.payload);
    } else {
      reject(toText(reply.payload));
    }
  };

  // Replies come as JSON text (WebKit's reply value, or WebView2's string
  // messages) or as the object itself (WebView2's JSON messages).
  const decode = (data) => {
    if (typeof data !== 'string') {
      return data;
    }
    try {
      return parseJson(data);
    } catch (_) {
      return null;
    }
  };

  // Each transport: send(text, id, resolve, reject).
  let send = null;

  if (transportName === 'webkit') {
    // WebKitGTK: postMessage returns a promise of the native reply's JSON
    // text. The native side always answers with a value, or not at all.
    const handlers = window.webkit && window.webkit.messageHandlers;
    const handler = handlers && handlers.velmor;
    if (handler && typeof handler.postMessage === 'function') {
      const post = handler.postMessage;
      send = (text, id, resolve, reject) => {
        try {
          const pending = apply(post, handler, [text]);
          apply(promiseThen, pending, [
            (replyText) => settle(decode(replyText), id, resolve, reject),
            (error) => reject(errorText(error)),
          ]);
        } catch (error) {
          reject(errorText(error));
        }
      };
    }
  } else if (transportName === 'webview2') {
    // WebView2: replies arrive as message events whose data is the reply
    // object; they are matched to calls by id.
    const webview = window.chrome && window.chrome.webview;
    if (webview && typeof webview.postMessage === 'function') {
      const post = webview.postMessage;
      const waiting = Object.create(null);
      apply(webview.addEventListener, webview, [
        'message',
        (event) => {
          const reply = decode(event.data);
          if (reply === null || typeof reply !== 'object' || typeof reply.id !== 'number') {
            return;
          }
          const call = waiting[reply.id];
          if (call === undefined) {
            return;
          }
          delete waiting[reply.id];
          settle(reply, reply.id, call.resolve, call.reject);
        },
      ]);
      send = (text, id, resolve, reject) => {
        waiting[id] = { resolve, reject };
        try {
          apply(post, webview, [text]);
        } catch (error) {
          delete waiting[id];
          reject(errorText(error));
        }
      };
    }
  }

  const invoke = function invoke(cmd, args = {}) {
    return new PromiseConstructor((resolve, reject) => {
      if (typeof cmd !== 'string' || cmd.length === 0) {
        reject('command name must be a non-empty string');
        return;
      }
      if (args === null || typeof args !== 'object' || isArray(args)) {
        reject('command arguments must be an object');
        return;
      }
      if (send === null) {
        reject('the bridge is not available in this page');
        return;
      }
      const id = freshId();
      let text;
      try {
        text = stringify({ key: runKey, id, cmd, args });
      } catch (error) {
        reject(errorText(error));
        return;
      }
      send(text, id, resolve, reject);
    });
  };

  defineProperty(window, '__VELMOR_INTERNALS__', {
    value: freeze({ invoke: freeze(invoke) }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
