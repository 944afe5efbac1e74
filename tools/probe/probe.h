#pragma once

#include <QStringList>

#include <functional>

namespace quillmar {
struct Article;
}

namespace quillmar::probe {

// One subcommand of quillmar-probe. `args` holds the words after the
// subcommand's name. The answer is the process's exit status. Output is read
// by scripts: keep it stable.
struct Command {
    const char* name;
    const char* usage;
    std::function<int(const QStringList& args)> run;
    bool needsWebEngine = false; // the probe then prepares the engine and a GUI application
};

// Each file of tools/probe/ registers its commands with a static Registration.
struct Registration {
    explicit Registration(Command command);
};

// Writes UTF-8 to standard output or standard error.
void out(const QString& text);
void err(const QString& text);
// All of standard input as UTF-8.
QString readStandardInput();

// An article as one JSON object, as article-read prints it.
QString articleJSON(const Article& article);

} // namespace quillmar::probe
