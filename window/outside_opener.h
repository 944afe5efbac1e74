#pragma once

#include "reader/link_policy.h"
#include "window/window_services.h"

#include <QUrl>

#include <optional>

namespace quillmar {

// What the desktop may open for an article's address: a web address as it
// is; a `quillmar-file:` address as the document or picture it names inside
// the library folder; nothing else (a script, another file, a path leaving
// the library).
std::optional<QUrl> outsideTarget(const QUrl& address, const LinkResolver& resolve);

// The one way the window hands an address to the desktop's default
// application ("o", Return, "Open the page", the reader's links). Refusals
// are logged and otherwise silent.
class OutsideOpener {
public:
    OutsideOpener(Desktop* desktop, LinkResolver resolve) : m_desktop(desktop), m_resolve(std::move(resolve)) {}
    // True when the address went to the desktop.
    bool open(const QUrl& address) const;

private:
    Desktop* m_desktop;
    LinkResolver m_resolve;
};

} // namespace quillmar
