// quillmar-extension-driver: plays Safari's part for the extension handler
// plug-in. It loads the plug-in named on the command line, makes one request
// from the JSON on standard input and prints how the request was completed.
//
//   input:  {"inputItems": [{"userInfo": {"message": {...}}}, ...]}
//           an object item becomes an extension item (without user info when
//           it has no "userInfo" object); any other value is handed over as is
//   output: {"completions": <count>, "items": [{"userInfo": {...}}, ...]}
#include "bridges/safari-extension/extension_request.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>

#include <cstdio>
#include <memory>

using namespace quillmar::extension;

namespace {

class DriverContext final : public ExtensionContext {
public:
    explicit DriverContext(QVariantList items) : m_items(std::move(items)) {}

    QVariantList inputItems() const override { return m_items; }
    void completeRequest(const QList<ExtensionItem>& items) override
    {
        ++completions;
        for (const ExtensionItem& item : items) {
            QJsonObject out;
            if (item.userInfo)
                out.insert(QStringLiteral("userInfo"), QJsonObject::fromVariantMap(*item.userInfo));
            answer.append(out);
        }
    }

    int completions = 0;
    QJsonArray answer;

private:
    QVariantList m_items;
};

QVariant requestItem(const QJsonValue& value)
{
    if (!value.isObject())
        return value.toVariant();
    ExtensionItem item;
    const QJsonValue info = value.toObject().value(QLatin1String("userInfo"));
    if (info.isObject())
        item.userInfo = info.toObject().toVariantMap();
    return QVariant::fromValue(item);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: quillmar-extension-driver <plug-in>\n", stderr);
        return 2;
    }
    QLibrary plugin(QFile::decodeName(argv[1]));
    const auto principal = reinterpret_cast<PrincipalFunction>(plugin.resolve(kPrincipalEntry));
    if (!principal) {
        std::fprintf(stderr, "quillmar-extension-driver: %s\n", qPrintable(plugin.errorString()));
        return 2;
    }

    QFile input;
    if (!input.open(stdin, QIODevice::ReadOnly))
        return 2;
    const QJsonObject request = QJsonDocument::fromJson(input.readAll()).object();
    QVariantList items;
    for (const QJsonValue& value : request.value(QLatin1String("inputItems")).toArray())
        items.append(requestItem(value));

    DriverContext context(items);
    std::unique_ptr<RequestHandling> handler(principal());
    handler->beginRequest(context);

    const QJsonObject output{{QStringLiteral("completions"), context.completions},
                             {QStringLiteral("items"), context.answer}};
    const QByteArray json = QJsonDocument(output).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}
