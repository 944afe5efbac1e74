// Find: the list's search text marked wherever it stands in the article,
// case aside, and the first match brought into view.
const readerFind = (function () {
  'use strict';

  const { state, el, normalise } = readerBase;
  const { flatten, wrapRanges, unwrap } = readerText;
  const { reveal } = readerPlace;

  // Enough to show where the text is without stalling on a very common word.
  const MOST = 2000;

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
    for (let at = haystack.indexOf(needle); at >= 0 && ranges.length < MOST; at = haystack.indexOf(needle, at + needle.length))
      ranges.push({ start: at, end: at + needle.length, marks: [] });
    wrapRanges(flat, ranges, function () { const m = document.createElement('mark'); m.className = 'find'; return m; });
    if (ranges.length && ranges[ranges.length - 1].marks.length) {
      const first = el.body.querySelector('mark.find');
      if (first) reveal(first, 0.3);
    }
  }

  return Object.freeze({ applyFind: applyFind });
})();
