// Message boxes of the main window.
#include "Lumora_Main.h"
#include "MessageBoxes.h"

void MyApp::PopUpMessagesOK(const QString& Mtext, const QString& Mtype)
{
    lumora::showMessageOK(Mtext, Mtype);
}

void MyApp::PopUpMessagesOK_Cancel(const QString& Mtext)
{
    lumora::popUpMessageOKCancel(Mtext);
}
