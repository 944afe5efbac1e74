#pragma once

#include "reader/translation.h"

#include <QObject>

#include <memory>

namespace quillmar {

// Translates the passages the reader page asks for ("quillmar.translateSelection")
// and answers the page on screen through the reader bridge. Made once with
// the main window; main thread.
class Translating final : public QObject {
    Q_OBJECT
public:
    // Without an engine, Apertium.
    explicit Translating(QObject* parent = nullptr, TranslationEngine* engine = nullptr);
    ~Translating() override;

    Translator& translator() { return *m_translator; }

private:
    std::unique_ptr<ApertiumEngine> m_apertium;
    Translator* m_translator = nullptr;
};

} // namespace quillmar
