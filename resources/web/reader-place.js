// Paging and place: scrolling or turning pages, where the reader is (the
// fraction read, the block at the top, the heading it is under), and
// telling the application as the reader moves.
const readerPlace = (function () {
  'use strict';

  const { state, el, send, text } = readerBase;

  function pages() { return state.mode.mode === 'pages'; }

  function pageWidth() { return el.page.clientWidth || window.innerWidth; }

  function pageCount() { return Math.max(1, Math.round(el.page.scrollWidth / pageWidth())); }

  function goToPage(index, animate) {
    const count = pageCount();
    state.page = Math.max(0, Math.min(count - 1, index));
    // Another page than the one holding the place opened at: the reader moved.
    if (state.held && state.held.page !== state.page) state.held = null;
    const curl = animate && state.mode.turn === 'curl';
    el.page.className = animate ? (curl ? 'curl curling' : 'slide') : '';
    el.page.scrollLeft = state.page * pageWidth();
    if (curl) setTimeout(function () { el.page.className = 'curl'; }, 180);
  }

  function pageOf(element) {
    const left = element.getBoundingClientRect().left + el.page.scrollLeft;
    return Math.floor(left / pageWidth());
  }

  // Scrolls so that the point `into` of the way through the element sits
  // `at` of the way down the window, and `offset` pixels further down. Blocks far from the view are laid out
  // only when they come near it (content-visibility in the style sheet), so
  // the blocks around the new view may change their height on the next
  // frames and move the element: it is put back where it belongs on each
  // frame until it holds still, or the reader scrolls by themself.
  let aligning = 0;
  function scrollToElement(element, into, at, offset) {
    const token = ++aligning;
    const wanted = function () {
      const rect = element.getBoundingClientRect();
      const y = rect.top + window.scrollY + rect.height * into - window.innerHeight * at - (offset || 0);
      return Math.round(Math.max(0, Math.min(y, document.documentElement.scrollHeight - window.innerHeight)));
    };
    let still = 0;
    let frames = 0;
    function align() {
      if (token !== aligning || pages() || !element.isConnected) return;
      state.quiet = Math.max(state.quiet, performance.now() + 300);
      const y = wanted();
      if (Math.abs(window.scrollY - y) > 1) { window.scrollTo(0, y); still = 0; } else still++;
      // Fonts still loading change the heights once more.
      const settled = still >= 20 && (!document.fonts || document.fonts.status !== 'loading');
      if (!settled && ++frames < 180) requestAnimationFrame(align);
    }
    align();
  }
  // The reader's own scrolling ends any aligning still under way.
  for (const type of ['wheel', 'keydown', 'mousedown', 'touchstart'])
    window.addEventListener(type, function () { aligning++; }, { passive: true, capture: true });

  // Brings an element into view: scrolled so it sits `at` of the way down
  // the window, or the page that holds it.
  function reveal(element, at, offset) {
    state.quiet = performance.now() + 400;
    if (pages()) {
      // Held like a place opened at: the page shown keeps the element as the
      // layout settles or the window gives the page another size.
      const block = state.blocks.findIndex(function (b) { return b.contains(element); });
      holdPage({ page: -1, place: block >= 0 ? { block: block, offset: 0 } : null, fraction: null,
        where: function () { return pageOf(element); } });
      return;
    }
    scrollToElement(element, 0, at || 0, offset || 0);
  }

  // The article measured in characters: how much of its text comes before
  // each block. It does not change with the layout.
  let measure = { blocks: null, before: [0] };
  function textBefore() {
    if (measure.blocks !== state.blocks) {
      const before = [0];
      for (const block of state.blocks) before.push(before[before.length - 1] + Math.max(1, text(block).length));
      measure = { blocks: state.blocks, before: before };
    }
    return measure.before;
  }

  // How much of the text lies above the line `y` pixels down the window. Only
  // the blocks around that line are measured, and those are laid out.
  function textAbove(y) {
    const blocks = state.blocks;
    const before = textBefore();
    let lo = 0;
    let hi = blocks.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (blocks[mid].getBoundingClientRect().bottom > y) hi = mid; else lo = mid + 1;
    }
    if (lo >= blocks.length) return before[blocks.length];
    const rect = blocks[lo].getBoundingClientRect();
    const into = rect.height > 0 ? Math.max(0, Math.min(1, (y - rect.top) / rect.height)) : 0;
    return before[lo] + into * (before[lo + 1] - before[lo]);
  }

  // The fraction read. In scrolling it comes from the text above the window
  // and the text it shows: blocks far from the view have only an estimated
  // height until they come near it, so the page's scroll height says little
  // about where the reader is in a long article, and the same place would
  // give another number on every visit.
  function fraction() {
    if (pages()) {
      const count = pageCount();
      return count > 1 ? state.page / (count - 1) : 1;
    }
    const range = document.documentElement.scrollHeight - window.innerHeight;
    if (range <= 0 || window.scrollY >= range - 1) return 1;
    if (!state.blocks.length) return Math.max(0, Math.min(1, window.scrollY / range));
    const top = textAbove(0);
    const rest = textBefore()[state.blocks.length] - (textAbove(window.innerHeight) - top);
    return rest > 0 ? Math.max(0, Math.min(1, top / rest)) : 1;
  }

  // The place opened at while the reader is still on the page holding it.
  function heldPlace() {
    return pages() && state.held && state.held.page === state.page ? state.held : null;
  }

  // The first block at the top of the view, and how far into it.
  function currentPlace() {
    const blocks = state.blocks;
    if (!blocks.length) return null;
    if (pages()) {
      const held = heldPlace();
      if (held && held.place) return held.place;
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

  // In pages, the page that holds a place depends on the layout, and that
  // goes on changing after the article is shown (the fonts arrive, the text
  // wraps anew), so the reader is kept on the page that holds the place
  // until the layout holds still. Until the reader turns a page, the place
  // and fraction opened at are the ones reported, not the first block of
  // the page and the page's number: a page begins before the place, and
  // each opening would store another place than the last.
  function holdPage(held) {
    const token = ++aligning;
    state.held = held;
    let still = 0;
    let frames = 0;
    function align() {
      if (token !== aligning || state.held !== held || !pages()) return;
      state.quiet = Math.max(state.quiet, performance.now() + 300);
      const index = Math.max(0, Math.min(pageCount() - 1, held.where()));
      // A new width leaves the page's scroll where the old one had it.
      const off = Math.abs(el.page.scrollLeft - index * pageWidth()) > 1;
      if (index !== held.page || index !== state.page || off) {
        held.page = index;
        goToPage(index, false);
        still = 0;
      } else {
        still++;
      }
      const settled = still >= 20 && (!document.fonts || document.fonts.status !== 'loading');
      if (!settled && ++frames < 180) requestAnimationFrame(align);
    }
    align();
  }

  // The page holding the place opened at, again after the window changed
  // its size; any other page stays as it is.
  function refit() {
    if (!pages()) return;
    const held = heldPlace();
    if (held) holdPage(held); else goToPage(state.page, false);
  }

  function restorePlace(article) {
    state.quiet = performance.now() + 500;
    state.held = null;
    const progress = typeof article.progress === 'number' && isFinite(article.progress)
      ? Math.max(0, Math.min(1, article.progress)) : null;
    const place = article.place;
    if (place && Number.isInteger(place.block) && place.block >= 0 && place.block < state.blocks.length) {
      const block = state.blocks[place.block];
      const offset = typeof place.offset === 'number' && isFinite(place.offset) ? Math.max(0, Math.min(1, place.offset)) : 0;
      if (pages()) {
        holdPage({ page: -1, place: { block: place.block, offset: offset }, fraction: progress,
          where: function () { return pageOf(block); } });
        return;
      }
      scrollToElement(block, offset, 0);
      return;
    }
    aligning++;
    if (pages()) {
      holdPage({ page: -1, place: null, fraction: progress,
        where: function () { return Math.round((progress || 0) * (pageCount() - 1)); } });
      return;
    }
    window.scrollTo(0, (progress || 0) * (document.documentElement.scrollHeight - window.innerHeight));
  }

  // Runs a change of the layout (size, mode) with the reader left at the
  // same place in the text.
  function keepPlaceAcross(change) {
    const held = heldPlace();
    const place = state.article ? currentPlace() : null;
    change();
    if (place && state.article) restorePlace({ place: place, progress: held ? held.fraction : undefined });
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

  function reportProgress() {
    if (!state.article) return;
    const held = heldPlace();
    const f = held && held.fraction !== null ? held.fraction : fraction();
    const message = { type: 'progress', id: state.article.id, fraction: f };
    // Held, the place is the one stored, or none when none was.
    const place = held ? held.place : currentPlace();
    if (place) message.place = place;
    send(message);
    if (f >= 0.995 && !state.ended) {
      state.ended = true;
      send({ type: 'end', id: state.article.id });
    }
  }

  let progressTimer = 0;
  function moved() {
    if (!state.article) return;
    updateSection();
    if (performance.now() < state.quiet) return;
    clearTimeout(progressTimer);
    progressTimer = setTimeout(reportProgress, 250);
  }

  // Whether text lies under the window's tool-bar row, which then gets a
  // background of its own (the style sheet's body::before).
  function markUnderRow() {
    const root = document.documentElement;
    let under = false;
    if (state.article && !pages()) {
      const row = parseFloat(getComputedStyle(root).getPropertyValue('--row')) || 0;
      under = el.article.getBoundingClientRect().top < row;
    }
    root.classList.toggle('under', under);
  }

  // The page's own row and floating buttons go with the window's tool bars:
  // as the window says they are once it has said so (it keeps them, for
  // one, while an article is read aloud), else as the page asked.
  function showChrome() {
    const away = state.bars === null ? !state.chrome : !state.bars;
    el.floating.classList.toggle('away', away);
    document.documentElement.classList.toggle('away', away);
  }

  function setChrome(show) {
    if (show === state.chrome) return;
    state.chrome = show;
    showChrome();
    send({ type: 'chrome', show: show });
  }

  function setBars(shown) {
    state.bars = shown;
    showChrome();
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
    markUnderRow();
    moved();
  }

  // One page forward (1) or back (-1); in scrolling, nearly a window's height.
  function turn(step) {
    if (!state.article || !Number.isInteger(step)) return;
    // The reader's own move: reported even while the page was still
    // keeping the place it opened at.
    state.quiet = 0;
    if (pages()) {
      goToPage(state.page + step, true);
    } else {
      window.scrollBy({ top: step * (window.innerHeight - 60), behavior: 'smooth' });
    }
    setTimeout(function () { moved(); }, 10);
  }

  return Object.freeze({
    pages: pages, goToPage: goToPage, pageOf: pageOf, reveal: reveal, currentPlace: currentPlace,
    restorePlace: restorePlace, keepPlaceAcross: keepPlaceAcross, refit: refit, updateSection: updateSection,
    reportProgress: reportProgress, moved: moved, setChrome: setChrome, setBars: setBars, scrolled: scrolled, turn: turn,
    markUnderRow: markUnderRow,
  });
})();
