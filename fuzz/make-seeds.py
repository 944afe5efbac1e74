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

put('seeds/speech_text/dates.txt', 'On 3/4/2024 at 10:30 p.m., Dr. Smith paid $4.5m for 12 km\u00b2 of land (see https://example.com/x) \u2014 Henry VIII\u2019s 2nd try.')
put('seeds/speech_text/marks.txt', '\u201cQuoted,\u201d she said[1]. NASA\u2019s e-mail: a@b.org; 5 p.m. 3.5% \U0001F600 \u2026 end.')

message = json.dumps({"markdown": "# T\n\nText.", "url": "https://example.com/p", "title": "T", "siteName": "S"}).encode()
put('seeds/host_message/one-frame.bin', struct.pack('<I', len(message)) + message)
put('seeds/host_message/body.json', message)
