// The reader page's script object. The application talks to the page only
// through `vorrel` and hears back through messages posted to the "reader"
// object of the web channel (reader-base.js). Article text is untrusted: it
// is rendered from Markdown, sanitised, and never given a way to run script.
// The parts this object calls on are loaded before it by reader.html.
(function () {
  'use strict';

  const { HEADINGS, state, el, text, send } = readerBase;
  const render = readerRender;
  const place = readerPlace;
  const highlights = readerText;
  const selection = readerSelection;

  const vorrel = {
    theme: function (word) {
      state.dark = word === 'dark';
      render.applyLook();
    },
    size: function (points) {
      if (typeof points !== 'number' || !isFinite(points) || points <= 0) return;
      place.keepPlaceAcross(function () { document.documentElement.style.setProperty('--size', points + 'px'); });
    },
    mode: function (mode) {
      if (!mode || typeof mode !== 'object') return;
      const next = Object.assign({}, state.mode);
      for (const key of ['mode', 'turn', 'look', 'accent']) if (typeof mode[key] === 'string') next[key] = mode[key];
      for (const key of ['wide', 'justify']) if (typeof mode[key] === 'boolean') next[key] = mode[key];
      place.keepPlaceAcross(function () {
        state.mode = next;
        render.applyLook();
        if (!place.pages()) el.page.scrollLeft = 0;
      });
      place.markUnderRow();
    },
    find: function (object) {
      readerFind.applyFind(object && typeof object.q === 'string' ? object.q : '', !!(object && object.passage === true));
    },
    show: function (article) {
      if (!article || typeof article !== 'object' || typeof article.id !== 'string') return;
      // The place of a move just made in the article left is its own.
      place.dueProgress().forEach(send);
      selection.hideAll();
      // A new article starts with the chrome in view, whatever the last one
      // had asked.
      place.setChrome(true);
      state.article = article;
      state.ended = false;
      state.spoken = -1;
      state.section = null;
      state.page = 0;
      el.empty.hidden = true;
      el.article.hidden = false;
      el.title.textContent = typeof article.title === 'string' ? article.title : '';
      const lang = typeof article.lang === 'string' ? article.lang : '';
      el.title.lang = el.body.lang = lang;
      render.setDirection(lang);
      render.renderMeta(article);
      el.body.replaceChildren(render.renderBody(typeof article.markdown === 'string' ? article.markdown : ''));
      render.letBlocksFindTheirDirection();
      highlights.placeHighlights(Array.isArray(article.highlights) ? article.highlights : []);
      state.find = '';
      render.renderTags(article);
      render.renderActions(article);
      state.blocks = render.collectBlocks();
      state.headings = Array.from(el.body.querySelectorAll(HEADINGS)).filter(function (h) { return text(h); });
      place.restorePlace(article);
      // Measured once a long article in pages is cut into sections: any
      // measuring lays out the page, and before the cut that is the whole
      // article in columns.
      render.fitFloating();
      // Opened for a passage (a search's result chosen, a highlight chosen):
      // the passage is brought into view over the stored place and is the
      // place now. Else the search's match is only shown, as typed text is,
      // and the stored place stands until the reader moves. Without a match
      // the stored place stands.
      if (typeof article.find === 'string' && article.find) readerFind.applyFind(article.find, article.passage === true);
      place.markUnderRow();
      render.sendContents();
      place.updateSection();
    },
    update: function (object) {
      if (!object || !state.article || object.id !== state.article.id) return;
      for (const key of ['archived', 'read', 'preview', 'tags', 'suggest']) if (key in object) state.article[key] = object[key];
      if (typeof object.next === 'string') state.article.next = object.next; else delete state.article.next;
      render.renderTags(state.article);
      render.renderActions(state.article);
      render.fitFloating();
    },
    clear: function () {
      place.dueProgress().forEach(send);
      selection.hideAll();
      state.article = null;
      state.highlights = [];
      state.blocks = [];
      state.headings = [];
      state.spoken = -1;
      // Nothing of the article stays to act on it: its buttons go with it.
      el.body.replaceChildren();
      el.title.textContent = '';
      el.actions.replaceChildren();
      el.tags.replaceChildren();
      el.floating.replaceChildren();
      el.article.hidden = true;
      el.floating.hidden = true;
      el.empty.hidden = false;
      window.scrollTo(0, 0);
      place.markUnderRow();
    },
    buttons: function (leading, trailing, top, bottom) {
      const root = document.documentElement;
      const room = function (value) { return typeof value === 'number' && isFinite(value) && value >= 0; };
      if (room(leading)) root.style.setProperty('--lead', leading + 'px');
      if (room(trailing)) root.style.setProperty('--trail', trailing + 'px');
      if (room(top)) root.style.setProperty('--top', top + 'px');
      // The row's bottom, where the window measured it.
      if (room(bottom) && bottom > 0) root.style.setProperty('--row', bottom + 'px');
      render.fitFloating();
      place.markUnderRow();
    },
    // Whether the window's tool bars are shown (true) or faded (false).
    bars: function (shown) {
      if (typeof shown === 'boolean') place.setBars(shown);
    },
    highlightSelection: function () {
      selection.highlightSelection();
    },
    shareSelection: function () {
      selection.shareSelection();
    },
    goToHeading: function (index) {
      const heading = state.headings[index];
      if (heading) {
        // The tool bar's row and the floating buttons stay above the heading.
        const style = getComputedStyle(document.documentElement);
        const row = Math.max(parseFloat(style.getPropertyValue('--top')) || 0, parseFloat(style.getPropertyValue('--row')) || 0);
        const floating = el.floating.hidden ? row : el.floating.getBoundingClientRect().bottom;
        place.reveal(heading, 0, Math.max(row, floating) + 12);
      }
      setTimeout(function () { place.updateSection(); place.reportProgress(); }, 50);
    },
    translated: function (object) {
      const text = object && typeof object.text === 'string' ? object.text : '';
      const note = object && typeof object.note === 'string' ? object.note : '';
      selection.showTranslation(text || note, null);
    },
    // What is typed in an open note box, kept now, and the place of a move
    // whose report is still due: the messages that carry them, for the
    // application to take at once as it quits.
    keepTypedNote: function () {
      const messages = place.dueProgress().map(function (m) { return JSON.stringify(m); });
      const note = selection.keepTypedNote();
      if (note) messages.push(note);
      return messages;
    },
    speakable: function () {
      const at = place.currentPlace();
      return JSON.stringify({ blocks: state.blocks.map(spokenText), first: at ? at.block : 0 });
    },
    speaking: function (index) {
      const old = state.blocks[state.spoken];
      if (old) old.classList.remove('spoken');
      state.spoken = Number.isInteger(index) && index >= 0 && index < state.blocks.length ? index : -1;
      const block = state.blocks[state.spoken];
      if (!block) return;
      block.classList.add('spoken');
      const rect = block.getBoundingClientRect();
      if (place.pages()) {
        if (place.pageOf(block) !== state.page) place.goToPage(place.pageOf(block), true);
      } else if (rect.top < 0 || rect.bottom > window.innerHeight) {
        place.reveal(block, 0.25);
      }
    },
    turn: function (step) {
      place.turn(step);
    },
  };
  // A block's words as listening reads them: what the page shows, so not
  // the brackets a ruby keeps for browsers that cannot draw it.
  function spokenText(block) {
    if (!block.querySelector('rp')) return text(block);
    const copy = block.cloneNode(true);
    for (const hidden of copy.querySelectorAll('rp')) hidden.remove();
    return text(copy);
  }

  // Own, fixed and unchangeable: an element named "vorrel" cannot shadow it.
  Object.freeze(vorrel);
  Object.defineProperty(window, 'vorrel', { value: vorrel, writable: false, configurable: false, enumerable: false });

  function start() {
    readerBase.findElements();
    el.empty.hidden = false;
    render.applyLook();
    window.addEventListener('scroll', place.scrolled, { passive: true });
    el.page.addEventListener('scroll', function () { if (place.pages()) place.moved(); }, { passive: true });
    window.addEventListener('resize', function () {
      place.refit();
      render.fitFloating();
    });
    document.addEventListener('keydown', readerKeys.keyDown);
    document.addEventListener('click', readerKeys.clicked);
    window.addEventListener('wheel', readerKeys.wheel, { passive: false });
    document.addEventListener('mousemove', function (event) { if (event.clientY < 50) place.setChrome(true); });
    document.addEventListener('mouseup', function (event) {
      if (event.target instanceof Element && event.target.closest('.pop')) return;
      setTimeout(selection.showSelectionBar, 0);
    });
    window.addEventListener('error', function (event) { readerBase.log('script error: ' + event.message); });
    readerBase.connect();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
