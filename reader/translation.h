#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// The language to translate into, or none for the user's own language: text
// in another language always comes into the user's; text in the user's own
// language goes into `translateInto` when that is set.
std::optional<QString> translationTarget(const QString& lang, const QString& translateInto,
                                         const QString& userLanguage);

// The language part of a tag, lower-cased: "pt-BR" gives "pt".
QString languageCode(const QString& tag);

// The engine's mode for a pair, looked up in our table of codes (the engine
// names some pairs by two letters, "en-gl", others by three, "eng-spa") and
// matched against the installed modes. None when the pair is not installed.
std::optional<QString> translationMode(const QString& source, const QString& target,
                                       const QStringList& installedModes);

// What a request comes to: both languages and the mode, or no mode when it
// cannot be translated (no source language, the same language on both sides,
// no installed pair).
struct TranslationPlan {
    QString source;
    QString target;
    std::optional<QString> mode;
};
TranslationPlan translationPlan(const QString& lang, const QString& translateInto, const QString& userLanguage,
                                const QStringList& installedModes);

// The object the page gets: {"text": …}, "" for a failure. A failure the
// person can act on also carries {"note": …}, which the page shows in place
// of its general "no translation" text.
QString translationReply(const std::optional<QString>& text, const QString& note = {});

// Longer passages are not sent to the engine, which takes seconds per 20 KB:
// the reply says so.
inline constexpr int translationCharacterLimit = 50000;
inline constexpr char tooLongToTranslate[] = "This passage is too long to translate. Select a shorter part of it.";

// An engine that turns text from one language into another.
class TranslationEngine {
public:
    virtual ~TranslationEngine() = default;
    // The installed modes, answered once on the main thread; never blocks it.
    virtual void listModes(std::function<void(QStringList)> done) = 0;
    // One run; `done` gets the text or none, on the main thread, once — unless
    // `stop` comes first, after which it is never called.
    virtual void start(const QString& mode, const QString& text, std::function<void(std::optional<QString>)> done) = 0;
    virtual void stop() = 0;
};

// Apertium in a process group of its own: `apertium -u -f txt MODE`, the text
// on standard input. Its shell pipeline outlives a killed shell, so stopping
// ends the whole group.
class ApertiumEngine final : public QObject, public TranslationEngine {
    Q_OBJECT
public:
    explicit ApertiumEngine(QString program = QStringLiteral("apertium"), QObject* parent = nullptr);
    ~ApertiumEngine() override;
    void listModes(std::function<void(QStringList)> done) override;
    void start(const QString& mode, const QString& text, std::function<void(std::optional<QString>)> done) override;
    void stop() override;

private:
    QString m_program;
    class Run;
    std::unique_ptr<Run> m_run;
};

// The modes in `apertium -l` output: one a line, blanks trimmed.
QStringList parseApertiumModes(const QByteArray& output);

// One translation at a time for the reader: a newer request stops the
// running one, a run is stopped at the limit, and every request that carries
// text gets exactly one reply script unless a newer one replaced it.
class Translator final : public QObject {
    Q_OBJECT
public:
    Translator(TranslationEngine& engine, QObject* parent = nullptr);
    ~Translator() override;
    // The limit of one run; 30 s unless a test wants longer or shorter.
    void setLimit(int milliseconds) { m_limit.setInterval(milliseconds); }
    // Requests with an empty text are dropped and get no reply.
    void request(const QString& text, const QString& lang, const QString& translateInto, const QString& userLanguage);

signals:
    // The plan of the request being answered and the JSON the page gets.
    void replied(const QString& mode, const QString& json);

private:
    void run();
    void finish(const std::optional<QString>& text, const QString& note = {});

    TranslationEngine& m_engine;
    std::optional<QStringList> m_modes; // asked once
    bool m_askingModes = false;
    struct Pending {
        QString text, lang, translateInto, userLanguage;
    };
    std::optional<Pending> m_pending;
    QString m_mode;
    bool m_running = false;
    QTimer m_limit;
};

} // namespace quillmar
