#include "platform/icu_regex.h"
