#include "fakesource/fakescope.h"

namespace {
FakeProfile ScopeProfile()
{
    FakeProfile p;
    p.identity = QStringLiteral("FAKE,DSO-2000,1,1.0");
    return p;
}
} // namespace

FakeScope::FakeScope() : mSource(ScopeProfile())
{
    SetSamples(QByteArray(2000, char(128)));
    mSource.Register(QStringLiteral("WAVE:DATA?"), [](FakeSource& src, const ScpiCommand&) {
        const QByteArray samples = QByteArray::fromBase64(src.Value(QStringLiteral("SCOPE:SAMPLES")).toLatin1());
        src.Reply(QByteArray("#800002000") + samples + '\n');
    });
    SetIdentity(ScopeProfile().identity);
    for (const char* query : {"*IDN?", "ID?"})
        mSource.Register(QString::fromLatin1(query), [](FakeSource& src, const ScpiCommand&) {
            src.Reply(src.Value(QStringLiteral("SCOPE:IDENTITY")));
        });
}

void FakeScope::SetIdentity(const QString& identity) { mSource.SetValue(QStringLiteral("SCOPE:IDENTITY"), identity); }

void FakeScope::SetSamples(const QByteArray& samples)
{
    QByteArray s = samples.left(2000);
    if (s.size() < 2000) s.append(QByteArray(2000 - s.size(), char(128)));
    mSource.SetValue(QStringLiteral("SCOPE:SAMPLES"), QString::fromLatin1(s.toBase64()));
}
