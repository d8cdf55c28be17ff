// The external opener's click interceptor. A click that would open a link in
// a new window (target "_blank", or Ctrl/Shift held) goes to the opener
// instead, for http:, https:, mailto: and tel: addresses; every other click
// is left to the page and the engine. Links inside closed shadow trees are
// invisible from the window and so stay with the engine as well.
(function () {
  'use strict';

  // WebView2 injects into every frame; this belongs to the top-level
  // document alone (see bridge.js).
  if (window.top !== window) {
    return;
  }

  const openedSchemes = ['http:', 'https:', 'mailto:', 'tel:'];

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) {
      return;
    }

    let link = null;
    for (const node of event.composedPath()) {
      if (node && typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A') {
        link = node;
        break;
      }
    }
    if (link === null) {
      return;
    }
    // The link address: .href, the href attribute resolved against the
    // document. A missing or empty attribute counts as no address (an empty
    // one would resolve to this very page). SVG links, whose .href is not a
    // string, stay with the engine.
    const address = link.href;
    if (typeof address !== 'string' || address === '' || !link.getAttribute('href')) {
      return;
    }

    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) {
      return;
    }

    let url;
    try {
      url = new URL(address);
    } catch (_) {
      return;
    }
    if (!openedSchemes.includes(url.protocol)) {
      return;
    }

    event.preventDefault();
    window.__VELMOR_INTERNALS__.invoke('opener:open_url', { url: url.href });
  });
})();
