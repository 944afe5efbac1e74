#pragma once

// The menus of the list's publication headers and Daily rows, the follow
// service behind the headers, and the two publication alerts.

#include "list/daily_rows.h"
#include "list/publication_header.h"
#include "window/shelf_services.h"

#include <QObject>

#include <functional>

class QMenu;
class QMessageBox;
class QWidget;

namespace quillmar {

class ContentView;
class Library;
class WindowState;

// The library's follow service, the settings' pace lists and the network.
PublicationServices publicationServices(Library& library);

// A header's menu: the follow toggle, "Follow Sections", delete, the list
// options.
void fillPublicationMenu(QMenu& menu, ContentView& content, WindowState& state, Library* library,
                         const PublicationHeaderRow& header);
// A suggestion's menu; a suggestion saved in the library shows its
// article's menu instead (`articleMenu`).
void fillDailyMenu(QMenu& menu, ContentView& content, const DailyRowValues& row);

// `PublicationAlerts`: the cannot-follow alert and the delete confirmation,
// each open while its window field is set; dismissing clears the field.
class PublicationAlerts final : public QObject {
    Q_OBJECT
public:
    PublicationAlerts(QWidget& window, WindowState& state, ContentView& content);
    // Opens or closes the alerts as the fields say.
    void refresh();
    QMessageBox* cannotFollowAlert() const { return m_cannot; }
    QMessageBox* deleteAlert() const { return m_delete; }

private:
    QWidget& m_window;
    WindowState& m_state;
    ContentView& m_content;
    QMessageBox* m_cannot = nullptr;
    QMessageBox* m_delete = nullptr;
};

} // namespace quillmar
