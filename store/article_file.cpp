#include "store/article_file.h"
