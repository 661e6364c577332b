// Placeholder until implemented.
#include "content_compare.h"
