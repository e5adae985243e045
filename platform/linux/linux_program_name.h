#pragma once
// The program's own name on Linux where no command line gives it: the
// folder of what it keeps ($XDG_STATE_HOME/Project1), the name it gives the
// desktop's input server, and the name its desktop entry is looked for by
// when its own path cannot be read.

constexpr char LinuxProgramName[] = "Project1";
