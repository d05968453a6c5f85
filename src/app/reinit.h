#pragma once
// Plain parts of the re-initialisation after an interface, model, configuration or power-on change.
#include "io/transports.h"

#include <QList>
#include <QString>
#include <array>

// Everything the interface window's verify step may change: the interface and its port settings, the
// identified source and what identification derived from it. A cancelled interface window puts all of
// it back.
struct InterfaceSnapshot {
    int interfaceType = 0, interfaceFallBack = 0;
    int commPort = 0, commBaudIndex = 0, commHandshake = 0, gpibBoard = 0;
    QString siclInterface;
    int siclSession = 0, sourceAddress = 0;
    QString ipAddress;
    int socketPort = 0;
    int modelIndex = -1;
    QString modelName, modelBaseName, serialNumber, firmwareRev, firmwareBuild, idnModel, series;
    double firmwareRevNum = 0;
    float modelPhaseAngle = 0;
    std::array<int, 22> option{};
    bool acRegenAvail = false, dcRegenAvail = false;
    // The interface objects: the socket's peer and whether it was connected, the serial port's number,
    // settings and handshake and whether it was open.
    InterfaceObjectsState objects;
};
InterfaceSnapshot SaveInterfaceState();
// Puts the program-wide state back, and reconnects the socket and the serial port as they were when
// the verify step left them otherwise.
void RestoreInterfaceState(const InterfaceSnapshot& s);

// gImax of a simulated model after the power-on settings were changed (the model's own rating for
// codes without an entry of their own).
float SimulatedPowerOnImax(int modelCode);

// The windows an interface change hides, in order, each with its open flag (nullptr: hidden whether
// or not it is open).
struct HideStep {
    const char* window;
    bool* openFlag;
};
QList<HideStep> InterfaceChangeHideOrder();
