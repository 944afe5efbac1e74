#pragma once

#include <QMetaType>
#include <QString>

#include <array>
#include <optional>

namespace quillmar {

// The one vocabulary of the menus, the reader's keys and the window's
// dispatcher. The order is fixed: menus and settings refer to the cases by
// position as well as by name.
enum class ReaderCommand {
    larger,
    smaller,
    resetSize,
    archive,
    toggleRead,
    openOriginal,
    showArchive,
    toggleSidebar,
    previous,
    next,
    find,
    toggleCompact,
    listen,
    stopListening,
    exportHighlights,
    signIn,
    star,
    refetch,
    makeAudio,
    importFile,
    importSafari,
    showHighlights,
    addPDF,
    rename,
    queueToggle,
    reportProblem,
    shareArticle,
    editTags,
    addEPUB,
    contents,
    copyLink,
};

inline constexpr std::size_t readerCommandCount = 31;

// Every case in its fixed order.
const std::array<ReaderCommand, readerCommandCount>& allReaderCommands();

// The case's name as written above ("toggleSidebar").
QString readerCommandName(ReaderCommand command);
std::optional<ReaderCommand> readerCommandFromName(const QString& name);

// The notification the window's dispatcher observes; its object is a boxed
// ReaderCommand (QVariant::fromValue).
inline constexpr const char* readerCommandNotification = "vorrel.readerCommand";
inline constexpr const char* saveLinkNotification = "vorrel.saveLink";

} // namespace quillmar

Q_DECLARE_METATYPE(quillmar::ReaderCommand)
