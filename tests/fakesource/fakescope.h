#pragma once
// A digital storage oscilloscope for the GPIB test backend: a FakeSource of its own that answers
// "WAVE:DATA?" with a 10-byte block header and 2000 one-byte samples. Attach it at the scope's
// bus address: link.Gpib().Attach(gScopeAddress, &scope.Source()).
#include "fakesource/fakesource.h"

#include <QByteArray>

class FakeScope {
public:
    FakeScope();
    FakeSource& Source() { return mSource; }
    // The 2000 samples of the next replies (bytes 0..255; the test backend ends a message at a line
    // feed, so a sample of 10 would cut the reply short).
    void SetSamples(const QByteArray& samples);
    // The identity the scope answers to "*IDN? " and "ID?" (without its line feed).
    void SetIdentity(const QString& identity);

private:
    FakeSource mSource;
};
