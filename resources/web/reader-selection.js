// The selection and the small boxes floating over the text: the bar offered
// for a selection (highlight, share, translate), a highlight's note editor,
// and the translation of a selection.
const readerSelection = (function () {
  'use strict';

  const { BLOCKS, state, el, send, normalise, button } = readerBase;
  const { selectionRange, highlightRange, reportHighlights, highlightsMessage, removeHighlight, setNote } = readerText;

  const CONTEXT = 160; // characters of text around a shared quote

  // White space collapsed to single spaces, its ends kept.
  function spaced(value) { return String(value || '').replace(/\s+/g, ' '); }

  // A range's words, a line break between two of them read as a space as
  // the selection itself reads it (a range alone runs them together).
  function rangeText(range) {
    const box = document.createElement('div');
    box.appendChild(range.cloneContents());
    for (const lineBreak of box.querySelectorAll('br')) lineBreak.replaceWith(' ');
    return box.textContent;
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

  // How long typing rests before what was typed so far is kept.
  const TYPING_REST_MS = 300;

  // The note being written, while its editor is open.
  let editing = null; // { highlight, area }
  let typingTimer = 0;

  // Closes the note editor. What was typed is kept, however the editor goes
  // away (Escape, a click elsewhere, another article); a note is taken away
  // by clearing its text. Without `keep` nothing more is written (the
  // highlight is being removed).
  function closeNoteEditor(keep) {
    const open = editing;
    editing = null;
    clearTimeout(typingTimer);
    el.noteEditor.hidden = true;
    if (open && keep) keepNote(open.highlight, open.area.value);
  }

  // Keeps what is typed in the open editor now, and answers the message
  // that carries the article's highlights (null with no editor open), for
  // the application to take at once when it is about to quit.
  function keepTypedNote() {
    if (!editing || !state.article) return null;
    clearTimeout(typingTimer);
    keepNote(editing.highlight, editing.area.value);
    return JSON.stringify(highlightsMessage());
  }

  function keepNote(highlight, typed) {
    const value = typed.trim();
    if (state.highlights.indexOf(highlight) >= 0 && value !== (highlight.note || '')) setNote(highlight, value);
  }

  function hidePops() {
    el.selectionBar.hidden = true;
    closeNoteEditor(true);
  }

  function hideAll() {
    hidePops();
    el.translation.hidden = true;
  }

  function showTranslation(value, rect) {
    const pop = el.translation;
    if (rect) state.translationRect = rect;
    pop.textContent = value === null ? 'Translating…' : (value || 'No translation is available for this passage.');
    placePop(pop, state.translationRect || { left: 0, width: window.innerWidth, top: 0, bottom: 40 });
  }

  // The selection, or the one the bar was shown for when a click on the bar
  // has already collapsed it.
  function highlightSelection() {
    const selection = window.getSelection();
    const range = selectionRange() || (state.selection && !state.selection.collapsed ? state.selection : null);
    if (!range) return;
    const made = highlightRange(range, selection && !selection.isCollapsed ? selection.toString() : rangeText(range));
    el.selectionBar.hidden = true;
    if (made) reportHighlights();
  }

  function shareSelection() {
    const selection = window.getSelection();
    const range = selectionRange() || state.selection;
    if (!range || !state.article) return;
    const raw = selection && !selection.isCollapsed ? selection.toString() : rangeText(range);
    const chosen = normalise(raw);
    if (!chosen) return;
    const start = range.startContainer.parentElement && range.startContainer.parentElement.closest(BLOCKS);
    const end = range.endContainer.parentElement && range.endContainer.parentElement.closest(BLOCKS);
    let before = '';
    let after = '';
    if (start) {
      const r = document.createRange();
      r.setStart(start, 0);
      r.setEnd(range.startContainer, range.startOffset);
      before = spaced(rangeText(r)).trimStart().slice(-CONTEXT);
    }
    if (end) {
      const r = document.createRange();
      r.setStart(range.endContainer, range.endOffset);
      r.setEnd(end, end.childNodes.length);
      after = spaced(rangeText(r)).trimEnd().slice(0, CONTEXT);
    }
    // The space between the quote and its context stays with the context,
    // also when the selection took it in, so the card never runs words together.
    if (before && /^\s/.test(raw) && !/\s$/.test(before)) before += ' ';
    if (after && /\s$/.test(raw) && !/^\s/.test(after)) after = ' ' + after;
    el.selectionBar.hidden = true;
    send({ type: 'share', id: state.article.id, text: chosen, before: before, after: after });
  }

  function showSelectionBar() {
    const range = selectionRange();
    if (!range) { el.selectionBar.hidden = true; return; }
    state.selection = range.cloneRange();
    const bar = el.selectionBar;
    bar.replaceChildren(
      button('Highlight', highlightSelection),
      button('Share Quote…', shareSelection));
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
    // Escape closes the box, as it closes the page's other boxes, with
    // the note as typed.
    area.addEventListener('keydown', function (event) {
      if (event.key === 'Escape') { event.preventDefault(); closeNoteEditor(true); }
    });
    // What is typed is kept once typing rests, and as the box loses the
    // keys: the reader may go on elsewhere, or quit, with the box open.
    area.addEventListener('input', function () {
      clearTimeout(typingTimer);
      typingTimer = setTimeout(function () {
        if (editing && editing.area === area) keepNote(highlight, area.value);
      }, TYPING_REST_MS);
    });
    area.addEventListener('blur', function () {
      if (editing && editing.area === area) keepNote(highlight, area.value);
    });
    closeNoteEditor(true);
    editor.replaceChildren(area,
      button('Save', function () { closeNoteEditor(true); }),
      button('Copy', function () { send({ type: 'copy', text: highlight.t }); closeNoteEditor(true); }),
      button('Remove', function () { closeNoteEditor(false); removeHighlight(highlight); }));
    editing = { highlight: highlight, area: area };
    el.selectionBar.hidden = true;
    placePop(editor, rect);
    area.focus();
  }

  return Object.freeze({
    hidePops: hidePops, hideAll: hideAll, closeNoteEditor: closeNoteEditor, keepTypedNote: keepTypedNote, showTranslation: showTranslation, highlightSelection: highlightSelection,
    shareSelection: shareSelection, showSelectionBar: showSelectionBar, openNoteEditor: openNoteEditor,
  });
})();
