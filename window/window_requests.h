#pragma once

// The two records the window holds while a sheet is open now live with the
// sheets that show them.

#include "reader/shared_quote.h"
#include "saving/sign_in_request.h"
