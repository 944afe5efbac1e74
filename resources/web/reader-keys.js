// Keys, clicks and the wheel: keys become "key" messages for the
// application's key table (or turn pages); clicks open a highlight's note,
// follow footnotes inside the article, or move reading aloud to the block
// clicked; the wheel never zooms.
const readerKeys = (function () {
  'use strict';

  const { BLOCKS, state, el, send } = readerBase;
  const { highlightOf } = readerText;
  const { pages, reveal, turn } = readerPlace;
  const { hideAll, closeNoteEditor, openNoteEditor } = readerSelection;
  const { ID_PREFIX } = readerRender;

  // A key is named by the character it types in the user's layout, as the
  // application's key table expects: letters in lower case, whatever Shift or
  // Caps Lock did to them. With Shift, a key of the digit row gives its digit:
  // the character it types without Shift on most layouts, and with Shift on
  // layouts whose digits need it (French), so the shifted "1" and "2" of the
  // table work on both.
  function keyName(event) {
    const key = event.key || '';
    if (key === 'Backspace' || key === 'ArrowLeft' || key === 'ArrowRight') return key;
    if (Array.from(key).length !== 1) return ''; // Dead, Process, Enter and other named keys
    const code = key.codePointAt(0);
    if (code < 32 || code === 127) {
      // With Control held the engine hands over the control character the
      // letter makes (Ctrl+S as U+0013); it stands for that letter.
      return event.ctrlKey && code >= 1 && code <= 26 ? String.fromCharCode(code + 96) : '';
    }
    if (event.shiftKey && key.toLowerCase() === key.toUpperCase()) {
      const digit = /^Digit([0-9])$/.exec(event.code || '');
      if (digit) return digit[1];
    }
    return key.toLowerCase();
  }

  function keyDown(event) {
    const target = event.target;
    if (target && (target.tagName === 'TEXTAREA' || target.tagName === 'INPUT' || target.isContentEditable)) return;
    if (event.altKey || event.metaKey) return;
    if (event.key === 'Escape') {
      // A box of the page's closes first; with none open, Escape is the
      // window's (it closes a search), wherever the keys are in the page.
      const open = !el.selectionBar.hidden || !el.translation.hidden || !el.noteEditor.hidden;
      hideAll();
      if (!open) send({ type: 'key', key: 'Escape' });
      return;
    }
    if (!event.ctrlKey) {
      // The arrows turn the page, or scroll a screen, as they do from the
      // list; the rest of these keys scroll by themselves outside pages.
      const step = pages()
        ? { ArrowRight: 1, PageDown: 1, ' ': event.shiftKey ? -1 : 1, ArrowLeft: -1, PageUp: -1 }[event.key]
        : { ArrowRight: 1, ArrowLeft: -1 }[event.key];
      if (step) { event.preventDefault(); turn(step); return; }
    }
    const key = keyName(event);
    if (!key) return;
    const selected = !!(window.getSelection() && !window.getSelection().isCollapsed);
    if (key === 'Backspace' || (key === 'ArrowLeft' || key === 'ArrowRight')) event.preventDefault();
    send({ type: 'key', key: key, shift: event.shiftKey, ctrl: event.ctrlKey, single: !event.repeat && !selected });
  }

  // Contents links of imported PDFs name a heading by its slug: the text
  // lower-cased, each run of other characters than a-z and 0-9 one "-", and
  // no "-" at either end. Headings get no ids; the first match is taken.
  function headingWithSlug(name) {
    const slug = function (text) { return text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, ''); };
    return Array.from(el.body.querySelectorAll('h2, h3')).find(function (h) { return slug(h.textContent) === name; }) || null;
  }

  function clicked(event) {
    const target = event.target;
    if (!(target instanceof Element)) return;
    const inside = target.closest('.pop');
    if (!inside) { closeNoteEditor(true); el.translation.hidden = true; }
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
      // The article's own ids and names carry the page's prefix.
      const own = name.startsWith(ID_PREFIX) ? name : ID_PREFIX + name;
      const spot = name && (el.body.querySelector('[id="' + CSS.escape(own) + '"]') || el.body.querySelector('[name="' + CSS.escape(own) + '"]') || headingWithSlug(name));
      if (spot) reveal(spot, 0.2);
      return;
    }
    if (state.spoken >= 0 && !target.closest('a') && window.getSelection().isCollapsed) {
      const block = target.closest(BLOCKS);
      const index = block ? state.blocks.indexOf(block) : -1;
      if (index >= 0) send({ type: 'speakFrom', index: index });
    }
  }

  // The text size is the application's (vorrel.size), so the page itself
  // never zooms: Control with the wheel, and a touchpad pinch, which the
  // engine hands the page as such a wheel event, are turned away here.
  function wheel(event) {
    if (event.ctrlKey) event.preventDefault();
  }

  return Object.freeze({ keyDown: keyDown, clicked: clicked, wheel: wheel });
})();
