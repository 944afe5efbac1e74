#!/usr/bin/env python3
# Writes the seed inputs of the fuzz targets: small inputs of each form, in the
# shapes the project's own tests use. Run from this folder; the output is
# committed.
import json, struct, pathlib

def put(path, data):
    p = pathlib.Path(path)
    p.parent.mkdir(parents=True, exist_ok=True)
    p.write_bytes(data if isinstance(data, bytes) else data.encode('utf-8'))

put('seeds/article_file/plain.md', '---\ntitle: "On tides"\nurl: https://example.com/tides\nsite: "Example"\nsaved: 2025-03-07T12:00:00Z\nwords: 3\nexcerpt: "Water"\n---\n\nThe sea rises.\n')
put('seeds/article_file/full.md', '---\ntitle: "Caf\u00e9 \\"quoted\\""\nurl: https://example.com/a?b=c\nsite: "S"\nbyline: "A. Writer"\nlang: en\nsaved: 2025-03-07T12:00:00Z\npublished: 2025-03-06\nread: 2025-03-08T09:00:00Z\narchived: 2025-03-09T09:00:00Z\nprogress: 0.420\nplace: "3:12"\nvia: "follow"\nstarred: true\ntags: ["one","two\\/three"]\nexcerpt: "E"\nhighlights: [{"t":"The sea","n":1,"note":"x"}]\nunknown: kept\n---\n\n# Heading\n\nBody with ![p](quillmar-file:Originals/a-i1.jpg "https://example.com/p.jpg").\n')
put('seeds/article_file/tags-list.md', '---\ntitle: T\ntags:\n  - alpha\n  - beta\n---\n\nText\n')
put('regressions/article_file/doubled-opening-line.md', '---\n---\nurl: https://example.com/a\ntitle: "T"\n---\n\nBody\n')

rss = '<?xml version="1.0"?><rss version="2.0"><channel><title>Site</title><link>https://example.com/</link><item><title>One &amp; two</title><link>https://example.com/1</link><pubDate>Wed, 01 May 2024 10:30:00 GMT</pubDate><description>&lt;p&gt;Hi&lt;/p&gt;</description></item></channel></rss>'
atom = '<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>Site</title><entry><title>A</title><link rel="alternate" href="/a"/><updated>2024-05-01T10:00:00Z</updated><summary>S</summary></entry></feed>'
put('seeds/feed/rss.xml', rss)
put('seeds/feed/atom.xml', atom)
put('seeds/feed/latin1.xml', '<?xml version="1.0" encoding="windows-1252"?><rss><channel><item><title>\x93Q\x94 caf\xe9</title><link>https://example.com/a</link></item></channel></rss>'.encode('latin-1'))
put('regressions/feed/repeated-entity.xml', '<?xml version="1.0"?><!DOCTYPE rss [<!ENTITY big "' + 'x' * 4000 + '">]><rss><channel><item><title>First</title><link>https://example.com/first</link></item><item><title>' + '&big;' * 2000 + '</title></item></channel></rss>')

put('seeds/discovery/page.html', '<!doctype html><html><head><link rel="alternate" type="application/rss+xml" href="/feed.xml"><link rel="alternate" type="application/atom+xml" title="A" href="https://example.com/atom"></head><body><a href="/rss">RSS</a></body></html>')

put('seeds/search_text/marked.md', 'the lazy dog\nThe [quick fox](https://example.org/fox "Fox") jumps over the *lazy* dog,\nand **the** `cat` one<br>two<b>three</b> \\<b>\\*.\n\n![a picture](p.png) after<sup>1</sup> (https://example.org)\n')
put('seeds/search_text/plain.txt', 'tides\nNotes on the tides and the\u00a0harbour.\n')

put('seeds/speech_text/dates.txt', 'On 3/4/2024 at 10:30 p.m., Dr. Smith paid $4.5m for 12 km\u00b2 of land (see https://example.com/x) \u2014 Henry VIII\u2019s 2nd try.')
put('seeds/speech_text/marks.txt', '\u201cQuoted,\u201d she said[1]. NASA\u2019s e-mail: a@b.org; 5 p.m. 3.5% \U0001F600 \u2026 end.')

message = json.dumps({"markdown": "# T\n\nText.", "url": "https://example.com/p", "title": "T", "siteName": "S"}).encode()
put('seeds/host_message/one-frame.bin', struct.pack('<I', len(message)) + message)
put('seeds/host_message/body.json', message)
# Escapes the host decodes in place: pairs, lone surrogates, a repeated key.
put('seeds/host_message/escapes.json', b'{"markdown":"x","url":"https://example.com/p","markdown":" \\u00e9\\ud83d\\ude00 \\ud800\\n\\t\\"\\\\ \xe6\x97\xa5 "}')

