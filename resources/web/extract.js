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

  // Readability reads the byline element's text as one run, so an author
  // and a date in elements of their own run together ("by Jeff
  // FoustMonday, November 18, 2019"). The element it read is found again in
  // the page (the first whose text is the byline) and read anew: the text of
  // separate elements joined with a space, and what the page marks as a date
  // left out, since the date is not part of the author line.
  var bylineNames = /byline|author|dateline|writtenby|p-author/i;
  // Class and id words of a date: "date", "bydate", "post-date", "time"...
  var dateNames = /^(by|post|posted|pub|publish|published|entry|article|story|news|item)?(date|dates|datetime|time|timestamp)$|^(published|publishedon|postedon|dateposted)$/;

  function marksADate(element) {
    if (element.localName === "time")
      return true;
    var itemprop = element.getAttribute("itemprop") || "";
    if (/\bdate(Published|Modified|Created)\b/.test(itemprop))
      return true;
    var names = ((element.getAttribute("class") || "") + " " + (element.id || "")).split(/[^A-Za-z0-9]+/);
    return names.some(function (name) {
      return dateNames.test(name.toLowerCase());
    });
  }

  function mayHoldByline(element) {
    var itemprop = element.getAttribute("itemprop") || "";
    return element.getAttribute("rel") === "author" || itemprop.indexOf("author") >= 0
      || itemprop.indexOf("name") >= 0
      || bylineNames.test((element.getAttribute("class") || "") + " " + (element.id || ""));
  }

  function bylineText(element) {
    // Text pieces, with `null` where an element begins or ends.
    var pieces = [];
    (function walk(node) {
      for (var child = node.firstChild; child; child = child.nextSibling) {
        if (child.nodeType === Node.TEXT_NODE) {
          pieces.push(child.data);
        } else if (child.nodeType === Node.ELEMENT_NODE && !marksADate(child)) {
          pieces.push(null);
          walk(child);
          pieces.push(null);
        } else if (child.nodeType === Node.ELEMENT_NODE) {
          pieces.push(null);
        }
      }
    })(element);
    var joined = "";
    var boundary = false;
    pieces.forEach(function (piece) {
      if (piece === null) {
        boundary = true;
        return;
      }
      if (!piece)
        return;
      // A space between elements, unless the words are spaced already or
      // the next begins with punctuation that follows a word.
      if (boundary && joined && !/\s$/.test(joined) && !/[(\[“‘]$/.test(joined) && !/^[\s,.;:!?)\]”’]/.test(piece))
        joined += " ";
      joined += piece;
      boundary = false;
    });
    return joined.trim();
  }

  function bylineFromPage(byline) {
    if (!byline || !document.body)
      return byline;
    var elements = document.body.getElementsByTagName("*");
    for (var i = 0; i < elements.length; ++i) {
      var element = elements[i];
      if (mayHoldByline(element) && element.textContent.trim() === byline)
        return bylineText(element) || null;
    }
    return byline;
  }

  // Where the page does not mark the date, the byline still ends with it:
  // "Carrie Arnold November 15, 2019", "By admin - 2018-09-16". A date at
  // the end, in the forms pages write (with a weekday, a time, or words like
  // "Updated" or "on" before it), goes with the separator before it; a
  // byline that is nothing but dates stays as it is.
  var month = "(?:jan(?:uary)?|feb(?:ruary)?|mar(?:ch)?|apr(?:il)?|may|june?|july?|aug(?:ust)?|sep(?:t(?:ember)?)?" +
    "|oct(?:ober)?|nov(?:ember)?|dec(?:ember)?)\\.?";
  var day = "\\d{1,2}(?:st|nd|rd|th)?";
  var weekday = "(?:(?:mon|tues?|wed(?:nes)?|thu(?:rs?)?|fri|sat(?:ur)?|sun)(?:day)?\\.?,?\\s+)?";
  var writtenDate = "(?:" + weekday + "(?:" + month + "\\s+" + day + ",?\\s+\\d{4}|" + day + "\\s+(?:of\\s+)?" + month +
    ",?\\s+\\d{4})|\\d{4}([-/.])\\d{1,2}\\1\\d{1,2}|\\d{1,2}([-/.])\\d{1,2}\\2\\d{2,4})";
  var clock = "(?:(?:\\s*,|\\s+at|\\s*[-\u2013\u2014|\u00b7\u2022@]|\\s)\\s*\\d{1,2}[:.]\\d{2}(?::\\d{2})?\\s*(?:[ap]\\.?m\\.?)?" +
    "(?:\\s+[A-Z]{2,5}\\b)?)?";
  var dateWords = "(?:(?:(?:last\\s+)?(?:updated|modified)|published|posted)\\s*(?:on\\b)?\\s*:?\\s*|on\\s+)?";
  var separators = "[\\s,;:|/\\-\u2013\u2014\u00b7\u2022(]+";
  var trailingDate = new RegExp("(?:^|" + separators + ")" + dateWords + writtenDate + clock + "\\)?[\\s.]*$", "i");
  var anyDate = new RegExp("(?:^|[^0-9A-Za-z])" + writtenDate, "i");

  function withoutTrailingDate(byline) {
    if (!byline)
      return byline;
    var match = trailingDate.exec(byline);
    if (!match)
      return byline;
    var rest = byline.slice(0, match.index).replace(/[\s,;:|\/\-\u2013\u2014\u00b7\u2022]+$/, "");
    if (!/\p{L}/u.test(rest) || anyDate.test(rest))
      return byline;
    return rest;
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
      byline: withoutTrailingDate(bylineFromPage(decoded(article.byline))),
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
