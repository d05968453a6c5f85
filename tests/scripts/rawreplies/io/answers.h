// The link's own reader.
#include "io/rawreply.h"
