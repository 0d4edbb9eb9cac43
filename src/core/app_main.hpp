#pragma once

namespace corvantel {

// The program's entry: start-up in order, the event loop, and the exit status.
int app_main(int argc, char** argv);

}  // namespace corvantel
