// Rendering: the article's Markdown made into sanitised markup, the parts
// around it (meta line, tags, actions), the look, and the blocks and
// headings the other parts count by.
const readerRender = (function () {
  'use strict';

  const { BLOCKS, state, el, send, text, button } = readerBase;
  // Captured before any article text exists, like the channel.
  const markdownit = window.markdownit;
  const purify = window.DOMPurify;

  const ACCENTS = {
    seal: ['A93B2A', 'C9563F'], blue: ['2456A6', '7FA7E0'], green: ['2F6B4F', '6DB592'],
    plum: ['7A3E7A', 'C08BC0'], amber: ['B5741C', 'E0A24E'], teal: ['1F6E73', '6CB6BA'],
    graphite: ['4A4D55', 'A9ADB6'],
  };

  // ---- Markdown -----------------------------------------------------------

  // Saved pages carry text that looks like markup: an article about HTML
  // writes "<template>", "<!--" or "<img src=x onerror=…>" as words. As markup
  // such words would swallow, hide or rearrange the text after them, so only
  // the few elements articles legitimately carry (the ones our savers and
  // importers write, and what notes use for emphasis, tables and pictures)
  // stay markup; every other tag, and every comment, processing instruction,
  // declaration and CDATA section, is shown as the text it is.
  // Inside a line of text only the elements of running text are kept; a
  // block of markup may hold the block elements too.
  const INLINE = ('a abbr b bdi bdo br cite code data del dfn em i img ins kbd mark q rp rt ruby s samp small span ' +
    'strike strong sub sup time u var wbr').split(' ');
  const KEPT_INLINE = new Set(INLINE);
  const KEPT_BLOCK = new Set(INLINE.concat(('blockquote caption col colgroup dd div dl dt figcaption figure ' +
    'h1 h2 h3 h4 h5 h6 hr li ol p pre table tbody td tfoot th thead tr ul').split(' ')));
  // A whole tag as the Markdown parser reads one: open (with attributes) or close.
  const ATTRIBUTE = '(?:\\s+[a-zA-Z_:][a-zA-Z0-9:._-]*(?:\\s*=\\s*(?:[^"\'=<>`\\x00-\\x20]+|\'[^\']*\'|"[^"]*"))?)';
  const TAG = new RegExp('<(?:/([A-Za-z][A-Za-z0-9-]*)\\s*|([A-Za-z][A-Za-z0-9-]*)(' + ATTRIBUTE + '*)\\s*/?)>', 'y');
  // A picture's tag is a picture only when it names one the reader can show.
  const PICTURE_SOURCE = /\ssrc\s*=\s*["']?\s*(?:https?:|quillmar-file:)/i;

  // The kept tag starting at `at` ({length, name, close}), or null.
  function keptTag(html, at, kept) {
    TAG.lastIndex = at;
    const match = TAG.exec(html);
    if (!match) return null;
    const name = (match[1] || match[2]).toLowerCase();
    if (!kept.has(name)) return null;
    if (name === 'img' && !match[1] && !PICTURE_SOURCE.test(match[3] || '')) return null;
    return { length: match[0].length, name: name, close: !!match[1] };
  }

  // Running-text elements hold the text up to their end tag. One whose end
  // tag is not in the same block would carry its look (a link, code) or its
  // hiding (rp) over all the text after it, so it stays markup only when
  // opened and closed within its block; a ruby's parts only inside a ruby.
  // Answers, for each tag in order, whether it stays markup.
  const EMPTY = new Set(['br', 'wbr', 'img']);
  const RUBY_PARTS = new Set(['rp', 'rt']);
  function pairedTags(tags) {
    const kept = tags.map(function () { return false; });
    const open = [];
    tags.forEach(function (tag, i) {
      if (!KEPT_INLINE.has(tag.name)) { kept[i] = true; return; }
      if (EMPTY.has(tag.name)) { kept[i] = !tag.close; return; }
      if (!tag.close) {
        if (RUBY_PARTS.has(tag.name) && !open.some(function (j) { return tags[j].name === 'ruby'; })) return;
        open.push(i);
        return;
      }
      for (let k = open.length - 1; k >= 0; k--) {
        if (tags[open[k]].name !== tag.name) continue;
        kept[open[k]] = kept[i] = true;
        // Those opened inside it stay open: one closed later in the block
        // ("<b><i>bold italic</b></i>") is markup, its look carried on
        // past this end tag up to its own, as a browser carries it; one
        // never closed stays text.
        open.splice(k, 1);
        return;
      }
    });
    return kept;
  }

  // The kept tags of the markup in order, each with its position (`at`).
  function tagsIn(html, kept) {
    const tags = [];
    for (let at = html.indexOf('<'); at >= 0;) {
      const tag = keptTag(html, at, kept);
      if (tag) {
        tag.at = at;
        tags.push(tag);
        at = html.indexOf('<', at + tag.length);
      } else {
        at = html.indexOf('<', at + 1);
      }
    }
    return tags;
  }

  // The markup with every "<" that does not open a kept tag made text; with
  // `pair`, also those of running text that do not pair up in it, and the
  // ones at the positions in `unclosed`.
  function markupAsText(html, kept, pair, unclosed) {
    const tags = tagsIn(html, kept);
    const paired = pair ? pairedTags(tags) : tags.map(function () { return true; });
    const markup = new Map();
    tags.forEach(function (tag, i) {
      if (paired[i] && !(unclosed && unclosed.has(tag.at))) markup.set(tag.at, tag.length);
    });
    let out = '';
    let from = 0;
    let at = html.indexOf('<');
    while (at >= 0) {
      const length = markup.get(at);
      if (length) {
        at = html.indexOf('<', at + length);
        continue;
      }
      out += html.slice(from, at) + '&lt;';
      from = at + 1;
      at = html.indexOf('<', from);
    }
    return out + html.slice(from);
  }

  // Parts of a table hold no text of their own: the browser moves words
  // written after one out in front of the table, loose in the article.
  const TABLE_PARTS = new Set(['table', 'thead', 'tbody', 'tfoot', 'tr', 'th', 'td', 'caption', 'colgroup']);

  // Boxes that give the text in them a look of their own (a heading, a
  // quote, a list). Other tools leave one open at a line start ("<h2>Title"
  // with no end tag), or write an end tag of nothing ("</h2> and more"); as
  // markup, the first would give its look to all the rest of the article,
  // or to everything up to some later end tag of its name, and the second
  // would drop from the text. So a box stays markup only when it opens and
  // closes within its block; or, where Markdown stands between its tags, when
  // both tags stand in blocks of nothing but tags ("<blockquote>", a blank
  // line, paragraphs, a blank line, "</blockquote>"). A list's items, and a
  // definition list's parts, end with their list.
  const CLOSED_BOXES = new Set(('blockquote dd dl dt figcaption figure h1 h2 h3 h4 h5 h6 li ol ul').split(' '));
  const ENDED_WITH = { li: ['ul', 'ol'], dd: ['dl'], dt: ['dl'] };

  // Whether an end tag answering a `name` just opened follows in `rest`:
  // boxes of its name opened after it take the end tags of their own, a
  // list's inner list its own end tag ("<ul>", "<li>a", "<ul>", "<li>a1",
  // "</ul>" leaves the outer list open).
  function endFollows(name, rest) {
    const ends = [name].concat(ENDED_WITH[name] || []);
    // Read up to the answer only: the tags of these names, in order.
    const tags = new RegExp('<(/?)(' + ends.join('|') + ')(?=[\\s/>])', 'gi');
    const inner = {};
    for (let match = tags.exec(rest); match; match = tags.exec(rest)) {
      const tag = keptTag(rest, match.index, KEPT_BLOCK);
      if (!tag) continue;
      if (!tag.close) { inner[tag.name] = (inner[tag.name] || 0) + 1; continue; }
      if (inner[tag.name]) { inner[tag.name]--; continue; }
      return true;
    }
    return false;
  }

  // Markup with no words of its own outside its tags.
  function onlyTags(html) {
    return !/\S/.test(html.replace(/<[^>]*>/g, ''));
  }

  // The boxes of the article's markup blocks, paired within their block, or
  // across blocks of tags alone: an opening tag no end tag answers, and an
  // end tag that answers none, is marked, by its position, in its token's
  // meta.unclosed. A block that begins with such a tag, or with a tag of
  // running text left unpaired, is the paragraph it would have been had the
  // tag been plain words (and is not run together with the words of the
  // next); its other tags are words then too, so the boxes are paired again
  // without it.
  function markUnclosedBoxes(parse) {
    const tokens = parse.tokens;
    const lines = parse.src.split('\n');
    const paragraphs = new Set(tokens.filter(function (token) {
      if (token.type !== 'html_block') return false;
      const tags = tagsIn(token.content, KEPT_BLOCK);
      return tags.length > 0 && tags[0].at === token.content.search(/\S/) && !pairedTags(tags)[0];
    }));
    let unclosed;
    for (;;) {
      unclosed = unpairedBoxes(tokens, paragraphs, lines);
      const before = paragraphs.size;
      for (const box of unclosed) {
        if (box.at === box.token.content.search(/\S/)) paragraphs.add(box.token);
      }
      if (paragraphs.size === before) break;
    }
    for (const box of unclosed) {
      box.token.meta = box.token.meta || {};
      (box.token.meta.unclosed = box.token.meta.unclosed || new Set()).add(box.at);
    }
    for (let i = tokens.length - 1; i >= 0; i--) {
      if (paragraphs.has(tokens[i])) tokens.splice.apply(tokens, [i, 1].concat(paragraphOf(parse, tokens[i])));
    }
  }

  // The box tags of the markup blocks (but those in `skipped`) that pair
  // with none, each as {name, token, at}. A block of tags right under a
  // line of words belongs with those words.
  function unpairedBoxes(tokens, skipped, lines) {
    const open = [];
    const unclosed = [];
    for (const token of tokens) {
      if (token.type !== 'html_block' || skipped.has(token)) continue;
      const first = token.map ? token.map[0] : 0;
      const bare = onlyTags(token.content) && !(first > 0 && /\S/.test(lines[first - 1] || ''));
      for (const tag of tagsIn(token.content, KEPT_BLOCK)) {
        if (!CLOSED_BOXES.has(tag.name)) continue;
        const box = { name: tag.name, token: token, at: tag.at };
        if (!tag.close) { open.push(box); continue; }
        let k = open.length - 1;
        while (k >= 0 && open[k].name !== tag.name) k--;
        if (k < 0 || (open[k].token !== token && !bare)) { unclosed.push(box); continue; }
        for (const inner of open.slice(k + 1)) {
          if ((ENDED_WITH[inner.name] || []).indexOf(tag.name) < 0) unclosed.push(inner);
        }
        open.length = k;
      }
      // A box opened among words closes in its own block or not at all.
      if (!bare) {
        let k = open.length;
        while (k > 0 && open[k - 1].token === token) k--;
        unclosed.push.apply(unclosed, open.splice(k));
      }
    }
    return unclosed.concat(open);
  }

  function paragraphOf(parse, token) {
    const open = new parse.Token('paragraph_open', 'p', 1);
    const inline = new parse.Token('inline', '', 0);
    const close = new parse.Token('paragraph_close', 'p', -1);
    open.block = close.block = true;
    open.map = inline.map = token.map;
    open.level = close.level = token.level;
    inline.level = token.level + 1;
    inline.content = token.content.trim();
    inline.children = [];
    parse.md.inline.parse(inline.content, parse.md, parse.env, inline.children);
    for (const child of inline.children) if (child.type === 'text_special') child.type = 'text';
    return [open, inline, close];
  }

  // Whether the box tag at the start of `startLine` may begin a block of
  // markup: among words, only with its end tag in the same block; alone
  // with other tags, an opening one with its end tag anywhere after it. An
  // end tag among words (a paragraph's included, and the lines right after
  // one) is plain words, carried on with the paragraph.
  function boxMayOpen(parse, startLine, endLine, start, tag, inParagraph) {
    let last = startLine;
    while (last + 1 < endLine && !parse.isEmpty(last + 1)) last++;
    const src = parse.src;
    const block = src.slice(start, parse.eMarks[last]);
    const afterWords = inParagraph || (startLine > 0 && !parse.isEmpty(startLine - 1));
    if (!afterWords && onlyTags(block)) return tag.close || endFollows(tag.name, src.slice(start + tag.length));
    return !tag.close && endFollows(tag.name, block.slice(tag.length));
  }

  // A list opened at a line start and left open, or closed after a blank
  // line, over lines that each begin with a tag of a list or an item
  // ("<ol>", then "<li>first</li>", "<li>second"): a browser shows a list of
  // those items, each item ended by the next. Here the list runs on over
  // such lines, across blank lines too while it is open, and over lines of
  // words right under an open item's line (the item's words, wrapped); it
  // ends with its end tag, or where its lines end, as a box among words ends
  // with its block, and a later end tag of it is a stray then. Words right
  // under a line that ended its items begin a paragraph after the list.
  // Only a list of items: words between its items, or after it on its
  // lines, leave it the words they are; past a blank line, such words end
  // the list at that line instead. A definition list is such a list
  // of terms and definitions. An item left open at a line start with no
  // list around it ("<li>an item") is an item of a list of its own, as a
  // browser shows it with its bullet. The list's last line and the list
  // it stands in where no tag opens one (`implied`), or null.
  const ITEM_OF = { li: ['ul', 'ol'], dt: ['dl'], dd: ['dl'] };
  const LIST_PARTS = new Set(['ol', 'ul', 'dl', 'li', 'dt', 'dd']);
  function isItem(name) { return Object.prototype.hasOwnProperty.call(ITEM_OF, name); }
  function listLeftOpen(parse, startLine, endLine, tag) {
    if (tag.close || !LIST_PARTS.has(tag.name)) return null;
    const implied = isItem(tag.name) ? ITEM_OF[tag.name][0] : null;
    let lists = implied ? { open: [implied], wordsInItems: true } : null;
    let words = false;
    let last = -1;
    let upToBlank = null; // the list as it stood at its last blank line
    for (let line = startLine; line < endLine; line++) {
      if (parse.isEmpty(line)) {
        // Past a blank line only while the list is open and lines of it follow.
        if (!lists.open.length) break;
        if (words && lists.wordsInItems) upToBlank = { last: last, implied: implied };
        continue;
      }
      if (parse.sCount[line] < parse.blkIndent) break;
      if (lists && !lists.open.length) break;
      // The line without what holds it (a quote's marks, an item's indent).
      const text = parse.src.slice(parse.bMarks[line] + parse.tShift[line], parse.eMarks[line]);
      const first = keptTag(text, 0, KEPT_BLOCK);
      if ((!first || !LIST_PARTS.has(first.name)) &&
          (parse.isEmpty(line - 1) || !isItem(lists.open[lists.open.length - 1]))) break;
      // An end tag among words after a blank line is the words it is, and
      // one there that ends nothing of the list is no line of it.
      if (first && first.close && parse.isEmpty(line - 1) &&
          (!onlyTags(text) || lists.open.indexOf(first.name) < 0)) break;
      // An item of another kind of list begins a list of its own.
      if (first && !first.close && isItem(first.name) && lists && !inItsList(lists.open, first.name)) break;
      lists = openLists(text, lists);
      words = words || !onlyTags(text);
      last = line;
      if (!lists.wordsInItems && upToBlank) return upToBlank;
    }
    return words && lists.wordsInItems ? { last: last, implied: implied } : upToBlank;
  }

  // Whether two items are items of one kind of list, the one ending the other.
  function sameList(a, b) { return isItem(a) && isItem(b) && ITEM_OF[a][0] === ITEM_OF[b][0]; }

  // Whether an item opened now, with the lists and items `open`, stands in
  // a list of its kind.
  function inItsList(open, item) {
    let k = open.length - 1;
    while (k >= 0 && isItem(open[k])) k--;
    return k >= 0 && ITEM_OF[item].indexOf(open[k]) >= 0;
  }

  // The lists and items a block of markup leaves open, outermost first, and
  // whether all its words stand inside items and all its items inside
  // lists; carried on from `before`,
  // those of the lines before it, where given.
  function openLists(html, before) {
    const open = before ? before.open.slice() : [];
    let wordsInItems = before ? before.wordsInItems : true;
    let from = 0;
    const words = function (to) {
      if (!isItem(open[open.length - 1]) && !onlyTags(html.slice(from, to))) wordsInItems = false;
    };
    for (const tag of tagsIn(html, KEPT_BLOCK)) {
      if (!LIST_PARTS.has(tag.name)) continue;
      words(tag.at);
      from = tag.at + tag.length;
      if (!tag.close) {
        if (isItem(tag.name)) {
          // An item ends where the next one of its list begins.
          if (sameList(open[open.length - 1], tag.name)) open.pop();
          // An item after its list's end tag stands in no list, and one of
          // another kind of list in none of its own.
          if (!inItsList(open, tag.name)) wordsInItems = false;
        }
        open.push(tag.name);
        continue;
      }
      const k = open.lastIndexOf(tag.name);
      if (k >= 0) open.length = k;
    }
    words(html.length);
    return { open: open, wordsInItems: wordsInItems };
  }

  // The block of a list left open, with the end tags of the lists and items
  // it leaves open put at its end. A box other than a paragraph or a plain
  // box, opened in an item and still open at the next tag of a list or at
  // the block's end, would take the items after it (and, a table, the
  // paragraphs after the list) into itself: such a box's tags, and a
  // table's parts outside an open table, are the words they are.
  const LOOSE_BOXES = new Set(['p', 'div', 'hr', 'col']);
  function closeLists(token, implied) {
    if (implied) token.content = '<' + implied + '>' + token.content;
    const html = token.content;
    const ends = openLists(html).open.reverse().map(function (name) { return '</' + name + '>'; });
    const words = new Set();
    const open = []; // {name, at, parts: positions of a table's parts}
    const leaveOpen = function () {
      while (open.length && !LIST_PARTS.has(open[open.length - 1].name)) {
        const box = open.pop();
        words.add(box.at);
        for (const at of box.parts || []) words.add(at);
      }
    };
    const table = function () {
      for (let k = open.length - 1; k >= 0 && !LIST_PARTS.has(open[k].name); k--) if (open[k].name === 'table') return k;
      return -1;
    };
    for (const tag of tagsIn(html, KEPT_BLOCK)) {
      if (KEPT_INLINE.has(tag.name) || LOOSE_BOXES.has(tag.name)) continue;
      if (LIST_PARTS.has(tag.name)) {
        leaveOpen();
        if (!tag.close) {
          if (open.length && sameList(open[open.length - 1].name, tag.name)) open.pop();
          open.push({ name: tag.name, at: tag.at });
          continue;
        }
        let k = open.length - 1;
        while (k >= 0 && open[k].name !== tag.name) k--;
        if (k >= 0) open.length = k;
        continue;
      }
      if (TABLE_PARTS.has(tag.name)) {
        const k = table();
        if (tag.name === 'table' && !tag.close) open.push({ name: 'table', at: tag.at, parts: [] });
        else if (k < 0) words.add(tag.at);
        else if (tag.name === 'table') open.length = k;
        else open[k].parts.push(tag.at);
        continue;
      }
      if (!tag.close) { open.push({ name: tag.name, at: tag.at }); continue; }
      let k = open.length - 1;
      while (k >= 0 && !LIST_PARTS.has(open[k].name) && open[k].name !== tag.name) k--;
      if (k >= 0 && open[k].name === tag.name) {
        // What it holds and leaves open is words too.
        for (const box of open.slice(k + 1)) {
          words.add(box.at);
          for (const at of box.parts || []) words.add(at);
        }
        open.length = k;
      }
    }
    leaveOpen();
    let out = '';
    let from = 0;
    for (const at of Array.from(words).sort(function (a, b) { return a - b; })) {
      out += html.slice(from, at) + '&lt;';
      from = at + 1;
    }
    token.content = (out + html.slice(from)).replace(/\s*$/, '') + ends.join('') + '\n';
  }

  // Where a block of markup ends. The article's own tags never make one:
  // a tag not kept is shown as the words it is.
  const BLOCK_END = 'quillmar-block-end';
  const BLOCK_END_MARK = '<' + BLOCK_END + '></' + BLOCK_END + '>';

  function makeMarkdown() {
    if (!markdownit) return null;
    const md = markdownit({ html: true, linkify: false, typographer: false });
    // A line opens a block of markup only with a kept tag; any other line
    // starting with "<" is an ordinary paragraph, whose tags become text
    // below. A <pre> block runs to its end tag, so it needs one, and so
    // does a table (or any part of one).
    const rule = md.block.ruler.__rules__.find(function (r) { return r.name === 'html_block'; });
    if (rule) {
      const htmlBlock = rule.fn;
      md.block.ruler.at('html_block', function (parse, startLine, endLine, silent) {
        const start = parse.bMarks[startLine] + parse.tShift[startLine];
        const src = parse.src;
        if (src.charCodeAt(start) !== 0x3C) return false;
        const tag = keptTag(src.slice(start, parse.eMarks[startLine]), 0, KEPT_BLOCK);
        if (!tag) return false;
        if (/^<pre(?=[\s>])/i.test(src.slice(start, start + 5)) && !/<\/pre>/i.test(src.slice(start))) return false;
        if (!tag.close && TABLE_PARTS.has(tag.name) && !/<\/table\s*>/i.test(src.slice(start))) return false;
        if (CLOSED_BOXES.has(tag.name) && !boxMayOpen(parse, startLine, endLine, start, tag, silent)) {
          const list = listLeftOpen(parse, startLine, endLine, tag);
          if (!list) return false;
          if (silent) return true;
          const token = parse.push('html_block', '', 0);
          token.map = [startLine, list.last + 1];
          token.content = parse.getLines(startLine, list.last + 1, parse.blkIndent, true);
          parse.line = list.last + 1;
          closeLists(token, list.implied);
          return true;
        }
        return htmlBlock(parse, startLine, endLine, silent);
      }, { alt: rule.alt.slice() });
    }
    md.core.ruler.push('closed_boxes', markUnclosedBoxes);
    // The tags of running text pair up within their block (a paragraph,
    // heading or cell); the unpaired ones are shown as the words they are.
    md.core.ruler.push('paired_tags', function (parse) {
      for (const token of parse.tokens) {
        if (token.type !== 'inline' || !token.children) continue;
        const tags = [];
        const tokens = [];
        for (const child of token.children) {
          if (child.type !== 'html_inline') continue;
          const tag = keptTag(child.content, 0, KEPT_INLINE);
          if (!tag || tag.length !== child.content.length) continue;
          tags.push(tag);
          tokens.push(child);
        }
        const paired = pairedTags(tags);
        tokens.forEach(function (child, i) { if (!paired[i]) child.type = 'text'; });
      }
    });
    md.renderer.rules.html_inline = function (tokens, index) { return markupAsText(tokens[index].content, KEPT_INLINE); };
    // Each block of markup ends with a mark, so the words it leaves loose
    // are never gathered with those of the block after it.
    md.renderer.rules.html_block = function (tokens, index) {
      const meta = tokens[index].meta;
      return markupAsText(tokens[index].content, KEPT_BLOCK, true, meta && meta.unclosed) + BLOCK_END_MARK;
    };
    return md;
  }

  const md = makeMarkdown();

  // The article's markup never takes on the page's own parts: its ids and
  // names get a prefix (footnote links look them up with it), its classes
  // are dropped, and nothing in it can hide itself.
  const ID_PREFIX = 'user-content-';
  const PURIFY = {
    USE_PROFILES: { html: true },
    FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'option', 'iframe', 'frame',
      'frameset', 'object', 'embed', 'link', 'meta', 'base', 'video', 'audio', 'source', 'track', 'dialog',
      'template', 'slot', 'math', 'svg', 'noscript', 'details', 'summary'],
    FORBID_ATTR: ['style', 'srcset', 'target', 'formaction', 'ping', 'autofocus', 'tabindex', 'contenteditable',
      'class', 'hidden', 'inert', 'popover', 'popovertarget', 'popovertargetaction', 'open', 'slot', 'part',
      'exportparts'],
    SANITIZE_NAMED_PROPS: true,
    ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto|quillmar-file):|#)/i,
    ALLOW_DATA_ATTR: false,
    ADD_TAGS: [BLOCK_END],
    RETURN_DOM_FRAGMENT: true,
  };

  if (purify && purify.addHook) {
    purify.addHook('afterSanitizeAttributes', function (node) {
      if (node.tagName === 'IMG') {
        const src = node.getAttribute('src') || '';
        if (!/^(?:quillmar-file:|https?:)/i.test(src)) { node.removeAttribute('src'); return; }
        node.setAttribute('loading', 'lazy');
        node.setAttribute('decoding', 'async');
      }
      if (node.tagName === 'A' && node.hasAttribute('href')) node.setAttribute('rel', 'noopener noreferrer');
    });
  }

  function renderBody(markdown) {
    if (!md || !purify) {
      const pre = document.createElement('pre');
      pre.textContent = markdown;
      return pre;
    }
    const body = purify.sanitize(md.render(markdown), PURIFY);
    gatherLooseText(body);
    for (const mark of body.querySelectorAll(BLOCK_END)) mark.remove();
    markLongWordsInCells(body);
    return body;
  }

  // A table's column is as wide as its longest word, so a cell's words
  // never break inside (the style sheet). A string far longer than any
  // word (an address, a hash) would hold its column that wide and push the
  // table past the page: it alone may break, where it must.
  const LONG_WORD = /\S{24,}/g;
  const HAS_LONG_WORD = /\S{24}/;
  function markLongWordsInCells(box) {
    for (const cell of box.querySelectorAll('td, th')) {
      const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT);
      const texts = [];
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (HAS_LONG_WORD.test(node.data) && !node.parentElement.closest('pre')) texts.push(node);
      }
      for (const node of texts) {
        const parts = document.createDocumentFragment();
        let from = 0;
        for (const match of node.data.matchAll(LONG_WORD)) {
          if (match.index > from) parts.append(node.data.slice(from, match.index));
          const span = document.createElement('span');
          span.className = 'long-word';
          span.textContent = match[0];
          parts.append(span);
          from = match.index + match[0].length;
        }
        if (!from) continue;
        if (from < node.data.length) parts.append(node.data.slice(from));
        node.replaceWith(parts);
      }
    }
  }

  // Every word shown lies in a block of its own, the unit the reader reads
  // aloud, places and turns pages by: words beside blocks in a box (a list
  // item before its inner list, a box of markup left open over the
  // paragraphs after it, a table's caption) are gathered into one.
  const BLOCK_LEVEL = new Set(('address article aside blockquote caption col colgroup dd details div dl dt ' +
    'figcaption figure footer h1 h2 h3 h4 h5 h6 header hr li main nav ol p pre section table tbody td tfoot th ' +
    'thead tr ul').split(' '));
  function blockLevel(node) { return node.nodeType === 1 && BLOCK_LEVEL.has(node.localName); }
  // Running text that holds blocks (a <code> left around a quote) is a box
  // of them too: the words beside its blocks are gathered inside it.
  const BLOCK_SELECTOR = Array.from(BLOCK_LEVEL).join(',');
  function holdsBlocks(node) { return node.nodeType === 1 && !!node.querySelector(BLOCK_SELECTOR); }

  function gatherLooseText(box) {
    if (box.nodeType === 1 && box.matches(BLOCKS) && !box.querySelector(BLOCK_SELECTOR)) return;
    let run = [];
    const gather = function () {
      if (run.some(function (node) { return /\S/.test(node.textContent || ''); })) {
        const block = document.createElement('div');
        run[0].before(block);
        block.append.apply(block, run);
      }
      run = [];
    };
    for (const node of Array.from(box.childNodes)) {
      if (node.nodeType === 1 && node.localName === BLOCK_END) {
        gather();
      } else if (blockLevel(node) || holdsBlocks(node)) {
        gather();
        gatherLooseText(node);
      } else {
        run.push(node);
      }
    }
    gather();
  }

  // ---- direction ----------------------------------------------------------

  // Languages written from right to left, by their primary subtag.
  const RIGHT_TO_LEFT = /^(?:ar|arc|ckb|dv|fa|he|iw|ks|ku|nqo|ps|sd|syr|ug|ur|yi)(?:[-_]|$)/i;

  // The article runs in its language's direction; where it has none, the
  // title finds its own from its first letters.
  function setDirection(lang) {
    const rtl = RIGHT_TO_LEFT.test(lang);
    if (rtl) el.article.dir = 'rtl'; else el.article.removeAttribute('dir');
    el.title.dir = rtl ? 'rtl' : 'auto';
    el.byline.dir = 'auto';
  }

  // Each block of mixed text takes the direction of its own first letters: an
  // English quotation in an Arabic article, or the reverse. Markup that
  // gave a block a direction keeps it.
  function letBlocksFindTheirDirection() {
    for (const node of el.body.querySelectorAll(BLOCKS)) if (!node.hasAttribute('dir')) node.dir = 'auto';
  }

  // Leaf blocks only: a list item holding paragraphs gives its paragraphs.
  function collectBlocks() {
    const blocks = [];
    if (text(el.title)) blocks.push(el.title);
    for (const node of el.body.querySelectorAll(BLOCKS)) {
      if (node.querySelector(BLOCKS)) continue;
      if (!text(node)) continue;
      blocks.push(node);
    }
    return blocks;
  }

  // ---- the article's parts ----------------------------------------------

  function formatDate(value) {
    const date = new Date(value);
    if (isNaN(date.getTime())) return '';
    return date.toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
  }

  function renderMeta(article) {
    const parts = [];
    if (article.site) parts.push(article.site);
    if (article.published) { const d = formatDate(article.published); if (d) parts.push(d); }
    if (Number.isInteger(article.minutes)) parts.push(article.minutes + ' min read');
    // Each part keeps its own direction: a right-to-left site name beside
    // "3 min read" leaves both readable.
    el.meta.replaceChildren();
    parts.forEach(function (part, index) {
      if (index) el.meta.appendChild(document.createTextNode(' · '));
      const span = document.createElement('span');
      span.dir = 'auto';
      span.textContent = part;
      el.meta.appendChild(span);
    });
    el.byline.textContent = article.byline || '';
    el.byline.hidden = !article.byline;
  }

  // A button's action for the article it was made for, taken only while
  // that article is the one shown.
  function act(message) {
    return function () {
      if (state.article && state.article.id === message.id) send(message);
    };
  }

  function renderTags(article) {
    const box = el.tags;
    box.replaceChildren();
    if (article.preview) return;
    const id = article.id;
    for (const tag of article.tags || []) {
      box.appendChild(button('#' + tag, act({ type: 'tag', id: id, act: 'show', name: tag }), 'chip'));
    }
    for (const tag of article.suggest || []) {
      const chip = button('+ ' + tag, act({ type: 'tag', id: id, act: 'add', name: tag }), 'chip suggested');
      const decline = document.createElement('span');
      decline.className = 'decline';
      decline.textContent = '×';
      decline.title = 'Not this tag';
      decline.addEventListener('click', function (event) {
        event.stopPropagation();
        act({ type: 'tag', id: id, act: 'decline', name: tag })();
      });
      chip.appendChild(decline);
      box.appendChild(chip);
    }
    box.appendChild(button('Edit Tags…', act({ type: 'tag', id: id, act: 'edit' }), 'chip'));
  }

  function renderActions(article) {
    const box = el.actions;
    const floating = el.floating;
    const id = article.id;
    box.replaceChildren();
    floating.replaceChildren();
    if (article.preview) {
      box.appendChild(button('Keep', act({ type: 'keep', id: id }), 'button strong'));
      const good = button(article.praised ? 'Good Pick ✓' : 'Good Pick', act({ type: 'good', id: id }), 'button');
      good.disabled = !!article.praised;
      box.appendChild(good);
      floating.appendChild(button('Keep', act({ type: 'keep', id: id })));
    } else {
      if (!article.archived) {
        box.appendChild(button('Archive', act({ type: 'archive', id: id }), 'button strong'));
        floating.appendChild(button('Archive', act({ type: 'archive', id: id })));
      }
    }
    if (article.next) {
      box.appendChild(button('Next: ' + article.next, function () { send({ type: 'nav', dir: 'next' }); }, 'button'));
    }
    floating.hidden = !floating.childElementCount;
  }

  // The floating buttons sit between the window's leading and trailing tool
  // bars; where the page is too narrow for them there, they step aside (the
  // same actions close the article).
  function fitFloating() {
    const floating = el.floating;
    floating.classList.remove('crowded');
    if (floating.hidden) return;
    const lead = parseFloat(getComputedStyle(document.documentElement).getPropertyValue('--lead')) || 0;
    floating.classList.toggle('crowded', floating.getBoundingClientRect().left < lead);
  }

  function sendContents() {
    const headings = state.headings.map(function (h) {
      return { text: text(h), level: Number(h.tagName.substring(1)) };
    });
    send({ type: 'contents', headings: headings });
  }

  // ---- the look -----------------------------------------------------------

  function hex(value) { return '#' + value; }

  function rgba(value, alpha) {
    const n = parseInt(value, 16);
    return 'rgba(' + ((n >> 16) & 255) + ', ' + ((n >> 8) & 255) + ', ' + (n & 255) + ', ' + alpha + ')';
  }

  function applyLook() {
    const root = document.documentElement;
    const mode = state.mode;
    root.classList.toggle('dark', state.dark);
    root.classList.toggle('open', mode.look === 'open');
    root.classList.toggle('wide', !!mode.wide);
    root.classList.toggle('justify', !!mode.justify);
    root.classList.toggle('pages', mode.mode === 'pages');
    const accent = ACCENTS[mode.accent] || ACCENTS.seal;
    const value = state.dark ? accent[1] : accent[0];
    root.style.setProperty('--accent', hex(value));
    root.style.setProperty('--accent-soft', rgba(value, 0.24));
  }

  return Object.freeze({
    ID_PREFIX: ID_PREFIX, renderBody: renderBody, setDirection: setDirection,
    letBlocksFindTheirDirection: letBlocksFindTheirDirection, collectBlocks: collectBlocks, renderMeta: renderMeta, renderTags: renderTags,
    renderActions: renderActions, fitFloating: fitFloating, sendContents: sendContents, applyLook: applyLook,
  });
})();
