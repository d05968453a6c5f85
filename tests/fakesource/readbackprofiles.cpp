#include "fakesource/readbackprofiles.h"

namespace {

ReadbackSetup Common()
{
    ReadbackSetup s;
    s.values = {
        {"LIM:FREQ", "16,905"},       {"LIM:VOLT", "150,300,400"}, {"LIM:CURR", "375"},
        {"LIM:PHAS", "120"},          {"SYST:CONF", "KQ45-3Ze"},   {"SYST:CONF:NOUT", "THREE"},
        {"PONS:NOUT", "THREE"},       {"PONS:FREQ", "50.0"},        {"PONS:OUTP", "1"},
        {"PONS:WGR", "2"},            {"PONS:VRANGE", "300"},       {"PONS:VOLT:MODE", "AC"},
        {"PONS:OLO", "CVOL"},         {"PONS:SENS", "EXT"},         {"PONS:ALC", "REG"},
        {"OUTP:RI:LEV", "HIGH"},      {"OUTP:RI:MODE", "LATCHING"}, {"FREQ", "50.00"},
        {"MODE", "AC"},               {"RANG", "300"},              {"CURR:PROT:STAT", "1"},
        {"ALC", "ON"},                {"FREQ:MODE", "FIX"},         {"SENS", "INT"},
        {"ZNET", "BYP"},              {"OUTP", "0"},                {"CURR:PROT:DEL", "0.25"},
        {"IEC413", "0"},              {"TRIG:STAT", "IDLE"},
        {"CAT", "\"SINEWAVE,SQUARE,CLIPSINE,RAMP,TRIANGLE\""},
        {"IMP:REAL:MAX", "1000"},     {"IMP:REAL:MIN", "2"},       {"IMP:REAC:MAX", "1000"},
        {"IMP:REAC:MIN", "20"},       {"ARRAY", "BIN"},
    };
    const char* angles[3] = {"0", "240", "120"};
    for (int i = 0; i < 3; ++i) {
        s.phases[i] = {
            {"VOLT", "230.0"},   {"VOLT:DC", "0.0"},  {"VOLT:OFFS", "0.0"}, {"CURR", "12.5"},
            {"PHAS", angles[i]}, {"FUNC", "SINE"},    {"CSIN", "10"},       {"IMP:REAL", "0"},
            {"IMP:REAC", "0"},   {"IMP", "0"},        {"VMAX", "300"},      {"PONS:VOLT", "115.0"},
            {"PONS:CURR", "20.0"},
        };
    }
    return s;
}

} // namespace

ReadbackSetup ThreePhaseSetup()
{
    ReadbackSetup s = Common();
    s.profile.identity = QStringLiteral("KORVANTH,KQ45-3Ze,55001,REV 4.40");
    s.profile.options = QStringLiteral("1,1,1,0,0,1,1,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0");
    s.profile.firmware = 4.40;
    s.phases[0]["VOLT"] = QStringLiteral("230.0");
    s.phases[1]["VOLT"] = QStringLiteral("231.5");
    s.phases[2]["VOLT"] = QStringLiteral("232.5");
    s.phases[1]["FUNC"] = QStringLiteral("RAMP");
    s.phases[2]["CSIN"] = QStringLiteral("7");
    s.phases[0]["IMP:REAL"] = QStringLiteral("150");
    s.phases[0]["IMP:REAC"] = QStringLiteral("300");
    s.phases[0]["IMP"] = QStringLiteral("1");
    return s;
}

ReadbackSetup SplitPhaseSetup()
{
    ReadbackSetup s = Common();
    s.profile.identity = QStringLiteral("KORVANTH,KQ30-2Ze,77002,REV 4.40");
    s.profile.options = QStringLiteral("1,1,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0");
    s.values["LIM:PHAS"] = QStringLiteral("180");
    s.values["SYST:CONF"] = QStringLiteral("KQ30-2Ze");
    s.values["SYST:CONF:NOUT"] = QStringLiteral("FIXED");
    s.values["PONS:NOUT"] = QStringLiteral("TWO");
    s.phases[0]["PHAS"] = QStringLiteral("0");
    s.phases[2]["PHAS"] = QStringLiteral("180");
    s.phases[0]["VMAX"] = QStringLiteral("150");
    s.phases[2]["VMAX"] = QStringLiteral("151");
    s.phases[0]["PONS:VOLT"] = QStringLiteral("120.0");
    s.phases[2]["PONS:VOLT"] = QStringLiteral("121.0");
    return s;
}

ReadbackSetup OldSyntaxSetup()
{
    ReadbackSetup s = Common();
    s.profile.identity = QStringLiteral("KORVANTH,KQ90-3,33003,REV 1.20");
    s.profile.options = QStringLiteral("1,1,1,0,0,0,0,0,0,1,0,0,0,0,0,0");
    s.profile.firmware = 1.20;
    s.profile.oldSyntax = true;
    s.values["SYST:CONF"] = QStringLiteral("KQ90-3");
    s.values["PONS:OLO"] = QStringLiteral("CCUR");
    return s;
}

ReadbackSetup MultiUnitSetup(int unit)
{
    ReadbackSetup s = Common();
    s.profile.identity = QStringLiteral("KORVANTH,KQ30-1Ze,8800%1,REV 4.40").arg(unit);
    s.profile.options = QStringLiteral("1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,0,0,0,0");
    s.values["SYST:CONF:NOUT"] = QStringLiteral("ONE");
    s.values["LIM:PHAS"] = QStringLiteral("0");
    for (auto& ph : s.phases) {
        ph["VMAX"] = QString::number(140 + unit);
        ph["PONS:VOLT"] = QStringLiteral("10%1.0").arg(unit);
        ph["PONS:CURR"] = QStringLiteral("3%1.0").arg(unit);
    }
    return s;
}

void ApplySetup(FakeSource& source, const ReadbackSetup& setup)
{
    source.SetProfile(setup.profile);
    for (auto it = setup.values.cbegin(); it != setup.values.cend(); ++it) source.SetValue(it.key(), it.value());
    const bool coupled = source.Coupled();
    const int selected = source.SelectedPhase();
    source.SetCoupled(false);
    for (int i = 0; i < 3; ++i) {
        source.SelectPhase(i + 1);
        for (auto it = setup.phases[i].cbegin(); it != setup.phases[i].cend(); ++it)
            source.SetPhaseValue(it.key(), it.value());
    }
    source.SelectPhase(selected);
    source.SetCoupled(coupled);
}
