#include "avionics/tables/state.h"

void ResetAvionicsTablesState()
{
    gMs704TablesLoaded = gDo160TablesLoaded = gB787TablesLoaded = gAmd24TablesLoaded = gAbdTablesLoaded =
        gA350TablesLoaded = false;
    gAbdTestRev = 0;
    gAbd350TestRev = 1;
    gMs704TestRev = 0;
    gDo160TestRev = 4;
    gB787TestRev = 0;
    gAmd24TestRev = 2;
}
