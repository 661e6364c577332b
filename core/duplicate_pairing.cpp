// Placeholder until implemented.
#include "duplicate_pairing.h"
