#pragma once

// Keeps what is typed in the add-link row of the main window as it is typed
// (app/typed_text.h), and opens the row on it again in the next main window,
// of this start or the next. A link submitted from the row is written down
// with the links handed over (app/link_journal.h) until its article is in or
// its failure shows, so a kill while its page is saved does not lose it.

#include <QObject>
#include <QString>

namespace quillmar {

class MainScene;
class MainWindow;

class KeepTypedLink final : public QObject {
public:
    // Watches each main window of `scene`, the open one and those made later.
    explicit KeepTypedLink(MainScene& scene, QObject* parent = nullptr);

private:
    void watch(MainWindow& window);
    // The row closed on `text`: when it was submitted, its link waits in
    // the journal until its save has ended.
    void keepSubmitted(MainWindow& window, const QString& text);

    QString m_kept;
};

} // namespace quillmar
