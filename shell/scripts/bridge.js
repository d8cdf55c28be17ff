// Velmor's page side of the bridge. Injected at document start, before the
// page's own scripts, with the run key and the transport filled in by
// shell::scripts::bridge_script().
//
// Defines one thing, in the top-level document only:
// window.__VELMOR_INTERNALS__, a frozen object with
// invoke(cmd, args = {}) -> Promise. The promise resolves with the reply's
// payload, or rejects with the error text as a plain string.
(function () {
  'use strict';

  // WebView2 runs injected scripts in every frame, third-party ones included.
  // Pages cannot redefine `window` or `top`, and comparing the two references
  // works in cross-origin frames too, where reading `top`'s members throws.
  if (window.top !== window) {
    return;
  }

  const runKey = '@VELMOR_RUN_KEY@';
  const transportName = '@VELMOR_TRANSPORT@';

  // No page script has run yet. Everything used after this point is captured
  // now and called through `apply`, and no value of ours is ever read through
  // a prototype the page shares, so that globals, prototype methods,
  // accessors or toJSON added later never see the key, a call or a reply.
  const apply = Reflect.apply;
  const ownDescriptor = Reflect.getOwnPropertyDescriptor;
  const defineOwn = Reflect.defineProperty;
  const deleteOwn = Reflect.deleteProperty;
  const create = Object.create;
  const freeze = Object.freeze;
  const ownKeys = Object.keys;
  const isArray = Array.isArray;
  const isFiniteNumber = Number.isFinite;
  const maxId = Number.MAX_SAFE_INTEGER;
  // Given primitives only: then it looks up no toJSON and calls nothing.
  const stringify = JSON.stringify;
  const parseJson = JSON.parse;
  const PromiseConstructor = Promise;
  const promiseThen = Promise.prototype.then;
  const dateTime = Date.prototype.getTime;
  const dateText = Date.prototype.toISOString;
  const numberValue = Number.prototype.valueOf;
  const stringValue = String.prototype.valueOf;
  const booleanValue = Boolean.prototype.valueOf;
  const toText = String;

  // A property descriptor that cannot pick up fields from Object.prototype.
  const dataDescriptor = (value) => {
    const descriptor = create(null);
    descriptor.value = value;
    descriptor.configurable = true;
    return descriptor;
  };

  // An own data property's value, without consulting any prototype.
  const own = (object, name) => {
    if (object === null || (typeof object !== 'object' && typeof object !== 'function')) {
      return undefined;
    }
    const descriptor = ownDescriptor(object, name);
    return descriptor !== undefined && ownDescriptor(descriptor, 'value') !== undefined
      ? descriptor.value
      : undefined;
  };

  const errorText = (error) => {
    const message = own(error, 'message');
    const text = message === undefined ? error : message;
    return text !== null && typeof text === 'object' ? 'the bridge call failed' : toText(text);
  };

  // Dates and boxed primitives become what JSON.stringify makes of them, by
  // brand checks rather than by their (replaceable) toJSON or valueOf.
  const unbox = (value) => {
    try {
      const time = apply(dateTime, value, []);
      return isFiniteNumber(time) ? apply(dateText, value, []) : null;
    } catch (_) {}
    try {
      return apply(numberValue, value, []);
    } catch (_) {}
    try {
      return apply(stringValue, value, []);
    } catch (_) {}
    try {
      return apply(booleanValue, value, []);
    } catch (_) {}
    return value;
  };

  // JSON text for a value from the caller. Objects contribute their own
  // enumerable properties and arrays their elements; toJSON is not called,
  // as it may come from Object.prototype. Cycles and BigInts are refused.
  // `open` holds the objects being written, a null-prototype record.
  const encode = (value, open, depth) => {
    if (value !== null && typeof value === 'object') {
      value = unbox(value);
    }
    switch (typeof value) {
      case 'string':
      case 'number':
        return stringify(value);
      case 'boolean':
        return value ? 'true' : 'false';
      case 'bigint':
        throw 'a BigInt cannot be sent to the bridge';
      case 'object':
        break;
      default:
        return undefined;  // undefined, functions and symbols, as JSON leaves them out
    }
    if (value === null) {
      return 'null';
    }
    for (let i = 0; i < depth; i += 1) {
      if (open[i] === value) {
        throw 'command arguments must not refer to themselves';
      }
    }
    open[depth] = value;
    if (isArray(value)) {
      let text = '[';
      const length = value.length;
      for (let i = 0; i < length; i += 1) {
        const item = encode(value[i], open, depth + 1);
        text += (i === 0 ? '' : ',') + (item === undefined ? 'null' : item);
      }
      return text + ']';
    }
    let text = '{';
    let first = true;
    const keys = ownKeys(value);
    for (let i = 0; i < keys.length; i += 1) {
      const item = encode(value[keys[i]], open, depth + 1);
      if (item !== undefined) {
        text += (first ? '' : ',') + stringify(keys[i]) + ':' + item;
        first = false;
      }
    }
    return text + '}';
  };

  // The message is written as text directly: there is no record of it for
  // anything to observe.
  const messageText = (id, cmd, args) =>
    '{"key":' + stringify(runKey) + ',"id":' + stringify(id) + ',"cmd":' + stringify(cmd) +
    ',"args":' + encode(args, create(null), 0) + '}';

  let nextId = 0;
  const freshId = () => {
    nextId = nextId >= maxId ? 1 : nextId + 1;
    return nextId;
  };

  // Resolving a promise with an object reads the object's `then`. An own
  // placeholder answers that read while the promise takes the payload, so
  // that no `then` on Object.prototype gets to see it.
  const fulfil = (resolve, payload) => {
    if (payload === null || typeof payload !== 'object' || ownDescriptor(payload, 'then') !== undefined) {
      resolve(payload);
    } else if (defineOwn(payload, 'then', dataDescriptor(undefined))) {
      resolve(payload);
      deleteOwn(payload, 'then');
    } else {
      resolve(payload);  // a non-extensible payload; nothing else can be done
    }
  };

  const settle = (reply, id, resolve, reject) => {
    const payload = own(reply, 'payload');
    if (own(reply, 'id') !== id) {
      reject('malformed reply from the bridge');
    } else if (own(reply, 'ok') === true) {
      fulfil(resolve, payload);
    } else {
      reject(payload !== null && typeof payload === 'object' ? 'malformed reply from the bridge' : toText(payload));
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
      // then() looks up the promise's `constructor`; an own undefined one
      // makes it use the built-in Promise without asking the page's code.
      const noConstructor = dataDescriptor(undefined);
      send = (text, id, resolve, reject) => {
        try {
          const pending = apply(post, handler, [text]);
          defineOwn(pending, 'constructor', noConstructor);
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
    // object; they are matched to calls by id. This listener is the first on
    // the host object, and a reply it takes goes no further.
    const webview = window.chrome && window.chrome.webview;
    if (webview && typeof webview.postMessage === 'function') {
      const post = webview.postMessage;
      const dataDescriptorOfEvents =
        typeof MessageEvent === 'function' ? ownDescriptor(MessageEvent.prototype, 'data') : undefined;
      const eventData = dataDescriptorOfEvents === undefined ? undefined : dataDescriptorOfEvents.get;
      const stopImmediately = typeof Event === 'function' ? Event.prototype.stopImmediatePropagation : undefined;
      const waiting = create(null);
      apply(webview.addEventListener, webview, [
        'message',
        (event) => {
          let data;
          try {
            data = apply(eventData, event, []);
          } catch (_) {
            data = own(event, 'data');  // not a MessageEvent
          }
          const reply = decode(data);
          const id = own(reply, 'id');
          if (typeof id !== 'number') {
            return;
          }
          const call = waiting[id];
          if (call === undefined) {
            return;
          }
          delete waiting[id];
          try {
            apply(stopImmediately, event, []);
          } catch (_) {}
          settle(reply, id, call.resolve, call.reject);
        },
      ]);
      send = (text, id, resolve, reject) => {
        const call = create(null);
        call.resolve = resolve;
        call.reject = reject;
        waiting[id] = call;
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
        text = messageText(id, cmd, args);
      } catch (error) {
        reject(errorText(error));
        return;
      }
      send(text, id, resolve, reject);
    });
  };

  Object.defineProperty(window, '__VELMOR_INTERNALS__', {
    value: freeze({ invoke: freeze(invoke) }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
