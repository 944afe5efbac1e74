/*
 * Turns a key passed on by the reader page into a request to the window and posts it as a
 * notification. The table itself is a plain function of the key and its flags, with no side
 * effects; only performReaderKey posts. Escape is decided first, then control, then shift, then
 * bare keys, and each of those stages returns, so a key with a modifier never reaches the bare-key
 * entries.
 */
#include "reader/reader_keys.h"

#include "platform/notification_center.h"

#include <QVariant>

namespace quillmar {

ReaderKeyAction readerKeyAction(const ReaderKey& key)
{
    using C = ReaderCommand;
    const QString& k = key.key;
    const auto is = [&k](const char* text) { return k == QLatin1String(text); };

    if (is("Escape"))
        return key.ctrl || key.shift ? ReaderKeyAction::none() : ReaderKeyAction::escape();
    if (key.ctrl) {
        // Control is kept for the sidebar alone; with shift it means nothing.
        if (!key.shift && is("s"))
            return ReaderKeyAction::of(C::toggleSidebar);
        return ReaderKeyAction::none();
    }
    // Letters come in lower case even with shift held, so "t" here means Shift+T. Both "=" and "+"
    // are accepted because keyboard layouts differ in which of them is the unshifted character.
    if (key.shift) {
        if (is("t")) return ReaderKeyAction::of(C::toggleCompact);
        if (is("1")) return ReaderKeyAction::of(C::showArchive);
        if (is("2")) return ReaderKeyAction::of(C::showHighlights);
        if (is("o")) return ReaderKeyAction::of(C::openOriginal);
        if (is("=") || is("+")) return ReaderKeyAction::of(C::larger);
        if (is("l")) return ReaderKeyAction::of(C::stopListening);
        // Shift with Backspace or an arrow ends here, so it neither archives nor changes the
        // article.
        return ReaderKeyAction::none();
    }
    if (is("f")) return ReaderKeyAction::of(C::find);
    // Unlike "s" below, "d" stars without consulting `single`.
    if (is("d")) return ReaderKeyAction::of(C::star);
    if (is("t")) return ReaderKeyAction::of(C::editTags);
    // These three letters act only when typed alone, so a stray key while
    // selecting text archives nothing.
    if (is("o")) return key.single ? ReaderKeyAction::of(C::openOriginal) : ReaderKeyAction::none();
    if (is("a")) return key.single ? ReaderKeyAction::of(C::archive) : ReaderKeyAction::none();
    if (is("s")) return key.single ? ReaderKeyAction::of(C::star) : ReaderKeyAction::none();
    if (is("=") || is("+")) return ReaderKeyAction::of(C::larger);
    if (is("-")) return ReaderKeyAction::of(C::smaller);
    if (is("0")) return ReaderKeyAction::of(C::resetSize);
    if (is("Backspace")) return ReaderKeyAction::of(C::archive);
    if (is("ArrowLeft")) return ReaderKeyAction::of(C::previous);
    if (is("ArrowRight")) return ReaderKeyAction::of(C::next);
    // As in the list: j the next article, k the one before.
    if (is("j")) return ReaderKeyAction::of(C::next);
    if (is("k")) return ReaderKeyAction::of(C::previous);
    if (is("l")) return ReaderKeyAction::of(C::listen);
    if (is("n")) return ReaderKeyAction::addLink();
    return ReaderKeyAction::none();
}

void performReaderKey(const ReaderKey& key)
{
    const ReaderKeyAction action = readerKeyAction(key);
    switch (action.kind) {
    case ReaderKeyAction::Kind::command:
        // The command is boxed under its own type, so an observer has to unbox it as a
        // ReaderCommand, not as an int or a name.
        NotificationCenter::shared().post(QString::fromLatin1(readerCommandNotification),
                                          QVariant::fromValue(action.command));
        break;
    case ReaderKeyAction::Kind::saveLink:
        NotificationCenter::shared().post(QString::fromLatin1(saveLinkNotification));
        break;
    case ReaderKeyAction::Kind::escape:
        NotificationCenter::shared().post(QString::fromLatin1(readerEscapeNotification));
        break;
    // Every kind is listed and there is no default label, so a compiler that checks enum switches
    // can point out a kind added later.
    case ReaderKeyAction::Kind::nothing:
        break;
    }
}

} // namespace quillmar
