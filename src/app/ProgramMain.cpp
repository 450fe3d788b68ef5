#include "ProgramMain.h"

#include "Lumora_Main.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "SectionGrids.h"

#include <QApplication>

namespace lumora {

int runProgram(const std::function<void()>& applicationReady)
{
    // No argument reaches the toolkit.  The program's folder comes from the
    // toolkit (the executable's real path), not from argument 0.
    static int argc = 0;
    static char* argv[] = {nullptr};
    returnLargeBlocksWhenFreed();
    lumora_init_resources();
    QApplication app(argc, argv);
    if (applicationReady)
        applicationReady();
    // The window is destroyed before the application object, whichever way
    // this ends.
    try {
        MyApp window;
        window.show();
        return app.exec();
    } catch (const ProgramExit& end) {
        return end.status;
    }
}

}  // namespace lumora
