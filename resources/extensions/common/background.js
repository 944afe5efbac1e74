// The Quillmar button. A press, or its keyboard shortcut, reads the article
// of the current tab inside the page with the same scripts Quillmar uses for
// its own saves (extract-page.js), sends it to Quillmar's host program, which
// puts it in Quillmar's Inbox, and shows on the button how it went.
"use strict";

// Chrome runs this as a service worker, which loads the helpers itself;
// Firefox lists message.js before this file.
if (typeof importScripts === "function")
  importScripts("message.js");

const extension = globalThis.browser || globalThis.chrome;
const hostName = "com.brackenshore.quillmar";
const saving = new Set(); // tabs with a save under way

function describe(error) {
  return error && typeof error.message === "string" ? error.message : String(error);
}

async function show(tabId, look) {
  const steps = [
    extension.action.setBadgeText({ tabId, text: look.badge }),
    extension.action.setTitle({ tabId, title: look.title }),
  ];
  if (look.color)
    steps.push(extension.action.setBadgeBackgroundColor({ tabId, color: look.color }));
  await Promise.all(steps);
}

async function readPage(tabId) {
  const results = await extension.scripting.executeScript({ target: { tabId }, files: ["extract-page.js"] });
  return results && results[0] ? results[0].result : undefined;
}

async function savePage(tab) {
  if (!tab || tab.id === undefined || saving.has(tab.id))
    return;
  const tabId = tab.id;
  saving.add(tabId);
  let reply;
  try {
    await show(tabId, { badge: "\u2026", color: "#70727a", title: "Saving to Quillmar\u2026" });
    const built = bridgeMessage(await readPage(tabId), tab.url);
    if (built.error !== undefined)
      reply = { ok: false, error: built.error };
    else
      reply = await extension.runtime.sendNativeMessage(hostName, built.message);
  } catch (error) {
    reply = { ok: false, error: describe(error) };
  } finally {
    saving.delete(tabId);
  }
  try {
    await show(tabId, replyLook(reply));
  } catch (error) {
    // The tab closed while its page was being saved.
  }
}

extension.action.onClicked.addListener(savePage);
