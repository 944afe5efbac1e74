#pragma once

// The links a person handed over (a later launch's --save-link, a quillmar:
// save link from the desktop or a browser) that are not in the library yet.
// Each is written down the moment it is taken, before the one who handed it
// over is answered, and struck out only once its article is in the library
// or its failure was shown. A start saves what is left, so a quit, a kill or
// a crash at any moment loses none. Any process of the session may write:
// a launch that finds no Quillmar to take its link leaves it here.

#include <QString>
#include <QStringList>

#include <optional>

namespace quillmar {

namespace linkJournal {

// The file: one web address a line.
QString path();
// The web address a --save-link value or a quillmar:// save link stands
// for, as it is written down; none for anything that is not one.
std::optional<QString> addressOfSaveLink(const QString& value);
std::optional<QString> addressOfQuillmarLink(const QString& link);

// Writes the addresses down (those already there once): true when they are
// on disk.
bool keep(const QStringList& addresses);
// Strikes an address out.
void strike(const QString& address);
// What is written down, in the order it came.
QStringList addresses();

} // namespace linkJournal

} // namespace quillmar
