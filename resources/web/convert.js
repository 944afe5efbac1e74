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
    // Pictures the book reader did not take (the archive lacks them, say)
    // arrive with an empty source: one with words in its alt text keeps its
    // place and its words, as a picture of no source; one without is
    // dropped, as are inline data pictures.
    service.addRule("img", {
        filter: "img",
        replacement: function (content, node) {
            var s = node.getAttribute("src") || "";
            var alt = (node.getAttribute("alt") || "").replace(/[\[\]]/g, "").replace(/\s+/g, " ").trim();
            if ((!s && !alt) || /^data:/.test(s))
                return "";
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

    // Formulas (MathML) as text a reader reads: x² + (a−0)/√b = y_k. A
    // script in digits and signs is raised or lowered with the characters
    // made for it, else written ^ or _ with its parts grouped; a fraction's
    // parts are grouped, a root's too. A formula that shows nothing but the
    // TeX it was written in is given as that TeX. Each formula becomes text
    // before the conversion, which escapes it as any text.
    var raised = { "0": "⁰", "1": "¹", "2": "²", "3": "³", "4": "⁴", "5": "⁵", "6": "⁶", "7": "⁷", "8": "⁸",
        "9": "⁹", "+": "⁺", "-": "⁻", "−": "⁻", "=": "⁼", "(": "⁽", ")": "⁾" };
    var lowered = { "0": "₀", "1": "₁", "2": "₂", "3": "₃", "4": "₄", "5": "₅", "6": "₆", "7": "₇", "8": "₈",
        "9": "₉", "+": "₊", "-": "₋", "−": "₋", "=": "₌", "(": "₍", ")": "₎" };
    // Operators set with space around them between two terms.
    var spacedOperators = /^(?:[=+\-−±∓×÷·<>≤≥≠≈≡∼≃≅∝→←↔⇒⇐⇔∈∉⊂⊃⊆⊇∪∩∧∨]|:=|mod)$/;
    // Those that relate two sides, as an aligned equation's column begins.
    var relations = /^(?:[=<>≤≥≠≈≡∼≃≅∝→←↔⇒⇐⇔∈∉⊂⊃⊆⊇]|:=)$/;
    // Function application and invisible times, separator and plus.
    var invisible = /[\u2061-\u2064\u200b]/g;

    function mathName(element) {
        var name = (element.localName || element.nodeName).toLowerCase();
        var colon = name.lastIndexOf(":");
        return colon >= 0 ? name.slice(colon + 1) : name;
    }

    function mathChildren(element) {
        var children = [];
        for (var child = element.firstElementChild; child; child = child.nextElementSibling)
            children.push(child);
        return children;
    }

    function tokenText(element) {
        return element.textContent.replace(invisible, "").replace(/\s+/g, " ").trim();
    }

    // A part as it stands beside a script or an operator: in parentheses
    // unless it is one term already.
    function grouped(part) {
        return part.atom || !part.text ? part.text : "(" + part.text + ")";
    }

    function scripted(part, table, mark) {
        var text = part.text;
        if (!text)
            return "";
        var chars = Array.from(text);
        if (chars.every(function (c) { return table[c]; }))
            return chars.map(function (c) { return table[c]; }).join("");
        return mark + grouped(part);
    }

    // The text of a row of parts, an operator spaced between two terms
    // unless the row is tight (inside a script).
    function rowOf(parts, tight) {
        var text = "";
        var shown = parts.filter(function (part) { return part.text; });
        shown.forEach(function (part, k) {
            // Between two terms: not first, not last, not after an operator
            // other than a closing fence.
            var before = shown[k - 1];
            var between = k > 0 && k < shown.length - 1 && (!before.operator || /^[)\]}⟩|]$/.test(before.text));
            if (!tight && between && part.operator && spacedOperators.test(part.text))
                text = text.replace(/ $/, "") + " " + part.text + " ";
            else if (part.operator && part.text === ",")
                text += tight ? "," : ", ";
            else
                text += part.text;
        });
        text = text.replace(/ +/g, " ").trim();
        var atom = shown.length === 1 && shown[0].atom;
        // Parts already fenced stand as one term.
        if (!atom && parts.length >= 2 && parts[0].operator && /^[(\[{|⟨]$/.test(parts[0].text)
            && parts[parts.length - 1].operator && /^[)\]}|⟩]$/.test(parts[parts.length - 1].text))
            atom = true;
        return { text: text, atom: atom };
    }

    function mathPart(element, tight) {
        var name = mathName(element);
        var kids = mathChildren(element);
        var part = function (k, inScript) {
            return kids[k] ? mathPart(kids[k], tight || inScript) : { text: "", atom: true };
        };
        switch (name) {
        case "mi": case "mn": case "ms": case "mglyph": {
            var t = name === "mglyph" ? (element.getAttribute("alt") || "") : tokenText(element);
            return { text: t, atom: !/\s/.test(t) };
        }
        case "mtext": {
            var words = tokenText(element);
            return { text: words, atom: !/\s/.test(words) };
        }
        case "mo": {
            var op = tokenText(element);
            return { text: op, atom: true, operator: true };
        }
        case "mspace":
            return { text: " ", atom: true };
        case "mphantom": case "annotation": case "annotation-xml": case "none": case "mprescripts":
            return { text: "", atom: true };
        case "semantics":
            return kids.length && !/^annotation/.test(mathName(kids[0])) ? part(0) : { text: "", atom: true };
        case "maction":
            return part(0);
        case "msup":
            return { text: grouped(part(0)) + scripted(part(1, true), raised, "^"), atom: true };
        case "msub":
            return { text: grouped(part(0)) + scripted(part(1, true), lowered, "_"), atom: true };
        case "msubsup":
            return { text: grouped(part(0)) + scripted(part(1, true), lowered, "_") + scripted(part(2, true), raised, "^"),
                atom: true };
        case "munder": {
            var below = part(0);
            return { text: grouped(below) + scripted(part(1, true), {}, "_") + (below.operator ? " " : ""), atom: true };
        }
        case "mover": {
            var base = part(0);
            var over = part(1, true);
            var accents = { "¯": "\u0304", "‾": "\u0304", "^": "\u0302", "ˆ": "\u0302", "~": "\u0303", "˜": "\u0303",
                "˙": "\u0307", "¨": "\u0308", "→": "\u20d7", "⃗": "\u20d7" };
            if (accents[over.text] && Array.from(base.text).length === 1)
                return { text: base.text + accents[over.text], atom: true };
            return { text: grouped(base) + scripted(over, {}, "^"), atom: true };
        }
        case "munderover": {
            // A large operator stands apart from what it applies to.
            var large = part(0);
            return { text: grouped(large) + scripted(part(1, true), {}, "_") + scripted(part(2, true), {}, "^")
                + (large.operator ? " " : ""), atom: true };
        }
        case "mfrac": {
            return { text: grouped(part(0, true)) + "/" + grouped(part(1, true)), atom: false };
        }
        case "msqrt": {
            var under = rowOf(kids.map(function (kid) { return mathPart(kid, tight); }), tight);
            return { text: "√" + grouped(under), atom: true };
        }
        case "mroot": {
            var radicand = part(0);
            var index = part(1, true);
            var signs = { "": "√", "2": "√", "3": "∛", "4": "∜" };
            if (signs[index.text])
                return { text: signs[index.text] + grouped(radicand), atom: true };
            if (Array.from(index.text).every(function (c) { return raised[c]; }))
                return { text: scripted(index, raised, "") + "√" + grouped(radicand), atom: true };
            return { text: grouped(radicand) + "^(1/" + grouped(index) + ")", atom: true };
        }
        case "mfenced": {
            var open = element.hasAttribute("open") ? element.getAttribute("open") : "(";
            var close = element.hasAttribute("close") ? element.getAttribute("close") : ")";
            var separators = (element.hasAttribute("separators") ? element.getAttribute("separators") : ",").replace(/\s/g, "");
            var inner = "";
            kids.forEach(function (kid, k) {
                if (k > 0 && separators)
                    inner += separators.charAt(Math.min(k - 1, separators.length - 1)) + (tight ? "" : " ");
                inner += mathPart(kid, tight).text;
            });
            return { text: open + inner + close, atom: true };
        }
        case "mtable": {
            var cellRows = kids.map(function (row) {
                var cells = mathName(row) === "mtr" || mathName(row) === "mlabeledtr" ? mathChildren(row) : [row];
                return mathName(row) === "mlabeledtr" ? cells.slice(1) : cells;
            });
            if (alignsEquations(element, cellRows)) {
                // Each row is one equation, its cells one row of terms; the
                // rows stand on lines of their own.
                var lines = cellRows.map(function (cells) {
                    var parts = [];
                    cells.forEach(function (cell) {
                        cellTerms(cell).forEach(function (kid) { parts.push(mathPart(kid, tight)); });
                    });
                    var line = rowOf(parts, tight).text;
                    var first = parts.filter(function (part) { return part.text; })[0];
                    // A row that goes on from the one above begins with its
                    // relation, spaced as between two terms.
                    if (first && first.operator && relations.test(first.text) && line.length > first.text.length)
                        line = first.text + " " + line.slice(first.text.length).trim();
                    return line;
                }).filter(function (line) { return line; });
                return { text: lines.join("\n"), atom: lines.length < 2 };
            }
            var rows = cellRows.map(function (cells) {
                return cells.map(function (cell) { return rowOf(mathChildren(cell).map(function (c) { return mathPart(c, tight); }), tight).text; }).join(", ");
            });
            return { text: "[" + rows.join("; ") + "]", atom: true };
        }
        case "mmultiscripts": {
            var at = kids.findIndex(function (kid) { return mathName(kid) === "mprescripts"; });
            var posts = at < 0 ? kids.slice(1) : kids.slice(1, at);
            var pres = at < 0 ? [] : kids.slice(at + 1);
            var scripts = function (list) {
                var t = "";
                for (var k = 0; k + 1 < list.length; k += 2)
                    t += scripted(mathPart(list[k], true), lowered, "_") + scripted(mathPart(list[k + 1], true), raised, "^");
                return t;
            };
            return { text: scripts(pres) + grouped(part(0)) + scripts(posts), atom: true };
        }
        default:
            // Rows and the elements that only style or pad them.
            return rowOf(kids.map(function (kid) { return mathPart(kid, tight); }), tight);
        }
    }

    // The terms of a table's cell, through the rows that only wrap them.
    function cellTerms(cell) {
        var terms = mathChildren(cell);
        while (terms.length === 1 && /^(?:mrow|mstyle|mpadded)$/.test(mathName(terms[0])))
            terms = mathChildren(terms[0]);
        return terms;
    }

    // Whether a table aligns equations rather than setting a matrix: a cell
    // after a row's first begins with a relation (= or ≤, say), or its
    // columns are aligned to the right and to the left by turns.
    function alignsEquations(table, cellRows) {
        var aligns = (table.getAttribute("columnalign") || "").split(/\s+/);
        var startsWithRelation = false;
        cellRows.forEach(function (cells) {
            cells.forEach(function (cell, k) {
                aligns.push(cell.getAttribute("columnalign") || "");
                var first = cellTerms(cell)[0];
                if (k > 0 && first && mathName(first) === "mo" && relations.test(tokenText(first)))
                    startsWithRelation = true;
            });
        });
        return startsWithRelation || (aligns.indexOf("right") >= 0 && aligns.indexOf("left") >= 0);
    }

    function formulaText(math) {
        var text = rowOf(mathChildren(math).map(function (kid) { return mathPart(kid, false); }), false).text;
        if (text)
            return text;
        var tex = Array.prototype.find.call(math.querySelectorAll("*"), function (node) {
            return mathName(node) === "annotation" && /tex/i.test(node.getAttribute("encoding") || "");
        });
        if (tex && tex.textContent.trim())
            return tex.textContent.trim();
        return (math.getAttribute("alttext") || "").trim();
    }

    function writeFormulas(root, html) {
        var formulas = Array.prototype.slice.call(root.querySelectorAll("math"));
        if (/<[A-Za-z][\w.-]*:math[\s>]/.test(html)) {
            Array.prototype.forEach.call(root.querySelectorAll("*"), function (node) {
                if (mathName(node) === "math" && node.localName !== "math")
                    formulas.push(node);
            });
        }
        formulas.forEach(function (math) {
            // A formula inside another is written with it.
            if (!math.isConnected || !math.parentNode)
                return;
            var text = formulaText(math);
            if ((math.getAttribute("display") || "") === "block" || math.getAttribute("mode") === "display") {
                // The lines of aligned equations stay lines.
                var paragraph = doc.createElement("p");
                text.split("\n").forEach(function (line, k) {
                    if (k > 0)
                        paragraph.appendChild(doc.createElement("br"));
                    paragraph.appendChild(doc.createTextNode(line));
                });
                math.parentNode.replaceChild(paragraph, math);
            } else {
                math.parentNode.replaceChild(doc.createTextNode(text.replace(/\n/g, "; ")), math);
            }
        });
    }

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
    writeFormulas(root, html);
    try {
        return collapseBlankLines(service.turndown(root)).trim();
    } finally {
        Element.prototype.getElementsByTagName = liveLists;
    }
};

