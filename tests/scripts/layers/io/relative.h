#pragma once
// A relative include of a folder above the wire: the order check must resolve it.
#include "../shell/forms.h"
