/*
 * Carries a translation request from the notification centre to the translator and its reply back
 * to the page. The reply arrives later as JSON, through a signal, and its text and note become one
 * script call.
 */
#include "reader/views/translating.h"

#include "platform/defaults.h"
#include "platform/notification_center.h"
#include "reader/reader_messages.h"
#include "reader/reader_page.h"
#include "reader/views/reader_bridge.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineView>

namespace quillmar {

Translating::Translating(QObject* parent, TranslationEngine* engine) : QObject(parent)
{
    // An engine passed in stays the caller's and must outlive this object.
    if (!engine) {
        m_apertium = std::make_unique<ApertiumEngine>();
        engine = m_apertium.get();
    }
    m_translator = new Translator(*engine, this);
    NotificationCenter::shared().observe(
        QString::fromLatin1(translateSelectionNotification), this, [this](const QVariant&, const QVariantMap& info) {
            const QVariant text = info.value(QStringLiteral("text"));
            // A request without a string text is dropped; a missing language goes on as an empty
            // string.
            if (text.typeId() != QMetaType::QString)
                return;
            const QVariant lang = info.value(QStringLiteral("lang"));
            m_translator->request(text.toString(), lang.typeId() == QMetaType::QString ? lang.toString() : QString(),
                                  Defaults::shared().string(QStringLiteral("translateInto")), currentUserLanguage());
        });
    connect(m_translator, &Translator::replied, this, [](const QString&, const QString& json) {
        const QJsonObject reply = QJsonDocument::fromJson(json.toUtf8()).object();
        ReaderBridge::shared().evaluate(call::translated(reply.value(QStringLiteral("text")).toString(),
                                                         reply.value(QStringLiteral("note")).toString()));
    });
}

// Left to QObject's own destructor, the child translator would outlive m_apertium, which goes with
// the members before it.
Translating::~Translating()
{
    // The translator stops its engine's run before the engine goes.
    delete m_translator;
    m_translator = nullptr;
}

} // namespace quillmar
