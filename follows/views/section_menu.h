#pragma once

// The section follow controls of the list's menus, and the alert a failed
// follow shows.

#include "store/article.h"

#include <QMenu>
#include <QString>
#include <QUrl>

#include <functional>

class QAction;

namespace quillmar {

class Library;

using CannotFollow = std::function<void(QString)>;

// "Follow Sections": one checkable action per section of the publication's
// paper. An open menu follows the changes of the follow state.
class SectionMenu final : public QMenu {
    Q_OBJECT
public:
    // None when the publication's address belongs to no paper.
    static SectionMenu* make(const QString& publication, const QUrl& source, Library& library, CannotFollow cannot,
                             QWidget* parent = nullptr);

private:
    SectionMenu(QString publication, QUrl source, Library& library, CannotFollow cannot, QWidget* parent);
    void rebuild();

    QString m_publication;
    QUrl m_source;
    Library& m_library;
    CannotFollow m_cannot;
};

// "Follow The New York Times’s World" or "Stop Following …", or none when
// the article's address names no section.
class ThisSectionButton final {
public:
    static QAction* make(const Article& article, Library& library, CannotFollow cannot, QObject* parent);
};

// The text followed by " can’t be followed", shown as plain text.
void showCannotFollow(QWidget* parent, const QString& text);

} // namespace quillmar
