#pragma once

// The books and PDFs being read into the library (Add PDF…, Add EPUB Book…,
// a file dropped on the window or given at launch), written down in the
// app's data folder while they are read. Reading one makes nothing until it
// ends, so a kill or a crash leaves nothing of it in the library: the next
// start says which files were not added, once, and lets them go.

#include <QObject>
#include <QPointer>
#include <QStringList>

namespace quillmar {

class Library;
class MainScene;
class MainWindow;

class ImportsUnderWay final : public QObject {
public:
    // Watches the library of each main window of `scene`; the first one made
    // tells what a start before left unread.
    explicit ImportsUnderWay(MainScene& scene, QObject* parent = nullptr);

    // The file: the path of each file being read, one a line.
    static QString path();
    // What the window says of files a start before did not finish reading.
    static QString unfinishedNote(const QStringList& files);

private:
    void watch(MainWindow& window);
    // Writes down the files being read now, when they changed.
    void keep();

    QPointer<Library> m_library;
    QStringList m_kept;
    QStringList m_unfinished;
};

} // namespace quillmar
