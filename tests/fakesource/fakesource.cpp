#include "fakesource/fakesource.h"
FakeSource::FakeSource() = default;
