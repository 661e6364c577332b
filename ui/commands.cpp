// Placeholder until implemented.
#include "commands.h"
