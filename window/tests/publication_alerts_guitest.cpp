/*
 * Checks the alert that asks before a publication is deleted. Asking sets deletingPublication in
 * the WindowState, refresh() turns that into a message box, and the answer clears the field again.
 * Return must take the Cancel way and leave the library whole, while Delete removes the
 * publication's articles and no others.
 */
#include "window/views/publication_menus.h"

#include "platform/defaults.h"
#include "store/library.h"
#include "window/content_view.h"
#include "window/window_state.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using namespace quillmar;

namespace {

// The site is both the publication's name and, in lower case, the start of the host, so two sites
// never share an address.
Article article(const char* id, const char* site)
{
    Article a;
    a.id = QString::fromLatin1(id);
    a.title = QStringLiteral("A title");
    a.site = QString::fromLatin1(site);
    a.url = QUrl(QStringLiteral("https://%1.example/%2").arg(QString::fromLatin1(site).toLower(), a.id));
    a.body = QStringLiteral("Some words.");
    return a;
}

} // namespace

TEST(PublicationAlerts, ReturnInTheDeleteAlertCancelsAndOnlyDeleteDeletes)
{
    Defaults::shared().resetForTesting();
    QTemporaryDir dir;
    Library library(dir.path());
    library.add(article("h1", "Harbour"));
    library.add(article("t1", "Tides"));
    WindowState state(&library);
    ContentView content(state, &library, ContentView::Services{});
    QWidget window;
    window.show();
    PublicationAlerts alerts(window, state, content);

    content.askDeletePublication(QStringLiteral("Harbour"));
    alerts.refresh();
    QMessageBox* alert = alerts.deleteAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(alert->defaultButton());
    EXPECT_EQ(alert->defaultButton()->text(), QStringLiteral("Cancel"));
    // The key goes to the box, where Return presses the default button, Cancel.
    QTest::keyClick(alert, Qt::Key_Return);
    (void)QTest::qWaitFor([&] { return !state.fields().deletingPublication; }, 2000);
    EXPECT_FALSE(state.fields().deletingPublication);
    EXPECT_EQ(library.articles().size(), 2) << "Return deleted nothing";

    content.askDeletePublication(QStringLiteral("Harbour"));
    // The first alert has been answered, so a new one is built and its pointer fetched again.
    alerts.refresh();
    alert = alerts.deleteAlert();
    ASSERT_TRUE(alert);
    QPushButton* remove = nullptr;
    // Found by its text and clicked directly, since no key leads to it by default.
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == QStringLiteral("Delete"))
            remove = qobject_cast<QPushButton*>(button);
    }
    ASSERT_TRUE(remove);
    remove->click();
    (void)QTest::qWaitFor([&] { return library.articles().size() == 1; }, 2000);
    ASSERT_EQ(library.articles().size(), 1);
    EXPECT_EQ(library.articles().first().id, QStringLiteral("t1"));
}
