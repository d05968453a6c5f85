#pragma once
// A simulated SCPI power source for tests (placeholder; grows with each capability).
class FakeSource {
public:
    FakeSource();
};
