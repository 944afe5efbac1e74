// Find: the list's search text marked wherever it stands in the article,
// case aside, and the first match brought into view.
const readerFind = (function () {
  'use strict';

  const { state, el, normalise } = readerBase;
  const { flatten, wrapRanges, unwrap } = readerText;
  const { reveal, backFromSearch } = readerPlace;

  // Enough to show where the text is without stalling on a very common word.
  const MOST = 2000;

  function clearFind() {
    for (const mark of Array.from(el.body.querySelectorAll('mark.find'))) unwrap(mark);
  }

  // `asked`: the reader asked to see this passage (a search's result opened,
  // a highlight chosen), and its first match is their place. Else the text
  // is a search being typed: its first match is shown, and where nothing
  // matches (or the search closes) the view goes back where it was.
  function applyFind(query, asked) {
    clearFind();
    state.find = normalise(query);
    if (!state.article) return;
    let first = null;
    if (state.find) {
      const flat = flatten(el.body);
      const haystack = flat.text.toLowerCase();
      const needle = state.find.toLowerCase();
      const ranges = [];
      for (let at = haystack.indexOf(needle); at >= 0 && ranges.length < MOST; at = haystack.indexOf(needle, at + needle.length))
        ranges.push({ start: at, end: at + needle.length, marks: [] });
      wrapRanges(flat, ranges, function () { const m = document.createElement('mark'); m.className = 'find'; return m; });
      if (ranges.length && ranges[ranges.length - 1].marks.length) first = el.body.querySelector('mark.find');
    }
    if (first) reveal(first, 0.3, 0, asked ? 'asked' : 'search');
    else if (!asked) backFromSearch();
  }

  return Object.freeze({ applyFind: applyFind });
})();
