// The countdown line of the shell's own pages (shell/pages): counts down
// from the page's load to what the shell does by itself, then says it is
// doing it. Every text comes from the element's data, which the shell
// wrote; this puts nothing but numbers between them.
(() => {
  'use strict';
  const line = document.getElementById('status');
  if (!line) return;
  const data = line.dataset;
  const end = Date.now() + Number(data.seconds) * 1000;
  let timer = 0;
  const done = () => {
    clearInterval(timer);
    line.textContent = data.done;
  };
  const show = () => {
    const left = Math.ceil((end - Date.now()) / 1000);
    if (left <= 0) {
      done();
      return;
    }
    line.textContent = data.before + left + data.after;
  };
  timer = setInterval(show, 1000);
  // The user or the shell started the try before the count ran out.
  const action = document.getElementById('action');
  if (action) action.addEventListener('click', done);
  addEventListener(data.event, done);
})();
