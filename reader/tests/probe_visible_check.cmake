# The reader page shows and reads aloud the same words for an article whose
# prose names tags: `quillmar-probe reader-visible` (the text the page shows)
# and `reader-speakable` (the blocks listening reads) give the same lines,
# and each line holds the article's words as written. Tags of other tools
# left open read as the words they are, and restyle nothing after them.
#   cmake -DPROBE=<quillmar-probe> -DWORK=<scratch folder> -P probe_visible_check.cmake
file(MAKE_DIRECTORY "${WORK}")
set(article "${WORK}/2024-05-01-tags-in-prose.md")
file(WRITE "${article}" [=[---
title: "Tags in prose"
url: "https://example.com/tags"
saved: 2024-05-01T08:00:00Z
---

In a ruby, the <rp> element holds the brackets.

The <a> element makes a link.

Write <code> to mark code
<table> is for tables.

<h2>A heading another tool left open

<blockquote>A quote left open

<ul>
<li>An item of a list left open

<li>An item alone

Line one<br>line two, as a page breaks it.

<blockquote>

A quote whose tags stand around Markdown.

</blockquote>

<div hidden>A paragraph opening with a box.

The last paragraph.
]=])

# Where the page breaks a line (@BREAK@), listening reads on after a space.
set(expected "Tags in prose
In a ruby, the <rp> element holds the brackets.
The <a> element makes a link.
Write <code> to mark code <table> is for tables.
<h2>A heading another tool left open
<blockquote>A quote left open
<ul> <li>An item of a list left open
<li>An item alone
Line one@BREAK@line two, as a page breaks it.
A quote whose tags stand around Markdown.
A paragraph opening with a box.
The last paragraph.
")
string(REPLACE "@BREAK@" "\n" expected-reader-visible "${expected}")
string(REPLACE "@BREAK@" " " expected-reader-speakable "${expected}")

foreach(command reader-visible reader-speakable)
  set(expected "${expected-${command}}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${PROBE}" ${command} "${article}"
    RESULT_VARIABLE status OUTPUT_VARIABLE lines ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${command} failed (${status}): ${errors}")
  endif()
  if(NOT lines STREQUAL expected)
    message(FATAL_ERROR "${command} gave\n${lines}\ninstead of\n${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE "${WORK}")
