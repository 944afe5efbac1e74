/*
 * Turns a passage into a JSON reply by way of Apertium. A request is first planned: its tags are
 * cut down to codes, a target is chosen and a mode is sought among the installed ones. Translator
 * asks for that list once, holds the newest request until it arrives, then runs the engine under a
 * timer; success, failure and timeout all end in finish, which emits the reply. ApertiumEngine
 * gives each translation its own process group, and stopping disconnects the process before
 * killing it, so a stopped run reports nothing.
 */
#include "reader/translation.h"

#include "platform/log.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <csignal>
#include <unistd.h>

namespace quillmar {

namespace {

// Two- and three-letter codes of the languages Apertium has pairs for.
// A language the table does not hold is never put on a command line.
struct LanguageCodes {
    const char* two;
    const char* three;
};
constexpr std::array<LanguageCodes, 56> languageTable{{
    {"af", "afr"}, {"an", "arg"}, {"ar", "ara"}, {"ast", "ast"}, {"be", "bel"}, {"bg", "bul"}, {"br", "bre"},
    {"bs", "bos"}, {"ca", "cat"}, {"cs", "ces"}, {"cy", "cym"}, {"da", "dan"}, {"de", "deu"}, {"el", "ell"},
    {"en", "eng"}, {"eo", "epo"}, {"es", "spa"}, {"et", "est"}, {"eu", "eus"}, {"fi", "fin"}, {"fo", "fao"},
    {"fr", "fra"}, {"ga", "gle"}, {"gl", "glg"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"},
    {"id", "ind"}, {"is", "isl"}, {"it", "ita"}, {"ja", "jpn"}, {"kk", "kaz"}, {"ko", "kor"}, {"lt", "lit"},
    {"lv", "lav"}, {"mk", "mkd"}, {"ms", "msa"}, {"mt", "mlt"}, {"nb", "nob"}, {"nl", "nld"}, {"nn", "nno"},
    {"oc", "oci"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sc", "srd"}, {"sk", "slk"},
    {"sl", "slv"}, {"sq", "sqi"}, {"sr", "srp"}, {"sv", "swe"}, {"tr", "tur"}, {"uk", "ukr"}, {"zh", "zho"},
}};

// Matches lower-case codes only and returns a pointer into the constant table, or null for a code
// it lacks. Both codes of a language lead to the same row.
const LanguageCodes* codesOf(const QString& code)
{
    for (const LanguageCodes& row : languageTable) {
        if (code == QLatin1String(row.two) || code == QLatin1String(row.three))
            return &row;
    }
    return nullptr;
}

} // namespace

std::optional<QString> translationTarget(const QString& lang, const QString& translateInto,
                                         const QString& userLanguage)
{
    if (translateInto.isEmpty() || lang.isEmpty())
        return std::nullopt;
    const QString firstTwo = lang.left(2).toLower();
    // "en-GB" and "eng" both shorten to "en". The user's language is compared as it stands, so it
    // has to be a lower-case two-letter code for text in that language to be recognised.
    if (!firstTwo.isEmpty() && firstTwo != userLanguage)
        return std::nullopt;
    return translateInto;
}

QString languageCode(const QString& tag)
{
    const qsizetype cut = tag.indexOf(QRegularExpression(QStringLiteral("[-_]")));
    return (cut < 0 ? tag : tag.left(cut)).trimmed().toLower();
}

std::optional<QString> translationMode(const QString& source, const QString& target,
                                       const QStringList& installedModes)
{
    const LanguageCodes* from = codesOf(languageCode(source));
    const LanguageCodes* to = codesOf(languageCode(target));
    // Comparing the row pointers finds the same language even when one side says "en" and the
    // other "eng".
    if (!from || !to || from == to)
        return std::nullopt;
    // From en to es this tries eng-spa, eng-es, en-spa and en-es, and the first one installed
    // wins. Whole names are compared, so "eng-spa-tagger" does not count as "eng-spa".
    for (const char* a : {from->three, from->two}) {
        for (const char* b : {to->three, to->two}) {
            const QString mode = QLatin1String(a) + QLatin1Char('-') + QLatin1String(b);
            if (installedModes.contains(mode))
                return mode;
        }
    }
    return std::nullopt;
}

TranslationPlan translationPlan(const QString& lang, const QString& translateInto, const QString& userLanguage,
                                const QStringList& installedModes)
{
    TranslationPlan plan;
    plan.source = languageCode(lang);
    // No target from translationTarget means the user's language: "es-MX" for an "en" user comes
    // to "en". Text already in that language, with nothing to translate into, ends with equal
    // codes and so no mode.
    plan.target = languageCode(translationTarget(lang, translateInto, userLanguage).value_or(userLanguage));
    // The engine cannot tell the language of a text by itself.
    if (plan.source.isEmpty() || plan.source == plan.target)
        return plan;
    plan.mode = translationMode(plan.source, plan.target, installedModes);
    return plan;
}

QString translationReply(const std::optional<QString>& text, const QString& note)
{
    QJsonObject object{{QStringLiteral("text"), text.value_or(QString())}};
    // QJsonObject sorts its keys, so "note" is written before "text".
    if (!note.isEmpty())
        object.insert(QStringLiteral("note"), note);
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QStringList parseApertiumModes(const QByteArray& output)
{
    QStringList modes;
    for (const QByteArray& line : output.split('\n')) {
        const QString mode = QString::fromUtf8(line).trimmed();
        if (!mode.isEmpty())
            modes.append(mode);
    }
    return modes;
}

// One process of the engine, in a group of its own.
class ApertiumEngine::Run {
public:
    QProcess process;
    ~Run()
    {
        // The signals are cut first, so neither the kill nor the wait can call back into the
        // engine's handlers.
        process.disconnect();
        killGroup();
        process.waitForFinished(1000);
    }
    void killGroup()
    {
        const qint64 pid = process.processId();
        // A negative pid signals the whole group of that number. The pid is 0 when no process
        // runs, and kill with 0 would hit the reader's own group.
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL);
    }
};

ApertiumEngine::ApertiumEngine(QString program, QObject* parent) : QObject(parent), m_program(std::move(program)) {}

ApertiumEngine::~ApertiumEngine()
{
    m_run.reset();
}

void ApertiumEngine::listModes(std::function<void(QStringList)> done)
{
    auto* process = new QProcess(this);
    connect(process, &QProcess::finished, this, [process, done] {
        done(parseApertiumModes(process->readAllStandardOutput()));
        process->deleteLater();
    });
    // A program that fails to start never emits finished, so the answer has to come from here. A
    // crash is followed by finished, and answering it here as well would call done twice.
    connect(process, &QProcess::errorOccurred, this, [process, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        logLine(QStringLiteral("translation"), QStringLiteral("%1 cannot start").arg(process->program()));
        done({});
        process->deleteLater();
    });
    process->start(m_program, {QStringLiteral("-l")});
}

void ApertiumEngine::start(const QString& mode, const QString& text, std::function<void(std::optional<QString>)> done)
{
    stop();
    m_run = std::make_unique<Run>();
    QProcess& process = m_run->process;
    // Runs in the child before the program is executed. The child's pid becomes its group's id,
    // which is what killGroup relies on.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    Run* run = m_run.get();
    connect(&process, &QProcess::finished, this, [this, run, done](int code, QProcess::ExitStatus status) {
        const QByteArray output = run->process.readAllStandardOutput();
        run->killGroup();
        if (status != QProcess::NormalExit || code != 0) {
            logLine(QStringLiteral("translation"), QStringLiteral("apertium ended with %1").arg(code));
            done(std::nullopt);
        } else {
            done(QString::fromUtf8(output).trimmed());
        }
    });
    connect(&process, &QProcess::errorOccurred, this, [this, run, done](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        logLine(QStringLiteral("translation"), QStringLiteral("%1 cannot start").arg(run->process.program()));
        done(std::nullopt);
    });
    process.start(m_program, {QStringLiteral("-u"), QStringLiteral("-f"), QStringLiteral("txt"), mode});
    process.write(text.toUtf8());
    // The channel closes once the buffered text is written, and that end of input tells the
    // program the passage is complete.
    process.closeWriteChannel();
}

void ApertiumEngine::stop()
{
    if (!m_run)
        return;
    // Stopping may come from inside the run's own signal, so the process
    // object goes once control is back in the event loop.
    m_run->process.disconnect();
    m_run->killGroup();
    // release empties m_run at once, so start can put a new run there while the old one still
    // waits to be deleted.
    QTimer::singleShot(0, [run = m_run.release()] { delete run; });
}

Translator::Translator(TranslationEngine& engine, QObject* parent) : QObject(parent), m_engine(engine)
{
    m_limit.setSingleShot(true);
    m_limit.setInterval(30000);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        logLine(QStringLiteral("translation"), QStringLiteral("stopped after %1 ms").arg(m_limit.interval()));
        // The engine is stopped before the reply goes out: a slot on replied may make a new
        // request, and a later stop would end that one's run.
        m_engine.stop();
        finish(std::nullopt);
    });
}

Translator::~Translator()
{
    // The callback held by the engine points to this object, so a run must not outlast it. The
    // engine itself has to outlive the translator.
    if (m_running)
        m_engine.stop();
}

void Translator::request(const QString& text, const QString& lang, const QString& translateInto,
                         const QString& userLanguage)
{
    if (text.isEmpty())
        return;
    if (m_running) {
        m_engine.stop();
        m_limit.stop();
        m_running = false;
    }
    // Replaces a request still waiting for the modes, so of two made before the list arrives only
    // the second is run and answered.
    m_pending = Pending{text, lang, translateInto, userLanguage};
    if (m_modes) {
        run();
        return;
    }
    if (m_askingModes)
        return;
    m_askingModes = true;
    m_engine.listModes([this](QStringList modes) {
        m_modes = std::move(modes);
        m_askingModes = false;
        if (m_pending)
            run();
    });
}

void Translator::run()
{
    // Needs both m_pending and m_modes to be set. The request is taken out first, because a reply
    // below may lead to a new request that fills m_pending again.
    const Pending pending = *m_pending;
    m_pending.reset();
    const TranslationPlan plan = translationPlan(pending.lang, pending.translateInto, pending.userLanguage, *m_modes);
    m_mode = plan.mode.value_or(QString());
    if (!plan.mode) {
        finish(std::nullopt);
        return;
    }
    // The size counts UTF-16 units, so an emoji usually takes two or more. Exactly 50000 still
    // goes through.
    if (pending.text.size() > translationCharacterLimit) {
        finish(std::nullopt, QString::fromLatin1(tooLongToTranslate));
        return;
    }
    // Set before start, because the callback drops its answer while this is false, and an engine
    // may answer from inside the call.
    m_running = true;
    m_limit.start();
    m_engine.start(*plan.mode, pending.text, [this](std::optional<QString> text) {
        if (!m_running)
            return;
        finish(text && !text->isEmpty() ? text : std::nullopt);
    });
}

void Translator::finish(const std::optional<QString>& text, const QString& note)
{
    // The state is settled before the signal. A slot may call request and start a new run at once,
    // whose flag and timer would be cleared if this came afterwards.
    m_running = false;
    m_limit.stop();
    emit replied(m_mode, translationReply(text, note));
}

} // namespace quillmar
