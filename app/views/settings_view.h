#pragma once

// The Settings window: five tabs of pickers, switches and help texts over the
// user's settings. Each control writes its key at once; the window redraws
// when any setting changes, wherever it was changed.

#include "app/settings_texts.h"

#include <QComboBox>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QTabBar;
class QVBoxLayout;

namespace quillmar {

class Library;

// A picker that changes only by an explicit choice from its open list: the
// wheel passes through a closed picker, and the keys that would step its
// value open the list instead. So what it shows is what is stored, and a
// choice is always meant (some choices send articles to the Bin).
class ChoicePicker final : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class SettingsView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString identifier = QStringLiteral("settings");

    // What the window asks of the desktop; tests pass their own.
    struct Services {
        // A folder chosen by the user (the dialog may make one); none when cancelled.
        std::function<std::optional<QString>(QWidget* parent)> chooseFolder;
        std::function<void()> sendFeedback;
    };

    explicit SettingsView(Library& library, Services services = {}, QWidget* parent = nullptr);

    // The one window: made on first use, raised after.
    static SettingsView& open(Library& library);
    // The open window, if any.
    static SettingsView* current();

    // The tabs' names: "General", "Reading", "Listening", "Library", "About".
    QStringList tabNames() const;
    // Shows the tab of that name; false for an unknown name.
    bool showTab(const QString& name);
    QString currentTab() const;

    // The control or help text of that name (object names such as
    // "archiveKeepDays", "highlightsFolder.choose", "archiveKeepDays.help").
    template <typename T>
    T* control(const QString& name) const { return findChild<T*>(name); }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct Section;
    QWidget* generalTab();
    QWidget* readingTab();
    QWidget* listeningTab();
    QWidget* libraryTab();
    QWidget* aboutTab();
    ChoicePicker* picker(Section& section, const SettingPicker& picker,
                         std::function<void(const QVariant&)> chosen = {});
    void refresh();
    void paintTabIcons();
    void fitHeight();
    void chooseFolder();

    Library& m_library;
    Services m_services;
    QTabBar* m_tabBar = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QList<QWidget*> m_pages;
    QStringList m_tabSymbols;
    QWidget* m_page = nullptr;
    QString m_voiceChoice;
    QList<std::function<void()>> m_refreshers;
    // The keys the window shows: the listening position and other busy keys
    // change many times a second and redraw nothing here.
    QSet<QString> m_keys;
};

} // namespace quillmar
