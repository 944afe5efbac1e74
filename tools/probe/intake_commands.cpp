// Link intake probes: what the add-link row and pasting make of a text, and
// what a pasted or dropped item becomes.
#include "tools/probe/probe.h"

#include "imports/highlight_books.h"
#include "window/link_intake.h"
#include "window/web_link.h"

#include <QDir>
#include <QFileInfo>

namespace quillmar::probe {
namespace {

int weblinkCommand(const QStringList& args)
{
    if (args.isEmpty())
        return 2;
    // One line per text, in order.
    for (const QString& text : args) {
        const std::optional<QUrl> address = webLinkURL(text);
        out((address ? address->toString(QUrl::FullyEncoded) : QStringLiteral("none")) + u'\n');
    }
    return 0;
}

// A path (or a file: address) is dropped as a file, text that starts with a
// scheme as a URL, anything else as pasted text.
DroppedItem itemFor(const QString& argument)
{
    if (argument.startsWith(u'/') || argument.startsWith(QLatin1String("~/")) || QFileInfo::exists(argument)) {
        QString path = argument;
        if (path.startsWith(QLatin1String("~/")))
            path = QDir::home().filePath(path.mid(2));
        return DroppedItem::url(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString());
    }
    if (const std::optional<QString> scheme = writtenScheme(argument)) {
        const qsizetype after = scheme->size() + 1;
        if (after < argument.size() && !argument[after].isDigit())
            return DroppedItem::url(argument);
    }
    return DroppedItem::text(argument);
}

int intakeCommand(const QStringList& args)
{
    if (args.size() != 1)
        return 2;
    const Intake intake = intakeOf(itemFor(args[0]), [](const QString& path) { return highlightBooks(path).has_value(); });
    out(intakeName(intake.kind) + u'\n');
    return 0;
}

const Registration weblink({"weblink", "TEXT...: the web address each text gives, or none", weblinkCommand});
const Registration intake({"intake", "PATH-OR-TEXT: book, note, highlights, save or nothing", intakeCommand});

} // namespace
} // namespace quillmar::probe
