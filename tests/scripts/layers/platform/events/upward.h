#pragma once
// A piece of the window system's machinery that includes a widget above it: the order check must find it.
#include "platform/widgets/grid.h"
