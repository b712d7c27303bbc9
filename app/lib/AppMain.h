#pragma once

namespace parlevo::app {

// Parses the options, builds the game and its window and runs until the player quits.
int run(int argc, char** argv);

}  // namespace parlevo::app
