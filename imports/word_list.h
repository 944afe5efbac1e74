#pragma once

#include <QString>

#include <memory>

namespace quillmar::PDFImport {

// A spelling dictionary of the system (Hunspell's), which tells whether a
// word, in any of its inflected forms, is one of a language's words.
class WordList {
public:
    virtual ~WordList() = default;
    virtual bool knows(const QString& word) const = 0;

    // The dictionaries installed of the system's language and of English,
    // as one; none when there are none. Loaded once, on first use, and safe
    // to ask from any thread.
    static const WordList* system();
    // The dictionary in the two files Hunspell reads; none when they cannot
    // be read.
    static std::unique_ptr<WordList> open(const QString& affixPath, const QString& dictionaryPath);
};

} // namespace quillmar::PDFImport
