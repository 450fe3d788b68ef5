#pragma once
// The main() of a test that builds the program's window.

#include "Resources.h"

#include <QApplication>
#include <QByteArray>
#include <QTemporaryDir>
#include <QTest>

namespace lumora::testing {

// Runs the tests of `T` on an application object made as the program makes
// it, with HOME at an empty folder of the test's own, so that no settings
// file of the user's reaches the window.  Unless the test names a tile
// catalogue of its own, the catalogue is a file that does not exist: a base
// map drawn by accident fails here instead of reaching the internet.  With the arguments
// "--show SECONDS ..." and a `show` function, that runs instead (to look at
// the window by hand under a display).
template <class T>
int runWindowTest(int argc, char** argv, int (*show)(int argc, char** argv) = nullptr)
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("LUMORA_TILE_CATALOGUE"))
        qputenv("LUMORA_TILE_CATALOGUE", home.filePath(QStringLiteral("no-tile-catalogue.json")).toLocal8Bit());
    lumora_init_resources();
    QApplication app(argc, argv);
    if (show && argc > 2 && qstrcmp(argv[1], "--show") == 0)
        return show(argc, argv);
    T tests;
    return QTest::qExec(&tests, argc, argv);
}

}  // namespace lumora::testing
