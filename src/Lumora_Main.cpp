// Lumora Viewer: program entry.
#include "ProgramMain.h"

int main(int, char**)
{
    return lumora::runProgram();
}
