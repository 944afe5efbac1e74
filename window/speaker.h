#pragma once

// The window reaches the listening controller through its own header.
#include "listening/speaker.h"
