#pragma once

#include "listening/audio_maker.h"

#include <QPointer>

class QWebEngineProfile;

namespace quillmar {

class ReaderWebPage;

// The reader page kept off screen for the audio maker: made like the reader
// view's page (its own off-the-record profile, the reader's navigation rules
// and settings, the "reader" message port) but with no remote content and no
// library files, since it only has to give text. It waits for the page's
// "ready" and for each reply at most `limit` milliseconds; after a wait runs
// out the page counts as failed and the maker makes a new one.
class SpeakablePage final : public SpeakableSource {
public:
    explicit SpeakablePage(int limitMs = 20000);
    ~SpeakablePage() override;

    QCoro::Task<QStringList> blocksOf(Article article) override;
    bool usable() const override { return !m_failed; }

private:
    QWebEngineProfile* m_profile = nullptr;
    QPointer<ReaderWebPage> m_page;
    QObject* m_signals = nullptr;
    bool m_ready = false;
    bool m_failed = false;
    int m_limitMs;
};

} // namespace quillmar
