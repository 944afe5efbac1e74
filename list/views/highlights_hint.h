#pragma once

// A slim banner over the footer that points to the Highlights tab once
// something has been highlighted. Whether it shows is the window's to say
// (raisesHighlightsHint); hidden, it takes no space.

#include "list/views/banner_layout.h"
#include "list/views/row_look.h"

#include <QWidget>

#include <optional>
#include <utility>

class QToolButton;

namespace quillmar {

class HighlightsHint final : public QWidget {
    Q_OBJECT
public:
    explicit HighlightsHint(QWidget* parent = nullptr);

    void setLook(const RowLook& look);
    QToolButton* showButton() const { return m_show; }
    QToolButton* closeButton() const { return m_close; }
    // The text's lines as drawn at the present width, and where.
    QStringList shownLines() const;
    QRect textRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    // "Show Highlights": the window remembers the tab was opened, then opens it.
    void showHighlights();
    // The close mark: "Don't show this again".
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    BannerLayout layout(int width) const;

    RowLook m_look;
    QToolButton* m_show = nullptr;
    QToolButton* m_close = nullptr;
    std::optional<std::pair<QRgb, qreal>> m_closeMark; // the colour and scale its icon was drawn at
};

} // namespace quillmar
