'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makePage, readScript, settleTasks } = require('./helpers');

const interceptor = readScript('link_interceptor.js');

// A page with the interceptor and a recording stand-in for the bridge.
function pageWith(body, invokeResult = () => undefined) {
  const page = makePage(body);
  page.calls = [];
  page.window.__VELMOR_INTERNALS__ = {
    invoke: (cmd, args) => {
      // Copied out of the page's realm so that deepEqual compares plain data.
      page.calls.push({ cmd, args: JSON.parse(JSON.stringify(args)) });
      return invokeResult();
    },
  };
  page.window.eval(interceptor);
  return page;
}

function click(page, target, init = {}) {
  const event = new page.window.MouseEvent('click', {
    bubbles: true,
    cancelable: true,
    composed: true,
    button: 0,
    ...init,
  });
  const element = typeof target === 'string' ? page.document.getElementById(target) : target;
  element.dispatchEvent(event);
  return event;
}

const external = 'https://example.com/x';

test('opens new-window clicks on web, mail and telephone links; leaves the rest', () => {
  const cases = [
    // [what, link attributes, click init, address handed to the opener or null]
    ['target _blank', `href="${external}" target="_blank"`, {}, external],
    ['same window, no modifier', `href="${external}"`, {}, null],
    ['same window, Ctrl', `href="${external}"`, { ctrlKey: true }, external],
    ['same window, Shift', `href="${external}"`, { shiftKey: true }, external],
    ['target _self', `href="${external}" target="_self"`, {}, null],
    ['named target', `href="${external}" target="help"`, {}, null],
    ['Meta held', `href="${external}" target="_blank"`, { metaKey: true }, null],
    ['Alt held', `href="${external}" target="_blank"`, { altKey: true }, null],
    ['Ctrl and Alt held', `href="${external}"`, { ctrlKey: true, altKey: true }, null],
    ['middle button', `href="${external}" target="_blank"`, { button: 1 }, null],
    ['secondary button', `href="${external}" target="_blank"`, { button: 2 }, null],
    ['http, normalised', 'href="HTTP://Example.COM" target="_blank"', {}, 'http://example.com/'],
    ['mailto', 'href="mailto:someone@example.com" target="_blank"', {}, 'mailto:someone@example.com'],
    ['tel', 'href="tel:+15551234" target="_blank"', {}, 'tel:+15551234'],
    ['javascript', 'href="javascript:alert(1)" target="_blank"', {}, null],
    ['ftp', 'href="ftp://example.com/f" target="_blank"', {}, null],
    ['file', 'href="file:///etc/passwd" target="_blank"', {}, null],
    ['data', 'href="data:text/html,hi" target="_blank"', {}, null],
    ['custom scheme', 'href="velmor-app://x" target="_blank"', {}, null],
    ['absolute path', 'href="/docs/page?x=1#top" target="_blank"', {},
      'https://velmor.io/docs/page?x=1#top'],
    ['relative path', 'href="other" target="_blank"', {}, 'https://velmor.io/app/other'],
    ['no href', 'target="_blank"', {}, null],
    ['empty href', 'href="" target="_blank"', {}, null],
  ];
  for (const [what, attributes, init, opened] of cases) {
    const page = pageWith(`<a id="link" ${attributes}>link</a>`);
    const event = click(page, 'link', init);
    if (opened === null) {
      assert.deepEqual(page.calls, [], what);
      assert.equal(event.defaultPrevented, false, what);
    } else {
      assert.deepEqual(page.calls, [{ cmd: 'opener:open_url', args: { url: opened } }], what);
      assert.equal(event.defaultPrevented, true, what);
    }
    assert.deepEqual(page.errors, [], what);
  }
});

test('finds the link from an element inside it', () => {
  const page = pageWith(
    `<a href="${external}" target="_blank"><span><b id="inner">deep</b></span></a><p id="outside">x</p>`,
  );
  click(page, 'inner');
  assert.deepEqual(page.calls, [{ cmd: 'opener:open_url', args: { url: external } }]);
  click(page, 'outside');
  assert.equal(page.calls.length, 1);
});

test('follows the composed path through open shadow roots', () => {
  const page = pageWith(
    '<div id="host"></div><a href="https://example.org/" target="_blank"><span id="inner-host"></span></a>',
  );
  // A link inside a shadow tree.
  const shadow = page.document.getElementById('host').attachShadow({ mode: 'open' });
  shadow.innerHTML = `<a href="${external}" target="_blank"><i>shadowed</i></a>`;
  click(page, shadow.querySelector('i'));
  // Shadow content of an element inside a light-tree link.
  const inner = page.document.getElementById('inner-host').attachShadow({ mode: 'closed' });
  inner.innerHTML = '<em>inside</em>';
  click(page, inner.querySelector('em'));
  assert.deepEqual(page.calls, [
    { cmd: 'opener:open_url', args: { url: external } },
    { cmd: 'opener:open_url', args: { url: 'https://example.org/' } },
  ]);
});

test('cannot see links inside closed shadow trees, which stay with the engine', () => {
  const page = pageWith('<div id="host"></div>');
  const shadow = page.document.getElementById('host').attachShadow({ mode: 'closed' });
  shadow.innerHTML = `<a href="${external}" target="_blank"><i>hidden</i></a>`;
  const event = click(page, shadow.querySelector('i'));
  assert.deepEqual(page.calls, []);
  assert.equal(event.defaultPrevented, false);
});

test('leaves clicks the page already handled', () => {
  const page = pageWith(`<a id="link" href="${external}" target="_blank">x</a>`);
  page.document.getElementById('link').addEventListener('click', (event) => event.preventDefault());
  click(page, 'link');
  assert.deepEqual(page.calls, []);
});

test('neither awaits nor catches the call', async () => {
  const chained = [];
  const thenable = {
    then: () => chained.push('then'),
    catch: () => chained.push('catch'),
    finally: () => chained.push('finally'),
  };
  const page = pageWith(`<a id="link" href="${external}" target="_blank">x</a>`, () => thenable);
  const event = click(page, 'link');
  await settleTasks();
  assert.equal(page.calls.length, 1);
  assert.equal(event.defaultPrevented, true);
  assert.deepEqual(chained, []);

  // A refusal arrives as a rejected promise; the click itself does not throw.
  const refused = Promise.reject('Command opener:open_url not allowed by ACL');
  const refusing = pageWith(`<a id="link" href="${external}" target="_blank">x</a>`, () => refused);
  assert.doesNotThrow(() => click(refusing, 'link'));
  assert.deepEqual(refusing.errors, []);
  refused.catch(() => {});  // handled here so the test run stays clean
});
