/*
 * Shows a quote as a picture card that can be copied, saved, dragged or shared. The first show
 * paints the card at once, then a background task encodes it as PNG and writes the card file. A
 * watcher brings both back into m_png and m_file, and until then the actions that need them do
 * nothing. Size is settled in two steps: fitToScreen picks the preview size before the dialog is
 * placed, and keepOnScreen moves it afterwards.
 */
#include "reader/views/share_sheet.h"

#include "platform/background_work.h"
#include "platform/folders.h"
#include "platform/look/fonts.h"
#include "reader/quote_card_file.h"
#include "reader/quote_card_text.h"
#include "reader/views/quote_card.h"
#include "store/article.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace quillmar {

namespace {

constexpr int kSheetWidth = 600;
// The preview's largest size; a screen too small for it scales it down.
constexpr QSize kPreviewBound(560, 460);

// What the background task hands back. An empty png means encoding failed, and then there is no
// file either. A png without a file still allows copying and saving, but not sharing or dragging.
struct CardFile {
    QByteArray png;
    std::optional<QString> file;
};

} // namespace

// Builds the widgets without painting the card; the preview, note and share button stay hidden
// until there is something behind them. An empty cardFolder selects the private temporary folder
// later, and an empty email function leaves the mail item out of the menu.
ShareSheet::ShareSheet(const SharedQuote& quote, QWidget* parent, QString cardFolder,
                       std::function<void(const QString&)> email)
    : QDialog(parent), m_quote(quote), m_cardFolder(std::move(cardFolder)), m_email(std::move(email))
{
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kSheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);

    m_preview = new QLabel(this);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setToolTip(QStringLiteral("Drag the card into a post, or use the buttons below"));
    // Mouse events on the label pass through eventFilter, which turns a press and move into a
    // drag.
    m_preview->installEventFilter(this);
    m_preview->hide();
    column->addWidget(m_preview, 0, Qt::AlignHCenter);

    m_note = new QLabel(this);
    m_note->setTextFormat(Qt::PlainText);
    m_note->setWordWrap(true);
    m_note->setFont(systemFont(12.5));
    m_note->setForegroundRole(QPalette::PlaceholderText);
    m_note->hide();
    column->addWidget(m_note);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* copy = new QPushButton(QStringLiteral("Copy Image"), this);
    auto* save = new QPushButton(QStringLiteral("Save Image\u2026"), this);
    m_share = new QToolButton(this);
    m_share->setText(QStringLiteral("Share\u2026"));
    m_share->setToolTip(QStringLiteral("Send the card by email, or find it in your files"));
    m_share->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(m_share);
    if (m_email) {
        menu->addAction(QStringLiteral("Email\u2026"), this, [this] {
            if (m_file)
                m_email(*m_file);
        });
    }
    menu->addAction(QStringLiteral("Show in Files"), this, [this] {
        // Opens the folder that holds the card, not the picture itself.
        if (m_file)
            QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(*m_file).absolutePath()));
    });
    m_share->setMenu(menu);
    m_share->hide();
    auto* done = new QPushButton(QStringLiteral("Done"), this);
    done->setDefault(true);
    // Return is Done's, whichever button was pressed last.
    copy->setAutoDefault(false);
    save->setAutoDefault(false);
    buttons->addWidget(copy);
    buttons->addWidget(save);
    buttons->addWidget(m_share);
    buttons->addStretch();
    buttons->addWidget(done);
    column->addLayout(buttons);

    connect(copy, &QPushButton::clicked, this, &ShareSheet::copyImage);
    connect(save, &QPushButton::clicked, this, &ShareSheet::saveImage);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
}

QString ShareSheet::note() const
{
    // Gives the label's text whether or not the label is on screen at the moment; it is empty
    // until the first copy.
    return m_note->isVisible() || !m_note->text().isEmpty() ? m_note->text() : QString();
}

void ShareSheet::showEvent(QShowEvent* event)
{
    // The card and its preview first, fitted to the screen: the sheet is
    // placed for the size it has when this event reaches the dialog.
    renderCard();
    fitToScreen();
    QDialog::showEvent(event);
    // Placed over its window once it is on screen; then moved wholly onto it.
    QTimer::singleShot(0, this, &ShareSheet::keepOnScreen);
}

void ShareSheet::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (isVisible())
        keepOnScreen();
}

// Moves the dialog just far enough to bring its frame into the screen's available area, and leaves
// it alone if it already fits.
void ShareSheet::keepOnScreen()
{
    const QScreen* on = screen();
    if (!on)
        return;
    const QRect available = on->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint to = pos();
    if (frame.bottom() > available.bottom())
        to.ry() -= frame.bottom() - available.bottom();
    if (frame.right() > available.right())
        to.rx() -= frame.right() - available.right();
    // Top and left are corrected last, so they win when the sheet is larger than the screen. With
    // an area from 0 to 999 and a frame 1100 high at 50, the bottom is 1149, the first step gives
    // -100 and this one brings it back to 0.
    to.ry() = std::max(to.y(), available.top() + (pos().y() - frame.top()));
    to.rx() = std::max(to.x(), available.left() + (pos().x() - frame.left()));
    if (to != pos())
        move(to);
}

