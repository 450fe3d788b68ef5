#include "Resources.h"

#include <QtCore/qglobal.h>
#include <QDir>

// Resource initialisers live in the static library; outside a namespace.
static void initProgramIcon()
{
    Q_INIT_RESOURCE(Program_Icon);
}

void lumora_init_resources()
{
    static const bool done = (initProgramIcon(), true);
    (void)done;
}
