#pragma once

#include <QString>

namespace quillmar {

// Asks the cloud drive to bring down the file a hidden ".<name>.icloud"
// placeholder stands for. The synced folder that stands in for the cloud here
// keeps every file local, so there is nothing to ask for; the call stays so
// the scan's passes read as they work.
void startDownloadingCloudItem(const QString& placeholderPath);

} // namespace quillmar
