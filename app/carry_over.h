#pragma once

// The settings of the product's earlier name, carried over once.

#include <QString>

namespace quillmar {

class Defaults;

// $XDG_CONFIG_HOME/Vorrel/Vorrel.conf: where the earlier name kept its settings.
QString earlierSettingsFile();

// Once ever (until "carriedFromVorrel" is set): each of the eight carried
// keys that has no value here (stored or registered) takes the earlier
// file's value as it was stored. "carriedFromVorrel" is set also when there
// is no earlier file.
void carryOverDefaults(Defaults& defaults, const QString& earlierFile = earlierSettingsFile());

} // namespace quillmar