# The importers' seeds are the import tests' own fixtures, with a few small
# documents of the shapes the tests build in code.
import shutil
fixtures = pathlib.Path('../imports/tests/fixtures')
pdf_fixtures = pathlib.Path('../imports/pdf/tests/fixtures')
def copy(name, target, folder=fixtures):
    put(f'seeds/{target}/{pathlib.Path(name).name}', (folder / name).read_bytes())

for name in ['bookmarks-binary.plist', 'bookmarks-xml.plist', 'bookmarks.html', 'folders-bom.csv',
             'liked-milliseconds.csv', 'saved-seconds.csv', 'links.txt', 'read-later.html']:
    copy(name, 'link_list')
for name in ['nav-book.epub', 'ncx-book.epub', 'drm-locked.epub', 'fonts-obfuscated.epub']:
    copy(name, 'epub')
for name in ['nav-book.epub', 'ncx-book.epub']:
    copy(name, 'zip')
for name in ['letter.pdf', 'report.pdf', 'form.pdf', 'two-column.pdf']:
    copy(name, 'pdf', pdf_fixtures)

put('seeds/xml_tree/container.xml', '<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/></rootfiles></container>')
put('seeds/xml_tree/package.opf', '<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>T &amp; U</dc:title><dc:creator>A</dc:creator></metadata><manifest><item id="c1" href="c1.xhtml" media-type="application/xhtml+xml"/><item id="nav" href="nav.xhtml" properties="nav" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="c1"/><itemref idref="c1" linear="no"/></spine></package>')
put('seeds/xml_tree/toc.ncx', '<?xml version="1.0"?><ncx xmlns="http://www.daisy.org/z3986/2005/ncx/"><navMap><navPoint id="p1"><navLabel><text>One</text></navLabel><content src="c1.xhtml#a"/><navPoint id="p2"><navLabel><text>Two</text></navLabel><content src="c2.xhtml"/></navPoint></navPoint></navMap></ncx>')

put('seeds/libby/journey.json', '{"readingJourney":{"title":{"text":"Dune","url":"https://example.org/b","titleId":"9"},"author":"Frank Herbert"},"highlights":[{"quote":"Fear is the mind-killer","note":"n","timestamp":1700000000,"chapter":"One","percent":0.25},{"quote":"q","timestamp":1700000000000}]}')
put('seeds/libby/highlights.csv', 'Highlight,Chapter,Position,Note,Date,Title,Author,Link\n"Fear, the mind-killer",One,12%,,2024-03-04,Dune,Frank Herbert,https://example.org/d\nsecond,Two,0.5,a note,3/4/2024,,,\n')

put('seeds/page_metadata/head.html', '<!doctype html><html><head><meta charset="utf-8"><title>Tides &amp; moons | Example</title><meta property="og:title" content="Tides &amp; moons"><meta name="description" content="Why the sea rises &#8212; twice a day."><meta property="og:site_name" content="Example"><meta property="article:published_time" content="2024-05-01T10:00:00Z"><script type="application/ld+json">{"@type":"NewsArticle","datePublished":"2024-05-01"}</script></head><body><h1>Tides</h1></body></html>')
put('seeds/page_metadata/latin1.html', '<html><head><meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1"><title>Caf\xe9 notes</title><meta name="twitter:description" content="d\xe9j\xe0"></head></html>'.encode('latin-1'))

for name in ['kindle-clippings.txt', 'kindle-notebook.html']:
    copy(name, 'clippings')
put('seeds/clippings/utf16.txt', ('\ufeffBook (Doe, Jane)\r\n- Your Highlight on page 3 | Location 40-42 | Added on Monday, 4 March 2024 10:30:00\r\n\r\nA line\r\n==========\r\n').encode('utf-16-le'))

copy('note-vault/vault/notes/daily/Harbour Walk.md', 'markdown_note')
put('seeds/markdown_note/obsidian.md', '---\ntags: [one, "two"]\ncreated: 2024-03-04\n---\n# Morning\n\n> [!note]+ Remember this\n> see [[Page#Heading|the page]] %%hidden\nthing%% and ==marked==\n\n![[pic.png|300]] ![p](<../../attachments/pic.png> "t") ![q](pic%2Epng)\n')
