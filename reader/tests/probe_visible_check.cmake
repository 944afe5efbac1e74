# The reader page shows and reads aloud the same words for an article whose
# prose names tags: `quillmar-probe reader-visible` (the text the page shows)
# and `reader-speakable` (the blocks listening reads) give the same lines,
# and each line holds the article's words as written. Tags of other tools
# left open read as the words they are, and restyle nothing after them; a
# list left open over lines of its items, blank lines between them or not,
# is a list up to the end of those lines, as a browser shows it, a list
# left open inside one ending only itself; a definition list left open is
# one too, and an item left open with no list around it an item of a list
# of its own. Running-text tags closed in another order than opened ("<b><i>
# bold italic</b></i>") show as a browser shows them, not as words. Past a
# blank line, a list ends before lines that would put words outside its
# items or end nothing of it (shapes the soup of seeds 11, 22 and 66 found).
# Then a seeded run of random tag soup (open, end and stray tags, nested,
# at line starts and at the end of the file): in every article the page
# shows what listening reads, loses no word, shows an end tag of nothing as
# the words it is, and a box tag gives its look only to the block it opens
# and closes in (or to the Markdown between blocks of nothing but tags).
# The soup runs at a fixed seed, at the seeds that once failed, and then,
# in a run of this script of its own, at a fresh one; QUILLMAR_SOUP_SEED replays one seed alone, and a
# failure names its seed.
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

<ul>
<li>An outer item left open
<ul>
<li>An inner item
</ul>
<li>The outer list goes on

Some <b><i>bold italic</b></i> words.

<ul>
<li>An item of a list that lines after a blank line spoil
<ul>
<li>Its inner item
</ul>

<li>Its last item

<li>Words in an item
<ul> then words in no item

<dl>
<dt>A term the next end tag does not end

</ul>

<dl>
<dt>A term left open
<dd>Its meaning

<li>An item with no list

<blockquote>

A quote whose tags stand around Markdown.

</blockquote>

<li>An item closed</li>Words after it, as a page shows them.

<a>
</a><h2>A block of markup after them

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
An item of a list left open
An item alone
Line one@BREAK@line two, as a page breaks it.
An outer item left open
An inner item
The outer list goes on
Some bold italic words.
An item of a list that lines after a blank line spoil
Its inner item
Its last item
<li>Words in an item <ul> then words in no item
A term the next end tag does not end
</ul>
A term left open
Its meaning
An item with no list
A quote whose tags stand around Markdown.
An item closed
Words after it, as a page shows them.
<h2>A block of markup after them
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

# ---- random tag soup ------------------------------------------------------

set(seed 20261216)
set(fresh "")
if(DEFINED ENV{QUILLMAR_SOUP_SEED} AND NOT "$ENV{QUILLMAR_SOUP_SEED}" STREQUAL "")
  set(seed "$ENV{QUILLMAR_SOUP_SEED}")
else()
  # Drawn before the generator takes the fixed seed.
  string(RANDOM LENGTH 1 ALPHABET "123456789" first)
  string(RANDOM LENGTH 8 ALPHABET "0123456789" rest)
  set(fresh "${first}${rest}")
endif()
set(cases 220)
string(RANDOM LENGTH 1 ALPHABET "x" RANDOM_SEED ${seed} ignored)

