#pragma once

#include <QString>
#include <QStringView>

#include <memory>

namespace quillmar::PDFImport {

// A spelling dictionary of the system (Hunspell's), which tells whether a
// word, in any of its inflected forms, is one of a language's words.
class WordList {
public:
    virtual ~WordList() = default;
    virtual bool knows(const QString& word) const = 0;

    // The dictionaries installed of a language ("en", "de"), in every
    // spelling installed (British and American English), as one; none when
    // there are none. Loaded once, on first use, and safe to ask from any
    // thread.
    static const WordList* ofLanguage(const QString& language);
    // The dictionary in the two files Hunspell reads; none when they cannot
    // be read.
    static std::unique_ptr<WordList> open(const QString& affixPath, const QString& dictionaryPath);
};

// The language a text is written in, told by its commonest small words
// ("the", "und", "les"): its code ("en", "de", "fr"), or empty when the text
// has too few of them to tell, or two languages' alike.
QString textLanguage(QStringView text);

} // namespace quillmar::PDFImport
