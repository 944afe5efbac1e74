// markup-text.js: a Turndown plugin, evaluated after turndown.js, shared by
// the page saver (extract.js) and the book converter (convert.js). Turndown
// escapes text that would read as Markdown but not text that would read as
// markup: a page showing "<b>", "<!--" or "&lt;" as words would come back
// from its Markdown as an element, a comment or another character. Such text
// is escaped too, so the Markdown keeps it as the words the page showed.
var turndownMarkupText = function (service) {
  "use strict";
  var escapeMarkdown = service.escape;
  service.escape = function (text) {
    return escapeMarkdown.call(this, text)
      .replace(/<(?=[A-Za-z\/!?])/g, "\\<")
      .replace(/&(?=#?[A-Za-z0-9]+;)/g, "\\&");
  };
};
