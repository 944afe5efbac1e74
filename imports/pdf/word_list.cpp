#include "imports/pdf/word_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringEncoder>

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <array>
#include <iterator>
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
            m_encoder.resetState();
            return false;
        }
        return m_speller.spell(encoded.toStdString());
    }

private:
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
    if (!QFileInfo(affixPath).isFile() || !QFileInfo(dictionaryPath).isFile())
        return nullptr;
    return std::make_unique<HunspellWords>(QFile::encodeName(affixPath), QFile::encodeName(dictionaryPath));
}

const WordList* WordList::ofLanguage(const QString& language)
{
    static std::mutex mutex;
    static QHash<QString, std::shared_ptr<EitherWords>> loaded;
    if (language.isEmpty() || !language.front().isLetter())
        return nullptr;
    const std::lock_guard lock(mutex);
    auto found = loaded.constFind(language);
    if (found == loaded.cend()) {
        // Every spelling installed ("en_GB", "en_US"): British and American
        // books are printed anywhere. A dictionary Debian installs under
        // several countries' names ("fr_BE" beside "fr_FR") is read once.
        const QDir folder(QString::fromLatin1(DictionaryFolder));
        QStringList names = folder.entryList({language + QStringLiteral(".dic"), language + QStringLiteral("_*.dic")},
                                             QDir::Files, QDir::Name);
        std::vector<std::unique_ptr<WordList>> lists;
        QSet<QString> read;
        for (const QString& file : std::as_const(names)) {
            const QString name = file.chopped(4);
            const QString real = QFileInfo(folder.filePath(file)).canonicalFilePath();
            if (real.isEmpty() || read.contains(real))
                continue;
            read.insert(real);
            if (std::unique_ptr<WordList> list = installed(name))
                lists.push_back(std::move(list));
        }
        found = loaded.insert(language, std::make_shared<EitherWords>(std::move(lists)));
    }
    return found.value()->isEmpty() ? nullptr : found.value().get();
}

namespace {

// The commonest small words of the languages Debian has dictionaries for,
// leaving out those several of them, English among them, share ("de", "la",
// "en", "to"): a text's own outnumber another language's by far.
struct LanguageWords {
    const char* language;
    const char* words;
};
constexpr LanguageWords kLanguageWords[] = {
    {"en", "the and of is that it was for with his her which this are be not have from had they you were"},
    {"de", "der die das und ist nicht mit den von zu sich des auf für eine dem im auch wird sind nach bei"},
    {"fr", "le les et des est une du dans pour pas qui il au avec sur ce sont aux elle par cette ne"},
    {"es", "el los las y del por con una para es se lo al su como más pero sus ya"},
    {"it", "il che di è un per non con del della sono gli nel alla anche più ma si come"},
    {"pt", "os não uma para com da em um dos das na ao foi pelo mais se"},
    {"nl", "het een van dat niet met op voor zijn die te ook maar wordt door bij naar"},
    {"sv", "och att det som är på för med inte av till har var jag den om men också"},
    {"da", "og det som er på for med ikke af til har var jeg den om men også hvad mig"},
    {"nb", "og det som er på for med ikke av til har var jeg den om men også hva meg"},
    {"fi", "ja ei että se hän oli kun mutta niin myös tai ovat joka sen kuin"},
    {"pl", "nie na się że jest jak od po ale dla tak przez są"},
    {"cs", "se na je že jako ale by jsou od pro jsem byl"},
};
constexpr int kLanguages = int(std::size(kLanguageWords));

// A language is told by this many of its small words at least, and by half
// as many again as the next language has.
constexpr int kFewestTelling = 10;
constexpr double kLead = 1.5;
// Enough of a long document to tell its language.
constexpr qsizetype kWordsRead = 20000;

} // namespace

QString textLanguage(QStringView text)
{
    static const QHash<QString, QList<int>> languagesOf = [] {
        QHash<QString, QList<int>> words;
        for (int l = 0; l < kLanguages; ++l) {
            for (const QString& word : QString::fromUtf8(kLanguageWords[l].words).split(QLatin1Char(' ')))
                words[word].append(l);
        }
        return words;
    }();
    std::array<int, kLanguages> counts{};
    qsizetype read = 0;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size() && read < kWordsRead; ++i) {
        const bool letter = i < text.size() && text[i].isLetter();
        if (letter && start < 0)
            start = i;
        if (letter || start < 0)
            continue;
        ++read;
        const auto found = languagesOf.constFind(text.sliced(start, i - start).toString().toLower());
        if (found != languagesOf.cend()) {
            for (const int l : found.value())
                ++counts[l];
        }
        start = -1;
    }
    int best = 0;
    for (int l = 1; l < kLanguages; ++l) {
        if (counts[l] > counts[best])
            best = l;
    }
    int second = 0;
    for (int l = 0; l < kLanguages; ++l) {
        if (l != best)
            second = std::max(second, counts[l]);
    }
    if (counts[best] < kFewestTelling || counts[best] < kLead * second)
        return {};
    return QString::fromLatin1(kLanguageWords[best].language);
}

} // namespace quillmar::PDFImport
