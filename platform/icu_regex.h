#pragma once
// ICU regular expressions with a time limit (being written).
