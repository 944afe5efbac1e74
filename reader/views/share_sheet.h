#pragma once

#include "reader/shared_quote.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;

namespace quillmar {

// The sheet a quote is shared from: the card's preview (draggable), Copy
// Image, Save Image…, Share… (email and the file manager) and Done. The card
// is painted when the sheet first shows; its PNG is encoded and written off
// the main thread, and the file is offered only once it is fully written.
class ShareSheet final : public QDialog {
    Q_OBJECT
public:
    // `cardFolder` holds each share's own folder (the process's private
    // temporary folder when empty); `email`, when given, attaches a file to a
    // new message.
    ShareSheet(const SharedQuote& quote, QWidget* parent = nullptr, QString cardFolder = {},
               std::function<void(const QString& file)> email = {});

    const QImage& image() const { return m_image; }
    const std::optional<QString>& file() const { return m_file; }
    QString note() const;
    QToolButton* shareButton() const { return m_share; }

    // Paints the card and starts its file; done once, at the first showing.
    void renderCard();
    void copyImage();

signals:
    // The file step ended, written or not.
    void cardFileDone();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveImage();
    void startDrag();
    // Sizes the preview so that the whole sheet fits the available part of
    // the screen it opens on.
    void fitToScreen();
    // Moves the sheet back within the screen's available area.
    void keepOnScreen();
    void showPreview();

    SharedQuote m_quote;
    QString m_cardFolder;
    std::function<void(const QString&)> m_email;
    QImage m_image;
    QByteArray m_png;
    std::optional<QString> m_file;
    bool m_rendered = false;
    QSize m_previewBound{560, 460};
    QLabel* m_preview = nullptr;
    QLabel* m_note = nullptr;
    QToolButton* m_share = nullptr;
    QPoint m_pressAt;
};

} // namespace quillmar
