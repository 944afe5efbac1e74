# The reader page shows and reads aloud the same words for an article whose
# prose names tags: `quillmar-probe reader-visible` (the text the page shows)
# and `reader-speakable` (the blocks listening reads) give the same lines,
# and each line holds the article's words as written.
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

<div hidden>A paragraph opening with a box.

The last paragraph.
]=])

set(expected "Tags in prose
In a ruby, the <rp> element holds the brackets.
The <a> element makes a link.
Write <code> to mark code <table> is for tables.
A paragraph opening with a box.
The last paragraph.
")

foreach(command reader-visible reader-speakable)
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
