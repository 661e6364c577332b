// Placeholder until implemented.
#include "folder_walk.h"
