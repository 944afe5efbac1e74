/*
 * Checks how light or dark is chosen and how the choice reaches the application palette. One test
 * runs a table through resolveAppearance; the other drives a SystemAppearance by direct calls and
 * by stored settings, and counts its signals. Palette and Defaults are shared by the whole
 * process, so the second test puts both back at its end.
 */
#include "platform/defaults.h"
#include "platform/look/appearance.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace quillmar;

// The sources contradict each other in the rows that test their order: "light" must win although
// scheme 1 asks for dark and the window is dark. The window colour decides only when neither of
// the others does.
TEST(Appearance, TheSettingWinsThenThePortalThenThePalette)
{
    const QColor lightWindow("#EFEFEF");
    const QColor darkWindow("#2A2A2A");
    struct Case { const char* setting; std::optional<uint> portal; QColor window; Appearance expected; };
    const Case cases[] = {
        {"light", 1u, darkWindow, Appearance::light},
        {"dark", 2u, lightWindow, Appearance::dark},
        {"system", 1u, lightWindow, Appearance::dark},
        {"system", 2u, darkWindow, Appearance::light},
        {"system", 0u, darkWindow, Appearance::dark},
        {"system", 0u, lightWindow, Appearance::light},
        {"", std::nullopt, darkWindow, Appearance::dark},
        {"Dark", std::nullopt, lightWindow, Appearance::light}, // names are exact
        {"system", 7u, lightWindow, Appearance::light},        // an unknown scheme is no preference
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveAppearance(c.setting, c.portal, c.window), c.expected)
            << c.setting << " portal " << (c.portal ? int(*c.portal) : -1);
}

TEST(Appearance, ApplyingSetsTheApplicationPaletteAndFollowingTheDesktopRestoresIt)
{
    Defaults::shared().resetForTesting();
    // Read before the first apply, since this is the colour that "system" must bring back.
    const QColor platformWindow = QGuiApplication::palette().color(QPalette::Window);
    // No session bus here: the desktop has no say, the platform palette does.
    SystemAppearance appearance{QDBusConnection(QStringLiteral("none"))};
    QSignalSpy changed(&appearance, &SystemAppearance::changed);

    QWidget window;
    QWidget widget(&window);
    appearance.apply("dark");
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window).name(), "#1c1612");
    // Widgets take the application palette from a posted event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.palette().color(QPalette::Window).name() == "#1c1612"; }, 5000))
        << "widgets follow";
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Text).name(), "#eadfcf");
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Highlight).name(), "#c9563f");

    appearance.apply("light");
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window).name(), "#e6e7ea");

    appearance.apply("system");
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window), platformWindow);
    EXPECT_TRUE(QTest::qWaitFor([&] { return widget.palette().color(QPalette::Window) == platformWindow; }, 5000));
    // One signal for each of the three apply calls above.
    EXPECT_EQ(changed.count(), 3);

    // No apply call follows: the object must notice the change in the store itself, before
    // setValue returns.
    Defaults::shared().setValue("appearance", "dark");
    EXPECT_EQ(appearance.current(), Appearance::dark);
    EXPECT_EQ(changed.count(), 4) << "a stored change applies by itself";
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Window).name(), "#1c1612");
    Defaults::shared().setValue("look", "open");
    EXPECT_EQ(changed.count(), 5) << "views redraw for the look";
    // The stored "dark" has to go first; then the platform's palette is put back for the tests
    // that follow.
    Defaults::shared().resetForTesting();
    appearance.apply("system");
}
