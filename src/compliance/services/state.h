#pragma once
// Program-wide state owned by the services every test window uses.
// Each variable's default is written once here and used by the variable, by ResetComplianceServicesState() and by its
// settings row (settings.cpp).

// Restores every variable of this folder to its default (tests).
void ResetComplianceServicesState();
