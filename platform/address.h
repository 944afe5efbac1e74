#pragma once

#include <QUrl>

namespace quillmar {

// True for an absolute http or https address with a host: the only addresses
// the program ever loads or downloads from outside.
bool isWebAddress(const QUrl& url);

} // namespace quillmar
