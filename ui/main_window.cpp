// Placeholder until implemented.
#include "main_window.h"
