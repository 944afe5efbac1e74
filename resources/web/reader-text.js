// Text positions and highlights. The article's text is flattened with white
// space collapsed and line breaks read as spaces, each character remembering
// its text node and offset, so highlights and found text can be located by
// their words alone.
const readerText = (function () {
  'use strict';

  const { BLOCKS, state, el, send, normalise } = readerBase;

  // ---- text positions ---------------------------------------------------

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
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.nodeType !== 3) {
        // A line break parts the words on either side as a space does.
        if (node.localName === 'br' && !space) { parts.push(' '); put(-1, 0); space = true; }
        continue;
      }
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
  function highlightsMessage() {
    const list = state.highlights.map(function (h) {
      const item = { t: h.t, n: h.n };
      if (h.note) item.note = h.note;
      return item;
    });
    return { type: 'highlights', id: state.article.id, list: list };
  }

  function reportHighlights() {
    if (state.article) send(highlightsMessage());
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

  return Object.freeze({
    flatten: flatten, wrapRanges: wrapRanges, unwrap: unwrap,
    placeHighlights: placeHighlights, reportHighlights: reportHighlights, highlightsMessage: highlightsMessage, selectionRange: selectionRange,
    highlightRange: highlightRange, highlightOf: highlightOf, removeHighlight: removeHighlight, setNote: setNote,
  });
})();
