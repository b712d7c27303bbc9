// The game window.
#include "AppMain.h"

int main(int argc, char** argv) { return parlevo::app::run(argc, argv); }
