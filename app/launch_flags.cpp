/*
 * Sorts the command line into requests for a running Quillmar, a screenshot request with its
 * window states, help and version, and a rest that is passed on. One loop first brings each
 * argument to the form "--flag" with an optional attached value, then checks whether a value is
 * there, and only then acts on the flag. Errors do not stop it: they are collected as sentences,
 * so one run can report several. Checks across flags come after the loop, because they need the
 * whole line.
 */
#include "app/launch_flags.h"

#include "reader/reader_command.h"

#include <QRegularExpression>

namespace quillmar {

LaunchFlags takeLaunchFlags(const QStringList& arguments)
{
    LaunchFlags out;
    ScreenshotRequest shot;
    // Kept apart so that window states given without a file to write can be told from a proper
    // screenshot request after the loop.
    bool wantsShot = false;
    bool anyShotFlag = false;
    // The flags that take the next argument as their value.
    static const QStringList valued{"--screenshot", "--select", "--search", "--add-link", "--failed-save", "--size",
                                    "--tab", "--tag", "--budget", "--menu", "--command", "--popover", "--sheet",
                                    "--quote", "--sign-in", "--saving", "--chrome", "--hover-heading", "--window",
                                    "--settings-tab", "--hover", "--drop-target", "--alert", "--typed", "--save-link",
                                    "--action"};
    // The first argument is the program's own name and is never read as a flag; the list may also
    // be empty.
    if (!arguments.isEmpty())
        out.rest.append(arguments.first());
    // The web engine's own flags follow its marker (this program may add
    // them): none of them is ours, and the marker is no option's value.
    qsizetype end = arguments.indexOf(QStringLiteral("--webEngineArgs"));
    // Without the marker the whole list is ours to read.
    if (end < 0)
        end = arguments.size();
    // The flags that stand alone.
    static const QStringList alone{"--help", "--version", "--read-latest", "--unread-count", "--copied",
                                   "--test-embedding", "--submit", "--dropping"};
    // Qt's own options that take no value, read before the application
    // object takes them off: they are no setting.
    static const QStringList qtAlone{"-reverse", "--reverse", "-nograb", "-dograb", "-sync", "-widgetcount",
                                     "-testability", "-nocursor"};
    // An argument that names one of this program's options, in any of the
    // spellings it takes.
    auto isOurOption = [](const QString& text) {
        if (text == QLatin1String("-h"))
            return true;
        QString name = text.section(u'=', 0, 0);
        // Brings "-save-link=x" to "--save-link" before the lookup. An unknown name such as "-5"
        // becomes "--5", matches nothing, and so can still serve as a value.
        if (name.size() > 1 && name.startsWith(u'-') && !name.startsWith(QLatin1String("--")))
            name.prepend(u'-');
        return valued.contains(name) || alone.contains(name);
    };
    // The index also moves inside the loop whenever an option takes the next argument as its
    // value.
    for (qsizetype i = 1; i < end; ++i) {
        QString a = arguments.at(i);
        // "-h", and a flag written with one dash, are that flag: a person
        // who typed "-save-link URL" meant it, and it is no setting.
        if (a == QLatin1String("-h"))
            a = QStringLiteral("--help");
        else if (a.size() > 1 && a.startsWith(u'-') && !a.startsWith(QLatin1String("--"))) {
            // The second dash is added only when the result is a known flag, so "-fontSize 12"
            // stays a setting.
            const QString name = QLatin1Char('-') + a.section(u'=', 0, 0);
            if (valued.contains(name) || alone.contains(name))
                a.prepend(u'-');
        }
        // "--flag=VALUE" is "--flag VALUE".
        std::optional<QString> attached;
        // Remembers the equals sign even when nothing follows it. Otherwise "--search= word" would
        // take "word" as its value instead of being reported.
        bool joined = false;
        // Split at the first equals sign only: "--search=a=b" searches for "a=b". With more than
        // two characters required before it, "--=x" is not split and ends up as an unknown option.
        if (const qsizetype equals = a.indexOf(u'='); a.startsWith(QLatin1String("--")) && equals > 2) {
            joined = true;
            attached = a.mid(equals + 1);
            a.truncate(equals);
            // The flag is not acted on either: "--help=yes" is reported and prints no help.
            if (alone.contains(a)) {
                out.problems.append(QStringLiteral("%1 takes no value").arg(a));
                continue;
            }
            if (!valued.contains(a)) {
                out.problems.append(
                    QStringLiteral("%1 is not an option of Quillmar (quillmar --help lists them)").arg(a));
                continue;
            }
            if (attached->isEmpty())
                attached.reset(); // "--save-link=" has no value
        }
        // Has to come before the branch for "-KEY VALUE", which would take the argument after
        // "-sync" as that setting's value.
        if (qtAlone.contains(a)) {
            out.rest.append(a);
            continue;
        }
        // The next argument counts only if it stands before the web engine's marker, and only if
        // no equals sign was used.
        const bool hasValue = attached || (!joined && i + 1 < end);
        // Takes the next argument off the line when none is attached. Call it once for an option
        // and only when hasValue is true: a second call would take another argument or read past
        // the end.
        auto value = [&]() -> QString { return attached ? *attached : arguments.at(++i); };
        // Only a detached value is questioned: "--search=--help" does search for "--help", and
        // "--search -x" is accepted because "-x" is no option of ours.
        if (hasValue && !attached && valued.contains(a) && isOurOption(arguments.at(i + 1))) {
            // "--save-link --unread-count": the value was forgotten.
            out.problems.append(QStringLiteral("%1 wants a value, not the option %2").arg(a, arguments.at(i + 1)));
            ++i; // the option is not acted on either
            continue;
        }
        // Past this point a flag from the valued list surely has its value. A new flag of that
        // kind needs both an entry in the list and a branch below: without the entry its "=" form
        // is refused, without the branch it is reported as unknown.
        if (!hasValue && valued.contains(a)) {
            out.problems.append(a == QLatin1String("--save-link")
                                    ? QStringLiteral("--save-link wants the address of the page to save")
                                    : QStringLiteral("%1 wants a value").arg(a));
            continue;
        }
        if (a == QLatin1String("--screenshot") && hasValue) {
            // A flag given twice keeps its last value, here and in the branches below.
            shot.file = value();
            wantsShot = true;
        } else if (a == QLatin1String("--select") && hasValue) {
            shot.select = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--search") && hasValue) {
            shot.search = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--add-link") && hasValue) {
            shot.addLink = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--failed-save") && hasValue) {
            shot.failedSave = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--size") && hasValue) {
            const QString text = value();
            static const QRegularExpression pattern(QStringLiteral("^(\\d+)x(\\d+)$"));
            const QRegularExpressionMatch match = pattern.match(text);
            // "800x600" matches; "800" or "800 x 600" does not, and then the size stays as it was
            // and the text is reported.
            if (match.hasMatch())
                shot.size = QSize(match.captured(1).toInt(), match.captured(2).toInt());
            else
                out.problems.append(QStringLiteral("--size wants WIDTHxHEIGHT, not \"%1\"").arg(text));
            anyShotFlag = true;
        } else if (a == QLatin1String("--tab") && hasValue) {
            shot.tab = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--tag") && hasValue) {
            shot.tag = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--budget") && hasValue) {
            const QString text = value();
            bool ok = false;
            const int minutes = text.toInt(&ok);
            // Zero, negative numbers and words are all reported, and the budget is left unset.
            if (ok && minutes > 0)
                shot.budget = minutes;
            else
                out.problems.append(QStringLiteral("--budget wants a number of minutes, not \"%1\"").arg(text));
            anyShotFlag = true;
        } else if (a == QLatin1String("--menu") && hasValue) {
            const QString text = value();
            static const QStringList menus{"list-options", "tags", "highlight", "more", "row", "publication", "daily",
                                           "File", "Edit", "View", "Article", "Help"};
            // Upper and lower case count: "File" is a menu, "file" is not. An unknown name is
            // reported and not stored.
            if (menus.contains(text))
                shot.menu = text;
            else
                out.problems.append(QStringLiteral("--menu wants one of %1, not \"%2\"").arg(menus.join(u", "), text));
            anyShotFlag = true;
        } else if (a == QLatin1String("--command") && hasValue) {
            shot.command = value();
            // Stored before it is checked, so a wrong name is reported but stays in the request.
            // Whoever uses the result has to look at the problems first. The other branches that
            // store and then compare with a list work the same way.
            if (!readerCommandFromName(*shot.command))
                out.problems.append(QStringLiteral("--command wants a reader command, not \"%1\"").arg(*shot.command));
            anyShotFlag = true;
        } else if (a == QLatin1String("--popover") && hasValue) {
            shot.popover = value();
            if (!QStringList{"contents", "text", "listen", "latest"}.contains(*shot.popover))
                out.problems.append(QStringLiteral("--popover wants contents, text, listen or latest"));
            anyShotFlag = true;
        } else if (a == QLatin1String("--sheet") && hasValue) {
            shot.sheet = value();
            if (!QStringList{"share", "sign-in", "import", "acknowledgements", "tags"}.contains(*shot.sheet))
                out.problems.append(QStringLiteral("--sheet wants share, sign-in, import, acknowledgements or tags"));
            anyShotFlag = true;
        } else if (a == QLatin1String("--quote") && hasValue) {
            shot.quoteFile = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--copied")) {
            // Stands alone and takes nothing from the line, so the argument after it is read on
            // its own.
            shot.copied = true;
            anyShotFlag = true;
        } else if (a == QLatin1String("--sign-in") && hasValue) {
            shot.signIn = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--saving") && hasValue) {
            shot.saving = value();
            if (!QStringList{"working", "saved", "failed"}.contains(*shot.saving))
                out.problems.append(QStringLiteral("--saving wants working, saved or failed"));
            anyShotFlag = true;
        } else if (a == QLatin1String("--chrome") && hasValue) {
            const QString text = value();
            // A single word is known here, so it becomes a plain yes or no in the request.
            if (text == QLatin1String("away"))
                shot.chromeAway = true;
            else
                out.problems.append(QStringLiteral("--chrome wants away"));
            anyShotFlag = true;
        } else if (a == QLatin1String("--hover-heading") && hasValue) {
            const QString text = value();
            bool ok = false;
            const int index = text.toInt(&ok);
            // Zero is allowed, unlike for the budget: this is an index, and the first one is 0.
            if (ok && index >= 0)
                shot.hoverHeading = index;
            else
                out.problems.append(QStringLiteral("--hover-heading wants a heading's number, not \"%1\"").arg(text));
            anyShotFlag = true;
        } else if (a == QLatin1String("--window") && hasValue) {
            shot.window = value();
            if (!QStringList{"settings", "shortcuts"}.contains(*shot.window))
                out.problems.append(QStringLiteral("--window wants settings or shortcuts"));
            anyShotFlag = true;
        } else if (a == QLatin1String("--settings-tab") && hasValue) {
            shot.settingsTab = value();
            // The tab names are compared exactly, capital letter included.
            if (!QStringList{"General", "Reading", "Listening", "Library", "About"}.contains(*shot.settingsTab))
                out.problems.append(QStringLiteral("--settings-tab wants General, Reading, Listening, Library or About"));
            anyShotFlag = true;
        } else if (a == QLatin1String("--hover") && hasValue) {
            shot.hover = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--drop-target") && hasValue) {
            shot.dropTarget = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--alert") && hasValue) {
            shot.alert = value();
            if (!QStringList{"cannot-follow", "delete-publication"}.contains(*shot.alert))
                out.problems.append(QStringLiteral("--alert wants cannot-follow or delete-publication"));
            anyShotFlag = true;
        } else if (a == QLatin1String("--typed") && hasValue) {
            shot.typed = value();
            anyShotFlag = true;
        } else if (a == QLatin1String("--test-embedding")) {
            shot.testEmbedding = true;
            anyShotFlag = true;
        } else if (a == QLatin1String("--submit")) {
            shot.submit = true;
            anyShotFlag = true;
        } else if (a == QLatin1String("--help")) {
            out.help = true;
        } else if (a == QLatin1String("--version")) {
            out.version = true;
        } else if (a == QLatin1String("--save-link") && hasValue) {
            // Kept as typed; nothing here checks that it is a web address.
            out.instance.saveLink = value();
        } else if (a == QLatin1String("--read-latest")) {
            out.instance.readLatest = true;
        } else if (a == QLatin1String("--unread-count")) {
            out.instance.unreadCount = true;
        } else if (a == QLatin1String("--action") && hasValue) {
            out.instance.action = value();
            // The action is kept by its name and does not set the matching flag's field, so the
            // two forms stay distinguishable and are counted separately below.
            if (!QStringList{"save-link", "read-latest", "unread-count"}.contains(*out.instance.action))
                out.problems.append(QStringLiteral("--action wants save-link, read-latest or unread-count"));
        } else if (a.startsWith(QLatin1String("quillmar:"), Qt::CaseInsensitive)) {
            // Schemes ignore case, so "Quillmar:" counts too. Several links may be given, and they
            // keep their order.
            out.instance.links.append(a);
        } else if (a == QLatin1String("--dropping")) {
            shot.dropping = true;
            anyShotFlag = true;
        } else if (a.startsWith(QLatin1String("--"))) {
            // Qt has taken its own options off the command line by now.
            out.problems.append(QStringLiteral("%1 is not an option of Quillmar (quillmar --help lists them)").arg(a));
        } else if (a.size() > 1 && a.startsWith(u'-')) {
            // "-KEY VALUE": a setting for this run, its value whatever it reads.
            if (hasValue)
                out.rest << a << value();
            else
                out.problems.append(
                    QStringLiteral("%1 wants a value: -KEY VALUE uses VALUE for the setting KEY in this run").arg(a));
        } else {
            // Plain words and a lone "-" are passed on as they are.
            out.rest.append(a);
        }
    }
    // The marker and all that follows it go along untouched and last; without a marker this adds
    // nothing.
    out.rest += arguments.mid(end);
    // Counts kinds, not uses: "--save-link" given twice is one, but "--save-link" together with
    // "--action save-link" is two and is refused. Links are not counted, so they may accompany any
    // of these.
    const int intents = int(out.instance.saveLink.has_value()) + int(out.instance.readLatest) +
                        int(out.instance.unreadCount) + int(out.instance.action.has_value());
    if (intents > 1)
        out.problems.append(QStringLiteral("ask one of --save-link, --read-latest, --unread-count and --action at a time"));
    // The collected window states reach the result only with a file to write to. Without one they
    // would have no effect, so they are reported instead of being dropped in silence.
    if (wantsShot)
        out.screenshot = shot;
    else if (anyShotFlag)
        out.problems.append(QStringLiteral("the window states (--select, --search, ...) need --screenshot FILE"));
    return out;
}

QString launchHelpText()
{
    // Kept by hand beside the lists above: an option added there does not appear here by itself.
    // The screenshot flag and the window states are accepted without being listed.
    return QStringLiteral(
        "Usage: quillmar [OPTION] [quillmar:LINK...]\n"
        "A quiet read-it-later reader. With Quillmar already running, a launch hands its\n"
        "request to the running one and ends.\n"
        "\n"
        "Options (a value may also follow an = sign: --save-link=URL):\n"
        "  --save-link URL     save the page at URL into the running Quillmar's library\n"
        "  --read-latest       open the newest unread article and listen to it\n"
        "  --unread-count      tell how many articles are unread and the time they take\n"
        "  --action NAME       the desktop entry's actions: save-link, read-latest, unread-count\n"
        "  -KEY VALUE          use VALUE for the setting KEY in this run only\n"
        "  -h, --help          print this help and end\n"
        "  --version           print the name and version and end\n"
        "\n"
        "Exit status:\n"
        "  0  done, or handed over to the running Quillmar\n"
        "  1  --save-link: the page could not be saved\n"
        "  2  an option was not understood\n"
        "  3  --unread-count: Quillmar is not running, or not ready yet\n"
        "  4  Quillmar is running but does not answer\n"
        "  5  the link is kept: Quillmar was not running, or quit before saving the page;\n"
        "     it saves it when it starts\n");
}

} // namespace quillmar
