// The book converter: one chapter's HTML to Markdown, with the rules books
// need (note numbers stay raised, captions become italic lines, pictures
// become paragraphs of their own); text that looks like markup stays text.
// Evaluated after turndown.js, turndown-plugin-gfm.js and markup-text.js.
// The HTML is parsed with DOMParser, whose document runs no script and
// loads nothing.
window.toMarkdown = function (html) {
    var doc = new DOMParser().parseFromString(html, "text/html");
    var service = new TurndownService({
        headingStyle: "atx",
        codeBlockStyle: "fenced",
        hr: "* * *",
        bulletListMarker: "-",
        emDelimiter: "*",
        strongDelimiter: "**"
    });
    service.use(turndownPluginGfm.gfm);
    service.use(turndownMarkupText);
    service.remove(["script", "style", "head", "title", "nav"]);

    function hasSupAncestor(node) {
        for (var p = node.parentNode; p; p = p.parentNode) {
            if (p.nodeName === "SUP")
                return true;
        }
        return false;
    }

    // A link within the book keeps its words and loses its target; a bare
    // note number stays raised.
    service.addRule("inBook", {
        filter: function (node) {
            return node.nodeName === "A" && !/^(https?:|mailto:)/i.test(node.getAttribute("href") || "");
        },
        replacement: function (content, node) {
            // Turndown has already escaped the brackets of "[7]" as "\[7\]".
            var t = content.trim();
            if (/^(\\?\[)?\d{1,3}(\\?\])?$/.test(t) && !hasSupAncestor(node))
                return "<sup>" + t.replace(/[\\\[\]]/g, "") + "</sup>";
            return content;
        }
    });
    service.addRule("sup", {
        filter: "sup",
        replacement: function (content) {
            var t = content.replace(/<\/?sup>/g, "").trim();
            return t ? "<sup>" + t + "</sup>" : "";
        }
    });
    service.addRule("figcaption", {
        filter: "figcaption",
        replacement: function (content) {
            // Asterisks arrive escaped ("\*"); the escape goes with them.
            var t = content.replace(/\s+/g, " ").replace(/\\?\*/g, "").trim();
            return t ? "\n\n*" + t + "*\n\n" : "";
        }
    });
    // Pictures the book reader did not take arrive with an empty source and
    // are dropped, as are inline data pictures.
    service.addRule("img", {
        filter: "img",
        replacement: function (content, node) {
            var s = node.getAttribute("src") || "";
            if (!s || /^data:/.test(s))
                return "";
            var alt = (node.getAttribute("alt") || "").replace(/[\[\]]/g, "").replace(/\s+/g, " ").trim();
            return "\n\n![" + alt + "](" + s + ")\n\n";
        }
    });

    // Preformatted text in a book (verse, letters, listings) is mostly set
    // without a code element; its line breaks and indentation are the text.
    service.addRule("preformatted", {
        filter: function (node) {
            return node.nodeName === "PRE" && !(node.firstChild && node.firstChild.nodeName === "CODE");
        },
        replacement: function (content, node) {
            var copy = node.cloneNode(true);
            Array.prototype.slice.call(copy.querySelectorAll("br")).forEach(function (br) {
                br.parentNode.replaceChild(doc.createTextNode("\n"), br);
            });
            var text = copy.textContent.replace(/\s+$/, "");
            if (!text.trim())
                return "";
            var fence = "```";
            var runs = text.match(/`{3,}/g) || [];
            runs.forEach(function (run) {
                if (run.length >= fence.length)
                    fence = new Array(run.length + 2).join("`");
            });
            return "\n\n" + fence + "\n" + text + "\n" + fence + "\n\n";
        }
    });

    // At most one blank line between blocks, except inside a fenced block,
    // whose lines are the text itself and stay as they are.
    function collapseBlankLines(markdown) {
        var lines = markdown.split("\n");
        var kept = [];
        var fence = null;
        lines.forEach(function (line) {
            if (fence) {
                kept.push(line);
                var closing = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(line);
                if (closing && closing[1].charAt(0) === fence.charAt(0) && closing[1].length >= fence.length)
                    fence = null;
                return;
            }
            var opening = /^ {0,3}(`{3,}|~{3,})/.exec(line);
            if (opening)
                fence = opening[1];
            if (line === "" && kept.length && kept[kept.length - 1] === "")
                return;
            kept.push(line);
        });
        return kept.join("\n");
    }

    // Turndown asks every element whether a void or a meaningful blank
    // element lies inside it through getElementsByTagName, and the engine
    // keeps each such live list registered with the document until it is
    // collected: over tens of thousands of empty paragraphs, registering and
    // dropping those lists took minutes and half a gigabyte. querySelector
    // gives the same answer, whether one is there, and keeps nothing.
    var liveLists = Element.prototype.getElementsByTagName;
    var firstOf = Element.prototype.querySelector;
    Element.prototype.getElementsByTagName = function (name) {
        return { length: firstOf.call(this, name) ? 1 : 0 };
    };
    var root = doc.body || doc.documentElement;
    try {
        return collapseBlankLines(service.turndown(root)).trim();
    } finally {
        Element.prototype.getElementsByTagName = liveLists;
    }
};

