#pragma once

// The strip of tab titles at the top of the list column, with the Tags menu
// at its trailing end. It keeps nothing: the window hands it the titles, the
// current one and the tags at each redraw, and hears back which was chosen.

#include "list/views/row_look.h"

#include <QStringList>
#include <QWidget>

class QMenu;
class QToolButton;

namespace quillmar {

class ListTabs final : public QWidget {
    Q_OBJECT
public:
    explicit ListTabs(QWidget* parent = nullptr);

    // `current` empty marks no tab (a tag is chosen); no tags, no menu.
    void setTabs(const QStringList& names, const QString& current, const QStringList& tags, const RowLook& look);

    QToolButton* tagsButton() const { return m_tagsButton; }
    QMenu* tagsMenu() const { return m_tagsMenu; }
    // Where a title's label lies, for clicks and tests.
    QRect tabRect(const QString& name) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void chosen(const QString& title);
    void tagChosen(const QString& tag);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QFont tabFont() const;
    qreal spacing() const;
    void placeTagsButton();

    QStringList m_names;
    QString m_current;
    QStringList m_tags;
    RowLook m_look;
    QToolButton* m_tagsButton = nullptr;
    QMenu* m_tagsMenu = nullptr;
};

} // namespace quillmar
