/*
 * Mirrors the list of local files still being read into a text file, and reports what an earlier
 * run left there. The constructor loads the old list before it watches a window. The first window
 * watched is given the note about that list; after that, a change in the library compares the
 * files being read with the last list written, and only a difference causes a write.
 */
#include "app/views/imports_under_way.h"

#include "app/app_data.h"
#include "app/views/main_scene.h"
#include "platform/log.h"
#include "store/library.h"
#include "window/views/main_window.h"
#include "window/window_state.h"

#include <QFile>
#include <QFileInfo>

#include <utility>

namespace quillmar {
namespace {

QStringList readKept(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    // The file ends with a newline, so one holding the lines a and b splits into a, b and an empty
    // piece, which the test below drops.
    for (const QByteArray& line : in.readAll().split('\n')) {
        const QString path = QString::fromUtf8(line);
        if (!path.isEmpty() && !files.contains(path))
            files << path;
    }
    return files;
}

// The files of the rows still being read: an import's row has the file's
// address, and one that failed shows why.
QStringList beingRead(const Library& library)
{
    QStringList files;
    for (const PendingSave& row : library.pending())
        if (!row.error && row.url.isLocalFile() && !files.contains(row.url.toLocalFile()))
            files << row.url.toLocalFile();
    return files;
}

} // namespace

// m_kept stands for what is on disk. m_unfinished is copied from it before keep can overwrite the
// file, and relies on m_kept being declared first.
ImportsUnderWay::ImportsUnderWay(MainScene& scene, QObject* parent)
    : QObject(parent), m_kept(readKept(path())), m_unfinished(m_kept)
{
    connect(&scene, &MainScene::made, this, [this](MainWindow& window, bool) { watch(window); });
    if (MainWindow* open = scene.window())
        watch(*open);
}

QString ImportsUnderWay::path()
{
    return appData::path(QStringLiteral("imports-under-way"));
}

QString ImportsUnderWay::unfinishedNote(const QStringList& files)
{
    QStringList names;
    for (const QString& file : files)
        names << QStringLiteral("“%1”").arg(QFileInfo(file).fileName());
    // Names a, b and c become “a”, “b” and “c”; value(0) gives an empty string for an empty list.
    QString listed = names.value(0);
    if (names.size() > 1)
        listed = names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
    return names.size() == 1
               ? QStringLiteral("%1 was not added: Quillmar ended while it was being read. Add it again to read it.")
                     .arg(listed)
               : QStringLiteral("%1 were not added: Quillmar ended while they were being read. Add them again to "
                                "read them.")
                     .arg(listed);
}

void ImportsUnderWay::watch(MainWindow& window)
{
    Library* library = window.library();
    // A second window on the same library must not connect again, or each change would run keep
    // twice.
    if (library && library != m_library) {
        m_library = library;
        connect(library, &Library::changed, this, &ImportsUnderWay::keep);
    }
    if (!m_unfinished.isEmpty()) {
        const QStringList unfinished = std::exchange(m_unfinished, {});
        logLine(QStringLiteral("imports"),
                QStringLiteral("%1 file(s) were still being read when Quillmar ended").arg(unfinished.size()));
        const QString note = unfinishedNote(unfinished);
        window.state().update([&](WindowFields& f) { f.importNote = note; });
    }
    // m_kept may still hold the old list, so this replaces it on disk even when nothing is being
    // read now.
    keep();
}

void ImportsUnderWay::keep()
{
    const QStringList files = m_library ? beingRead(*m_library) : QStringList();
    if (files == m_kept)
        return;
    const QByteArray lines = files.isEmpty() ? QByteArray() : (files.join(u'\n') + u'\n').toUtf8();
    // m_kept moves on only after a successful write, so after a failed one the next change can try
    // again.
    if (appData::keep(path(), lines, QStringLiteral("imports")))
        m_kept = files;
}

} // namespace quillmar
