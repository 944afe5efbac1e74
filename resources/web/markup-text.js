// markup-text.js: a Turndown plugin, evaluated after turndown.js, shared by
// the page saver (extract.js) and the book converter (convert.js), that makes
// Markdown which reads back as the text the page showed.
//
// Turndown escapes text that would read as Markdown but not text that would
// read as markup: a page showing "<b>", "<!--" or "&lt;" as words would come
// back from its Markdown as an element, a comment or another character. Such
// text is escaped too, so the Markdown keeps it as the words the page showed.
//
// Turndown also writes emphasis as delimiters around whatever the element
// holds; Markdown reads "**" as bold only where it stands against a word on
// its inner side and, where the inner side is punctuation, against a space or
// punctuation on its outer side. Pages set "print<strong>,” </strong>she
// said", which comes back as "print**,”** she said" with its asterisks
// shown. Before converting, the spaces and punctuation at the edges of each
// emphasis element are moved outside it, and an emphasis that could still
// not read as one (a link against a word, a word against a word) is left as
// plain text.
var turndownMarkupText = function (service) {
  "use strict";
  var escapeMarkdown = service.escape;
  service.escape = function (text) {
    return escapeMarkdown.call(this, text)
      .replace(/<(?=[A-Za-z\/!?])/g, "\\<")
      .replace(/&(?=#?[A-Za-z0-9]+;)/g, "\\&");
  };

  var EMPHASIS = { STRONG: true, B: true, EM: true, I: true };
  var STRONG = /^(STRONG|B)$/;
  // Elements written as Markdown of their own, whose edges are punctuation
  // ("[", "`", "!", "*", "~", "<").
  var MARKED = { A: true, CODE: true, IMG: true, STRONG: true, B: true, EM: true, I: true, DEL: true, S: true,
    STRIKE: true, SUP: true, SUB: true };
  var BLOCK = /^(ADDRESS|ARTICLE|ASIDE|BLOCKQUOTE|BODY|BR|CAPTION|DD|DIV|DL|DT|FIGCAPTION|FIGURE|FOOTER|H[1-6]|HEADER|HR|LI|MAIN|NAV|OL|P|PRE|SECTION|TABLE|TBODY|TD|TFOOT|TH|THEAD|TR|UL)$/;
  var EDGE = /^[\s\p{P}\p{S}]+/u;
  var TRAILING_EDGE = /[\s\p{P}\p{S}]+$/u;

  function isSpace(c) { return c === "" || /\s/.test(c); }
  function isPunctuation(c) { return /[\p{P}\p{S}]/u.test(c); }

  // The first (or last) character of the node's Markdown, "" for none; "*"
  // stands for any markup of its own.
  function edgeOf(node, last) {
    if (node.nodeType === 3)
      return last ? node.data.slice(-1) : node.data.charAt(0);
    if (node.nodeType !== 1)
      return "";
    if (BLOCK.test(node.nodeName))
      return " ";
    // An emphasis's delimiters run together with those around it, so the
    // run stands against the words inside.
    if (MARKED[node.nodeName] && !EMPHASIS[node.nodeName] && (node.nodeName !== "A" || node.hasAttribute("href")))
      return "*";
    return innerEdgeOf(node, last);
  }

  function innerEdgeOf(node, last) {
    for (var child = last ? node.lastChild : node.firstChild; child; child = last ? child.previousSibling : child.nextSibling) {
      var c = edgeOf(child, last);
      if (c)
        return c;
    }
    return "";
  }

  // The character of the Markdown just outside the node, before or after it.
  function beside(node, after) {
    for (var at = node; at; at = at.parentNode) {
      for (var sibling = after ? at.nextSibling : at.previousSibling; sibling; sibling = after ? sibling.nextSibling : sibling.previousSibling) {
        var c = edgeOf(sibling, !after);
        if (c)
          return c;
      }
      var parent = at.parentNode;
      if (!parent || parent.nodeType !== 1 || BLOCK.test(parent.nodeName))
        return " ";
      if (MARKED[parent.nodeName] && !EMPHASIS[parent.nodeName] && (parent.nodeName !== "A" || parent.hasAttribute("href")))
        return "*";
    }
    return " ";
  }

  // The text node at the node's inner edge, through elements written as
  // their words alone.
  function edgeText(node, last) {
    var child = last ? node.lastChild : node.firstChild;
    while (child && child.nodeType === 1 && !MARKED[child.nodeName] && !BLOCK.test(child.nodeName))
      child = last ? child.lastChild : child.firstChild;
    return child && child.nodeType === 3 ? child : null;
  }

  function moveEdgesOut(element, last) {
    for (;;) {
      var text = edgeText(element, last);
      if (!text)
        return;
      var match = (last ? TRAILING_EDGE : EDGE).exec(text.data);
      if (!match)
        return;
      var moved = element.ownerDocument.createTextNode(match[0]);
      element.parentNode.insertBefore(moved, last ? element.nextSibling : element);
      text.data = last ? text.data.slice(0, -match[0].length) : text.data.slice(match[0].length);
      if (text.data)
        return;
      text.parentNode.removeChild(text);
    }
  }

  function unwrap(element) {
    while (element.firstChild)
      element.parentNode.insertBefore(element.firstChild, element);
    element.parentNode.removeChild(element);
  }

  // Whether delimiters around the element read as emphasis, and only so:
  // the opening run can open and cannot close (it stands against words
  // inside, and where those begin with punctuation, against a space or
  // punctuation outside; and not against a word outside), and the closing
  // run the other way round.
  function readsAsEmphasis(element) {
    var first = innerEdgeOf(element, false);
    var last = innerEdgeOf(element, true);
    var before = beside(element, false);
    var after = beside(element, true);
    return opensOnly(before, first) && opensOnly(after, last);
  }

  function opensOnly(outside, inside) {
    var opens = !isSpace(inside) && (!isPunctuation(inside) || isSpace(outside) || isPunctuation(outside));
    var closes = !isSpace(outside) && (!isPunctuation(outside) || isSpace(inside) || isPunctuation(inside));
    return opens && !closes;
  }

  function fitEmphasis(root) {
    var elements = Array.prototype.slice.call(root.querySelectorAll("strong, b, em, i"));
    // Innermost first: what moves out of an inner element may move on out
    // of the outer one.
    for (var i = elements.length - 1; i >= 0; --i) {
      var element = elements[i];
      if (element.closest("pre, code"))
        continue;
      moveEdgesOut(element, false);
      moveEdgesOut(element, true);
      if (!element.firstChild) {
        element.parentNode.removeChild(element);
        continue;
      }
      // The same emphasis twice in a row reads as one.
      var next = element.nextSibling;
      if (next && next.nodeType === 1 && EMPHASIS[next.nodeName] && next.parentNode
          && STRONG.test(next.nodeName) === STRONG.test(element.nodeName)) {
        while (element.lastChild)
          next.insertBefore(element.lastChild, next.firstChild);
        element.parentNode.removeChild(element);
        element = next;
      }
      // Inside the same emphasis it adds nothing; right against another
      // emphasis their delimiters would run together.
      var inside = element.parentNode.closest ? element.parentNode.closest(STRONG.test(element.nodeName) ? "strong, b" : "em, i") : null;
      var against = element.nextSibling && element.nextSibling.nodeType === 1 && EMPHASIS[element.nextSibling.nodeName];
      if (inside || against || !readsAsEmphasis(element))
        unwrap(element);
    }
  }

  // "!" right before a link would make it a picture: such a "!" is marked
  // here and escaped in the Markdown.
  var BANG = "\uE000";
  function markBangsBeforeLinks(root) {
    Array.prototype.slice.call(root.querySelectorAll("a[href]")).forEach(function (link) {
      if (beside(link, false) === "!")
        link.parentNode.insertBefore(link.ownerDocument.createTextNode(BANG), link);
    });
  }

  var turndown = service.turndown;
  service.turndown = function (input) {
    if (input && typeof input === "object" && input.nodeType && typeof input.cloneNode === "function") {
      input = input.cloneNode(true);
    } else if (typeof input === "string" && typeof DOMParser === "function") {
      input = new DOMParser().parseFromString(input, "text/html").body;
    } else {
      return turndown.call(this, input);
    }
    fitEmphasis(input);
    markBangsBeforeLinks(input);
    return turndown.call(this, input).replace(/!\uE000/g, "\\!").replace(/\uE000/g, "");
  };
};
