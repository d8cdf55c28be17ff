// Window drag regions. A main-button press on an element marked with the
// attribute data-velmor-drag-region (or inside one) asks the shell to move
// the window; a double press asks it to toggle maximized.
//
// The nearest element along the event's composed path decides: a marked
// element makes the press a drag, an interactive element (link, button, form
// control, label, summary) before any marked one leaves the press to the
// page. The listener runs in the capture phase on the window, so the page
// never sees a press that became a drag. The window cannot look into closed
// shadow trees: for a press inside one, the tree's host decides.
(function () {
  'use strict';

  // WebView2 injects into every frame; this belongs to the top-level
  // document alone (see bridge.js).
  if (window.top !== window) {
    return;
  }

  const marker = 'data-velmor-drag-region';
  const interactive = ['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'OPTION', 'LABEL', 'SUMMARY'];

  const inDragRegion = (path) => {
    for (const node of path) {
      if (!node || node.nodeType !== 1) {
        continue;  // text nodes, shadow roots, the document, the window
      }
      if (node.hasAttribute(marker)) {
        return true;
      }
      if (interactive.includes(node.nodeName.toUpperCase())) {
        return false;
      }
    }
    return false;
  };

  window.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || !inDragRegion(event.composedPath())) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    if (event.detail < 2) {
      window.__VELMOR_INTERNALS__.invoke('window:start_dragging');
    } else if (event.detail === 2) {
      window.__VELMOR_INTERNALS__.invoke('window:toggle_maximize');
    }
  }, true);
})();
