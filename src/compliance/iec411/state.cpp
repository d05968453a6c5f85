#include "compliance/iec411/state.h"

void ResetIec411State() { gIec411Standard = Iec411Defaults::Iec411Standard; }