// Chooses the sheet's width and the preview's bound for the screen of the window it opens over, as
// the sheet itself has no place yet. It runs after renderCard, so there is an image to scale.
void ShareSheet::fitToScreen()
{
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen* screen = over ? over->screen() : this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The window manager's frame, as the window the sheet opens over has it.
    const QSize frame = over ? over->frameGeometry().size() - over->geometry().size() : QSize();
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    const int width = std::min(kSheetWidth, available.width() - frame.width());
    // Must come before the preview bound is worked out, which reads this width.
    setFixedWidth(std::max(width, 200));
    // Everything but the preview, with room for the note Copy Image shows.
    const int buttons = layout()->itemAt(layout()->count() - 1)->sizeHint().height();
    // The note is still hidden and so missing from the layout's size; two lines are reserved for
    // it.
    const int note = m_note->fontMetrics().lineSpacing() * 2 + spacing;
    const int rest = margins.top() + margins.bottom() + spacing + buttons + note;
    // With 600 pixels of height available, a frame of 30 and a rest of 160, the preview may be 410
    // high. The lower limit of 80 by 40 keeps the bound from reaching zero or going negative on a
    // tiny screen.
    m_previewBound = QSize(std::min(kPreviewBound.width(), this->width() - margins.left() - margins.right()),
                           std::min(kPreviewBound.height(), available.height() - frame.height() - rest))
                         .expandedTo(QSize(80, 40));
    showPreview();
    // Makes the layout take in the new pixmap before adjustSize asks for its size.
    layout()->activate();
    adjustSize();
}

void ShareSheet::showPreview()
{
    if (m_image.isNull())
        return;
    // Scales from the full image each time, so repeated fitting costs no sharpness. A square card
    // in a bound of 560 by 460 comes out as 460 by 460.
    QPixmap framed = QPixmap::fromImage(m_image).scaled(m_previewBound, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    {
        // The inner block ends the painter before the label takes the pixmap.
        QPainter p(&framed);
        p.setPen(palette().color(QPalette::Mid));
        // A one-pixel outline reaches one pixel past the rectangle's width and height; without the
        // -1 its right and bottom edges would be cut off.
        p.drawRect(framed.rect().adjusted(0, 0, -1, -1));
    }
    m_preview->setPixmap(framed);
    m_preview->show();
}

void ShareSheet::renderCard()
{
    // Each show of the dialog comes here, but the card is painted and written once.
    if (m_rendered)
        return;
    m_rendered = true;
    m_image = paintQuoteCard(m_quote, productWebDomain());
    showPreview();

    const QString folder = m_cardFolder.isEmpty() ? folders::privateTemporaryFolder() : m_cardFolder;
    // As a child of the sheet, the watcher goes with it, so a task that ends after the sheet is
    // gone calls nothing on it.
    auto* watcher = new QFutureWatcher<CardFile>(this);
    connect(watcher, &QFutureWatcher<CardFile>::finished, this, [this, watcher] {
        const CardFile result = watcher->result();
        watcher->deleteLater();
        m_png = result.png;
        // Offered only once written in full: a missing or older card is never
        // handed on.
        m_file = result.file;
        m_share->setVisible(m_file.has_value());
        // Sent after a failure as well; a listener has to look at the results to tell.
        emit cardFileDone();
    });
    // Set only after the connection above, so a quick finish is not missed. The task works on its
    // own copies of image, folder and title and never touches the sheet from the other thread.
    watcher->setFuture(QtConcurrent::run(&backgroundPool(), [image = m_image, folder, title = m_quote.title] {
        CardFile result;
        result.png = quoteCardPng(image);
        if (!result.png.isEmpty())
            result.file = writeQuoteCardFile(folder, title, result.png);
        return result;
    }));
}

void ShareSheet::copyImage()
{
    // Empty until the background task is done, and for good if encoding failed.
    if (m_png.isEmpty())
        return;
    auto* data = new QMimeData;
    // The exact PNG bytes serve programs that ask for that type; the image lets Qt offer other
    // formats. The clipboard takes ownership of the data.
    data->setData(QStringLiteral("image/png"), m_png);
    data->setImageData(m_image);
    QApplication::clipboard()->setMimeData(data);
    m_note->setText(QStringLiteral("The card is copied. Paste it into a post or a message with Ctrl+V."));
    m_note->show();
    // The sheet grows by the note; its buttons stay on the screen.
    layout()->activate();
    adjustSize();
    keepOnScreen();
}

void ShareSheet::saveImage()
{
    if (m_png.isEmpty())
        return;
    const QString name = titleSlug(m_quote.title) + QStringLiteral("-quote.png");
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("Save Image"), name,
                                                        QStringLiteral("PNG image (*.png)"));
    if (chosen.isEmpty())
        return;
    // A name typed without the extension gets the one the filter names.
    const QString path = withPngExtension(chosen);
    // QSaveFile writes beside the target and replaces it only on commit. If opening fails or a
    // write falls short, commit is skipped and a file already there keeps its content.
    QSaveFile out(path);
    if (out.open(QIODevice::WriteOnly) && out.write(m_png) == m_png.size())
        out.commit();
}

bool ShareSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_preview) {
        // Kept in the label's coordinates, the same ones the moves below are measured in.
        if (event->type() == QEvent::MouseButtonPress)
            m_pressAt = static_cast<QMouseEvent*>(event)->position().toPoint();
        // A move event names no button of its own, so the held ones are tested. With a start
        // distance of 10, a move of 6 across and 4 down is enough.
        if (event->type() == QEvent::MouseMove && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)
            && (static_cast<QMouseEvent*>(event)->position().toPoint() - m_pressAt).manhattanLength()
                   >= QApplication::startDragDistance()) {
            startDrag();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShareSheet::startDrag()
{
    // m_file is set only along with a non-empty m_png, so this one test covers both forms offered
    // below.
    if (!m_file)
        return;
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(*m_file)});
    data->setData(QStringLiteral("image/png"), m_png);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(m_preview->pixmap().scaledToWidth(160, Qt::SmoothTransformation));
    // Blocks until the drop or its cancelling. Only copying is offered, as the card file is still
    // needed for later drags and the share menu.
    drag->exec(Qt::CopyAction);
}

} // namespace quillmar
