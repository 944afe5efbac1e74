#pragma once

#include <QString>

class QWebEngineProfile;

namespace quillmar {

// The browser version our user agent claims. Linux has no Safari bundle to
// read it from, so it is one constant of ours; sites that serve a plain page
// only to known browsers see a current Safari.
inline constexpr char SafariVersion[] = "17.4";

// "Version/<v> Safari/605.1.15": appended, after a space, to the engine's own user agent by
// every page of the application, and the tail of the feed fetcher's agent.
QString safariUserAgentSuffix();

// The application's one persistent web profile ("Quillmar"): cookies, cache
// and site storage under $XDG_DATA_HOME/Quillmar/WebProfile, shared by the
// page extractor, the reader and the sign-in browser so a sign-in carries
// over. Made on first use on the main thread and kept for the process's life
// (pages on it must be gone before the application object is).
QWebEngineProfile& webProfile();

} // namespace quillmar
