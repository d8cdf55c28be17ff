'use strict';
// Shared set-up for the page-script tests: a jsdom page with one of the
// shell's scripts injected, as the engine would at document start.

const fs = require('node:fs');
const path = require('node:path');

let jsdom;
try {
  jsdom = require('jsdom');
} catch (error) {
  throw new Error(
    'jsdom is not installed: run "npm ci" in tests/scripts before these tests ' +
      `(${error.message})`,
  );
}

const scriptsDir = path.join(__dirname, '..', '..', 'shell', 'scripts');

function readScript(name) {
  return fs.readFileSync(path.join(scriptsDir, name), 'utf8');
}

const runKey = '0123456789abcdef0123456789abcdef';

// bridge.js filled in the way shell::scripts::bridge_script() does it.
function bridgeScript(transport, key = runKey) {
  const template = readScript('bridge.js');
  for (const placeholder of ['@VELMOR_RUN_KEY@', '@VELMOR_TRANSPORT@']) {
    if (template.split(placeholder).length !== 2) {
      throw new Error(`bridge.js must contain ${placeholder} exactly once`);
    }
  }
  return template.replace('@VELMOR_RUN_KEY@', key).replace('@VELMOR_TRANSPORT@', transport);
}

// A page at `url` with `body` as its markup. jsdom reports navigation as not
// implemented; a click that the scripts leave alone tries to navigate, which
// is expected here and not an error of the test.
function makePage(body, url = 'https://velmor.io/app/') {
  const virtualConsole = new jsdom.VirtualConsole();
  const errors = [];
  virtualConsole.on('jsdomError', (error) => {
    if (!/not implemented/i.test(error.message)) errors.push(error);
  });
  const dom = new jsdom.JSDOM(`<!doctype html><html><body>${body}</body></html>`, {
    url,
    runScripts: 'outside-only',
    virtualConsole,
  });
  return { dom, window: dom.window, document: dom.window.document, errors };
}

// Lets queued promise jobs and timers run.
function settleTasks() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// Resolves to 'pending' if `promise` has not settled once queued work has run.
async function stateOf(promise) {
  let state = 'pending';
  promise.then(
    () => {
      state = 'resolved';
    },
    () => {
      state = 'rejected';
    },
  );
  await settleTasks();
  return state;
}

module.exports = { bridgeScript, makePage, readScript, runKey, settleTasks, stateOf };
