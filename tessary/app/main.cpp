// The main program's entry point; the start-up and the run are
// runTessaryApp()'s.

#include "tessary/app/TessaryAppMain.h"

int main(int argc, char* argv[])
{
    return Tessary::runTessaryApp(argc, argv);
}
