#pragma once
// Helpers of the platform tests: reading printed PDF files back (shared with the other tests).
#include "common/reportcheck.h"
