/* Lumen & Pine — storefront script: catalogue grid, cart, search,
 * testimonials carousel, membership prices, newsletter form. */
(function () {
  'use strict';

  // ---------------------------------------------------------------------
  // Small helpers

  function $(selector, root) { return (root || document).querySelector(selector); }
  function $$(selector, root) { return Array.prototype.slice.call((root || document).querySelectorAll(selector)); }

  function h(tag, attrs) {
    var node = document.createElement(tag);
    var children = Array.prototype.slice.call(arguments, 2);
    Object.keys(attrs || {}).forEach(function (key) {
      var value = attrs[key];
      if (value === false || value == null) return;
      if (key === 'class') node.className = value;
      else if (key === 'text') node.textContent = value;
      else if (key === 'style' && typeof value === 'object') Object.assign(node.style, value);
      else if (key.slice(0, 2) === 'on') node.addEventListener(key.slice(2), value);
      else node.setAttribute(key, value === true ? '' : value);
    });
    children.forEach(function append(child) {
      if (child == null || child === false) return;
      if (Array.isArray(child)) { child.forEach(append); return; }
      node.appendChild(typeof child === 'string' ? document.createTextNode(child) : child);
    });
    return node;
  }

  function debounce(fn, wait) {
    var timer = 0;
    return function () {
      var args = arguments, self = this;
      clearTimeout(timer);
      timer = setTimeout(function () { fn.apply(self, args); }, wait);
    };
  }

  function Emitter() { this.handlers = {}; }
  Emitter.prototype.on = function (name, fn) {
    (this.handlers[name] = this.handlers[name] || []).push(fn);
    return this;
  };
  Emitter.prototype.emit = function (name, data) {
    (this.handlers[name] || []).forEach(function (fn) { fn(data); });
  };

  var events = new Emitter();

  var currency = (function () {
    try {
      var format = new Intl.NumberFormat('en-IE', { style: 'currency', currency: 'EUR', maximumFractionDigits: 0 });
      return function (value) { return format.format(value); };
    } catch (e) {
      return function (value) { return '€' + Math.round(value); };
    }
  })();

  var storage = {
    get: function (key, fallback) {
      try {
        var text = window.localStorage.getItem('lp:' + key);
        return text == null ? fallback : JSON.parse(text);
      } catch (e) { return fallback; }
    },
    set: function (key, value) {
      try { window.localStorage.setItem('lp:' + key, JSON.stringify(value)); } catch (e) { /* private mode */ }
    }
  };

  // ---------------------------------------------------------------------
  // Catalogue

  var COLORS = {
    slate: '#4a5072', rust: '#d9603a', pine: '#26624f', sand: '#d8c9a7', night: '#1c2452',
    moss: '#6b7f3a', sky: '#6fa3d8', stone: '#9a958a', plum: '#7a4a8c', ochre: '#c4961a'
  };

  var PRODUCTS = [
    { id: 'ridge-38', name: 'Ridge 38', category: 'packs', price: 229, was: 0, rating: 4.8, reviews: 412, weight: 1180, colors: ['slate', 'rust', 'pine'], badge: 'Best seller', image: 1 },
    { id: 'hollow-tarp', name: 'Hollow tarp', category: 'shelter', price: 189, was: 0, rating: 4.7, reviews: 188, weight: 395, colors: ['sand', 'pine'], badge: '', image: 2 },
    { id: 'ember-hoodie', name: 'Ember fleece hoodie', category: 'layers', price: 119, was: 139, rating: 4.9, reviews: 903, weight: 410, colors: ['rust', 'night', 'moss', 'stone'], badge: 'Sale', image: 3 },
    { id: 'kestrel-22', name: 'Kestrel 22 day pack', category: 'packs', price: 139, was: 0, rating: 4.6, reviews: 267, weight: 690, colors: ['sky', 'night'], badge: '', image: 4 },
    { id: 'cirrus-down', name: 'Cirrus down jacket', category: 'layers', price: 289, was: 0, rating: 4.8, reviews: 341, weight: 340, colors: ['night', 'ochre', 'plum'], badge: 'New', image: 5 },
    { id: 'lantern-2p', name: 'Lantern 2P tent', category: 'shelter', price: 449, was: 499, rating: 4.7, reviews: 129, weight: 1420, colors: ['sand'], badge: 'Sale', image: 6 },
    { id: 'scree-pants', name: 'Scree softshell pants', category: 'layers', price: 149, was: 0, rating: 4.5, reviews: 220, weight: 380, colors: ['stone', 'night'], badge: '', image: 1 },
    { id: 'ridge-55', name: 'Ridge 55', category: 'packs', price: 279, was: 0, rating: 4.7, reviews: 198, weight: 1490, colors: ['slate', 'pine'], badge: '', image: 4 },
    { id: 'bivy-lite', name: 'Bivy lite', category: 'shelter', price: 159, was: 0, rating: 4.4, reviews: 76, weight: 290, colors: ['moss'], badge: '', image: 2 },
    { id: 'merino-150', name: 'Merino 150 base layer', category: 'layers', price: 79, was: 0, rating: 4.8, reviews: 1204, weight: 160, colors: ['night', 'rust', 'sky', 'stone', 'plum'], badge: '', image: 3 },
    { id: 'summit-30', name: 'Summit 30 alpine pack', category: 'packs', price: 199, was: 219, rating: 4.6, reviews: 154, weight: 980, colors: ['rust', 'night'], badge: 'Sale', image: 5 },
    { id: 'hollow-inner', name: 'Hollow mesh inner', category: 'shelter', price: 99, was: 0, rating: 4.5, reviews: 64, weight: 330, colors: ['stone'], badge: '', image: 6 }
  ];

  var BEST_SELLERS = ['ridge-38', 'ember-hoodie', 'hollow-tarp', 'kestrel-22', 'cirrus-down', 'lantern-2p', 'merino-150', 'summit-30'];

  function byId(id) {
    for (var i = 0; i < PRODUCTS.length; i++) if (PRODUCTS[i].id === id) return PRODUCTS[i];
    return null;
  }

  function stars(rating) {
    var full = Math.round(rating);
    return new Array(full + 1).join('★') + new Array(6 - full).join('☆');
  }

  function productCard(product) {
    var weight = product.weight >= 1000 ? (product.weight / 1000).toFixed(2) + ' kg' : product.weight + ' g';
    return h('article', { class: 'product-card', 'data-category': product.category, 'data-id': product.id },
      product.badge ? h('span', { class: 'product-card__badge', text: product.badge }) : null,
      h('img', {
        class: 'product-card__image', src: '/img/product-' + product.image + '.png',
        width: 360, height: 240, alt: product.name
      }),
      h('div', { class: 'product-card__body' },
        h('h3', { class: 'product-card__name' }, h('a', { href: '/p/' + product.id, text: product.name })),
        h('p', { class: 'product-card__meta', text: weight + ' · ' + product.colors.length + (product.colors.length > 1 ? ' colours' : ' colour') }),
        h('p', { class: 'product-card__rating', title: product.rating + ' out of 5' }, stars(product.rating),
          h('span', { text: '(' + product.reviews + ')' })),
        h('div', { class: 'product-card__swatches', 'aria-hidden': 'true' },
          product.colors.map(function (c) { return h('i', { style: { background: COLORS[c] }, title: c }); })),
        h('div', { class: 'product-card__footer' },
          h('span', { class: 'product-card__price' }, currency(product.price),
            product.was ? h('del', { text: currency(product.was) }) : null),
          h('button', { class: 'product-card__add', type: 'button', 'data-add': product.id, text: 'Add to cart' }))));
  }

  function renderGrid() {
    var grid = $('[data-products]');
    if (!grid) return 0;
    var fragment = document.createDocumentFragment();
    BEST_SELLERS.map(byId).filter(Boolean).forEach(function (p) { fragment.appendChild(productCard(p)); });
    grid.appendChild(fragment);
    grid.addEventListener('click', function (event) {
      var button = event.target.closest('[data-add]');
      if (button) cart.add(button.getAttribute('data-add'));
    });
    return BEST_SELLERS.length;
  }

  function setupTabs() {
    var tabs = $$('.tabs [role="tab"]');
    tabs.forEach(function (tab) {
      tab.addEventListener('click', function () {
        var filter = tab.getAttribute('data-filter');
        tabs.forEach(function (t) { t.setAttribute('aria-selected', String(t === tab)); });
        $$('.product-card').forEach(function (card) {
          card.hidden = filter !== 'all' && card.getAttribute('data-category') !== filter;
        });
        events.emit('track', { action: 'filter', label: filter });
      });
    });
  }

  // ---------------------------------------------------------------------
  // Cart

  var cart = {
    items: storage.get('cart', {}),
    count: function () {
      var items = this.items;
      return Object.keys(items).reduce(function (sum, id) { return sum + items[id]; }, 0);
    },
    total: function () {
      var items = this.items;
      return Object.keys(items).reduce(function (sum, id) {
        var p = byId(id);
        return sum + (p ? p.price * items[id] : 0);
      }, 0);
    },
    add: function (id) {
      if (!byId(id)) return;
      this.items[id] = (this.items[id] || 0) + 1;
      storage.set('cart', this.items);
      events.emit('cart', { id: id, count: this.count(), total: this.total() });
      events.emit('track', { action: 'add_to_cart', label: id });
    }
  };

  function setupCartBadge() {
    var badge = $('.cart-count');
    if (!badge) return;
    badge.textContent = String(cart.count());
    events.on('cart', function (state) {
      badge.textContent = String(state.count);
      badge.classList.remove('is-bumped');
      void badge.offsetWidth; // restart the animation
      badge.classList.add('is-bumped');
    });
  }

  // ---------------------------------------------------------------------
  // Search suggestions

  function setupSearch() {
    var input = $('#q');
    var list = $('.search__suggestions');
    if (!input || !list) return;
    var selected = -1;

    function matches(query) {
      var words = query.toLowerCase().split(/\s+/).filter(Boolean);
      if (!words.length) return [];
      return PRODUCTS.filter(function (p) {
        var text = (p.name + ' ' + p.category + ' ' + p.colors.join(' ')).toLowerCase();
        return words.every(function (w) { return text.indexOf(w) !== -1; });
      }).slice(0, 6);
    }

    function show(results) {
      list.textContent = '';
      selected = -1;
      results.forEach(function (p) {
        list.appendChild(h('li', { role: 'option', 'data-id': p.id }, p.name + ' — ' + currency(p.price)));
      });
      list.hidden = results.length === 0;
    }

    input.addEventListener('input', debounce(function () { show(matches(input.value)); }, 120));
    input.addEventListener('keydown', function (event) {
      var items = $$('li', list);
      if (!items.length) return;
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        selected = (selected + (event.key === 'ArrowDown' ? 1 : items.length - 1)) % items.length;
        items.forEach(function (li, i) { li.setAttribute('aria-selected', String(i === selected)); });
      } else if (event.key === 'Enter' && selected >= 0) {
        event.preventDefault();
        location.href = '/p/' + items[selected].getAttribute('data-id');
      } else if (event.key === 'Escape') {
        show([]);
      }
    });
    input.addEventListener('blur', function () { setTimeout(function () { list.hidden = true; }, 150); });
  }

  // ---------------------------------------------------------------------
  // Testimonials carousel

  function setupCarousel() {
    var root = $('[data-carousel]');
    if (!root) return;
    var quotes = $$('.quote', root);
    var dots = $('.carousel__dots', root);
    var index = 0;
    var timer = 0;

    quotes.forEach(function () { dots.appendChild(h('i')); });

    function show(next) {
      index = (next + quotes.length) % quotes.length;
      quotes.forEach(function (q, i) { q.classList.toggle('is-active', i === index); });
      $$('i', dots).forEach(function (d, i) { d.classList.toggle('is-active', i === index); });
    }

    function schedule() {
      clearInterval(timer);
      if (!window.matchMedia || !window.matchMedia('(prefers-reduced-motion: reduce)').matches) {
        timer = setInterval(function () { show(index + 1); }, 7000);
      }
    }

    $('.carousel__prev', root).addEventListener('click', function () { show(index - 1); schedule(); });
    $('.carousel__next', root).addEventListener('click', function () { show(index + 1); schedule(); });
    root.addEventListener('mouseenter', function () { clearInterval(timer); });
    root.addEventListener('mouseleave', schedule);
    show(0);
    schedule();
  }

  // ---------------------------------------------------------------------
  // Membership prices

  function setupBilling() {
    var toggle = $('[data-billing]');
    if (!toggle) return;
    function update() {
      var yearly = toggle.checked;
      $$('.plan__price').forEach(function (price) {
        var amount = Number(price.getAttribute(yearly ? 'data-yearly' : 'data-monthly'));
        price.textContent = currency(amount);
        if (amount > 0) price.appendChild(h('small', { text: yearly ? ' / year' : ' / month' }));
      });
    }
    toggle.addEventListener('change', update);
    update();
  }

  // ---------------------------------------------------------------------
  // Newsletter

  function setupNewsletter() {
    var form = $('.newsletter__form');
    if (!form) return;
    var input = $('input[type="email"]', form);
    var message = $('.newsletter__message', form);
    var pattern = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/;

    form.addEventListener('submit', function (event) {
      event.preventDefault();
      var value = input.value.trim();
      var valid = pattern.test(value);
      input.setAttribute('aria-invalid', String(!valid));
      message.className = 'newsletter__message ' + (valid ? 'is-ok' : 'is-error');
      message.textContent = valid ? 'Thanks! Check your inbox to confirm.' : 'That does not look like an e-mail address.';
      if (valid) {
        events.emit('track', { action: 'newsletter', label: value.split('@')[1] });
        form.reset();
      }
    });
  }

  // ---------------------------------------------------------------------
  // Header, banners

  function setupHeader() {
    var toggle = $('.nav-toggle');
    var nav = $('#primary-nav');
    if (toggle && nav) {
      toggle.addEventListener('click', function () {
        var open = nav.classList.toggle('is-open');
        toggle.setAttribute('aria-expanded', String(open));
      });
    }
    var here = location.pathname;
    $$('.primary-nav a').forEach(function (a) {
      if (a.getAttribute('href') === here) a.setAttribute('aria-current', 'page');
    });
    var announcement = $('.announcement');
    if (announcement) {
      if (storage.get('announcement-dismissed', false)) announcement.classList.add('is-dismissed');
      $('.announcement__close', announcement).addEventListener('click', function () {
        announcement.classList.add('is-dismissed');
        storage.set('announcement-dismissed', true);
      });
    }
    var banner = $('.cookie-banner');
    if (banner && !storage.get('cookies-ok', false)) {
      banner.hidden = false;
      $('[data-cookie-ok]', banner).addEventListener('click', function () {
        storage.set('cookies-ok', true);
        banner.hidden = true;
      });
    }
  }

  // ---------------------------------------------------------------------
  // Analytics: kept in memory and in local storage; nothing leaves the page.

  var analytics = {
    queue: storage.get('events', []).slice(-50),
    record: function (data) {
      this.queue.push({ t: Date.now(), action: data.action, label: data.label || '' });
      storage.set('events', this.queue.slice(-50));
    }
  };
  events.on('track', function (data) { analytics.record(data); });

  // ---------------------------------------------------------------------

  function start() {
    var cards = renderGrid();
    setupTabs();
    setupCartBadge();
    setupSearch();
    setupCarousel();
    setupBilling();
    setupNewsletter();
    setupHeader();
    events.emit('track', { action: 'page_view', label: location.pathname });
    window.site = { ready: cards === BEST_SELLERS.length, cart: cart, events: events };
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
