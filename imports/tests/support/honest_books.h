#pragma once

// Honest books of real size, made when a test or benchmark runs: a textbook
// set in MathML, and an epic of thousands of short chapter files.

#include <QByteArray>

namespace quillmar::testing {

// A textbook of `chapters` chapters, each of `sections` sections of prose and
// displayed equations in MathML: about 1,400 start tags and 30 KB of markup
// a section.
QByteArray mathTextbook(int chapters, int sections);

// An epic of `chapters` chapter files of `words` words each, in lines of
// verse of ten words.
QByteArray epicBook(int chapters, int words);

} // namespace quillmar::testing
