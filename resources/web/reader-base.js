// The reader page's common ground: the channel to the application, the
// page's state and elements, and the small text helpers every part uses.
//
// The page's scripts are classic scripts loaded in order by reader.html; each
// keeps its insides in a closure and hands the later ones one frozen object,
// declared with const. Such names live in the page's script scope, not on
// `window`, so an element of an article (id="readerBase") cannot stand in for
// them, and no script can replace them.
const readerBase = (function () {
  'use strict';

  // Captured before any article text exists, so nothing an article puts into
  // the document can stand in for them later.
  const transport = window.qt && window.qt.webChannelTransport;
  const WebChannel = window.QWebChannel;

  const BLOCKS = 'p,div,li,h1,h2,h3,h4,h5,h6,blockquote,pre,figcaption,td,th,dt,dd';
  const HEADINGS = 'h1,h2,h3,h4,h5,h6';

  // ---- the channel ------------------------------------------------------

  let bridge = null;
  const waiting = [];

  function send(message) {
    const text = JSON.stringify(message);
    if (bridge) bridge.post(text);
    else if (transport && waiting.length < 200) waiting.push(text);
  }

  function log(text) { send({ type: 'log', text: String(text) }); }

  // Opens the channel; once the application's "reader" object is there, the
  // messages sent meanwhile go first, then "ready".
  function connect() {
    if (!transport || !WebChannel) return;
    new WebChannel(transport, function (channel) {
      bridge = channel.objects.reader || null;
      if (!bridge) return;
      while (waiting.length) bridge.post(waiting.shift());
      send({ type: 'ready' });
    });
  }

  // ---- state ------------------------------------------------------------

  const state = {
    article: null,       // the article object of the last vorrel.show(
    dark: false,
    mode: { mode: 'scroll', turn: 'slide', look: 'paper', accent: 'seal', wide: false, justify: false },
    highlights: [],      // {t, n, note, marks: [elements]} in stored order
    blocks: [],          // speakable elements in reading order; 0 is the title
    headings: [],
    find: '',
    spoken: -1,
    section: null,
    chrome: true,        // what the page last asked of the window's tool bars
    bars: null,          // whether the window shows them, once it has said
    ended: false,
    quiet: 0,            // until this time, scrolling is ours, not the reader's
    page: 0,
    held: null,          // in pages, the place opened at, until the reader moves
    holding: 0,          // while the view is being put back at its place, that run's number
    selection: null,     // the range the selection bar acts on
    translationRect: null,
  };

  // The page's elements, filled in once the document is there; every part
  // holds this same object.
  const el = {};

  function findElements() {
    Object.assign(el, {
      page: document.getElementById('page'),
      article: document.getElementById('article'),
      meta: document.getElementById('meta'),
      title: document.getElementById('title'),
      byline: document.getElementById('byline'),
      body: document.getElementById('body'),
      tags: document.getElementById('tags'),
      actions: document.getElementById('end-actions'),
      empty: document.getElementById('empty'),
      floating: document.getElementById('floating'),
      selectionBar: document.getElementById('selection-bar'),
      noteEditor: document.getElementById('note-editor'),
      translation: document.getElementById('translation'),
    });
  }

  // ---- helpers ------------------------------------------------------------

  // A node's words as the page shows them, white space folded. A line break
  // of the markup (<br>) parts the words on either side of it, as the page
  // shows them on lines of their own.
  function text(node) {
    if (node.nodeType === 1 && node.querySelector('br')) {
      node = node.cloneNode(true);
      for (const lineBreak of node.querySelectorAll('br')) lineBreak.replaceWith(' ');
    }
    return (node.textContent || '').replace(/\s+/g, ' ').trim();
  }

  function normalise(value) { return String(value || '').replace(/\s+/g, ' ').trim(); }

  function button(label, action, className) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    if (className) b.className = className;
    b.addEventListener('click', function (event) { event.preventDefault(); event.stopPropagation(); action(); });
    return b;
  }

  return Object.freeze({
    BLOCKS: BLOCKS, HEADINGS: HEADINGS, state: state, el: el,
    send: send, log: log, connect: connect, findElements: findElements,
    text: text, normalise: normalise, button: button,
  });
})();
