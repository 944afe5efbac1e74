// Keys and clicks: keys become "key" messages for the application's key
// table (or turn pages); clicks open a highlight's note, follow footnotes
// inside the article, or move reading aloud to the block clicked.
const readerKeys = (function () {
  'use strict';

  const { BLOCKS, state, el, send } = readerBase;
  const { highlightOf } = readerText;
  const { pages, reveal, turn } = readerPlace;
  const { hideAll, openNoteEditor } = readerSelection;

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
    if (event.key === 'Escape') { hideAll(); return; }
    if (pages() && !event.ctrlKey) {
      const step = { ArrowRight: 1, PageDown: 1, ' ': event.shiftKey ? -1 : 1, ArrowLeft: -1, PageUp: -1 }[event.key];
      if (step) { event.preventDefault(); turn(step); return; }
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

  return Object.freeze({ keyDown: keyDown, clicked: clicked });
})();
