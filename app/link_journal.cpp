#include "app/link_journal.h"

#include "app/app_data.h"
#include "platform/log.h"
#include "reader/saved_link.h"
#include "window/web_link.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <functional>

namespace quillmar::linkJournal {

namespace {

// Another process of the session may change the file between a read and
// the write that follows it; the lock keeps the two together.
constexpr int kLockWaitMs = 10000;

QStringList read()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList addresses;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString address = QString::fromUtf8(line).trimmed();
        if (!address.isEmpty() && !addresses.contains(address))
            addresses << address;
    }
    return addresses;
}

// Runs `change` over the addresses written down and writes the result when
// it differs; true when what the file holds is the result.
bool rewrite(const std::function<QStringList(QStringList)>& change)
{
    const QString file = path();
    if (!QDir().mkpath(QFileInfo(file).path())) {
        logLine(QStringLiteral("links"), QStringLiteral("Could not make the folder of %1").arg(file));
        return false;
    }
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.tryLock(kLockWaitMs)) {
        logLine(QStringLiteral("links"), QStringLiteral("Could not lock %1").arg(file));
        return false;
    }
    const QStringList before = read();
    const QStringList after = change(before);
    if (after == before)
        return true;
    return appData::keep(file, after.isEmpty() ? QByteArray() : (after.join(u'\n') + u'\n').toUtf8(),
                         QStringLiteral("links"));
}

} // namespace

QString path()
{
    return appData::path(QStringLiteral("links-to-save"));
}

std::optional<QString> addressOfSaveLink(const QString& value)
{
    // A quillmar: save link copied from a page or a bookmark stands for the
    // web address it carries.
    if (const std::optional<QString> carried = addressOfQuillmarLink(value.trimmed()))
        return carried;
    const std::optional<QUrl> address = webLinkURL(value);
    if (!address)
        return std::nullopt;
    return address->toString();
}

std::optional<QString> addressOfQuillmarLink(const QString& link)
{
    const std::optional<QUrl> address = savedLinkURL(link);
    if (!address)
        return std::nullopt;
    return address->toString();
}

bool keep(const QStringList& addresses)
{
    if (addresses.isEmpty())
        return true;
    return rewrite([&](QStringList kept) {
        for (const QString& address : addresses)
            if (!kept.contains(address))
                kept << address;
        return kept;
    });
}

void strike(const QString& address)
{
    rewrite([&](QStringList kept) {
        kept.removeAll(address);
        return kept;
    });
}

QStringList addresses()
{
    return read();
}

} // namespace quillmar::linkJournal
