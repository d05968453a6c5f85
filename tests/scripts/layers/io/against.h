#pragma once
// A header of the wire that includes the shell above it: the order check must find it.
#include "shell/forms.h"
