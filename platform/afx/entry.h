// The process entry of a program on the class library: installs the X11
// window system and runs AfxWinMain with the command line.
#pragma once

int AfxRunProgram(const char* programName, int argc, char** argv);
