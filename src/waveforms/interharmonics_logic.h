#pragma once
// The interharmonic generator without its window: its state as the window keeps it, the reading of the
// source's replies, the state read over the exchange, the three entry checks and the commands.
#include "io/queryanswer.h"

#include <QString>
#include <QStringList>

// What the window keeps of the generator (the generator's settings live in the source).
struct IharState {
    bool on = false;            // IharOn
    bool coupledToRef = false;  // IharCoupledToRef: amplitude a percentage of the reference voltage
    int freq = 1;               // IharFreq, Hz (the slider's start until the source says otherwise)
    int amplTenths = 0;         // IharAmplTenths, tenths of a percent, 0..200
    int refTenths = 0;          // IharRefTenths, tenths of a volt, 0..2500
    bool operator==(const IharState&) const = default;
};

inline constexpr int kIharMaxAmplTenths = 200;
inline constexpr int kIharMaxRefTenths = 2500;

// The highest frequency: 500 Hz with the low-frequency option, else 2400 Hz.
int MaxIharFrequency(bool lowFrequencyOption);

// The state queries, in sending order.
QStringList IharStateQueries();
// The five replies (in the order of IharStateQueries) into the state. A reply that says nothing usable
// (empty, a number outside the generator's range, no number at all) leaves its variable as it was.
void ApplyIharReplies(IharState& state, const QList<QueryAnswer>& replies, int maxFreq);
// The reading of "ihar:ref?" as tenths of a volt (the source's value to the nearest whole volt); nothing
// outside 0..250 V. `emptyIsZero`: an empty reply counts as 0 (the coupling change's read, as in
// simulation); a query the source did not answer (refused or lost) never does.
bool IharRefTenthsFromReply(const SourceReading& reply, int& tenths, bool emptyIsZero = false);
// The note of a coupling change whose "ihar:ref?" got no reply: "The reference keeps 120.0 V: <cause>.".
QString IharRefNotReadNote(int keptTenths, const SourceReading& reply);

// Reads the generator's state from the source (the five queries, then the error queue, whose text is
// dropped). Does nothing in simulation.
void ReadInterharmonicState(IharState& state, int maxFreq);
// The state simulation stands in with: 400 Hz, amplitude and reference 0, coupled to the steady-state
// voltage; `on` keeps its value.
void SetInterharmonicDefaults(IharState& state);

// The commands.
QString IharStateCommand(bool on);
QString IharCouplingCommand(bool coupledToRef);
QString IharFrequencyCommand(int hertz);
QString IharAmplitudeCommand(int tenths);
QString IharReferenceCommand(int tenths);

// One entry check: the box's text read as its leading number (point decimal; 0 when none).
struct IharEntry {
    bool accepted = false;   // false: a bad entry (two beeps); `value` is then the stored one
    int value = 0;           // the value to keep, show and send (Hz or tenths)
    QString shown;           // the box's new text
    QString command;         // the command to send
};
IharEntry CheckIharFrequencyEntry(const QString& text, int storedHz, int maxFreq);
IharEntry CheckIharAmplitudeEntry(const QString& text, int storedTenths);
IharEntry CheckIharReferenceEntry(const QString& text, int storedTenths);

// The boxes' texts: hertz as an integer, tenths as "#0.0" (point decimal, as the boxes are read back).
QString IharTenthsText(int tenths);
