/*
 * Shows a list of articles beside a reader and keeps the two in step with the library. The
 * constructor wires everything: a library change rebuilds the list, and a change of row, a rebuild
 * and a change of text size all end in showSelected, which hands the reader fresh inputs. What
 * happens in the reader comes back through callbacks that write to the library or move the
 * selection.
 */
#include "app/main_window.h"

#include "app/services.h"

#include "platform/defaults.h"
#include "reader/views/reader_view.h"
#include "store/library.h"

#include <QListWidget>
#include <QSplitter>

namespace quillmar {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillmar"));
    setMinimumSize(720, 480);
    resize(1100, 760);

    m_library = Library::makeShared();
    connectServices(*m_library);
    auto* split = new QSplitter(this);
    m_list = new QListWidget(split);
    m_reader = new ReaderView(split);
    split->addWidget(m_list);
    split->addWidget(m_reader);
    split->setStretchFactor(1, 1);
    split->setSizes({320, 780});
    setCentralWidget(split);

    // The library lambdas from here on look it up at each call and do nothing, or here return an
    // empty URL, when there is none.
    m_reader->setResolver([](const QUrl& url) {
        Library* library = Library::shared();
        return library ? library->fileURL(url) : QUrl();
    });

    ReaderCallbacks callbacks;
    callbacks.onEnd = [](const QString& id) {
        if (Library* library = Library::shared())
            library->markFinished(id);
    };
    callbacks.onProgress = [](const QString& id, double fraction, const std::optional<QString>& place) {
        if (Library* library = Library::shared())
            library->setProgress(id, place, fraction);
    };
    callbacks.onHighlights = [](const QString& id, const QList<Highlight>& highlights) {
        if (Library* library = Library::shared())
            library->setHighlights(id, highlights);
    };
    callbacks.onArchive = [](const QString& id) {
        if (Library* library = Library::shared())
            library->archive(id);
    };
    callbacks.onNav = [this](int step) { moveSelection(step); };
    m_reader->setCallbacks(callbacks);

    ReaderServices services;
    services.addTag = [](const QString& id, const QString& tag) {
        if (Library* library = Library::shared())
            library->addTag(id, tag);
    };
    services.libraryChanged = [] {
        if (Library* library = Library::shared())
            emit library->changed();
    };
    m_reader->setServices(services);

    connect(m_list, &QListWidget::currentRowChanged, this, &MainWindow::showSelected);
    connect(m_library, &Library::changed, this, &MainWindow::reloadList);
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String("readerSize"))
            showSelected();
    });
    reloadList();
    // Comes last, so that a change signalled while the library starts already reaches reloadList.
    startLibrary(*m_library);
}

std::optional<QString> MainWindow::selectedID() const
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return std::nullopt;
    return item->data(Qt::UserRole).toString();
}

void MainWindow::reloadList()
{
    const std::optional<QString> selected = selectedID();
    // clear and setCurrentItem would otherwise emit currentRowChanged and run showSelected on a
    // half-built list. The one call at the end stands in for them, also when the selected article
    // is gone.
    const QSignalBlocker blocker(m_list);
    m_list->clear();
    for (const Article& article : m_library->articles()) {
        auto* item = new QListWidgetItem(article.title.isEmpty() ? article.id : article.title, m_list);
        item->setData(Qt::UserRole, article.id);
        if (selected == article.id)
            m_list->setCurrentItem(item);
    }
    showSelected();
}

void MainWindow::showSelected()
{
    ReaderViewInputs inputs;
    inputs.fontSize = Defaults::shared().number(QStringLiteral("readerSize"), 17);
    inputs.article = m_library->article(selectedID());
    const int row = m_list->currentRow();
    if (row >= 0 && row + 1 < m_list->count())
        inputs.nextTitle = m_list->item(row + 1)->text();
    m_reader->setInputs(inputs);
}

void MainWindow::moveSelection(int step)
{
    // With no current row, currentRow is -1: a step of 1 picks row 0, while a step of -1 gives -2
    // and is ignored. Steps past either end do not wrap.
    const int row = m_list->currentRow() + step;
    if (row >= 0 && row < m_list->count())
        m_list->setCurrentRow(row);
}

} // namespace quillmar
