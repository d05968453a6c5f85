#pragma once
// List tables the raw list tests share.
#include "transients/rawlist_logic.h"

#include <QStringList>

// Points 1.. of a list as grid texts, and its count.
inline void SetList(ListData& d, int list, const QStringList& points)
{
    for (int i = 0; i < points.size(); ++i) d.at(list, i + 1) = ListCell::FromText(points[i]);
    d.at(list, 0) = ListCell::FromInteger(points.size());
}

// Two points: dwell 0.5 and 1 s, 60 and 50 Hz, slews 100, phase A 120 and 100 V with slews 1000,
// functions sin and square, repeats 0; with `trigger` the trigger list 1, 0.
inline ListData TwoPointLists(bool trigger)
{
    ListData d;
    SetList(d, ListDwell, {"0.5", "1"});
    SetList(d, ListFreq, {"60", "50"});
    SetList(d, ListFreqSlew, {"100", "100"});
    SetList(d, ListVoltA, {"120", "100"});
    SetList(d, ListSlewA, {"1000", "1000"});
    SetList(d, ListFuncA, {"sin", "square"});
    SetList(d, ListRepeat, {"0", "0"});
    if (trigger) SetList(d, ListTrigger, {"1", "0"});
    return d;
}
