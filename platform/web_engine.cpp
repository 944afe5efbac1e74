/*
 * Gets the process ready for Qt WebEngine by registering the library-file scheme and building the
 * argument list the application is to be given. Engine flags from the environment and those needed
 * under root are gathered first, then merged into a copy of the caller's arguments. The object
 * owns the strings behind argv(), so it must outlive the application object that uses them.
 */
#include "platform/web_engine.h"

#include <QByteArray>
#include <QList>
#include <QWebEngineUrlScheme>

#include <unistd.h>

namespace quillmar {
namespace {

void registerLibraryFileScheme()
{
    // A scheme may be registered only once, so constructing a second WebEngineArguments skips
    // this.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(LibraryFileScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme
                    | QWebEngineUrlScheme::LocalAccessAllowed | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

} // namespace

WebEngineArguments::WebEngineArguments(int argc, char** argv)
{
    registerLibraryFileScheme();

    std::vector<std::string> engineFlags;
    const QByteArray fromEnvironment = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!fromEnvironment.isEmpty()) {
        for (const QByteArray& flag : fromEnvironment.split(' '))
            if (!flag.isEmpty())
                engineFlags.push_back(flag.toStdString());
        qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    }
    if (geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        engineFlags.push_back("--no-sandbox");
        engineFlags.push_back("--disable-gpu");
    }

    // With "--y" from the environment, "app --webEngineArgs --x" becomes "app --webEngineArgs --y
    // --x"; without a marker, one is added at the end, but only if there are flags to follow it.
    bool hasMarker = false;
    for (int i = 0; i < argc; ++i) {
        m_storage.emplace_back(argv[i]);
        if (m_storage.back() == "--webEngineArgs") {
            hasMarker = true;
            // Our flags go right after the marker, before the caller's own.
            m_storage.insert(m_storage.end(), engineFlags.begin(), engineFlags.end());
        }
    }
    if (!hasMarker && !engineFlags.empty()) {
        m_storage.emplace_back("--webEngineArgs");
        m_storage.insert(m_storage.end(), engineFlags.begin(), engineFlags.end());
    }
    // Pointers are taken only once m_storage has stopped growing, since growth may move the
    // strings and leave earlier pointers dangling.
    for (std::string& s : m_storage)
        m_pointers.push_back(s.data());
    m_argc = int(m_storage.size());
    m_pointers.push_back(nullptr);
}

} // namespace quillmar
