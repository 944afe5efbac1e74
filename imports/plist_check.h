#pragma once

// Checks on a property list from outside before libplist reads it. The
// library guards only against cycles: it parses a shared array or dictionary
// again for every reference (a few kilobytes can stand for billions of
// nodes), has no depth limit, and builds and frees its trees recursively.

#include <QByteArrayView>

namespace quillmar {

// The deepest nesting of arrays, dictionaries and sets accepted.
inline constexpr int kPlistDepthLimit = 64;

// A binary property list whose object table, walked from the root, keeps
// every offset and reference in range, references no array, dictionary or
// set twice, and nests at most kPlistDepthLimit deep. Strings, numbers,
// dates, data and booleans may be shared: writers share repeated keys.
bool binaryPlistIsSafe(QByteArrayView bytes);

// An XML property list whose arrays and dictionaries nest at most
// kPlistDepthLimit deep.
bool xmlPlistIsSafe(QByteArrayView bytes);

} // namespace quillmar
