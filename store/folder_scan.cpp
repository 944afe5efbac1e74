#include "store/folder_scan.h"
