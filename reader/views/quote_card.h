#pragma once

#include "reader/shared_quote.h"

#include <QImage>
#include <QString>

namespace quillmar {

// The card a quote is shared as: 1200 points wide, at least 630 high, the
// quote beside a seal bar over its title, source and the product's domain.
// Painted at `scale` (2 for sharing: 2400 pixels wide). Every outside text is
// drawn as plain text. Needs the application object (fonts).
QImage paintQuoteCard(const SharedQuote& quote, const QString& webDomain, double scale = 2);

// PNG bytes of an image; empty when encoding fails. Safe off the main thread.
QByteArray quoteCardPng(const QImage& image);

} // namespace quillmar
