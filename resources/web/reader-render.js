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

  // Elements whose content the HTML parser reads as raw text up to their end
  // tag (or, for plaintext, to the end of the document). Saved pages write a
  // literal "<script>" when the page spoke *about* the element; as markup it
  // would swallow the rest of the article, so their tags are shown as text.
  const RAW_TEXT = 'script|style|title|iframe|noscript|xmp|noembed|noframes|plaintext|textarea';
  const RAW_TEXT_TAG = new RegExp('^</?(?:' + RAW_TEXT + ')(?=[\\s/>]|$)', 'i');
  const RAW_TEXT_OPENING = new RegExp('<(?=/?(?:' + RAW_TEXT + ')(?=[\\s/>]|$))', 'gi');

  function makeMarkdown() {
    if (!markdownit) return null;
    const md = markdownit({ html: true, linkify: false, typographer: false });
    // A line opening with such a tag would start an HTML block that runs to
    // its end tag, or to the end of the article, with no Markdown inside:
    // it is an ordinary paragraph instead, whose tag becomes text below.
    const rule = md.block.ruler.__rules__.find(function (r) { return r.name === 'html_block'; });
    if (rule) {
      const htmlBlock = rule.fn;
      md.block.ruler.at('html_block', function (parse, startLine, endLine, silent) {
        const start = parse.bMarks[startLine] + parse.tShift[startLine];
        if (RAW_TEXT_TAG.test(parse.src.slice(start, parse.eMarks[startLine]))) return false;
        return htmlBlock(parse, startLine, endLine, silent);
      }, { alt: rule.alt.slice() });
    }
    const escape = md.utils.escapeHtml;
    md.renderer.rules.html_inline = function (tokens, index) {
      const content = tokens[index].content;
      return RAW_TEXT_TAG.test(content) ? escape(content) : content;
    };
    md.renderer.rules.html_block = function (tokens, index) {
      return tokens[index].content.replace(RAW_TEXT_OPENING, '&lt;');
    };
    return md;
  }

  const md = makeMarkdown();

  const PURIFY = {
    USE_PROFILES: { html: true },
    FORBID_TAGS: ['style', 'form', 'input', 'button', 'textarea', 'select', 'option', 'iframe', 'frame',
      'frameset', 'object', 'embed', 'link', 'meta', 'base', 'video', 'audio', 'source', 'track', 'dialog',
      'template', 'slot', 'math', 'svg', 'noscript'],
    FORBID_ATTR: ['style', 'srcset', 'target', 'formaction', 'ping', 'autofocus', 'tabindex', 'contenteditable'],
    ALLOWED_URI_REGEXP: /^(?:(?:https?|mailto|quillmar-file):|#)/i,
    ALLOW_DATA_ATTR: false,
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
    return purify.sanitize(md.render(markdown), PURIFY);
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
    el.meta.textContent = parts.join(' · ');
    el.byline.textContent = article.byline || '';
    el.byline.hidden = !article.byline;
  }

  function renderTags(article) {
    const box = el.tags;
    box.replaceChildren();
    if (article.preview) return;
    const id = article.id;
    for (const tag of article.tags || []) {
      box.appendChild(button('#' + tag, function () { send({ type: 'tag', id: id, act: 'show', name: tag }); }, 'chip'));
    }
    for (const tag of article.suggest || []) {
      const chip = button('+ ' + tag, function () { send({ type: 'tag', id: id, act: 'add', name: tag }); }, 'chip suggested');
      const decline = document.createElement('span');
      decline.className = 'decline';
      decline.textContent = '×';
      decline.title = 'Not this tag';
      decline.addEventListener('click', function (event) {
        event.stopPropagation();
        send({ type: 'tag', id: id, act: 'decline', name: tag });
      });
      chip.appendChild(decline);
      box.appendChild(chip);
    }
    box.appendChild(button('Edit Tags…', function () { send({ type: 'tag', id: id, act: 'edit' }); }, 'chip'));
  }

  function renderActions(article) {
    const box = el.actions;
    const floating = el.floating;
    const id = article.id;
    box.replaceChildren();
    floating.replaceChildren();
    if (article.preview) {
      box.appendChild(button('Keep', function () { send({ type: 'keep', id: id }); }, 'button strong'));
      const good = button(article.praised ? 'Good Pick ✓' : 'Good Pick', function () { send({ type: 'good', id: id }); }, 'button');
      good.disabled = !!article.praised;
      box.appendChild(good);
      floating.appendChild(button('Keep', function () { send({ type: 'keep', id: id }); }));
    } else {
      if (!article.archived) {
        box.appendChild(button('Archive', function () { send({ type: 'archive', id: id }); }, 'button strong'));
        floating.appendChild(button('Archive', function () { send({ type: 'archive', id: id }); }));
      }
    }
    if (article.next) {
      box.appendChild(button('Next: ' + article.next, function () { send({ type: 'nav', dir: 'next' }); }, 'button'));
    }
    floating.hidden = !floating.childElementCount;
    fitFloating();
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
    renderBody: renderBody, collectBlocks: collectBlocks, renderMeta: renderMeta, renderTags: renderTags,
    renderActions: renderActions, fitFloating: fitFloating, sendContents: sendContents, applyLook: applyLook,
  });
})();
