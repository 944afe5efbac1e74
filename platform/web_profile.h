#pragma once

#include "platform/browser_identity.h"

#include <QString>

class QWebEngineProfile;

namespace quillmar {

// "Version/<v> Safari/605.1.15": appended, after a space, to the engine's own user agent by
// every page of the application, and the tail of the feed fetcher's agent.
// Header-only, so the feed fetcher can use it without the web engine.
inline QString safariUserAgentSuffix()
{
    return QStringLiteral("Version/") + QLatin1String(SafariVersion) + QStringLiteral(" Safari/605.1.15");
}

// The application's one persistent web profile ("Quillmar"): cookies, cache
// and site storage under $XDG_DATA_HOME/Quillmar/WebProfile, shared by the
// page extractor, the reader and the sign-in browser so a sign-in carries
// over. Made on first use on the main thread and kept for the process's life
// (pages on it must be gone before the application object is).
QWebEngineProfile& webProfile();

} // namespace quillmar
