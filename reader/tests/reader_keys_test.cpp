/*
 * Checks the path from a key press to a posted notification. Command names must convert both ways,
 * the key table must give one action for a key with its modifiers, and performing a key must post
 * that action through the shared notification center. The first two parts are plain lookups; the
 * last listens to the center's signal and compares what arrives.
 */
#include "platform/notification_center.h"
#include "reader/reader_keys.h"

#include <gtest/gtest.h>

using namespace quillmar;

TEST(ReaderCommand, NamesFollowTheFixedOrder)
{
    // The first and last entries are pinned, so a command added at either end of the list fails
    // here, while one added in between only has to survive the round trip below.
    EXPECT_EQ(readerCommandName(allReaderCommands().front()), "larger");
    EXPECT_EQ(readerCommandName(ReaderCommand::toggleSidebar), "toggleSidebar");
    EXPECT_EQ(readerCommandName(allReaderCommands().back()), "copyLink");
    for (ReaderCommand command : allReaderCommands())
        EXPECT_EQ(readerCommandFromName(readerCommandName(command)), command);
    EXPECT_FALSE(readerCommandFromName("Larger"));
}

TEST(ReaderKeys, TableGivesCommandsByModifier)
{
    using C = ReaderCommand;
    using A = ReaderKeyAction;
    struct Case { const char* key; bool shift, ctrl, single; A action; };
    // Letters are matched by case, with shift carried by its own flag: "t" with shift toggles
    // compact, whereas "T" without it does nothing. The `single` flag changes some letters: "o"
    // and "a" act only with it, and "s" becomes star. Escape likewise stops counting once shift or
    // ctrl is held.
    const std::vector<Case> cases = {
        {"s", false, true, false, A::of(C::toggleSidebar)},
        {"f", false, true, false, A::none()},
        {"s", true, true, false, A::none()},
        {"t", true, false, false, A::of(C::toggleCompact)},
        {"1", true, false, false, A::of(C::showArchive)},
        {"2", true, false, false, A::of(C::showHighlights)},
        {"o", true, false, false, A::of(C::openOriginal)},
        {"+", true, false, false, A::of(C::larger)},
        {"l", true, false, false, A::of(C::stopListening)},
        {"n", true, false, false, A::none()},
        {"f", false, false, false, A::of(C::find)},
        {"d", false, false, false, A::of(C::star)},
        {"t", false, false, false, A::of(C::editTags)},
        {"T", false, false, false, A::none()},
        {"o", false, false, false, A::none()},
        {"o", false, false, true, A::of(C::openOriginal)},
        {"a", false, false, false, A::none()},
        {"a", false, false, true, A::of(C::archive)},
        {"s", false, false, true, A::of(C::star)},
        {"=", false, false, false, A::of(C::larger)},
        {"-", false, false, false, A::of(C::smaller)},
        {"0", false, false, false, A::of(C::resetSize)},
        {"Backspace", false, false, false, A::of(C::archive)},
        {"ArrowLeft", false, false, false, A::of(C::previous)},
        {"ArrowRight", false, false, false, A::of(C::next)},
        {"j", false, false, false, A::of(C::next)},
        {"k", false, false, false, A::of(C::previous)},
        {"j", true, false, false, A::none()},
        {"l", false, false, false, A::of(C::listen)},
        {"n", false, false, false, A::addLink()},
        {"Escape", false, false, true, A::escape()},
        {"Escape", true, false, true, A::none()},
        {"Escape", false, true, true, A::none()},
        {"escape", false, false, true, A::none()},
        {"", false, false, true, A::none()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readerKeyAction({c.key, c.shift, c.ctrl, c.single}), c.action)
            << c.key << " shift " << c.shift << " ctrl " << c.ctrl << " single " << c.single;
}

TEST(ReaderKeys, PostsTheCommandOrTheAddLinkRequest)
{
    QStringList posted;
    QVariant object;
    // Serves as the connection's context. Declared after `posted` and `object`, it is destroyed
    // before them, which ends the connection while the locals captured by reference still exist.
    QObject receiver;
    QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted, &receiver,
                     [&](const QString& name, const QVariant& o, const QVariantMap&) {
                         posted << name;
                         object = o;
                     });
    performReaderKey({"d", false, false, false});
    // Checked straight after the call with no event loop running, so the notification has to be
    // delivered before performReaderKey returns.
    ASSERT_EQ(posted, QStringList{"vorrel.readerCommand"});
    EXPECT_EQ(object.value<ReaderCommand>(), ReaderCommand::star);
    performReaderKey({"n", false, false, false});
    EXPECT_EQ(posted.last(), "vorrel.saveLink");
    // The second post overwrites the star command held in `object`, so an invalid value shows that
    // the add-link request carries none.
    EXPECT_FALSE(object.isValid());
    // Shift with "n" maps to no action, so the count stays at the two earlier posts.
    performReaderKey({"n", true, false, false});
    EXPECT_EQ(posted.size(), 2);
}
