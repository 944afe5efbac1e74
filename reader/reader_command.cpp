/*
 * Translates reader commands to and from their text names and lists them in order. A command's
 * numeric value is also its index in one table of names, so going from command to name is an array
 * access and going back is a scan of the table.
 */
#include "reader/reader_command.h"

namespace quillmar {
namespace {

// Entry i must name the case whose value is i: toggleSidebar is 7, so its name stands at index 7.
// A name missing from the end would still compile and leave a null pointer there.
constexpr std::array<const char*, readerCommandCount> names = {
    "larger",        "smaller",      "resetSize",    "archive",          "toggleRead",
    "openOriginal",  "showArchive",  "toggleSidebar", "previous",        "next",
    "find",          "toggleCompact", "listen",      "stopListening",    "exportHighlights",
    "signIn",        "star",         "refetch",      "makeAudio",        "importFile",
    "importSafari",  "showHighlights", "addPDF",     "rename",           "queueToggle",
    "reportProblem", "shareArticle", "editTags",     "addEPUB",          "contents",
    "copyLink",
};

} // namespace

const std::array<ReaderCommand, readerCommandCount>& allReaderCommands()
{
    // Built once, on the first call; the returned reference stays valid until the program ends.
    static const auto all = [] {
        std::array<ReaderCommand, readerCommandCount> commands{};
        for (std::size_t i = 0; i < readerCommandCount; ++i)
            commands[i] = static_cast<ReaderCommand>(i);
        return commands;
    }();
    return all;
}

QString readerCommandName(ReaderCommand command)
{
    // A negative value turns into a huge unsigned one, so the single comparison below refuses both
    // ends of the range.
    const auto index = static_cast<std::size_t>(command);
    return index < names.size() ? QString::fromLatin1(names[index]) : QString();
}

// The match is exact, upper and lower case included.
std::optional<ReaderCommand> readerCommandFromName(const QString& name)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (name == QLatin1String(names[i]))
            return static_cast<ReaderCommand>(i);
    return std::nullopt;
}

} // namespace quillmar
