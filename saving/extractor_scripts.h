#pragma once

#include <QString>

namespace quillmar {

// readability.js, turndown.js, turndown-plugin-gfm.js, markup-text.js and
// extract.js from the bundle's web folder, joined by line feeds and guarded (below); a file that
// cannot be read adds an empty text. Built once per process. Its completion
// value is the Extracted record as JSON text.
const QString& extractionScript();

// `script` wrapped so that it answers its own completion value, or, when it
// throws or does not even parse, an object holding the error's text under
// EvaluationErrorKey. The engine itself answers nothing for a failed script,
// which would read as an empty page.
QString guardedScript(const QString& script);

// Answers the first link in the page into the newsletter platform's sign-in
// for a publication ("<platform>/sign-in" with "for_pub="), from a data-href
// attribute or an anchor; the empty string when there is none or when it only
// offers to change account ("change_user").
const QString& signInLinkScript();

// The user's text for a failed load of the main document, from the engine's
// network error code and its short error name. The engine's own texts are
// internal names ("net::ERR_..."), so the common ones get a plain sentence.
QString loadFailureText(int errorCode, const QString& engineText);

} // namespace quillmar
