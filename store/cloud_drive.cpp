#include "store/cloud_drive.h"

namespace quillmar {

void startDownloadingCloudItem(const QString& placeholderPath)
{
    // The synced folder keeps every file local: there is nothing to bring down.
    Q_UNUSED(placeholderPath);
}

} // namespace quillmar
