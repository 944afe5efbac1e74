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
      // Words that break over lines in the page's source would break the
      // picture's Markdown over them.
      if (img.hasAttribute("alt"))
        img.setAttribute("alt", img.getAttribute("alt").replace(/\s+/g, " ").trim());
    });
    Array.prototype.slice.call(root.querySelectorAll("picture source")).forEach(function (source) {
      source.parentNode.removeChild(source);
    });
  }

  // Markdown gives a table one header row. A head of several rows (a
  // league table's "Home" and "Away" over their columns) becomes one, each
  // column's header the words of the cells above it, in order; and a body
  // row that repeats the header (long tables repeat it for the eye) goes,
  // so the header shows once.
  function oneHeaderRow(root) {
    var cellsOf = function (row) {
      return Array.prototype.filter.call(row.children, function (cell) {
        return cell.nodeName === "TH" || cell.nodeName === "TD";
      });
    };
    var words = function (cell) {
      return cell.textContent.replace(/\s+/g, " ").trim();
    };
    Array.prototype.slice.call(root.querySelectorAll("table")).forEach(function (table) {
      var head = table.tHead;
      var headRows = head ? Array.prototype.filter.call(head.rows, function (row) { return cellsOf(row).length; }) : [];
      if (headRows.length > 1) {
        // Each row's cells spread over the columns they span; a cell that
        // spans rows stands in each of them.
        var columns = [];
        var spanning = [];
        headRows.forEach(function (row, r) {
          var at = 0;
          cellsOf(row).forEach(function (cell) {
            while (spanning[at] && spanning[at].until > r)
              ++at;
            var span = Math.max(1, Math.min(cell.colSpan || 1, 100));
            var down = Math.max(1, cell.rowSpan || 1);
            for (var c = at; c < at + span; ++c) {
              columns[c] = columns[c] || [];
              if (words(cell) && columns[c].indexOf(words(cell)) < 0)
                columns[c].push(words(cell));
              if (down > 1)
                spanning[c] = { until: r + down };
            }
            at += span;
          });
        });
        var merged = document.createElement("tr");
        for (var c = 0; c < columns.length; ++c) {
          var th = document.createElement("th");
          th.textContent = (columns[c] || []).join(" ");
          merged.appendChild(th);
        }
        while (head.firstChild)
          head.removeChild(head.firstChild);
        head.appendChild(merged);
        headRows = [merged];
      }
      var header = headRows.length ? headRows[0] : null;
      if (!header && table.rows.length && cellsOf(table.rows[0]).every(function (cell) { return cell.nodeName === "TH"; }))
        header = table.rows[0];
      if (!header)
        return;
      var key = cellsOf(header).map(words).join("\u0000");
      Array.prototype.slice.call(table.rows).forEach(function (row) {
        if (row !== header && row.parentNode !== head && cellsOf(row).map(words).join("\u0000") === key)
          row.parentNode.removeChild(row);
      });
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
    // Text pieces, with `null` where an element begins or ends and `false`
    // where a date was left out.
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
          pieces.push(false);
        }
      }
    })(element);
    var joined = "";
    var boundary = false;
    pieces.forEach(function (piece) {
      if (piece === false) {
        // What led up to the date ("By Jane Roe |", "publié le") goes
        // with it.
        joined = withoutDateLead(joined);
        boundary = true;
        return;
      }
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
  // "Carrie Arnold November 15, 2019", "By admin - 2018-09-16", "By Jane Roe
  // Updated 10:15 AM EST, Tue March 3, 2021", "Von Jane Roe, 3. März 2021",
  // "Jane Roe · 2 hours ago · 5 min read". What follows the name, a date in
  // the forms pages write (with a weekday, a time before or after it, or
  // words like "Updated" or "on" before it; month and year alone; an ISO
  // time stamp; a time ago) and a reading time, in any order, goes with the
  // separators around it; a byline that is nothing but dates stays as it is.
  var englishMonths = ["jan(?:uary)?", "feb(?:ruary)?", "mar(?:ch)?", "apr(?:il)?", "may", "june?", "july?", "aug(?:ust)?",
    "sep(?:t(?:ember)?)?", "oct(?:ober)?", "nov(?:ember)?", "dec(?:ember)?"];
  var englishWeekdays = ["(?:mon|tues?|wed(?:nes)?|thu(?:rs?)?|fri|sat(?:ur)?|sun)(?:day)?"];
  // Each weekday's English names, Sunday first, as a date's getUTCDay()
  // counts them.
  var englishDays = ["sun(?:day)?", "mon(?:day)?", "tues?(?:day)?", "wed(?:nes)?(?:day)?", "thu(?:rs?)?(?:day)?",
    "fri(?:day)?", "sat(?:ur)?(?:day)?"].map(function (name) { return new RegExp("^(?:" + name + ")$"); });
  // Languages whose month and weekday names a date may be written in, as
  // the engine's own locale data spells them (months as they stand alone
  // and as a date declines them), with the page's language first.
  var dateLanguages = ["de", "fr", "es", "it", "pt", "nl", "sv", "da", "nb", "fi", "pl", "cs"];

  function escapedPattern(word) {
    return word.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
  }

  function localDateNames() {
    var months = {};
    var weekdays = {};
    var languages = dateLanguages.slice();
    var pageLanguage = document.documentElement && document.documentElement.lang;
    if (pageLanguage)
      languages.unshift(pageLanguage);
    var longWeekdays = {};
    // Each name notes what it names: a month's number, a weekday's day
    // (Sunday 0), in any of the languages.
    var add = function (table, name, what) {
      name = name.replace(/\.$/, "").toLowerCase();
      // Two letters are too many surnames' worth ("Do", "Le").
      if (name.length >= 3 && !/\d/.test(name)) {
        table[name] = table[name] || {};
        table[name][what] = true;
      }
    };
    var partOf = function (format, date, type) {
      var parts = format.formatToParts(date);
      for (var i = 0; i < parts.length; ++i) {
        if (parts[i].type === type)
          return parts[i].value;
      }
      return "";
    };
    languages.forEach(function (language) {
      try {
        var formats = [{ month: "long" }, { month: "short" }, { day: "numeric", month: "long" },
          { day: "numeric", month: "short" }].map(function (options) {
          options.timeZone = "UTC";
          return new Intl.DateTimeFormat(language, options);
        });
        for (var m = 0; m < 12; ++m) {
          var date = new Date(Date.UTC(2021, m, 3));
          formats.forEach(function (format) { add(months, partOf(format, date, "month"), m); });
        }
        var long = new Intl.DateTimeFormat(language, { weekday: "long", timeZone: "UTC" });
        var short = new Intl.DateTimeFormat(language, { weekday: "short", timeZone: "UTC" });
        for (var d = 1; d <= 7; ++d) {
          var day = new Date(Date.UTC(2021, 1, d));
          add(weekdays, long.format(day), day.getUTCDay());
          add(longWeekdays, long.format(day), day.getUTCDay());
          add(weekdays, short.format(day), day.getUTCDay());
        }
      } catch (e) {
        // A language the engine does not know adds nothing.
      }
    });
    var longestFirst = function (table) {
      return Object.keys(table).sort(function (a, b) { return b.length - a.length; }).map(escapedPattern);
    };
    return { months: longestFirst(months), weekdays: longestFirst(weekdays), longWeekdays: longestFirst(longWeekdays),
      monthOf: months, dayOf: weekdays };
  }

  var datePatterns = null;
  function bylineDatePatterns() {
    if (datePatterns)
      return datePatterns;
    var local = localDateNames();
    var month = "(?:" + englishMonths.concat(local.months).join("|") + ")\\.?";
    var day = "\\d{1,2}(?:st|nd|rd|th|\\.)?";
    // Danish and Norwegian write "lørdag den 26. oktober".
    var weekday = "(?:(?:" + englishWeekdays.concat(local.weekdays).join("|") + ")\\.?,?\\s+(?:den\\s+)?)?";
    var year = "\\d{4}";
    // A day and a month without the year ("10 March") end a byline only.
    var writtenDate = "(?:" + weekday + "(?:" + month + "\\s+" + day + ",?\\s+" + year +
      "|" + day + "\\s+(?:of\\s+|de\\s+)?" + month + ",?\\s+(?:de\\s+)?" + year + ")" +
      "|" + month + ",?\\s+" + year +
      "|\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}(?::\\d{2}(?:\\.\\d+)?)?(?:Z|[+-]\\d{2}:?\\d{2})?" +
      "|\\d{4}-\\d{1,2}-\\d{1,2}|\\d{4}/\\d{1,2}/\\d{1,2}|\\d{4}\\.\\d{1,2}\\.\\d{1,2}" +
      "|\\d{1,2}-\\d{1,2}-\\d{2,4}|\\d{1,2}/\\d{1,2}/\\d{2,4}|\\d{1,2}\\.\\s?\\d{1,2}\\.\\s?\\d{2,4})";
    var dayMonth = weekday + "(?:" + day + "\\s+(?:of\\s+|de\\s+)?" + month + "|" + month + "\\s+" + day + ")";
    // "10:15", "10.15", and "10h15" as French writes it.
    var time = "\\d{1,2}(?:[:.]\\d{2}|\\s?h\\s?\\d{2})(?::\\d{2})?\\s*(?:[ap]\\.?m\\.?)?(?:\\s+[A-Z]{2,5}\\b)?(?:\\s*[+-]\\d{2}:?\\d{2})?";
    // A time after the date, with the word a language sets before it:
    // "at", "à", "a las", "alle", "um", "om", "kl." or "klo".
    var clockAfter = "(?:(?:\\s*,|\\s+(?:at|à|às|a\\s+las|alle|um|om|kl\\.?|klo)|\\s*[-\u2013\u2014|\u00b7\u2022@]|\\s)\\s*" +
      time + ")?";
    var clockBefore = "(?:" + time + "(?:\\s*,|\\s+on|\\s*[-\u2013\u2014|\u00b7\u2022@])?\\s+)?";
    var ago = "(?:\\d+|an?|one)\\s+(?:sec(?:ond)?s?|min(?:ute)?s?|h(?:ou)?rs?|hours?|days?|weeks?|months?|years?)\\s+ago";
    var clockAlone = "\\d{1,2}:\\d{2}(?::\\d{2})?\\s*(?:[ap]\\.?m\\.?)?(?:\\s+[A-Z]{2,5}\\b)?";
    var reading = "\\d+\\s*(?:-\\s*)?min(?:ute)?s?\\.?\\s+read(?:ing)?(?:\\s+time)?";
    var dateWords = "(?:" + dateLead + "\\s*:?\\s*|on\\s+)?";
    var separators = "[\\s,;:|/\\-\u2013\u2014\u00b7\u2022(]+";
    var piece = "(?:" + dateWords + "(?:" + clockBefore + "(?:" + writtenDate + "|" + dayMonth + ")" + clockAfter + "|" +
      ago + "|" + clockAlone + ")|" + reading + ")";
    var ending = "[\\s.,;:|/\\-\u2013\u2014\u00b7\u2022)]*$";
    // A weekday alone is a date only set apart by a mark, and written out
    // whole: "Jane Roe, Monday", never "Jane Sunday".
    var longWeekdays = "(?:(?:mon|tues|wednes|thurs|fri|satur|sun)day" +
      (local.longWeekdays.length ? "|" + local.longWeekdays.join("|") : "") + ")";
    datePatterns = {
      local: local,
      trailing: new RegExp("(?:^|" + separators + ")" + piece + ending, "i"),
      // A date taken off that opens with a weekday: the marks before it,
      // the weekday, the rest of the date.
      leadingWeekday: new RegExp("^(" + separators + ")?(" + englishWeekdays.concat(local.weekdays).join("|") +
        ")(\\.?,?\\s+(?:den\\s+)?)", "i"),
      // A date and the marks after it, and nothing else.
      whole: new RegExp("^" + piece + ending, "i"),
      weekday: new RegExp("(?:^|\\s*[,;|\u00b7\u2022]\\s*|\\s+[/\\-\u2013\u2014]\\s+)" + dateWords + longWeekdays +
        clockAfter + ending, "i"),
      any: new RegExp("(?:^|[^0-9A-Za-z])" + writtenDate, "i"),
    };
    return datePatterns;
  }

  // Words that say what a date is, before it: "Updated", "Posted on",
  // "publié le", "veröffentlicht am", "publicado el"...
  var dateLead = "(?:(?:(?:last\\s+)?(?:updated|modified)|published|posted)\\s*(?:on\\b)?" +
    "|(?:publié|mis\\s+à\\s+jour|modifié)(?:\\s+le)?|(?:veröffentlicht|aktualisiert)(?:\\s+am)?" +
    "|(?:publicado|actualizado)(?:\\s+el)?|(?:pubblicato|aggiornato)(?:\\s+il)?" +
    "|(?:gepubliceerd|bijgewerkt)(?:\\s+op)?|(?:publicerad|uppdaterad|publiceret|opdateret|publisert|oppdatert)(?:\\s+den)?" +
    "|julkaistu|päivitetty|opublikowano|publikováno|aktualizováno)";
  // The word a language sets right before a date, in lower case: "le 3
  // mars", "am 3. März", "el 3 de marzo"; never a name's "Le".
  var dateArticle = /[\s,;:|\/\-\u2013\u2014\u00b7\u2022]+(?:le|am|el|il|op|den|em|on)$/;
  var leadAtEnd = new RegExp("(?:^|[\\s,;:|/\\-\u2013\u2014\u00b7\u2022(]+)(?:" + dateLead + "\\s*:?)?$", "i");

  // A byline's text without what stood before a date taken out of it:
  // the words that say what it is, and the marks that set it apart.
  function withoutDateLead(text) {
    var rest = text.replace(dateArticle, "").replace(leadAtEnd, "");
    return /\p{L}/u.test(rest) ? rest : text;
  }

  // The day of the week a written date falls on (Sunday 0); none for a
  // date without its year or one that names no month.
  function weekdayOfDate(text, local) {
    var year = /(?:^|\D)(\d{4})(?!\d)/.exec(text);
    var day = /(?:^|\D)(\d{1,2})(?!\d)/.exec(text);
    if (!year || !day)
      return null;
    var words = text.toLowerCase().match(/[\p{L}]+/gu) || [];
    for (var w = 0; w < words.length; ++w) {
      var month = -1;
      for (var m = 0; m < englishMonths.length && month < 0; ++m) {
        if (new RegExp("^(?:" + englishMonths[m] + ")$").test(words[w]))
          month = m;
      }
      if (month < 0 && Object.prototype.hasOwnProperty.call(local.monthOf, words[w]))
        month = Number(Object.keys(local.monthOf[words[w]])[0]);
      if (month >= 0)
        return new Date(Date.UTC(Number(year[1]), month, Number(day[1]))).getUTCDay();
    }
    return null;
  }

  // Where a date taken off a byline opens with what reads as a weekday
  // right after a name ("Uncle Sam, 3 March 2021", where "sam." is
  // Saturday in French), the weekday is the name's own unless the date
  // falls on that day or a mark sets the weekday apart from the name:
  // the text of the match the byline keeps, else the empty text. A word
  // without which the rest is no date is the date's own, whatever else it
  // reads as: "Mar. 3, 2021" is March, not the French "mar." (Tuesday).
  function namePartOfDate(text, patterns) {
    var lead = patterns.leadingWeekday.exec(text);
    if (!lead || /[^\s]/.test(lead[1] || ""))
      return "";
    var rest = text.slice(lead[0].length);
    if (!patterns.whole.test(rest))
      return "";
    var name = lead[2].toLowerCase();
    var day = weekdayOfDate(rest, patterns.local);
    if (day !== null && (englishDays[day].test(name) ||
        (Object.prototype.hasOwnProperty.call(patterns.local.dayOf, name) && patterns.local.dayOf[name][day])))
      return "";
    return (lead[1] || "") + lead[2];
  }

  function withoutTrailingDate(byline) {
    if (!byline)
      return byline;
    var patterns = bylineDatePatterns();
    var rest = byline;
    var match;
    while ((match = patterns.trailing.exec(rest) || patterns.weekday.exec(rest))) {
      var kept = match[0] === "" ? "" : namePartOfDate(match[0], patterns);
      if (kept) {
        rest = rest.slice(0, match.index) + kept;
        continue;
      }
      rest = rest.slice(0, match.index).replace(dateArticle, "").replace(/[\s,;:|\/\-\u2013\u2014\u00b7\u2022]+$/, "");
    }
    if (rest === byline || !/\p{L}/u.test(rest) || patterns.any.test(rest))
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
    oneHeaderRow(holder.body);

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
    // A link around blocks (a picture in a figure or a box of its own, a
    // heading with its teaser) cannot be one link of Markdown, which ends
    // at a blank line: each block gets the link of its own, a heading
    // inside its marks.
    turndown.addRule("linkedBlocks", {
      filter: function (node) {
        return node.nodeName === "A" && node.getAttribute("href") &&
          node.querySelector("address, article, aside, blockquote, div, dl, figure, figcaption, footer, " +
            "h1, h2, h3, h4, h5, h6, header, hr, li, ol, p, pre, section, table, ul") !== null;
      },
      replacement: function (content, node) {
        // Written as Turndown writes a link's target.
        var href = node.getAttribute("href").replace(/([()])/g, "\\$1");
        var title = (node.getAttribute("title") || "").replace(/(\n+\s*)+/g, "\n");
        var target = "(" + href + (title ? ' "' + title.replace(/"/g, '\\"') + '"' : "") + ")";
        var blocks = content.split(/\n[ \t]*\n/).map(function (block) {
          return block.trim();
        }).filter(function (block) {
          return block !== "";
        }).map(function (block) {
          var heading = /^(#{1,6} )([^\n]*)$/.exec(block);
          if (heading)
            return heading[1] + "[" + heading[2] + "]" + target;
          // A block of several lines (a list, a quote, a table) keeps its
          // lines and goes without the link.
          if (block.indexOf("\n") >= 0 || /^(?:[-*+>|]|\d+[.)])\s/.test(block) || /^```/.test(block))
            return block;
          return "[" + block + "]" + target;
        });
        return blocks.length ? "\n\n" + blocks.join("\n\n") + "\n\n" : "";
      },
    });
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
