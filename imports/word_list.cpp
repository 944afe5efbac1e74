/*
 * Looks words up in the Hunspell dictionaries installed on the system. On first use, system()
 * gathers dictionary names, has installed() turn each into a pair of paths for open(), and joins
 * those that load into one list. A lookup then asks them in turn until one knows the word. Each
 * dictionary has a lock of its own, held while a word is encoded and checked.
 */
#include "imports/word_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringEncoder>

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <mutex>
#include <vector>

namespace quillmar::PDFImport {
namespace {

// Where Debian's dictionaries are: hunspell-en-us and its kin.
constexpr const char* DictionaryFolder = "/usr/share/hunspell/";

class HunspellWords final : public WordList {
public:
    HunspellWords(const QByteArray& affix, const QByteArray& dictionary)
        : m_speller(affix.constData(), dictionary.constData())
    {
        // Words must reach Hunspell as bytes in the encoding the dictionary declares. An empty
        // name is taken as ISO-8859-1, and a name Qt has no encoder for falls back to UTF-8.
        const QByteArray encoding = QByteArray::fromStdString(m_speller.get_dict_encoding());
        m_encoder = QStringEncoder(encoding.isEmpty() ? "ISO-8859-1" : encoding.constData());
        if (!m_encoder.isValid())
            m_encoder = QStringEncoder(QStringEncoder::Utf8);
    }

    bool knows(const QString& word) const override
    {
        if (word.isEmpty())
            return false;
        // One speller, asked from any import's thread.
        const std::lock_guard lock(m_mutex);
        const QByteArray encoded = m_encoder.encode(word);
        // A word the dictionary's encoding cannot hold is none of its words.
        if (m_encoder.hasError()) {
            // The encoder remembers an error, so without the reset later words would be refused
            // too.
            m_encoder.resetState();
            return false;
        }
        return m_speller.spell(encoded.toStdString());
    }

private:
    // Guards both the speller and the encoder, which change during a lookup although knows() is
    // const.
    mutable std::mutex m_mutex;
    mutable Hunspell m_speller;
    mutable QStringEncoder m_encoder;
};

std::unique_ptr<WordList> installed(const QString& name)
{
    const QString base = QString::fromLatin1(DictionaryFolder) + name;
    return WordList::open(base + QStringLiteral(".aff"), base + QStringLiteral(".dic"));
}

// Several dictionaries as one: a word any of them knows.
class EitherWords final : public WordList {
public:
    explicit EitherWords(std::vector<std::unique_ptr<WordList>> lists) : m_lists(std::move(lists)) {}
    bool knows(const QString& word) const override
    {
        return std::any_of(m_lists.begin(), m_lists.end(), [&](const auto& list) { return list->knows(word); });
    }
    bool isEmpty() const { return m_lists.empty(); }

private:
    std::vector<std::unique_ptr<WordList>> m_lists;
};

} // namespace

std::unique_ptr<WordList> WordList::open(const QString& affixPath, const QString& dictionaryPath)
{
    // Checked first because Hunspell's constructor returns no failure; if either file is missing,
    // the caller gets null.
    if (!QFileInfo(affixPath).isFile() || !QFileInfo(dictionaryPath).isFile())
        return nullptr;
    return std::make_unique<HunspellWords>(QFile::encodeName(affixPath), QFile::encodeName(dictionaryPath));
}

const WordList* WordList::system()
{
    // The system language's words, and English's in every spelling
    // installed: British and American books are printed anywhere.
    static const std::unique_ptr<EitherWords> words = [] {
        QStringList names{QLocale::system().name()}; // "de_DE", or "C"
        const QStringList english =
            QDir(QString::fromLatin1(DictionaryFolder)).entryList({QStringLiteral("en_*.dic")}, QDir::Files, QDir::Name);
        for (const QString& file : english)
            names << file.chopped(4);
        // With the locale en_US and both en_GB.dic and en_US.dic installed, the names are en_US,
        // en_GB, en_US; the repeat would load the same dictionary twice.
        names.removeDuplicates();
        std::vector<std::unique_ptr<WordList>> lists;
        for (const QString& name : std::as_const(names))
            if (std::unique_ptr<WordList> list = installed(name))
                lists.push_back(std::move(list));
        return std::make_unique<EitherWords>(std::move(lists));
    }();
    return words->isEmpty() ? nullptr : words.get();
}

} // namespace quillmar::PDFImport
