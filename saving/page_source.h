#pragma once

#include "saving/extracted.h"

#include <QSet>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace quillmar {

// What every user of the page extractor needs of it: its turn flag and one
// extraction. The product, the probe and the benchmark use the shared
// extractor; unit tests hand in a reader of their own.
class PageSource {
public:
    virtual ~PageSource() = default;
    virtual bool busy() const = 0;
    virtual void setBusy(bool busy) = 0;
    virtual QCoro::Task<ExtractResult> extract(QUrl address) = 0;

    // The shared page extractor (made on first use).
    static PageSource& shared();
};

// A page source for pages no person asked for (a followed site's new item, a
// suggestion's preview): an address off limits (automaticLoadAllowed) is
// refused before any load, and while the extractor works for it, its page
// is kept off this machine and its network, at every redirect and for every
// picture, script and frame, except the hosts admitted.
class AutomaticPageSource final : public PageSource {
public:
    AutomaticPageSource(PageSource& inner, QSet<QString> admitted);
    bool busy() const override { return m_inner.busy(); }
    void setBusy(bool busy) override { m_inner.setBusy(busy); }
    QCoro::Task<ExtractResult> extract(QUrl address) override;

private:
    PageSource& m_inner;
    QSet<QString> m_admitted;
};

// The one way to take a turn at a page source: waits in 150 ms steps while it
// is busy, takes the turn with no suspension between the test and the set,
// extracts, and gives the turn back whatever the outcome.
QCoro::Task<ExtractResult> extractInTurn(PageSource& source, QUrl address);

} // namespace quillmar
