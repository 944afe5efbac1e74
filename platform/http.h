#pragma once
// The one HTTP helper (being written).