# A number from 0 to count - 1.
function(soup_number count out)
  string(RANDOM LENGTH 3 ALPHABET "0123456789" digits)
  math(EXPR value "(1${digits} - 1000) % ${count}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

function(soup_pick out)
  list(LENGTH ARGN count)
  soup_number(${count} at)
  list(GET ARGN ${at} value)
  set(${out} "${value}" PARENT_SCOPE)
endfunction()

set(boxes h2 blockquote li ul)
set(names h2 blockquote li ul em a code b i)
# The list tags the lists left open are made of.
set(list-tag "</?(ul|li|dl|dt|dd)>")

# Whole shapes of tag soup, with the words of block <block> in place of @W@
# (b<block>w9…, a line number no other block has): a list left open in a
# list left open, its items apart or not; running-text tags closed the other
# way round; a definition list left open; an item with no list. A browser
# shows each with no tag as words.
function(soup_shape block out)
  soup_pick(shape
    "<ul>\n<li>@W@\n<ul>\n<li>@W@\n<li>@W@\n</ul>\n<li>@W@"
    "<ul>\n<li>@W@\n<ul>\n<li>@W@\n</ul>\n\n<li>@W@"
    "<b><i>@W@</b></i> @W@"
    "<i>@W@ <b>@W@</i> @W@</b> @W@"
    "<dl>\n<dt>@W@\n<dd>@W@\n<dt>@W@"
    "<li>@W@\n<li>@W@"
    "<li>@W@")
  set(text "")
  set(piece 0)
  while(shape MATCHES "@W@")
    string(FIND "${shape}" "@W@" at)
    string(SUBSTRING "${shape}" 0 ${at} before)
    math(EXPR rest "${at} + 3")
    string(SUBSTRING "${shape}" ${rest} -1 shape)
    math(EXPR piece "${piece} + 1")
    string(RANDOM LENGTH 2 ALPHABET "0123456789" n)
    string(APPEND text "${before}b${block}w9${piece}${n}")
  endwhile()
  string(APPEND text "${shape}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# One block of source: words b<block>w<n> among tags; or, now and then, a
# block of tags alone.
function(soup_block block out)
  soup_number(7 kind)
  if(kind EQUAL 6)
    soup_shape(${block} shape)
    set(${out} "${shape}" PARENT_SCOPE)
    return()
  endif()
  if(kind EQUAL 0)
    soup_pick(name ${boxes})
    soup_pick(form "<${name}>" "</${name}>" "<${name}><${name}>" "</${name}></${name}>")
    set(${out} "${form}" PARENT_SCOPE)
    return()
  endif()
  set(text "")
  soup_number(2 lines)
  foreach(line RANGE ${lines})
    if(line GREATER 0)
      string(APPEND text "\n")
    endif()
    # Half the lines open with a box's tag, the tag soup other tools leave.
    soup_number(2 boxed)
    if(boxed EQUAL 0)
      soup_pick(name ${boxes})
      soup_pick(part "<${name}>" "</${name}>")
      string(APPEND text "${part}")
    endif()
    soup_number(5 pieces)
    math(EXPR pieces "${pieces} + 1")
    foreach(piece RANGE 1 ${pieces})
      soup_number(5 what)
      soup_pick(name ${names})
      if(what LESS 2)
        string(RANDOM LENGTH 2 ALPHABET "0123456789" n)
        set(part "b${block}w${line}${piece}${n}")
      elseif(what EQUAL 2)
        set(part "<${name}>")
      elseif(what EQUAL 3)
        set(part "</${name}>")
      else()
        string(RANDOM LENGTH 2 ALPHABET "0123456789" n)
        set(part "<${name}>b${block}w${line}${piece}${n}</${name}>")
      endif()
      # Tags stand against words as often as apart from them.
      soup_number(2 joined)
      if((piece GREATER 1 OR boxed EQUAL 0) AND joined EQUAL 0)
        string(APPEND text " ")
      endif()
      string(APPEND text "${part}")
    endforeach()
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(files "")
foreach(case RANGE 1 ${cases})
  set(body "")
  soup_number(4 blocks)
  math(EXPR blocks "${blocks} + 1")
  set(sources "")
  foreach(block RANGE 1 ${blocks})
    soup_block(${block} source)
    list(APPEND sources "${source}")
    string(APPEND body "\n${source}\n")
  endforeach()
  # Half of them end without a line break, the last tag at the very end.
  soup_number(2 ending)
  if(ending EQUAL 0)
    string(REGEX REPLACE "\n$" "" body "${body}")
  endif()
  set(file "${WORK}/soup-${case}.md")
  file(WRITE "${file}" "---\ntitle: \"Soup ${case}\"\nurl: \"https://example.com/soup/${case}\"\nsaved: 2024-05-01T08:00:00Z\n---\n${body}")
  list(APPEND files "${file}")
  set(sources-${case} "${sources}")
endforeach()

# Each command's lines by case, in the variables <command>-<case>.
foreach(command reader-visible reader-speakable reader-boxes)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen "${PROBE}" ${command} ${files}
    RESULT_VARIABLE status OUTPUT_VARIABLE lines ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${command} failed (${status}) on the tag soup of seed ${seed}: ${errors}")
  endif()
  string(REPLACE ";" "\\;" lines "${lines}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(case 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^== .*/soup-([0-9]+)\\.md$")
      set(case ${CMAKE_MATCH_1})
      set(${command}-${case} "")
    elseif(case GREATER 0)
      string(APPEND ${command}-${case} "${line}\n")
    endif()
  endforeach()
endforeach()

set(failures "")
foreach(case RANGE 1 ${cases})
  set(sources "${sources-${case}}")
  file(READ "${WORK}/soup-${case}.md" article)
  # The blocks a list left open runs over: from a line opening it on, each
  # line begins with a list's tag or an item's, or is more words of an item
  # the line above left open; the list ends before any other line, and the
  # next blocks of such lines alone carry it on.
  set(block 0)
  set(carried FALSE)
  foreach(source IN LISTS sources)
    math(EXPR block "${block} + 1")
    set(in-list ${carried})
    set(listed FALSE)
    set(item-open FALSE)
    # A block the list above runs into: its list's end tags close that list.
    set(list-carried-${block} FALSE)
    if(carried AND source MATCHES "^${list-tag}")
      set(list-carried-${block} TRUE)
    endif()
    string(REPLACE "\n" ";" source-lines "${source}")
    foreach(line IN LISTS source-lines)
      # A list opens with its tag, or with an item's where none is open.
      if(line MATCHES "^<(ul|dl)>" OR (NOT in-list AND line MATCHES "^<(li|dt|dd)>"))
        set(in-list TRUE)
        set(listed TRUE)
      elseif(in-list AND (line MATCHES "^${list-tag}" OR item-open))
        set(listed TRUE)
      else()
        set(in-list FALSE)
      endif()
      string(REGEX MATCHALL "${list-tag}" list-tags "${line}")
      if(list-tags)
        list(GET list-tags -1 last-tag)
        if(last-tag MATCHES "^<(li|dt|dd)>$")
          set(item-open TRUE)
        else()
          set(item-open FALSE)
        endif()
      endif()
    endforeach()
    set(list-lines-${block} ${listed})
    set(carried ${in-list})
  endforeach()
  set(shown "${reader-visible-${case}}")
  set(said "${reader-speakable-${case}}")
  set(looks "${reader-boxes-${case}}")
  set(problems "")
  if(NOT shown STREQUAL said)
    list(APPEND problems "shown\n${shown}but read aloud\n${said}")
  endif()
  # The words of a whole shape of soup show with no tag among them.
  string(REPLACE "\n" ";" shown-lines "${shown}")
  foreach(line IN LISTS shown-lines)
    if(line MATCHES "b[0-9]+w9" AND line MATCHES "<")
      list(APPEND problems "a shape of soup shows its tags: ${line}")
    endif()
  endforeach()
  # Every word, shown once.
  string(REGEX MATCHALL "b[0-9]+w[0-9]+" words "${article}")
  foreach(word IN LISTS words)
    string(REGEX MATCHALL "${word}" seen "${shown}")
    list(LENGTH seen times)
    if(NOT times EQUAL 1)
      list(APPEND problems "${word} shown ${times} times")
    endif()
  endforeach()
  # An end tag with no opening tag before it in its block is words: the
  # case shows at least as many of each as its blocks of words hold. A list
  # left open above a block that it runs into is closed by the block's end
  # tags of lists and items, as in a browser.
  foreach(name IN LISTS boxes)
    set(strays 0)
    set(block 0)
    foreach(source IN LISTS sources)
      math(EXPR block "${block} + 1")
      if(list-carried-${block} AND name MATCHES "^(ul|li|dl|dt|dd)$")
        continue()
      endif()
      string(REGEX REPLACE "<[^>]*>" "" words-of-block "${source}")
      string(FIND "${source}" "</${name}>" end)
      string(FIND "${source}" "<${name}>" start)
      if(words-of-block MATCHES "[^ \n]" AND end GREATER -1 AND (start EQUAL -1 OR start GREATER end))
        math(EXPR strays "${strays} + 1")
      endif()
    endforeach()
    string(REGEX MATCHALL "</${name}>" seen "${shown}")
    list(LENGTH seen times)
    if(times LESS strays)
      list(APPEND problems "${strays} stray </${name}> in blocks of words, ${times} shown")
    endif()
  endforeach()
  # Each shown block's boxes come from its own block's tags, or from blocks
  # of tags alone around it.
  string(REPLACE "\n" ";" look-lines "${looks}")
  foreach(look IN LISTS look-lines)
    if(NOT look MATCHES "^([^|]*)\\|(.*)$")
      continue()
    endif()
    set(chain "${CMAKE_MATCH_1}")
    set(words-shown "${CMAKE_MATCH_2}")
    string(REGEX MATCHALL "b([0-9]+)w" marks "${words-shown}")
    list(REMOVE_DUPLICATES marks)
    list(LENGTH marks count)
    if(count GREATER 1)
      list(APPEND problems "one block shows the words of several: ${look}")
      continue()
    endif()
    if(count EQUAL 0 OR chain STREQUAL "")
      continue()
    endif()
    string(REGEX REPLACE "b([0-9]+)w" "\\1" block "${marks}")
    math(EXPR at "${block} - 1")
    list(LENGTH sources source-count)
    if(NOT at LESS source-count)
      message(FATAL_ERROR "case ${case}: ${look} of ${source-count} blocks: ${sources}")
    endif()
    list(GET sources ${at} source)
    string(REPLACE " " ";" chain-names "${chain}")
    # A list left open gives its look to the words of its items in the
    # blocks it runs over.
    set(in-item FALSE)
    foreach(name IN LISTS chain-names)
      if(name MATCHES "^(li|dt|dd)$")
        set(in-item TRUE)
      elseif(name MATCHES "^(ul|dl)$")
        set(in-item FALSE)
      endif()
    endforeach()
    set(list-lines FALSE)
    if(in-item AND list-lines-${block})
      set(list-lines TRUE)
    endif()
    foreach(name IN LISTS chain-names)
      set(ends "</${name}>")
      if(name STREQUAL "li")
        set(ends "</li>;</ul>;</ol>")
      elseif(name MATCHES "^(dt|dd)$")
        set(ends "</dt>;</dd>;</dl>")
      endif()
      if(list-lines AND name MATCHES "^(ul|li|dl|dt|dd)$")
        continue()
      endif()
      set(closed FALSE)
      foreach(end IN LISTS ends)
        string(FIND "${source}" "${end}" found)
        if(found GREATER -1)
          set(closed TRUE)
        endif()
      endforeach()
      string(FIND "${source}" "<${name}>" opened)
      if(opened GREATER -1 AND closed)
        continue()
      endif()
      # Around it: an earlier block of tags alone opens it, a later one ends
      # it (an item ends with its list, too).
      set(around-open FALSE)
      set(around-end FALSE)
      set(other 0)
      foreach(other-source IN LISTS sources)
        math(EXPR other "${other} + 1")
        string(REGEX REPLACE "<[^>]*>" "" other-words "${other-source}")
        if(other-words MATCHES "[^ \n]")
          continue()
        endif()
        if(other LESS block AND other-source MATCHES "<${name}>")
          set(around-open TRUE)
        elseif(other GREATER block)
          foreach(end IN LISTS ends)
            string(FIND "${other-source}" "${end}" found)
            if(found GREATER -1)
              set(around-end TRUE)
            endif()
          endforeach()
        endif()
      endforeach()
      if(NOT (around-open AND around-end))
        list(APPEND problems "${name} gives its look to a block it does not open and close: ${look}")
      endif()
    endforeach()
  endforeach()
  if(problems)
    string(REPLACE ";" "\n  " problems "${problems}")
    list(APPEND failures "soup-${case}.md:\n${article}\n  ${problems}")
  endif()
endforeach()
if(failures)
  string(REPLACE ";" "\n\n" failures "${failures}")
  message(FATAL_ERROR "tag soup of seed ${seed} (QUILLMAR_SOUP_SEED=${seed} repeats it):\n${failures}")
endif()
# Seeds that once failed run again each time, as the fixed seed does.
if(NOT DEFINED ENV{QUILLMAR_SOUP_SEED} OR "$ENV{QUILLMAR_SOUP_SEED}" STREQUAL "")
  foreach(kept 1556118587 669396103 968323870 983379948 1512210453)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env QUILLMAR_SOUP_SEED=${kept}
                            ${CMAKE_COMMAND} -DPROBE=${PROBE} -DWORK=${WORK}/kept-${kept} -P ${CMAKE_CURRENT_LIST_FILE}
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the tag soup failed at kept seed ${kept} (QUILLMAR_SOUP_SEED=${kept} replays it)")
    endif()
  endforeach()
endif()
if(fresh)
  message(STATUS "fresh seed ${fresh} (QUILLMAR_SOUP_SEED=${fresh} replays it)")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env QUILLMAR_SOUP_SEED=${fresh}
                          ${CMAKE_COMMAND} -DPROBE=${PROBE} -DWORK=${WORK}/fresh -P ${CMAKE_CURRENT_LIST_FILE}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the tag soup failed at fresh seed ${fresh} (QUILLMAR_SOUP_SEED=${fresh} replays it)")
  endif()
endif()
file(REMOVE_RECURSE "${WORK}")
