// Helpers for the end-to-end fixture pages: report to the test server and
// tell it where the clickable elements are.
(function () {
  'use strict';

  // One id per loaded document: a report with the same id proves that the
  // page did not navigate or reload in between.
  var documentId = Math.random().toString(36).slice(2);

  function rects() {
    var out = {};
    var elements = document.querySelectorAll('[data-e2e]');
    for (var i = 0; i < elements.length; i++) {
      var r = elements[i].getBoundingClientRect();
      out[elements[i].getAttribute('data-e2e')] =
        [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)];
    }
    return out;
  }

  function report(event, data) {
    var body = {
      event: event,
      href: location.href,
      origin: location.origin,
      title: document.title,
      documentId: documentId,
      historyLength: history.length,
      topFrame: window === window.top
    };
    for (var key in data || {}) body[key] = data[key];
    var text = JSON.stringify(body);
    if (!navigator.sendBeacon('/report', text)) {
      fetch('/report', { method: 'POST', body: text, keepalive: true }).catch(function () {});
    }
  }

  window.e2e = { report: report, rects: rects, documentId: documentId };

  // pageshow also fires when a page comes back from the back-forward cache.
  window.addEventListener('pageshow', function (event) {
    report('show', { persisted: event.persisted, rects: rects() });
  });
})();
