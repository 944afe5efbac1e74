#pragma once

// The Daily shelf's operations that suggestions do not offer yet, each doing
// the least the shelf relies on: fetching answers none (so a tapped
// suggestion stops spinning at once) and keeping keeps nothing. The rest are
// the shelf's own.

#include "window/shelf_services.h"

namespace quillmar {

class Library;

DailyShelfOperations dailyStandins(Library& library);

} // namespace quillmar
