// The two steps of the Quillmar button that need no browser: the message for
// Quillmar's host program, made from what the page script answered, and what
// the button shows for the host's reply. Loaded before background.js.
"use strict";

// The page script (extract-page.js) answers one JSON text: the article as
// Markdown with its details, or an `error`. Answers { message } with the
// message the host takes, or { error } with the text to show instead.
// `pageAddress` is the tab's address, for a page whose own address the
// script did not give.
function bridgeMessage(answer, pageAddress) {
  if (typeof answer !== "string" || answer === "")
    return { error: "The page was empty" };
  let record;
  try {
    record = JSON.parse(answer);
  } catch (e) {
    return { error: "The article could not be read" };
  }
  if (record === null || typeof record !== "object" || Array.isArray(record))
    return { error: "The article could not be read" };
  if (record.error !== undefined && record.error !== null)
    return { error: String(record.error) || "The article could not be read" };
  if (typeof record.markdown !== "string")
    return { error: "The article could not be read" };

  const message = {
    markdown: record.markdown,
    url: typeof record.url === "string" && record.url !== "" ? record.url : String(pageAddress || ""),
  };
  for (const key of ["title", "siteName", "byline", "excerpt", "lang", "publishedTime"]) {
    if (typeof record[key] === "string")
      message[key] = record[key];
  }
  return { message };
}

// What the button shows once a save has ended: its badge, the badge's
// colour and the button's title. `reply` is the host's reply, or an
// { ok: false, error } made here when the save stopped before it.
function replyLook(reply) {
  if (reply !== null && typeof reply === "object" && reply.ok === true) {
    const title = typeof reply.title === "string" && reply.title !== "" ? reply.title : "Untitled";
    return { badge: "\u2713", color: "#2e7d32", title: "Saved to Quillmar: " + title };
  }
  let error = reply !== null && typeof reply === "object" ? reply.error : undefined;
  if (typeof error !== "string" || error === "")
    error = "Quillmar gave no answer";
  return { badge: "!", color: "#b3261e", title: "Not saved: " + error };
}
