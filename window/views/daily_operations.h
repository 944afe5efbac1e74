#pragma once

// The Daily shelf's operations on the library's suggestions and previews,
// as the window hands them to its content.

#include "window/shelf_services.h"

namespace quillmar {

class Library;

DailyShelfOperations dailyOperations(Library& library);

} // namespace quillmar
