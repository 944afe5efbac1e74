// extract.js: runs last in the extraction script, after readability.js,
// turndown.js, turndown-plugin-gfm.js and markup-text.js. It reads the article of the page
// loaded in this frame and answers one JSON text: the Extracted record
// (`markdown` always; `error` only when the page cannot be read).
//
// The answer must be a string: the extractor reads any other value as an
// empty page.
(function () {
  "use strict";

  function isWebAddress(address) {
    return address.protocol === "http:" || address.protocol === "https:";
  }

  // An absolute http(s) address for `value` read against `base`, or "".
  function absoluteWebAddress(value, base) {
    if (!value)
      return "";
    try {
      var address = new URL(value.trim(), base);
      return isWebAddress(address) ? address.href : "";
    } catch (e) {
      return "";
    }
  }

  // The widest candidate of a srcset, for pictures that give no src.
  function largestFromSrcset(srcset) {
    var best = "";
    var bestSize = -1;
    srcset.split(/,\s+/).forEach(function (candidate) {
      var parts = candidate.trim().split(/\s+/);
      if (!parts[0])
        return;
      var size = parseFloat(parts[1] || "1") || 1;
      if (size > bestSize) {
        best = parts[0];
        bestSize = size;
      }
    });
    return best;
  }

  // Kept pictures are downloaded later from their links, so every picture
  // must link an absolute web address; data: and blob: pictures and ones
  // without any address are dropped.
  function fixPictures(root, base) {
    Array.prototype.slice.call(root.querySelectorAll("img")).forEach(function (img) {
      var source = img.getAttribute("src") || "";
      if (!source || /^data:/i.test(source)) {
        var srcset = img.getAttribute("srcset") || img.getAttribute("data-srcset") || "";
        source = img.getAttribute("data-src") || (srcset ? largestFromSrcset(srcset) : "") || source;
      }
      var address = absoluteWebAddress(source, base);
      if (!address) {
        img.parentNode.removeChild(img);
        return;
      }
      img.setAttribute("src", address);
      img.removeAttribute("srcset");
    });
    Array.prototype.slice.call(root.querySelectorAll("picture source")).forEach(function (source) {
      source.parentNode.removeChild(source);
    });
  }

  // Links inside the article point at absolute addresses, so they still work
  // from the library file.
  function fixLinks(root, base) {
    Array.prototype.slice.call(root.querySelectorAll("a[href]")).forEach(function (link) {
      var href = link.getAttribute("href");
      if (href.charAt(0) === "#")
        return;
      var address = absoluteWebAddress(href, base);
      if (address)
        link.setAttribute("href", address);
    });
  }

  // Readability's own values, as it gives them; anything but a string is
  // left out.
  function text(value) {
    return typeof value === "string" ? value : null;
  }

  // Readability decodes only a few named entities in the values it reads
  // from the page's data (JSON-LD headlines come with "&nbsp;" and the
  // like). Each entity left is read by the HTML parser of an inert
  // document, one at a time, so nothing else in the text is taken as markup.
  var entityReader = null;
  function decoded(value) {
    var plain = text(value);
    if (plain === null || plain.indexOf("&") < 0)
      return plain;
    return plain.replace(/&(#[0-9]+|#[xX][0-9a-fA-F]+|[A-Za-z][A-Za-z0-9]*);/g, function (entity) {
      if (!entityReader)
        entityReader = document.implementation.createHTMLDocument("").createElement("textarea");
      entityReader.innerHTML = entity;
      return entityReader.value;
    });
  }

  function answer() {
    var base = document.baseURI;
    var article = new Readability(document.cloneNode(true)).parse();
    if (!article)
      return { markdown: "", error: "The page was empty" };

    // An inert document: nothing in it loads or runs while it is rewritten.
    var holder = document.implementation.createHTMLDocument("");
    holder.body.innerHTML = article.content || "";
    fixPictures(holder.body, base);
    fixLinks(holder.body, base);

    var turndown = new TurndownService({
      headingStyle: "atx",
      hr: "---",
      bulletListMarker: "-",
      codeBlockStyle: "fenced",
      emDelimiter: "*",
    });
    turndown.use(turndownPluginGfm.gfm);
    // Text that looks like markup is kept as text (markup-text.js, joined in
    // before this file; a bundle made without it saves such text as before).
    if (typeof turndownMarkupText === "function")
      turndown.use(turndownMarkupText);
    turndown.remove(["script", "style", "noscript", "iframe", "form", "button"]);
    var markdown = turndown.turndown(holder.body);

    var result = {
      title: decoded(article.title),
      byline: decoded(article.byline),
      excerpt: text(article.excerpt),
      siteName: decoded(article.siteName),
      lang: text(article.lang),
      publishedTime: text(article.publishedTime),
      length: typeof article.length === "number" ? article.length : null,
      markdown: markdown,
    };
    var here = absoluteWebAddress(location.href, undefined);
    if (here)
      result.url = here;
    return result;
  }

  try {
    return JSON.stringify(answer());
  } catch (e) {
    return JSON.stringify({
      markdown: "",
      error: "Could not read the page: " + (e && e.message ? e.message : String(e)),
    });
  }
})();
