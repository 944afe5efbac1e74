// The reader page. The application talks to it only through the script
// object `vorrel` and hears back through messages posted to the "reader"
// object of the web channel. Article text is untrusted: it is rendered from
// Markdown, sanitised, and never given a way to run script or reach the
// channel, which lives only inside this closure.
(function () {
  'use strict';

  // Captured before any article text exists, so nothing an article puts into
  // the document can stand in for them later.
  const transport = window.qt && window.qt.webChannelTransport;
  const WebChannel = window.QWebChannel;
  const markdownit = window.markdownit;
  const purify = window.DOMPurify;

  const ACCENTS = {
    seal: ['A93B2A', 'C9563F'], blue: ['2456A6', '7FA7E0'], green: ['2F6B4F', '6DB592'],
    plum: ['7A3E7A', 'C08BC0'], amber: ['B5741C', 'E0A24E'], teal: ['1F6E73', '6CB6BA'],
    graphite: ['4A4D55', 'A9ADB6'],
  };
  const BLOCKS = 'p,li,h1,h2,h3,h4,h5,h6,blockquote,pre,figcaption,td,th,dt,dd';
  const HEADINGS = 'h1,h2,h3,h4,h5,h6';
  const CONTEXT = 160; // characters of text around a shared quote

  // ---- the channel ------------------------------------------------------

  let bridge = null;
  const waiting = [];

  function send(message) {
    const text = JSON.stringify(message);
    if (bridge) bridge.post(text);
    else if (transport && waiting.length < 200) waiting.push(text);
  }

  function log(text) { send({ type: 'log', text: String(text) }); }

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
    chrome: true,
    ended: false,
    quiet: 0,            // until this time, scrolling is ours, not the reader's
    page: 0,
    selection: null,     // the range the selection bar acts on
  };
  let el = null;

  // ---- rendering --------------------------------------------------------

  const md = markdownit ? markdownit({ html: true, linkify: false, typographer: false }) : null;

  const PURIFY = {
    USE_PROFILES: { html: true },
    FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'option', 'iframe', 'frame',
      'frameset', 'object', 'embed', 'link', 'meta', 'base', 'video', 'audio', 'source', 'track', 'dialog',
      'template', 'slot', 'math', 'svg', 'noscript'],
    FORBID_ATTR: ['style', 'srcset', 'target', 'formaction', 'ping', 'autofocus', 'tabindex', 'contenteditable'],
    ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto|quillmar-file):|#)/i,
    ALLOW_DATA_ATTR: false,
    RETURN_DOM_FRAGMENT: true,
  };

  if (purify && purify.addHook) {
    purify.addHook('afterSanitizeAttributes', function (node) {
      if (node.tagName === 'IMG') {
        const src = node.getAttribute('src') || '';
        if (!/^(?:quillmar-file:|https?:)/i.test(src)) { node.removeAttribute('src'); return; }
        node.setAttribute('loading', 'lazy');
        node.setAttribute('decoding', 'async');
      }
      if (node.tagName === 'A' && node.hasAttribute('href')) node.setAttribute('rel', 'noopener noreferrer');
    });
  }

  function renderBody(markdown) {
    if (!md || !purify) {
      const pre = document.createElement('pre');
      pre.textContent = markdown;
      return pre;
    }
    return purify.sanitize(md.render(markdown), PURIFY);
  }

  function text(node) { return (node.textContent || '').replace(/\s+/g, ' ').trim(); }

  // Leaf blocks only: a list item holding paragraphs gives its paragraphs.
  function collectBlocks() {
    const blocks = [];
    if (text(el.title)) blocks.push(el.title);
    for (const node of el.body.querySelectorAll(BLOCKS)) {
      if (node.querySelector(BLOCKS)) continue;
      if (!text(node)) continue;
      blocks.push(node);
    }
    return blocks;
  }

  // ---- text positions ---------------------------------------------------
  // The article's text flattened with white space collapsed, each character
  // remembering its text node and offset, so highlights and found text can be
  // located by their words alone.

  // The same characters as \s in a pattern, so a highlight's text, folded
  // with normalise(), meets the article's text folded here.
  function isSpace(code) {
    if (code <= 32) return code === 32 || (code >= 9 && code <= 13);
    return code === 160 || code === 0x1680 || (code >= 0x2000 && code <= 0x200a) || code === 0x2028 ||
      code === 0x2029 || code === 0x202f || code === 0x205f || code === 0x3000 || code === 0xfeff;
  }

  function flatten(root) {
    const nodes = [];
    const parts = [];
    let nodeOf = new Int32Array(4096);  // -1 for a block break
    let offsetOf = new Int32Array(4096);
    let length = 0;
    function put(node, offset) {
      if (length === nodeOf.length) {
        const grownNodes = new Int32Array(length * 2);
        const grownOffsets = new Int32Array(length * 2);
        grownNodes.set(nodeOf);
        grownOffsets.set(offsetOf);
        nodeOf = grownNodes;
        offsetOf = grownOffsets;
      }
      nodeOf[length] = node;
      offsetOf[length] = offset;
      length++;
    }
    let lastBlock = null;
    let space = true;
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const parent = node.parentElement;
      if (!parent) continue;
      const block = parent.closest(BLOCKS);
      if (block !== lastBlock) {
        if (!space) { parts.push(' '); put(-1, 0); space = true; }
        lastBlock = block;
      }
      const data = node.data;
      const index = nodes.length;
      nodes.push(node);
      let run = -1; // start of the current run of visible characters
      for (let i = 0; i < data.length; i++) {
        if (isSpace(data.charCodeAt(i))) {
          if (run >= 0) { parts.push(data.substring(run, i)); run = -1; }
          if (space) continue;
          parts.push(' ');
          space = true;
        } else {
          if (run < 0) run = i;
          space = false;
        }
        put(index, i);
      }
      if (run >= 0) parts.push(data.substring(run));
    }
    return { text: parts.join(''), nodeOf: nodeOf, offsetOf: offsetOf, nodes: nodes };
  }

  function normalise(value) { return String(value || '').replace(/\s+/g, ' ').trim(); }

  // The text-node pieces of flat[start, end), as [node, from, to].
  function piecesOf(flat, start, end) {
    const pieces = [];
    let current = null;
    for (let k = start; k < end; k++) {
      if (flat.nodeOf[k] < 0) continue;
      const node = flat.nodes[flat.nodeOf[k]];
      const offset = flat.offsetOf[k];
      if (current && current[0] === node) current[2] = offset + 1;
      else { current = [node, offset, offset + 1]; pieces.push(current); }
    }
    return pieces;
  }

  // Wraps one text-node piece. The node keeps the text before the piece, so
  // offsets before it stay good: callers wrap from the end backwards.
  function wrapPiece(piece, make) {
    let node = piece[0];
    if (piece[2] < node.data.length) node.splitText(piece[2]);
    if (piece[1] > 0) node = node.splitText(piece[1]);
    const mark = make();
    node.parentNode.insertBefore(mark, node);
    mark.appendChild(node);
    return mark;
  }

  function wrapRanges(flat, ranges, make) {
    const sorted = ranges.slice().sort(function (a, b) { return b.start - a.start; });
    for (const range of sorted) {
      const pieces = piecesOf(flat, range.start, range.end);
      for (let i = pieces.length - 1; i >= 0; i--) range.marks.unshift(wrapPiece(pieces[i], make.bind(null, range)));
    }
  }

  function unwrap(mark) {
    const parent = mark.parentNode;
    if (!parent) return;
    while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
    parent.removeChild(mark);
    parent.normalize();
  }

  // ---- highlights -------------------------------------------------------

  function makeHighlightMark(highlight) {
    const mark = document.createElement('mark');
    mark.className = highlight.note ? 'hl noted' : 'hl';
    mark.dataset.n = String(highlight.n);
    return mark;
  }

  function placeHighlights(list) {
    state.highlights = list.map(function (h) {
      return { t: String(h.t), n: Number.isInteger(h.n) ? h.n : 0,
        note: typeof h.note === 'string' && h.note ? h.note : null, marks: [] };
    });
    if (!state.highlights.length) return;
    const flat = flatten(el.body);
    const taken = [];
    const ranges = [];
    for (const highlight of state.highlights) {
      const wanted = normalise(highlight.t);
      if (!wanted) continue;
      let from = 0;
      while (true) {
        const start = flat.text.indexOf(wanted, from);
        if (start < 0) break;
        const end = start + wanted.length;
        if (!taken.some(function (r) { return start < r.end && end > r.start; })) {
          const range = { start: start, end: end, marks: highlight.marks, highlight: highlight };
          taken.push(range);
          ranges.push(range);
          break;
        }
        from = start + 1;
      }
    }
    wrapRanges(flat, ranges, function (range) { return makeHighlightMark(range.highlight); });
  }

  // Highlights the page could not find in the text stay in the list: the
  // list sent back always stands for the article's complete set.
  function reportHighlights() {
    if (!state.article) return;
    const list = state.highlights.map(function (h) {
      const item = { t: h.t, n: h.n };
      if (h.note) item.note = h.note;
      return item;
    });
    send({ type: 'highlights', id: state.article.id, list: list });
  }

  function selectionRange() {
    const selection = window.getSelection();
    if (!selection || selection.rangeCount === 0 || selection.isCollapsed) return null;
    const range = selection.getRangeAt(0);
    if (!el.body.contains(range.commonAncestorContainer)) return null;
    return range;
  }

  function highlightRange(range, selectedText) {
    const wanted = normalise(selectedText);
    if (!wanted || !state.article) return null;
    const nodes = [];
    const walker = document.createTreeWalker(range.commonAncestorContainer.nodeType === 3
      ? range.commonAncestorContainer.parentNode : range.commonAncestorContainer, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!range.intersectsNode(node) || !node.data.trim()) continue;
      if (node.parentElement && node.parentElement.closest('mark.hl')) continue;
      nodes.push(node);
    }
    if (!nodes.length) return null;
    let n = 1;
    for (const h of state.highlights) n = Math.max(n, h.n + 1);
    const highlight = { t: wanted, n: n, note: null, marks: [] };
    const pieces = nodes.map(function (node) {
      const from = node === range.startContainer ? range.startOffset : 0;
      const to = node === range.endContainer ? range.endOffset : node.data.length;
      return [node, from, to];
    }).filter(function (p) { return p[2] > p[1]; });
    for (let i = pieces.length - 1; i >= 0; i--) highlight.marks.unshift(wrapPiece(pieces[i], function () { return makeHighlightMark(highlight); }));
    // Stored order for the old ones; the new one goes where it stands in the text.
    const first = highlight.marks[0];
    let at = state.highlights.length;
    for (let i = 0; i < state.highlights.length; i++) {
      const other = state.highlights[i].marks[0];
      if (other && first && (first.compareDocumentPosition(other) & Node.DOCUMENT_POSITION_FOLLOWING)) { at = i; break; }
    }
    state.highlights.splice(at, 0, highlight);
    window.getSelection().removeAllRanges();
    return highlight;
  }

  function highlightOf(mark) {
    const n = Number(mark.dataset.n);
    return state.highlights.find(function (h) { return h.n === n && h.marks.indexOf(mark) >= 0; }) || null;
  }

  function removeHighlight(highlight) {
    for (const mark of highlight.marks) unwrap(mark);
    state.highlights.splice(state.highlights.indexOf(highlight), 1);
    reportHighlights();
  }

  function setNote(highlight, note) {
    const value = String(note || '').trim();
    highlight.note = value || null;
    for (const mark of highlight.marks) mark.className = highlight.note ? 'hl noted' : 'hl';
    reportHighlights();
  }

  // ---- popovers ---------------------------------------------------------

  function button(label, action, className) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    if (className) b.className = className;
    b.addEventListener('click', function (event) { event.preventDefault(); event.stopPropagation(); action(); });
    return b;
  }

  function placePop(pop, rect) {
    pop.hidden = false;
    const width = pop.offsetWidth;
    const left = Math.max(8, Math.min(window.innerWidth - width - 8, rect.left + rect.width / 2 - width / 2));
    let top = rect.bottom + 8;
    if (top + pop.offsetHeight > window.innerHeight - 8) top = Math.max(8, rect.top - pop.offsetHeight - 8);
    pop.style.left = (left + window.scrollX) + 'px';
    pop.style.top = (top + window.scrollY) + 'px';
  }

  function hidePops() {
    el.selectionBar.hidden = true;
    el.noteEditor.hidden = true;
  }

  function showSelectionBar() {
    const range = selectionRange();
    if (!range) { el.selectionBar.hidden = true; return; }
    state.selection = range.cloneRange();
    const bar = el.selectionBar;
    bar.replaceChildren(
      button('Highlight', function () { vorrel.highlightSelection(); }),
      button('Share Quote…', function () { vorrel.shareSelection(); }));
    if (state.article && state.article.foreign) {
      bar.appendChild(button('Translate', function () {
        const chosen = window.getSelection().toString();
        el.selectionBar.hidden = true;
        send({ type: 'translate', text: normalise(chosen), lang: state.article.lang || '' });
        showTranslation(null, range.getBoundingClientRect());
      }));
    }
    placePop(bar, range.getBoundingClientRect());
  }

  function openNoteEditor(highlight, rect) {
    const editor = el.noteEditor;
    const area = document.createElement('textarea');
    area.placeholder = 'Add a note';
    area.value = highlight.note || '';
    editor.replaceChildren(area,
      button('Save', function () { setNote(highlight, area.value); editor.hidden = true; }),
      button('Copy', function () { send({ type: 'copy', text: highlight.t }); editor.hidden = true; }),
      button('Remove', function () { removeHighlight(highlight); editor.hidden = true; }));
    el.selectionBar.hidden = true;
    placePop(editor, rect);
    area.focus();
  }

  function showTranslation(value, rect) {
    const pop = el.translation;
    if (rect) state.translationRect = rect;
    pop.textContent = value === null ? 'Translating…' : (value || 'No translation is available for this passage.');
    placePop(pop, state.translationRect || { left: 0, width: window.innerWidth, top: 0, bottom: 40 });
  }

  // ---- find -------------------------------------------------------------

  function clearFind() {
    for (const mark of Array.from(el.body.querySelectorAll('mark.find'))) unwrap(mark);
  }

  function applyFind(query) {
    clearFind();
    state.find = normalise(query);
    if (!state.find || !state.article) return;
    const flat = flatten(el.body);
    const haystack = flat.text.toLowerCase();
    const needle = state.find.toLowerCase();
    const ranges = [];
    for (let at = haystack.indexOf(needle); at >= 0 && ranges.length < 2000; at = haystack.indexOf(needle, at + needle.length))
      ranges.push({ start: at, end: at + needle.length, marks: [] });
    wrapRanges(flat, ranges, function () { const m = document.createElement('mark'); m.className = 'find'; return m; });
    if (ranges.length && ranges[ranges.length - 1].marks.length) {
      const first = el.body.querySelector('mark.find');
      if (first) reveal(first, 0.3);
    }
  }

  // ---- position: scroll and pages ---------------------------------------

  function pages() { return state.mode.mode === 'pages'; }

  function pageWidth() { return el.page.clientWidth || window.innerWidth; }

  function pageCount() { return Math.max(1, Math.round(el.page.scrollWidth / pageWidth())); }

  function goToPage(index, animate) {
    const count = pageCount();
    state.page = Math.max(0, Math.min(count - 1, index));
    const curl = animate && state.mode.turn === 'curl';
    el.page.className = animate ? (curl ? 'curl curling' : 'slide') : '';
    el.page.scrollLeft = state.page * pageWidth();
    if (curl) setTimeout(function () { el.page.className = 'curl'; }, 180);
  }

  function pageOf(element) {
    const left = element.getBoundingClientRect().left + el.page.scrollLeft;
    return Math.floor(left / pageWidth());
  }

  // Brings an element into view: scrolled so it sits `at` of the way down
  // the window, or the page that holds it.
  function reveal(element, at) {
    state.quiet = performance.now() + 400;
    if (pages()) { goToPage(pageOf(element), false); return; }
    const rect = element.getBoundingClientRect();
    window.scrollTo(0, Math.max(0, rect.top + window.scrollY - window.innerHeight * (at || 0)));
  }

  function fraction() {
    if (pages()) {
      const count = pageCount();
      return count > 1 ? state.page / (count - 1) : 1;
    }
    const range = document.documentElement.scrollHeight - window.innerHeight;
    return range > 0 ? Math.max(0, Math.min(1, window.scrollY / range)) : 1;
  }

  // The first block at the top of the view, and how far into it.
  function currentPlace() {
    const blocks = state.blocks;
    if (!blocks.length) return null;
    if (pages()) {
      for (let i = 0; i < blocks.length; i++) if (pageOf(blocks[i]) >= state.page) return { block: i, offset: 0 };
      return { block: blocks.length - 1, offset: 0 };
    }
    let lo = 0;
    let hi = blocks.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (blocks[mid].getBoundingClientRect().bottom > 0) hi = mid; else lo = mid + 1;
    }
    const rect = blocks[lo].getBoundingClientRect();
    const offset = rect.height > 0 ? Math.max(0, Math.min(1, -rect.top / rect.height)) : 0;
    return { block: lo, offset: offset };
  }

  function restorePlace(article) {
    state.quiet = performance.now() + 500;
    const place = article.place;
    if (place && Number.isInteger(place.block) && place.block >= 0 && place.block < state.blocks.length) {
      const block = state.blocks[place.block];
      if (pages()) { goToPage(pageOf(block), false); return; }
      const rect = block.getBoundingClientRect();
      const offset = typeof place.offset === 'number' ? place.offset : 0;
      window.scrollTo(0, Math.max(0, rect.top + window.scrollY + rect.height * offset));
      return;
    }
    const progress = typeof article.progress === 'number' ? Math.max(0, Math.min(1, article.progress)) : 0;
    if (pages()) { goToPage(Math.round(progress * (pageCount() - 1)), false); return; }
    window.scrollTo(0, progress * (document.documentElement.scrollHeight - window.innerHeight));
  }

  let progressTimer = 0;
  function moved() {
    if (!state.article) return;
    updateSection();
    if (performance.now() < state.quiet) return;
    clearTimeout(progressTimer);
    progressTimer = setTimeout(reportProgress, 250);
  }

  function reportProgress() {
    if (!state.article) return;
    const f = fraction();
    const message = { type: 'progress', id: state.article.id, fraction: f };
    const place = currentPlace();
    if (place) message.place = place;
    send(message);
    if (f >= 0.995 && !state.ended) {
      state.ended = true;
      send({ type: 'end', id: state.article.id });
    }
  }

  function updateSection() {
    let index = -1;
    const line = pages() ? null : window.innerHeight / 3;
    for (let i = 0; i < state.headings.length; i++) {
      const h = state.headings[i];
      if (pages() ? pageOf(h) <= state.page : h.getBoundingClientRect().top <= line) index = i;
      else break;
    }
    if (index !== state.section) {
      state.section = index;
      send({ type: 'section', index: index });
    }
  }

  function setChrome(show) {
    if (show === state.chrome) return;
    state.chrome = show;
    el.floating.classList.toggle('away', !show);
    send({ type: 'chrome', show: show });
  }

  let lastY = 0;
  function scrolled() {
    if (pages()) return;
    const y = window.scrollY;
    if (performance.now() >= state.quiet) {
      if (y < 60 || y < lastY - 8) setChrome(true);
      else if (y > lastY + 8) setChrome(false);
    }
    lastY = y;
    moved();
  }

  // ---- the article's parts ----------------------------------------------

  function formatDate(text) {
    const date = new Date(text);
    if (isNaN(date.getTime())) return '';
    return date.toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
  }

  function renderMeta(article) {
    const parts = [];
    if (article.site) parts.push(article.site);
    if (article.published) { const d = formatDate(article.published); if (d) parts.push(d); }
    if (Number.isInteger(article.minutes)) parts.push(article.minutes + ' min read');
    el.meta.textContent = parts.join(' · ');
    el.byline.textContent = article.byline || '';
    el.byline.hidden = !article.byline;
  }

  function renderTags(article) {
    const box = el.tags;
    box.replaceChildren();
    if (article.preview) return;
    const id = article.id;
    for (const tag of article.tags || []) {
      box.appendChild(button('#' + tag, function () { send({ type: 'tag', id: id, act: 'show', name: tag }); }, 'chip'));
    }
    for (const tag of article.suggest || []) {
      const chip = button('+ ' + tag, function () { send({ type: 'tag', id: id, act: 'add', name: tag }); }, 'chip suggested');
      const decline = document.createElement('span');
      decline.className = 'decline';
      decline.textContent = '×';
      decline.title = 'Not this tag';
      decline.addEventListener('click', function (event) {
        event.stopPropagation();
        send({ type: 'tag', id: id, act: 'decline', name: tag });
      });
      chip.appendChild(decline);
      box.appendChild(chip);
    }
    box.appendChild(button('Edit Tags…', function () { send({ type: 'tag', id: id, act: 'edit' }); }, 'chip'));
  }

  function renderActions(article) {
    const box = el.actions;
    const floating = el.floating;
    const id = article.id;
    box.replaceChildren();
    floating.replaceChildren();
    if (article.preview) {
      box.appendChild(button('Keep', function () { send({ type: 'keep', id: id }); }, 'button strong'));
      const good = button(article.praised ? 'Good Pick ✓' : 'Good Pick', function () { send({ type: 'good', id: id }); }, 'button');
      good.disabled = !!article.praised;
      box.appendChild(good);
      floating.appendChild(button('Keep', function () { send({ type: 'keep', id: id }); }));
    } else {
      if (!article.archived) {
        box.appendChild(button('Archive', function () { send({ type: 'archive', id: id }); }, 'button strong'));
        floating.appendChild(button('Archive', function () { send({ type: 'archive', id: id }); }));
      }
    }
    if (article.next) {
      box.appendChild(button('Next: ' + article.next, function () { send({ type: 'nav', dir: 'next' }); }, 'button'));
    }
    floating.hidden = !floating.childElementCount;
  }

  function sendContents() {
    const headings = state.headings.map(function (h) {
      return { text: text(h), level: Number(h.tagName.substring(1)) };
    });
    send({ type: 'contents', headings: headings });
  }

  // ---- keys and clicks --------------------------------------------------

  const CODES = { Equal: '=', Minus: '-', NumpadAdd: '+', NumpadSubtract: '-', Digit0: '0' };

  function keyName(event) {
    if (event.key === 'Backspace' || event.key === 'ArrowLeft' || event.key === 'ArrowRight') return event.key;
    const code = event.code || '';
    if (/^Key[A-Z]$/.test(code)) return code.substring(3).toLowerCase();
    if (/^Digit[0-9]$/.test(code)) return code.substring(5);
    if (CODES[code]) return CODES[code];
    return event.key && event.key.length === 1 ? event.key.toLowerCase() : '';
  }

  function keyDown(event) {
    const target = event.target;
    if (target && (target.tagName === 'TEXTAREA' || target.tagName === 'INPUT' || target.isContentEditable)) return;
    if (event.altKey || event.metaKey) return;
    if (event.key === 'Escape') { hidePops(); el.translation.hidden = true; return; }
    if (pages() && !event.ctrlKey) {
      const step = { ArrowRight: 1, PageDown: 1, ' ': event.shiftKey ? -1 : 1, ArrowLeft: -1, PageUp: -1 }[event.key];
      if (step) { event.preventDefault(); vorrel.turn(step); return; }
    }
    const key = keyName(event);
    if (!key) return;
    const selected = !!(window.getSelection() && !window.getSelection().isCollapsed);
    if (key === 'Backspace' || (key === 'ArrowLeft' || key === 'ArrowRight')) event.preventDefault();
    send({ type: 'key', key: key, shift: event.shiftKey, ctrl: event.ctrlKey, single: !event.repeat && !selected });
  }

  function clicked(event) {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const inside = target.closest('.pop');
    if (!inside) { el.noteEditor.hidden = true; el.translation.hidden = true; }
    const mark = target.closest('mark.hl');
    if (mark && window.getSelection().isCollapsed) {
      const highlight = highlightOf(mark);
      if (highlight) { openNoteEditor(highlight, mark.getBoundingClientRect()); return; }
    }
    const link = target.closest('a[href^="#"]');
    if (link) {
      // Footnote links move inside the article; they never navigate.
      event.preventDefault();
      const name = decodeURIComponent(link.getAttribute('href').substring(1));
      const spot = name && (el.body.querySelector('[id="' + CSS.escape(name) + '"]') || el.body.querySelector('[name="' + CSS.escape(name) + '"]'));
      if (spot) reveal(spot, 0.2);
      return;
    }
    if (state.spoken >= 0 && !target.closest('a') && window.getSelection().isCollapsed) {
      const block = target.closest(BLOCKS);
      const index = block ? state.blocks.indexOf(block) : -1;
      if (index >= 0) send({ type: 'speakFrom', index: index });
    }
  }

  // ---- the script object -------------------------------------------------

  function hex(value) { return '#' + value; }

  function rgba(value, alpha) {
    const n = parseInt(value, 16);
    return 'rgba(' + ((n >> 16) & 255) + ', ' + ((n >> 8) & 255) + ', ' + (n & 255) + ', ' + alpha + ')';
  }

  function applyLook() {
    const root = document.documentElement;
    const mode = state.mode;
    root.classList.toggle('dark', state.dark);
    root.classList.toggle('open', mode.look === 'open');
    root.classList.toggle('wide', !!mode.wide);
    root.classList.toggle('justify', !!mode.justify);
    root.classList.toggle('pages', mode.mode === 'pages');
    const accent = ACCENTS[mode.accent] || ACCENTS.seal;
    const value = state.dark ? accent[1] : accent[0];
    root.style.setProperty('--accent', hex(value));
    root.style.setProperty('--accent-soft', rgba(value, 0.24));
  }

  function keepPlaceAcross(change) {
    const place = state.article ? currentPlace() : null;
    change();
    if (place && state.article) restorePlace({ place: place });
  }

  const vorrel = {
    theme: function (word) {
      state.dark = word === 'dark';
      applyLook();
    },
    size: function (points) {
      if (typeof points !== 'number' || !isFinite(points) || points <= 0) return;
      keepPlaceAcross(function () { document.documentElement.style.setProperty('--size', points + 'px'); });
    },
    mode: function (mode) {
      if (!mode || typeof mode !== 'object') return;
      const next = Object.assign({}, state.mode);
      for (const key of ['mode', 'turn', 'look', 'accent']) if (typeof mode[key] === 'string') next[key] = mode[key];
      for (const key of ['wide', 'justify']) if (typeof mode[key] === 'boolean') next[key] = mode[key];
      keepPlaceAcross(function () { state.mode = next; applyLook(); if (!pages()) el.page.scrollLeft = 0; });
    },
    find: function (object) {
      applyFind(object && typeof object.q === 'string' ? object.q : '');
    },
    show: function (article) {
      if (!article || typeof article !== 'object' || typeof article.id !== 'string') return;
      hidePops();
      el.translation.hidden = true;
      state.article = article;
      state.ended = false;
      state.spoken = -1;
      state.section = null;
      state.page = 0;
      el.empty.hidden = true;
      el.article.hidden = false;
      el.title.textContent = typeof article.title === 'string' ? article.title : '';
      el.title.lang = el.body.lang = typeof article.lang === 'string' ? article.lang : '';
      renderMeta(article);
      el.body.replaceChildren(renderBody(typeof article.markdown === 'string' ? article.markdown : ''));
      placeHighlights(Array.isArray(article.highlights) ? article.highlights : []);
      state.find = '';
      if (typeof article.find === 'string' && article.find) applyFind(article.find);
      renderTags(article);
      renderActions(article);
      state.blocks = collectBlocks();
      state.headings = Array.from(el.body.querySelectorAll(HEADINGS)).filter(function (h) { return text(h); });
      restorePlace(article);
      sendContents();
      updateSection();
    },
    update: function (object) {
      if (!object || !state.article || object.id !== state.article.id) return;
      for (const key of ['archived', 'read', 'preview', 'tags', 'suggest']) if (key in object) state.article[key] = object[key];
      if (typeof object.next === 'string') state.article.next = object.next; else delete state.article.next;
      renderTags(state.article);
      renderActions(state.article);
    },
    clear: function () {
      hidePops();
      el.translation.hidden = true;
      state.article = null;
      state.highlights = [];
      state.blocks = [];
      state.headings = [];
      state.spoken = -1;
      el.body.replaceChildren();
      el.article.hidden = true;
      el.floating.hidden = true;
      el.empty.hidden = false;
      window.scrollTo(0, 0);
    },
    buttons: function (leading, trailing, top) {
      const root = document.documentElement;
      if (typeof leading === 'number') root.style.setProperty('--lead', leading + 'px');
      if (typeof trailing === 'number') root.style.setProperty('--trail', trailing + 'px');
      if (typeof top === 'number') root.style.setProperty('--top', top + 'px');
    },
    highlightSelection: function () {
      const selection = window.getSelection();
      const range = selectionRange() || (state.selection && !state.selection.collapsed ? state.selection : null);
      if (!range) return;
      const made = highlightRange(range, selection && !selection.isCollapsed ? selection.toString() : range.toString());
      el.selectionBar.hidden = true;
      if (made) reportHighlights();
    },
    shareSelection: function () {
      const selection = window.getSelection();
      const range = selectionRange() || state.selection;
      if (!range || !state.article) return;
      const chosen = normalise(selection && !selection.isCollapsed ? selection.toString() : range.toString());
      if (!chosen) return;
      const start = range.startContainer.parentElement && range.startContainer.parentElement.closest(BLOCKS);
      const end = range.endContainer.parentElement && range.endContainer.parentElement.closest(BLOCKS);
      let before = '';
      let after = '';
      if (start) {
        const r = document.createRange();
        r.setStart(start, 0);
        r.setEnd(range.startContainer, range.startOffset);
        before = normalise(r.toString()).slice(-CONTEXT);
      }
      if (end) {
        const r = document.createRange();
        r.setStart(range.endContainer, range.endOffset);
        r.setEnd(end, end.childNodes.length);
        after = normalise(r.toString()).slice(0, CONTEXT);
      }
      el.selectionBar.hidden = true;
      send({ type: 'share', id: state.article.id, text: chosen, before: before, after: after });
    },
    goToHeading: function (index) {
      const heading = state.headings[index];
      if (heading) reveal(heading, 0);
      setTimeout(function () { updateSection(); reportProgress(); }, 50);
    },
    translated: function (object) {
      showTranslation(object && typeof object.text === 'string' ? object.text : '', null);
    },
    speakable: function () {
      const place = currentPlace();
      return JSON.stringify({ blocks: state.blocks.map(text), first: place ? place.block : 0 });
    },
    speaking: function (index) {
      const old = state.blocks[state.spoken];
      if (old) old.classList.remove('spoken');
      state.spoken = Number.isInteger(index) && index >= 0 && index < state.blocks.length ? index : -1;
      const block = state.blocks[state.spoken];
      if (!block) return;
      block.classList.add('spoken');
      const rect = block.getBoundingClientRect();
      if (pages()) { if (pageOf(block) !== state.page) goToPage(pageOf(block), true); } else if (rect.top < 0 || rect.bottom > window.innerHeight) reveal(block, 0.25);
    },
    turn: function (step) {
      if (!state.article || !Number.isInteger(step)) return;
      if (pages()) {
        goToPage(state.page + step, true);
      } else {
        state.quiet = 0;
        window.scrollBy({ top: step * (window.innerHeight - 60), behavior: 'smooth' });
      }
      setTimeout(function () { moved(); }, 10);
    },
  };
  // Own, fixed and unchangeable: an element named "vorrel" cannot shadow it.
  Object.freeze(vorrel);
  Object.defineProperty(window, 'vorrel', { value: vorrel, writable: false, configurable: false, enumerable: false });

  // ---- start ------------------------------------------------------------

  function start() {
    el = {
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
    };
    el.empty.hidden = false;
    applyLook();
    window.addEventListener('scroll', scrolled, { passive: true });
    el.page.addEventListener('scroll', function () { if (pages()) moved(); }, { passive: true });
    window.addEventListener('resize', function () { if (pages()) goToPage(state.page, false); });
    document.addEventListener('keydown', keyDown);
    document.addEventListener('click', clicked);
    document.addEventListener('mousemove', function (event) { if (event.clientY < 50) setChrome(true); });
    document.addEventListener('mouseup', function (event) {
      if (event.target instanceof Element && event.target.closest('.pop')) return;
      setTimeout(showSelectionBar, 0);
    });
    window.addEventListener('error', function (event) { log('script error: ' + event.message); });

    if (transport && WebChannel) {
      new WebChannel(transport, function (channel) {
        bridge = channel.objects.reader || null;
        if (!bridge) return;
        while (waiting.length) bridge.post(waiting.shift());
        send({ type: 'ready' });
      });
    }
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
