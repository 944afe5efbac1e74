#include "store/cloud_drive.h"
