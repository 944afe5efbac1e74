#pragma once

#include "saving/browser_model.h"

#include <QCoro/QCoroTask>

class QWebEnginePage;

namespace quillmar {

class Library;

// Save This Page: the page as the sign-in browser shows it is read where it
// is (never loaded again), added to the library under the noted address and
// its host marked as signed in. Nothing when the model has no page address.
// The page must outlive the task; the sheet owns both.
QCoro::Task<void> saveThisPage(BrowserModel& model, QWebEnginePage* page, Library& library);

} // namespace quillmar
