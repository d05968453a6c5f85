// Nothing left to stand in for: see pending.h.
#include "link/pending.h"
