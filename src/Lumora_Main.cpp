// Lumora Viewer: program entry.
#include "Lumora_Main.h"
#include "Resources.h"

#include <QApplication>

#include <memory>

namespace {
// The application object and the main window of the program.
std::unique_ptr<QApplication> app;
std::unique_ptr<MyApp> window;
}  // namespace

int main(int, char**)
{
    // The program takes no options: no argument reaches the toolkit.  The
    // program's folder comes from the toolkit (the executable's real path),
    // not from argument 0.
    static int argc = 0;
    static char* argv[] = {nullptr};
    lumora_init_resources();
    app = std::make_unique<QApplication>(argc, argv);
    window = std::make_unique<MyApp>();
    window->show();
    const int status = app->exec();
    window.reset();
    app.reset();
    return status;
}
