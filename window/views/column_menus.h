#pragma once

// The list column's menus: the list's options (its own context menu, which
// the article and publication menus end with) and a passage's menu.

#include "store/article.h"

class QMenu;

namespace quillmar {

class ContentView;
class WindowState;

// Adds "One List", "By Publication", the fold buttons while grouping, and
// "Titles Only"; nothing on the Highlights tab. The toggles write their
// settings directly.
void listOptionsMenu(QMenu& menu, ContentView& content, const WindowState& state);

// "Share…", "Copy" and "Remove Highlight" for one passage of `article`.
void highlightMenu(QMenu& menu, ContentView& content, const Highlight& highlight, const Article& article);

} // namespace quillmar
