// A window that would read a reply as text.
#include "io/rawreply.h"
