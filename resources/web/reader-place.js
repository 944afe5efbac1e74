// Paging and place: scrolling or turning pages, where the reader is (the
// fraction read, the block at the top, the heading it is under), and
// telling the application as the reader moves.
const readerPlace = (function () {
  'use strict';

  const { BLOCKS, state, el, send, text } = readerBase;

  function pages() { return state.mode.mode === 'pages'; }

  function pageWidth() { return el.page.clientWidth || window.innerWidth; }

  // A section before the last ends on the page of its last part's last
  // piece: the margin under it may start a page of its own, which shows
  // nothing.
  function pageCount() {
    const count = Math.max(1, Math.round(el.page.scrollWidth / pageWidth()));
    if (!partial || partial.last) return count;
    const to = section + 1 < sections.length ? sections[section + 1] : parts.length;
    for (let i = to - 1; i >= sections[section]; i--) {
      const rects = Array.from(parts[i].getClientRects()).filter(function (r) { return r.height > 0 || r.width > 0; });
      if (!rects.length) continue;
      const last = rects[rects.length - 1];
      return Math.max(1, Math.min(count, Math.floor((last.left + el.page.scrollLeft + 1) / pageWidth()) + 1));
    }
    return count;
  }

  // The engine lays columns out all at once, and beyond some hundreds of
  // pages it takes seconds for each change of the layout. A long article in
  // pages is therefore cut into sections of a few hundred blocks, each begun
  // on a page of its own, preferably at a heading; only the section being
  // read is laid out (the style sheet leaves out what is marked "later"),
  // and turning past its first or last page shows the section before or
  // after. What is counted is the blocks laid out, at any depth, whatever
  // boxes hold them: the parts are the children of the body, and a box
  // holding more than a few dozen blocks (a long quote, a list, a table, a
  // box in a box) gives its children in its place, so boxes are cut too and
  // a section is made of parts up to its count of blocks. In scrolling the
  // same parts are the ones laid out only as they come near the view. Page
  // numbers count the pages of the section shown; `partial` holds the range
  // of its blocks.
  const SECTION = 300; // blocks in a section
  const LONG = 400;    // from how many blocks on an article is cut
  const PART = 40;     // a box holding more blocks than this is opened
  let parts = [];      // the parts of the text, in reading order
  let weights = [];    // the blocks each part holds, at least 1
  let partIndex = new Map(); // each part, and each box cut open, to its (first) part's index
  let boxes = [];      // the boxes cut open: {box, from, to} in parts
  let sections = [0];  // where each section begins, in parts
  let section = 0;
  let partial = null;

  function gatherParts(box) {
    for (const child of box.children) {
      const inner = child.querySelectorAll(BLOCKS).length;
      if (inner > PART) {
        const from = parts.length;
        partIndex.set(child, from);
        gatherParts(child);
        boxes.push({ box: child, from: from, to: parts.length });
      } else {
        partIndex.set(child, parts.length);
        parts.push(child);
        weights.push(Math.max(1, inner));
      }
    }
  }

  // A list item that begins a section keeps the number it has in the whole
  // list: the items left out before it are not counted by the layout.
  function keepNumber(item) {
    const list = item.parentElement;
    if (item.tagName !== 'LI' || !list || list.tagName !== 'OL' || item.hasAttribute('value')) return;
    const items = Array.prototype.filter.call(list.children, function (c) { return c.tagName === 'LI'; });
    const step = list.reversed ? -1 : 1;
    let n = (list.hasAttribute('start') ? list.start : list.reversed ? items.length : 1) - step;
    for (const li of items) {
      n = li.hasAttribute('value') ? li.value : n + step;
      if (li === item) { item.value = n; return; }
    }
  }

  // The marks of a list's items as the layout would draw them: an item laid
  // out apart from the others draws its mark itself (the style sheet says
  // why), from this. Only for the plain kinds of list; null for the rest.
  const BULLETS = { disc: '\u2022', circle: '\u25e6', square: '\u25aa', none: '' };
  function itemMarks(list) {
    const type = getComputedStyle(list).listStyleType;
    const items = Array.prototype.filter.call(list.children, function (c) { return c.tagName === 'LI'; });
    if (list.tagName === 'UL' || type in BULLETS) {
      if (!(type in BULLETS)) return null;
      return items.map(function () { return BULLETS[type]; });
    }
    if (type !== 'decimal') return null;
    const step = list.reversed ? -1 : 1;
    let n = (list.hasAttribute('start') ? list.start : list.reversed ? items.length : 1) - step;
    return items.map(function (li) {
      n = li.hasAttribute('value') ? li.value : n + step;
      return n + '.';
    });
  }

  // A new article's layout: nothing of the last one's sections stays (its
  // title and end left out, its page), then the new one is cut.
  function cutIntoSections() {
    for (const node of Array.from(document.querySelectorAll('.later, .part, .opened'))) {
      node.classList.remove('later', 'part', 'opened');
      delete node.dataset.mark;
    }
    parts = [];
    weights = [];
    partIndex = new Map();
    boxes = [];
    sections = [0];
    section = 0;
    partial = null;
    gatherParts(el.body);
    let rest = 0;
    for (const w of weights) rest += w;
    if (rest <= LONG) return;
    // The parts of a box cut open are laid out as they come near the view
    // when scrolling, as the body's own blocks are; a list's items too, each
    // given its mark to draw.
    // The boxes holding them are marked "opened", as they are not.
    for (const b of boxes) {
      const list = /^(UL|OL)$/.test(b.box.tagName) ? b.box : null;
      const marks = list ? itemMarks(list) : null;
      const items = list ? Array.prototype.filter.call(list.children, function (c) { return c.tagName === 'LI'; }) : [];
      for (let i = b.from; i < b.to; i++) {
        if (parts[i].parentElement !== b.box) continue;
        if (parts[i].tagName === 'LI') {
          if (!marks) continue;
          parts[i].dataset.mark = marks[items.indexOf(parts[i])];
        }
        parts[i].classList.add('part');
        for (let box = b.box; box && box !== el.body && !box.classList.contains('opened'); box = box.parentElement)
          box.classList.add('opened');
      }
    }
    let from = 0;
    while (rest > LONG) {
      let cut = from;
      let taken = 0;
      while (taken < SECTION) taken += weights[cut++];
      // A heading near the end of the section begins the next one.
      for (let i = cut - 1, before = taken; i > from; i--) {
        before -= weights[i];
        if (before < SECTION - 60) break;
        if (/^H[1-6]$/.test(parts[i].tagName)) { cut = i; taken = before; break; }
      }
      keepNumber(parts[cut]);
      sections.push(cut);
      rest -= taken;
      from = cut;
    }
    section = -1;
  }

  function partOf(block) {
    if (!el.body.contains(block)) return block === el.title || el.article.contains(block) ? 0 : -1;
    for (let node = block; node && node !== el.body; node = node.parentElement) {
      const index = partIndex.get(node);
      if (index !== undefined) return index;
    }
    return -1;
  }

  function sectionOfPart(part) {
    let k = 0;
    while (k + 1 < sections.length && sections[k + 1] <= part) k++;
    return k;
  }

  // Lays out section k alone (or the whole text when there is one).
  function showSection(k) {
    if (sections.length < 2 || k === section) return;
    section = k;
    const from = sections[k];
    const to = k + 1 < sections.length ? sections[k + 1] : parts.length;
    for (let i = 0; i < parts.length; i++) parts[i].classList.toggle('later', i < from || i >= to);
    // A box cut open shows while any of its parts does.
    for (const b of boxes) b.box.classList.toggle('later', b.to <= from || b.from >= to);
    document.getElementById('head').classList.toggle('later', k > 0);
    document.getElementById('end').classList.toggle('later', k + 1 < sections.length);
    const inside = function (b) { return !b.closest('.later'); };
    const first = state.blocks.findIndex(inside);
    let last = state.blocks.length;
    while (last > first && !inside(state.blocks[last - 1])) last--;
    partial = { from: Math.max(0, first), to: last, last: k + 1 === sections.length };
  }

  // The section holding a block is the one laid out.
  function showSectionOf(block) {
    if (sections.length < 2 || !block) return;
    const part = partOf(block);
    if (part >= 0) showSection(sectionOfPart(part));
  }

  // Shows a page; the place kept (state.held) stays as it was.
  function showPage(index, animate) {
    const count = pageCount();
    state.page = Math.max(0, Math.min(count - 1, index));
    const curl = animate && state.mode.turn === 'curl';
    el.page.className = animate ? (curl ? 'curl curling' : 'slide') : '';
    el.page.scrollLeft = state.page * pageWidth();
    if (curl) setTimeout(function () { el.page.className = 'curl'; }, 180);
  }

  // The reader (or reading aloud) moves to a page: its top is the place now.
  function goToPage(index, animate) {
    showPage(index, animate);
    state.held = placeShown();
  }

  function pageOf(element) {
    showSectionOf(element);
    return pageIn(element);
  }

  function pageIn(element) {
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
  function scrollToElement(element, into, at, offset, held, done) {
    const token = ++aligning;
    const wanted = function () {
      const rect = element.getBoundingClientRect();
      const y = rect.top + window.scrollY + rect.height * into - window.innerHeight * at - (offset || 0);
      return Math.round(Math.max(0, Math.min(y, document.documentElement.scrollHeight - window.innerHeight)));
    };
    let still = 0;
    let frames = 0;
    state.holding = token;
    function align() {
      if (token !== aligning || pages() || !element.isConnected) { stopHolding(token, done); return; }
      state.quiet = Math.max(state.quiet, performance.now() + 300);
      const y = wanted();
      if (Math.abs(window.scrollY - y) > 1) { window.scrollTo(0, y); still = 0; } else still++;
      // Kept for a place it holds; else the view's top is the place once it stops.
      state.held = held || null;
      // Fonts still loading change the heights once more.
      const settled = still >= 20 && (!document.fonts || document.fonts.status !== 'loading');
      if (!settled && ++frames < 180) requestAnimationFrame(align); else stopHolding(token, done);
    }
    align();
  }

  // Ends a run that put the view in place; `done`, when given, follows
  // once, however the run ended.
  function stopHolding(token, done) {
    if (state.holding === token) state.holding = 0;
    if (done) done();
  }

  // The reader's own input ends any aligning still under way, and what it
  // scrolls to is the reader's place, also right after the view was put
  // back at its place. While a search shows its match, the input is noted
  // with the first line it found shown: the search holds the view until
  // that line has changed (see scrolled), so a click, or a wheel notch that
  // moves nothing, leaves the hold as it was.
  for (const type of ['wheel', 'keydown', 'mousedown', 'touchstart'])
    window.addEventListener(type, readerInput, { passive: true, capture: true });

  function readerInput() {
    aligning++;
    state.quiet = 0;
    if (searchFrom && !pages()) lineAtInput = lineAtInput || topLine();
  }

  // Brings an element into view: scrolled so it sits `at` of the way down
  // the window, or the page that holds it. `how` says whose move it is:
  // "asked" for a passage the reader asked to see, which is their place
  // once the view holds still; "search" for a search being typed, which
  // shows its match without making it the place; else the reader's own.
  function reveal(element, at, offset, how) {
    state.quiet = performance.now() + 400;
    if (how === 'search') holdForSearch(); else endSearchHold();
    const article = state.article;
    const done = how === 'asked' ? function () { if (state.article === article) reportProgress(); } : null;
    if (pages()) {
      showSectionOf(element);
      // Held like a place opened at: the page shown keeps the element as the
      // layout settles or the window gives the page another size.
      const block = state.blocks.findIndex(function (b) { return b.contains(element); });
      if (block < 0) { goToPage(pageOf(element), false); if (done) done(); return; }
      holdPage({ place: { block: block, offset: shareBefore(state.blocks[block], element) }, fraction: null, named: true }, done);
      return;
    }
    scrollToElement(element, 0, at || 0, offset || 0, null, done);
  }

  // While a search is being typed over the article, the view as it was when
  // the search first moved it; nothing once the reader has moved the view
  // by themself: turned a page, scrolled to another first line, gone to a
  // heading of the contents.
  let searchFrom = null;
  // How far the first line's top moves (in pixels) before the reader has
  // moved the view: less than a line of text.
  const LINE_MOVED = 8;
  // In scrolling, the first line shown at the reader's first input since
  // the search took the view.
  let lineAtInput = null;

  function holdForSearch() {
    // The search moves the view anew: input before it moved nothing of it.
    lineAtInput = null;
    if (searchFrom || !state.article) return;
    // A report due from the reader's move before the search goes now,
    // before the search's view could be taken for that move's place.
    dueProgress().forEach(send);
    searchFrom = state.held || placeShown();
  }

  // The reader moved the view while a search held it: the search holds it
  // no longer, and what the reader moved to is theirs.
  function endSearchHold() {
    searchFrom = null;
    lineAtInput = null;
  }

  // The first block across the top of the window and where its top is, in
  // scrolling.
  function topLine() {
    const blocks = state.blocks;
    if (!blocks.length) return { block: -1, top: -window.scrollY };
    let lo = 0;
    let hi = blocks.length - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (blocks[mid].getBoundingClientRect().bottom > 0) hi = mid; else lo = mid + 1;
    }
    return { block: lo, top: blocks[lo].getBoundingClientRect().top };
  }

  // The search shows no match (or has closed): the view goes back where it
  // was before the search moved it, unless the reader has moved since.
  function backFromSearch() {
    const held = searchFrom;
    endSearchHold();
    if (!held || !state.article) return;
    state.quiet = performance.now() + 500;
    holdPlace(held);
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
    if (pages()) return pageFraction(state.page);
    const range = document.documentElement.scrollHeight - window.innerHeight;
    if (range <= 0 || window.scrollY >= range - 1) return 1;
    if (!state.blocks.length) return Math.max(0, Math.min(1, window.scrollY / range));
    const top = textAbove(0);
    const rest = textBefore()[state.blocks.length] - (textAbove(window.innerHeight) - top);
    return rest > 0 ? Math.max(0, Math.min(1, top / rest)) : 1;
  }

  // How much of the text comes before a place.
  function textAt(place) {
    const before = textBefore();
    return before[place.block] + place.offset * (before[place.block + 1] - before[place.block]);
  }

  // The place where that much text has gone before.
  function placeOfText(amount) {
    const before = textBefore();
    let lo = 0;
    let hi = state.blocks.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (before[mid] <= amount) lo = mid; else hi = mid - 1;
    }
    const size = before[lo + 1] - before[lo];
    return { block: lo, offset: Math.max(0, Math.min(1, (amount - before[lo]) / size)) };
  }

  // A block's pieces, one for each page it runs over, in reading order.
  function piecesOf(block) {
    const rects = Array.from(block.getClientRects()).filter(function (r) { return r.height > 0; });
    return rects.length ? rects : [block.getBoundingClientRect()];
  }

  // The share of a block's height, over all its pieces, that comes before
  // an element inside it.
  function shareBefore(block, element) {
    const rect = element.getClientRects()[0] || element.getBoundingClientRect();
    let total = 0;
    let passed = null;
    for (const piece of piecesOf(block)) {
      if (passed === null && rect.left >= piece.left - 1 && rect.left < piece.right + 1 &&
          rect.top >= piece.top - 1 && rect.top <= piece.bottom + 1)
        passed = total + Math.max(0, rect.top - piece.top);
      total += piece.height;
    }
    return total > 0 && passed !== null ? Math.min(1, passed / total) : 0;
  }

  // Where page `index` begins in the text: the first block with a piece on
  // that page, and the share of its height on the pages before.
  function placeOfPage(index) {
    const blocks = state.blocks;
    if (!blocks.length) return null;
    const start = index * pageWidth() - el.page.scrollLeft; // the page's left edge in the window
    let lo = partial ? partial.from : 0;
    let hi = (partial ? partial.to : blocks.length) - 1;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (blocks[mid].getBoundingClientRect().right > start + 1) hi = mid; else lo = mid + 1;
    }
    let above = 0;
    let total = 0;
    for (const piece of piecesOf(blocks[lo])) {
      total += piece.height;
      if (piece.right <= start + 1) above += piece.height;
    }
    return { block: lo, offset: total > 0 ? Math.min(1, above / total) : 0 };
  }

  // The page that holds a place: the page of the block's piece in which
  // that share of its height lies. A place is kept to three decimals, which
  // in a block many pages long is some lines before the start of the piece
  // it named: a place that short of a piece's start is that piece's, as a
  // page's place names the page's first line.
  function pageOfPlace(place) {
    const pieces = piecesOf(state.blocks[place.block]);
    let total = 0;
    for (const piece of pieces) total += piece.height;
    const wanted = Math.min(total - 0.5, place.offset * total);
    const near = 0.0005 * total + 1;
    let passed = 0;
    let found = pieces[pieces.length - 1];
    for (let i = 0; i < pieces.length; i++) {
      passed += pieces[i].height;
      if (wanted < passed) {
        found = passed - wanted <= near && i + 1 < pieces.length ? pieces[i + 1] : pieces[i];
        break;
      }
    }
    return Math.floor((found.left + el.page.scrollLeft + 1) / pageWidth());
  }

  // The fraction read at a page, measured as in scrolling: the text before
  // the page against the text not on it, so the same place gives about the
  // same number in both modes; the last page is the end.
  function pageFraction(index) {
    const count = pageCount();
    if ((index >= count - 1 && (!partial || partial.last)) || !state.blocks.length) return 1;
    const top = textAt(placeOfPage(index));
    const shown = textAt(placeOfPage(index + 1)) - top;
    const rest = textBefore()[state.blocks.length] - shown;
    return rest > 0 ? Math.max(0, Math.min(1, top / rest)) : 1;
  }

  // The place at the top of the view as it is now, and its fraction.
  function placeShown() {
    if (!state.blocks.length) return null;
    const place = pages() ? placeOfPage(state.page) : currentPlace();
    return { place: place, fraction: fraction(), named: true };
  }

  // The first block at the top of the view, and how far into it. In pages,
  // the place the page was turned to for.
  function currentPlace() {
    const blocks = state.blocks;
    if (!blocks.length) return null;
    if (pages()) {
      if (state.held && state.held.place) return state.held.place;
      return placeOfPage(state.page);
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

  // The place kept while the layout changes (the fonts arrive, the window
  // or the text size changes, the mode switches, the article is opened
  // again): state.held, the place the reader's last move put at the top of
  // the view, with the fraction it gave, until the reader moves again. In
  // pages a page begins where the layout has it, usually before the place;
  // taking the page's own top as the place after each change would walk
  // the reader back a little every time, and the page number alone would
  // be another part of the text at another width.
  //
  // In pages the reader is kept on the page holding the place until the
  // layout holds still. Reading a page's position costs nothing while the
  // layout is clean, so a frame's check forces no layout of its own.
  function holdPage(held, done) {
    const token = ++aligning;
    state.held = held;
    let still = 0;
    let frames = 0;
    let shownAt = -1;
    state.holding = token;
    function align() {
      if (token !== aligning || state.held !== held || !pages()) { stopHolding(token, done); return; }
      state.quiet = Math.max(state.quiet, performance.now() + 300);
      if (held.place) showSectionOf(state.blocks[held.place.block]); else if (section < 0) showSection(0);
      const index = Math.max(0, Math.min(pageCount() - 1, held.place ? pageOfPlace(held.place) : 0));
      // A new width leaves the page's scroll where the old one had it.
      const off = Math.abs(el.page.scrollLeft - index * pageWidth()) > 1;
      if (index !== shownAt || index !== state.page || off) {
        shownAt = index;
        showPage(index, false);
        still = 0;
      } else {
        still++;
      }
      // Pages are laid out at once, so a few still frames tell the layout
      // is done; fonts arriving are waited for.
      const settled = still >= 8 && (!document.fonts || document.fonts.status !== 'loading');
      if (!settled && ++frames < 180) requestAnimationFrame(align); else stopHolding(token, done);
    }
    align();
  }

  // Puts the view back at a kept place after its layout changed.
  function holdPlace(held) {
    if (pages()) { holdPage(held); return; }
    state.held = held;
    if (held.place) scrollToElement(state.blocks[held.place.block], held.place.offset, 0, 0, held);
  }

  // The window changed its size: the view goes back to the place kept.
  function refit() {
    if (!state.article || !state.blocks.length) return;
    if (pages() && !state.held) state.held = placeShown();
    if (state.held) holdPlace(state.held);
  }

  function restorePlace(article) {
    state.quiet = performance.now() + 500;
    state.held = null;
    endSearchHold();
    cutIntoSections();
    const progress = typeof article.progress === 'number' && isFinite(article.progress)
      ? Math.max(0, Math.min(1, article.progress)) : null;
    const place = article.place;
    if (place && Number.isInteger(place.block) && place.block >= 0 && place.block < state.blocks.length) {
      const offset = typeof place.offset === 'number' && isFinite(place.offset) ? Math.max(0, Math.min(1, place.offset)) : 0;
      holdPlace({ place: { block: place.block, offset: offset }, fraction: progress, named: true });
      return;
    }
    aligning++;
    if (pages()) {
      // Only a fraction stored: the page holding that share of the text,
      // and the fraction alone reported until the reader moves.
      const at = state.blocks.length ? placeOfText((progress || 0) * textBefore()[state.blocks.length]) : null;
      holdPage({ place: at, fraction: progress, named: false });
      return;
    }
    window.scrollTo(0, (progress || 0) * (document.documentElement.scrollHeight - window.innerHeight));
  }

  // Runs a change of the layout (size, mode) with the reader left at the
  // same place in the text, and the same fraction read.
  function keepPlaceAcross(change) {
    const held = state.article ? (state.held || placeShown()) : null;
    change();
    if (held && state.article) {
      state.quiet = performance.now() + 500;
      holdPlace(held);
    }
  }

  function updateSection() {
    let index = -1;
    const line = pages() ? null : window.innerHeight / 3;
    // A heading not laid out yet lies before the page or after it.
    const first = partial ? state.blocks[partial.from] : null;
    const before = function (h) {
      if (first && h.closest('.later')) return !!(first.compareDocumentPosition(h) & Node.DOCUMENT_POSITION_PRECEDING);
      return pageIn(h) <= state.page;
    };
    for (let i = 0; i < state.headings.length; i++) {
      const h = state.headings[i];
      if (pages() ? before(h) : h.getBoundingClientRect().top <= line) index = i;
      else break;
    }
    if (index !== state.section) {
      state.section = index;
      send({ type: 'section', index: index });
    }
  }

  function reportProgress() {
    progressMessages().forEach(send);
  }

  // The messages that report the place kept as the reader's, and the end
  // of the article once it is reached.
  function progressMessages() {
    clearTimeout(progressTimer);
    progressTimer = 0;
    if (!state.article) return [];
    searchFrom = null;
    if (!state.held) state.held = placeShown();
    const held = state.held;
    if (!held) return [];
    const f = held.fraction !== null && held.fraction !== undefined ? held.fraction : fraction();
    const message = { type: 'progress', id: state.article.id, fraction: f };
    // Opened with only a fraction stored, none is named until the reader moves.
    if (held.named && held.place) message.place = held.place;
    const messages = [message];
    if (f >= 0.995 && !state.ended) {
      state.ended = true;
      messages.push({ type: 'end', id: state.article.id });
    }
    return messages;
  }

  // The reader's last move is reported once the view holds still; until
  // then its report is due.
  let progressTimer = 0;
  function moved() {
    if (!state.article) return;
    updateSection();
    // Neither a view still being put in place nor a search's match is a
    // place to store.
    if (performance.now() < state.quiet || searchFrom) return;
    clearTimeout(progressTimer);
    progressTimer = setTimeout(reportProgress, 250);
  }

  // The messages of a report still due, now: the article is about to be
  // left, or the application to quit, right after the reader moved in it.
  function dueProgress() {
    return progressTimer ? progressMessages() : [];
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
    // While a search shows its match, a scroll is the reader's only once
    // their own input came before it and the first line shown is another
    // than at that input; else it is the search's, however late a busy
    // machine delivers it, or the layout's around the same line.
    if (searchFrom && lineAtInput && performance.now() >= state.quiet) {
      const line = topLine();
      if (line.block !== lineAtInput.block || Math.abs(line.top - lineAtInput.top) >= LINE_MOVED) endSearchHold();
    }
    // The reader's own scrolling: the top of the view is the place now.
    if (performance.now() >= state.quiet && !searchFrom) state.held = placeShown();
    markUnderRow();
    moved();
  }

  // One page forward (1) or back (-1); in scrolling, nearly a window's height.
  function turn(step) {
    if (!state.article || !Number.isInteger(step)) return;
    // The reader's own move: reported even while the page was still
    // keeping the place it opened at. A search's hold ends once the view
    // has moved: in pages at the turn, in scrolling once the first line
    // shown changes.
    readerInput();
    if (pages()) {
      const next = state.page + step;
      // Past the first or last page of a section: the next section's first
      // page, or the last page of the one before.
      if (partial && next >= pageCount() && section + 1 < sections.length) {
        endSearchHold();
        showSection(section + 1);
        goToPage(0, false);
      } else if (partial && next < 0 && section > 0) {
        endSearchHold();
        showSection(section - 1);
        goToPage(pageCount() - 1, false);
      } else if (next < 0) {
        // Nothing comes before the first page: the view and the place the
        // last move made stay as they are.
        return;
      } else {
        if (next < pageCount()) endSearchHold();
        goToPage(next, true);
      }
    } else {
      window.scrollBy({ top: step * (window.innerHeight - 60), behavior: 'smooth' });
    }
    setTimeout(function () { moved(); }, 10);
  }

  return Object.freeze({
    pages: pages, goToPage: goToPage, pageOf: pageOf, reveal: reveal, currentPlace: currentPlace,
    restorePlace: restorePlace, keepPlaceAcross: keepPlaceAcross, refit: refit, updateSection: updateSection,
    reportProgress: reportProgress, dueProgress: dueProgress, moved: moved, setChrome: setChrome, setBars: setBars, scrolled: scrolled, turn: turn,
    markUnderRow: markUnderRow, backFromSearch: backFromSearch,
  });
})();
